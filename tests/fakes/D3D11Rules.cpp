/*
 * Judges Direct3D 11 creation, map and bind calls against a set of API rules, and keeps a log of
 * the ones refused. The public rule functions take a call's arguments and return null when no
 * checked rule is broken, or a string literal naming the first one that is, so the order of the
 * checks decides which message appears. RefuseByRule turns such a message into a stderr line, a
 * log entry and E_INVALIDARG. The log is shared between threads behind one lock, and both reading
 * and clearing it first drain the submission threads.
 */
#include "device/SubmitQueue.h"
#include "fakes/D3D11Rules.h"

#include <stdio.h>

namespace ko_test
{

namespace
{

// Holds the log in a function-local static, so it is built on first use and a refusal made during
// static initialisation still finds a live vector. The function takes no lock itself; RefuseByRule
// and ClearRuleRefusals hold s_RefusalsLock around their use of it.
std::vector<std::string>& Refusals()
{
    static std::vector<std::string> s_Refusals;
    return s_Refusals;
}

// The typeless format that heads each family, and the family's last member.
struct FormatRange
{
    // Doubles as the family's identity: FormatFamily returns it for each member, and IsTypeless
    // matches formats against it, so it has to be the typeless entry.
    DXGI_FORMAT eFirst;
    // Inclusive upper bound of the range.
    DXGI_FORMAT eLast;
};
// Relies on DXGI numbering the members of these families consecutively from the typeless one, so a
// family is a closed interval. A bound set too far would swallow formats of the next family. The
// B8G8R8A8 and B8G8R8X8 families are absent because their enum values are interleaved with each
// other; FormatFamily and IsTypeless name them in switches instead.
const FormatRange FAMILIES[] = {
    {DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_SINT},
    {DXGI_FORMAT_R32G32B32_TYPELESS, DXGI_FORMAT_R32G32B32_SINT},
    {DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_SINT},
    {DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_SINT},
    {DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_X32_TYPELESS_G8X24_UINT},
    {DXGI_FORMAT_R10G10B10A2_TYPELESS, DXGI_FORMAT_R10G10B10A2_UINT},
    {DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_SINT},
    {DXGI_FORMAT_R16G16_TYPELESS, DXGI_FORMAT_R16G16_SINT},
    {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_SINT},
    {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_X24_TYPELESS_G8_UINT},
    {DXGI_FORMAT_R8G8_TYPELESS, DXGI_FORMAT_R8G8_SINT},
    {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_SINT},
    {DXGI_FORMAT_R8_TYPELESS, DXGI_FORMAT_R8_SINT},
    {DXGI_FORMAT_BC1_TYPELESS, DXGI_FORMAT_BC1_UNORM_SRGB},
    {DXGI_FORMAT_BC2_TYPELESS, DXGI_FORMAT_BC2_UNORM_SRGB},
    {DXGI_FORMAT_BC3_TYPELESS, DXGI_FORMAT_BC3_UNORM_SRGB},
    {DXGI_FORMAT_BC4_TYPELESS, DXGI_FORMAT_BC4_SNORM},
    {DXGI_FORMAT_BC5_TYPELESS, DXGI_FORMAT_BC5_SNORM},
    {DXGI_FORMAT_BC6H_TYPELESS, DXGI_FORMAT_BC6H_SF16},
    {DXGI_FORMAT_BC7_TYPELESS, DXGI_FORMAT_BC7_UNORM_SRGB},
};

// True for a format that heads a family, found by name in the switch or as the first entry of a
// FAMILIES range. The partly typed plane formats, such as DXGI_FORMAT_X24_TYPELESS_G8_UINT, count
// as typed here despite their names, which lets them serve as view formats over a depth texture.
bool IsTypeless(DXGI_FORMAT eFormat)
{
    switch (eFormat)
    {
    case DXGI_FORMAT_R32G8X24_TYPELESS:
    case DXGI_FORMAT_R24G8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8X8_TYPELESS:
        return true;
    default:
        break;
    }
    for (const FormatRange& rRange : FAMILIES)
        if (eFormat == rRange.eFirst)
            return true;
    return false;
}

// Covers just the typed depth formats. Their typeless parents return false, which is what allows a
// texture to be created typeless and then viewed both as depth and as shader input.
bool IsDepthFormat(DXGI_FORMAT eFormat)
{
    return eFormat == DXGI_FORMAT_D32_FLOAT_S8X24_UINT || eFormat == DXGI_FORMAT_D32_FLOAT ||
           eFormat == DXGI_FORMAT_D24_UNORM_S8_UINT || eFormat == DXGI_FORMAT_D16_UNORM;
}

// A family that holds a depth format.
bool HasDepthMember(DXGI_FORMAT eFormat)
{
    // Works on the family, so a typeless format and its depth member give the same answer:
    // DXGI_FORMAT_R24G8_TYPELESS and DXGI_FORMAT_D24_UNORM_S8_UINT both map to the R24G8 family
    // and pass.
    DXGI_FORMAT eFamily = FormatFamily(eFormat);
    return eFamily == DXGI_FORMAT_R32G8X24_TYPELESS || eFamily == DXGI_FORMAT_R32_TYPELESS ||
           eFamily == DXGI_FORMAT_R24G8_TYPELESS || eFamily == DXGI_FORMAT_R16_TYPELESS;
}

// Counts halvings of the larger side down to 1, plus the top level. For 1280x720 the sides run
// 1280, 640, 320, 160, 80, 40, 20, 10, 5, 2, 1, which gives 11 levels. The smaller side does not
// matter, since it stays at 1 once it gets there.
UINT FullMipCount(UINT uWidth, UINT uHeight)
{
    UINT uSide   = uWidth > uHeight ? uWidth : uHeight;
    UINT uLevels = 1;
    while (uSide > 1)
    {
        uSide >>= 1;
        ++uLevels;
    }
    return uLevels;
}

// The 2D texture behind a view's resource, or false for any other resource.
bool TextureDesc(ID3D11Resource* pResource, D3D11_TEXTURE2D_DESC* pDesc)
{
    D3D11_RESOURCE_DIMENSION eDimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    pResource->GetType(&eDimension);
    if (eDimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        return false;
    // QueryInterface adds a reference on success, so the Release after GetDesc balances it and
    // leaves the caller's count unchanged. On a false return pDesc is left untouched.
    ID3D11Texture2D* pTexture = nullptr;
    if (FAILED(pResource->QueryInterface(__uuidof(ID3D11Texture2D), (void**)&pTexture)))
        return false;
    pTexture->GetDesc(pDesc);
    pTexture->Release();
    return true;
}

// Buffer counterpart of TextureDesc, with the same contract: false for another kind of resource,
// and no reference kept. pResource must not be null, because GetType is called on it straight
// away.
bool BufferDesc(ID3D11Resource* pResource, D3D11_BUFFER_DESC* pDesc)
{
    D3D11_RESOURCE_DIMENSION eDimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    pResource->GetType(&eDimension);
    if (eDimension != D3D11_RESOURCE_DIMENSION_BUFFER)
        return false;
    ID3D11Buffer* pBuffer = nullptr;
    if (FAILED(pResource->QueryInterface(__uuidof(ID3D11Buffer), (void**)&pBuffer)))
        return false;
    pBuffer->GetDesc(pDesc);
    pBuffer->Release();
    return true;
}

// A view's format against its texture's: a typed view of the texture's own
// family, and the texture's format itself when the view names none.
const char* ViewFormatRule(DXGI_FORMAT eView, DXGI_FORMAT eTexture)
{
    // DXGI_FORMAT_UNKNOWN stands for inheriting the texture's format, as does a null view
    // description, which the view rules pass in as this value. Inheriting works just for a typed
    // texture, since a typeless one has no interpretation to hand down.
    if (eView == DXGI_FORMAT_UNKNOWN)
        return IsTypeless(eTexture) ? "a view of a typeless texture names a typed format" : nullptr;
    if (IsTypeless(eView))
        return "a view's format is typed";
    // An identical format passes at once. A different one needs a typeless texture and a shared
    // family: DXGI_FORMAT_R8G8B8A8_UNORM_SRGB is accepted over DXGI_FORMAT_R8G8B8A8_TYPELESS, but
    // refused over DXGI_FORMAT_R8G8B8A8_UNORM, although the two are in one family.
    if (eView != eTexture && (!IsTypeless(eTexture) || FormatFamily(eView) != FormatFamily(eTexture)))
        return "a view's format is the texture's or, for a typeless texture, one of its family";
    return nullptr;
}

// uTextureLevels must be the real level count, as LevelsOf gives it, and not a raw MipLevels that
// may be 0. With 5 levels, a start of 3 and a count of 2 fits, as 3 + 2 = 5, while a count of 3 is
// refused.
const char* MipRangeRule(UINT uMostDetailed, UINT uLevels, UINT uTextureLevels)
{
    if (uMostDetailed >= uTextureLevels)
        return "a view's mip levels lie within the texture's";
    // A count of -1 means every level from the start to the end of the chain, so it is exempt from
    // the sum. Without the exemption a view from level 0 with -1 would compare 4294967295 with the
    // texture's levels and be refused. A count of 0 would be an empty view and is refused.
    if (uLevels != (UINT)-1 && (uLevels == 0 || uMostDetailed + uLevels > uTextureLevels))
        return "a view's mip levels lie within the texture's";
    return nullptr;
}

// Target and depth views select a single level, counted from 0, so a texture with 1 level accepts
// slice 0 alone.
const char* MipSliceRule(UINT uMipSlice, UINT uTextureLevels)
{
    return uMipSlice < uTextureLevels ? nullptr : "a view's mip slice lies within the texture's levels";
}

// The texture's levels as created (0 asks for the full chain).
UINT LevelsOf(const D3D11_TEXTURE2D_DESC& rDesc)
{
    return rDesc.MipLevels ? rDesc.MipLevels : FullMipCount(rDesc.Width, rDesc.Height);
}

// Size and sample layout of the level a view selects, as RenderTargetsRule compares them.
struct ViewSize
{
    // False when the view has no 2D texture behind it. The other fields are then zero and mean
    // nothing, and RenderTargetsRule leaves the view out of its comparison.
    bool bKnown;
    UINT uWidth;
    UINT uHeight;
    UINT uCount;
    UINT uQuality;
};

// A template because render-target and depth-stencil views both offer GetResource, yet keep their
// mip slice in different description types. The callers extract the slice and pass it in.
template <typename TView>
ViewSize SizeOfView(TView* pView, UINT uMipSlice)
{
    ViewSize        Size      = {};
    ID3D11Resource* pResource = nullptr;
    // GetResource hands back a referenced pointer, which the Release before the final return gives
    // up. An early return added between the two would leak that reference.
    pView->GetResource(&pResource);
    if (!pResource)
        return Size;
    D3D11_TEXTURE2D_DESC Desc = {};
    if (TextureDesc(pResource, &Desc))
    {
        // Halves each side once per level and clamps the result to 1, since a long, thin texture
        // runs out of height before width. Level 10 of 1280x720 is 1280 >> 10 = 1 wide and 720 >>
        // 10 = 0 high, and so counts as 1x1.
        UINT uWidth   = Desc.Width >> uMipSlice;
        UINT uHeight  = Desc.Height >> uMipSlice;
        Size.bKnown   = true;
        Size.uWidth   = uWidth ? uWidth : 1;
        Size.uHeight  = uHeight ? uHeight : 1;
        Size.uCount   = Desc.SampleDesc.Count;
        Size.uQuality = Desc.SampleDesc.Quality;
    }
    pResource->Release();
    return Size;
}

ViewSize SizeOfTarget(ID3D11RenderTargetView* pView)
{
    D3D11_RENDER_TARGET_VIEW_DESC Desc = {};
    pView->GetDesc(&Desc);
    // The description's per-dimension data is a union, so Texture2D.MipSlice is read only after
    // ViewDimension has confirmed that this member is the one in use.
    return SizeOfView(pView, Desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D ? Desc.Texture2D.MipSlice : 0);
}

ViewSize SizeOfDepth(ID3D11DepthStencilView* pView)
{
    D3D11_DEPTH_STENCIL_VIEW_DESC Desc = {};
    pView->GetDesc(&Desc);
    return SizeOfView(pView, Desc.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2D ? Desc.Texture2D.MipSlice : 0);
}

// Two ranges are needed because DXGI places the 16-bit and 32-bit BGR formats between BC5 and
// BC6H; one range from BC1 to BC7 would treat those as block-compressed.
bool IsBlockFormat(DXGI_FORMAT eFormat)
{
    return (eFormat >= DXGI_FORMAT_BC1_TYPELESS && eFormat <= DXGI_FORMAT_BC5_SNORM) ||
           (eFormat >= DXGI_FORMAT_BC6H_TYPELESS && eFormat <= DXGI_FORMAT_BC7_UNORM_SRGB);
}

} // namespace

// Maps a format to the typeless format heading its family, so two formats are related exactly when
// their results are equal. DXGI_FORMAT_R8G8B8A8_UINT gives DXGI_FORMAT_R8G8B8A8_TYPELESS. A format
// outside the listed families, such as DXGI_FORMAT_R11G11B10_FLOAT, comes back unchanged and forms
// a family of its own.
DXGI_FORMAT FormatFamily(DXGI_FORMAT eFormat)
{
    switch (eFormat)
    {
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return DXGI_FORMAT_B8G8R8A8_TYPELESS;
    case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_TYPELESS:
    case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
        return DXGI_FORMAT_B8G8R8X8_TYPELESS;
    default:
        break;
    }
    for (const FormatRange& rRange : FAMILIES)
        if (eFormat >= rRange.eFirst && eFormat <= rRange.eLast)
            return rRange.eFirst;
    return eFormat;
}


// Runs from general limits through usage, bind flags, format and misc flags to sampling. Later
// checks lean on earlier ones: the sides are known to be at least 1 before mip levels are counted.
// rQualityLevels is asked only for multisampled textures and takes a format and a sample count.
const char* TextureRule(const FQualityLevels& rQualityLevels, const D3D11_TEXTURE2D_DESC& rDesc,
                        const D3D11_SUBRESOURCE_DATA* pInitialData)
{
    const UINT uBind = rDesc.BindFlags;
    const UINT uCPU  = rDesc.CPUAccessFlags;
    if (rDesc.Width < 1 || rDesc.Height < 1 || rDesc.Width > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
        rDesc.Height > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION)
        return "a 2D texture's sides lie in 1 to 16384";
    if (rDesc.ArraySize < 1 || rDesc.ArraySize > D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION)
        return "a 2D texture's array size lies in 1 to 2048";
    if (rDesc.Format == DXGI_FORMAT_UNKNOWN)
        return "a texture has a format";
    // MipLevels of 0 asks for the full chain and passes. A 256x64 texture may have up to 9 levels,
    // from 256 down to 1, so 10 is refused.
    if (rDesc.MipLevels > FullMipCount(rDesc.Width, rDesc.Height))
        return "a texture has no more mip levels than its largest side allows";
    switch (rDesc.Usage)
    {
    case D3D11_USAGE_DEFAULT:
        if (uCPU)
            return "a default texture has no CPU access";
        break;
    case D3D11_USAGE_IMMUTABLE:
        if (uCPU)
            return "an immutable texture has no CPU access";
        if (!pInitialData || !pInitialData->pSysMem)
            return "an immutable texture is created with its data";
        break;
    case D3D11_USAGE_DYNAMIC:
        if (uCPU != D3D11_CPU_ACCESS_WRITE)
            return "a dynamic texture has CPU write access only";
        // Compares with 1 exactly, so the 0 that asks for a full chain is refused here too.
        if (rDesc.MipLevels != 1)
            return "a dynamic texture has one mip level";
        if (rDesc.ArraySize != 1)
            return "a dynamic texture has an array size of 1";
        if (uBind & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_UNORDERED_ACCESS))
            return "a dynamic texture is bound neither as target nor for unordered access";
        break;
    case D3D11_USAGE_STAGING:
        if (uBind)
            return "a staging texture has no bind flags";
        if (!(uCPU & (D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE)))
            return "a staging texture has CPU read or write access";
        break;
    default:
        return "a texture has a known usage";
    }
    if ((uBind & D3D11_BIND_DEPTH_STENCIL) && (uBind & D3D11_BIND_RENDER_TARGET))
        return "a texture is not bound both as depth-stencil and as render target";
    // Judged by family, so that a texture meant to be both depth target and shader input can be
    // created typeless; the next check turns away the typed depth format for that double use.
    if ((uBind & D3D11_BIND_DEPTH_STENCIL) && !HasDepthMember(rDesc.Format))
        return "a depth-stencil texture has a depth format or its typeless family";
    if (IsDepthFormat(rDesc.Format) && (uBind & D3D11_BIND_SHADER_RESOURCE))
        return "a texture read by shaders has a typeless format, not a depth format";
    if (IsDepthFormat(rDesc.Format) && (uBind & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS)))
        return "a depth format is bound as depth-stencil only";
    if (IsBlockFormat(rDesc.Format))
    {
        if (rDesc.Width % 4 || rDesc.Height % 4)
            return "a block-compressed texture's top level has sides that are multiples of 4";
        if (uBind & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_UNORDERED_ACCESS))
            return "a block-compressed texture is bound for shader reads only";
    }
    if (rDesc.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS)
    {
        // Both bits have to be present, since generating mips reads one level as a shader resource
        // and renders into the next. Testing the masked value for non-zero would let a texture
        // with just one of them through.
        if ((uBind & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE)) !=
            (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE))
            return "a texture that generates mips is bound as render target and shader resource";
        if (rDesc.Usage != D3D11_USAGE_DEFAULT)
            return "a texture that generates mips has default usage";
        // 0 passes, as it stands for the full chain.
        if (rDesc.MipLevels == 1)
            return "a texture that generates mips has more than one mip level";
    }
    if (rDesc.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE)
    {
        // Six faces make a cube, so an array size of 6 is one cube and 12 is two. ArraySize of 0
        // has been refused above and cannot slip through the remainder test.
        if (rDesc.ArraySize % 6 || rDesc.Width != rDesc.Height)
            return "a cube texture is square with an array size that is a multiple of 6";
    }
    const DXGI_SAMPLE_DESC& rSamples = rDesc.SampleDesc;
    if (rSamples.Count < 1 || rSamples.Count > D3D11_MAX_MULTISAMPLE_SAMPLE_COUNT)
        return "a sample count lies in 1 to 32";
    if (rSamples.Count == 1 && rSamples.Quality != 0)
        return "a single-sample texture has quality 0";
    if (rSamples.Count > 1)
    {
        // Also refuses 0, so a multisampled texture has to state its single level. The view rules
        // rely on that: a multisampled view has no mip slice to check.
        if (rDesc.MipLevels != 1)
            return "a multisampled texture has one mip level";
        if (rDesc.Usage != D3D11_USAGE_DEFAULT)
            return "a multisampled texture has default usage";
        if (uBind & D3D11_BIND_UNORDERED_ACCESS)
            return "a multisampled texture is not bound for unordered access";
        if (!(uBind & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL)))
            return "a multisampled texture is bound as render target or depth-stencil";
        if (rDesc.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE)
            return "a cube texture is not multisampled";
        // A driver may answer a typeless format with no levels: then the
        // family's first typed member answers for it.
        UINT uLevels = rQualityLevels(rDesc.Format, rSamples.Count);
        // Adding 1 reaches the first typed member because it follows the typeless value in the
        // enum, as with DXGI_FORMAT_R8G8B8A8_TYPELESS and DXGI_FORMAT_R8G8B8A8_UNORM_SRGB's
        // sibling formats.
        if (uLevels == 0 && IsTypeless(rDesc.Format))
            uLevels = rQualityLevels((DXGI_FORMAT)(rDesc.Format + 1), rSamples.Count);
        // Valid qualities run from 0 to uLevels - 1. A result of 0 levels means the format does
        // not support that sample count, and since even quality 0 is not below 0, the same test
        // refuses it.
        if (rSamples.Quality >= uLevels)
            return "a multisampled texture's quality is below the levels its format reports for its sample count";
    }
    return nullptr;
}

// pDevice is used only to ask about constant-buffer offsetting and may be null, in which case the
// feature counts as absent and the stricter size limit applies.
const char* BufferRule(ID3D11Device* pDevice, const D3D11_BUFFER_DESC& rDesc,
                       const D3D11_SUBRESOURCE_DATA* pInitialData)
{
    if (rDesc.ByteWidth == 0)
        return "a buffer has a size";
    if (rDesc.BindFlags & D3D11_BIND_CONSTANT_BUFFER)
    {
        if (rDesc.ByteWidth % 16)
            return "a constant buffer's size is a multiple of 16 bytes";
        // A device that binds windows of a constant buffer takes larger ones.
        D3D11_FEATURE_DATA_D3D11_OPTIONS Options = {};
        // The null test comes first so that the query is skipped without a device. A failed query
        // is treated as a missing feature, not as an error.
        if (!pDevice ||
            FAILED(pDevice->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &Options, sizeof(Options))))
            Options.ConstantBufferOffsetting = FALSE;
        // A constant is 16 bytes, so the limit is 4096 * 16 = 65536 bytes. A buffer of 65552 bytes
        // passes the multiple-of-16 test and is refused here unless the device can bind a window
        // of it.
        if (rDesc.ByteWidth > D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * 16 && !Options.ConstantBufferOffsetting)
            return "a constant buffer holds at most 4096 constants (without constant-buffer offsetting)";
        if (rDesc.BindFlags != D3D11_BIND_CONSTANT_BUFFER)
            return "a constant buffer has no other bind flag";
    }
    switch (rDesc.Usage)
    {
    case D3D11_USAGE_DEFAULT:
        if (rDesc.CPUAccessFlags)
            return "a default buffer has no CPU access";
        break;
    case D3D11_USAGE_IMMUTABLE:
        if (rDesc.CPUAccessFlags)
            return "an immutable buffer has no CPU access";
        // The contents cannot be written after creation, so both the description of the data and
        // its memory pointer have to be there.
        if (!pInitialData || !pInitialData->pSysMem)
            return "an immutable buffer is created with its data";
        break;
    case D3D11_USAGE_DYNAMIC:
        if (rDesc.CPUAccessFlags != D3D11_CPU_ACCESS_WRITE)
            return "a dynamic buffer has CPU write access only";
        if (rDesc.BindFlags & (D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_STREAM_OUTPUT))
            return "a dynamic buffer is not bound for unordered access or stream output";
        break;
    case D3D11_USAGE_STAGING:
        if (rDesc.BindFlags)
            return "a staging buffer has no bind flags";
        if (!(rDesc.CPUAccessFlags & (D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE)))
            return "a staging buffer has CPU read or write access";
        break;
    default:
        return "a buffer has a known usage";
    }
    return nullptr;
}

// Checks resource, bind flag and format before the dimension, and uses the dimension to pick which
// union member of pDesc holds the mip range. A null pDesc asks for the default view of the whole
// texture, so its format is the one thing left to check.
const char* ShaderResourceViewRule(ID3D11Resource* pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc)
{
    if (!pResource)
        return "a view has a resource";
    D3D11_TEXTURE2D_DESC Texture = {};
    if (!TextureDesc(pResource, &Texture))
        return nullptr; // buffers and other dimensions: not checked here
    if (!(Texture.BindFlags & D3D11_BIND_SHADER_RESOURCE))
        return "a shader-resource view's texture is bound as shader resource";
    if (!pDesc)
        return ViewFormatRule(DXGI_FORMAT_UNKNOWN, Texture.Format);
    if (const char* pszRule = ViewFormatRule(pDesc->Format, Texture.Format))
        return pszRule;
    // ViewFormatRule alone would accept DXGI_FORMAT_D32_FLOAT over a DXGI_FORMAT_R32_TYPELESS
    // texture, because it is typed and in the same family. Shaders read such a texture through
    // DXGI_FORMAT_R32_FLOAT instead.
    if (IsDepthFormat(pDesc->Format))
        return "a shader-resource view does not have a depth format";
    const bool bCube = (Texture.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    // Resolves a MipLevels of 0 to the full chain; compared raw, 0 would put every view's first
    // level out of range.
    const UINT uLevels = LevelsOf(Texture);
    switch (pDesc->ViewDimension)
    {
    case D3D11_SRV_DIMENSION_TEXTURE2D:
        if (Texture.SampleDesc.Count > 1)
            return "a multisampled texture takes a view of a multisampled dimension, and only it does";
        return MipRangeRule(pDesc->Texture2D.MostDetailedMip, pDesc->Texture2D.MipLevels, uLevels);
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
        if (Texture.SampleDesc.Count > 1)
            return "a multisampled texture takes a view of a multisampled dimension, and only it does";
        return MipRangeRule(pDesc->Texture2DArray.MostDetailedMip, pDesc->Texture2DArray.MipLevels, uLevels);
    case D3D11_SRV_DIMENSION_TEXTURE2DMS:
    case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
        if (Texture.SampleDesc.Count <= 1)
            return "a multisampled texture takes a view of a multisampled dimension, and only it does";
        return nullptr;
    case D3D11_SRV_DIMENSION_TEXTURECUBE:
        if (!bCube)
            return "a cube view's texture is a cube texture";
        return MipRangeRule(pDesc->TextureCube.MostDetailedMip, pDesc->TextureCube.MipLevels, uLevels);
    case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY:
        return bCube ? nullptr : "a cube view's texture is a cube texture";
    default:
        return "a view of a 2D texture has a 2D dimension";
    }
}

// Follows the shader-resource rule, but a target selects a single mip slice in place of a range,
// so MipSliceRule does the level check.
const char* RenderTargetViewRule(ID3D11Resource* pResource, const D3D11_RENDER_TARGET_VIEW_DESC* pDesc)
{
    if (!pResource)
        return "a view has a resource";
    D3D11_TEXTURE2D_DESC Texture = {};
    if (!TextureDesc(pResource, &Texture))
        return nullptr;
    if (!(Texture.BindFlags & D3D11_BIND_RENDER_TARGET))
        return "a render-target view's texture is bound as render target";
    if (!pDesc)
        return ViewFormatRule(DXGI_FORMAT_UNKNOWN, Texture.Format);
    if (const char* pszRule = ViewFormatRule(pDesc->Format, Texture.Format))
        return pszRule;
    switch (pDesc->ViewDimension)
    {
    case D3D11_RTV_DIMENSION_TEXTURE2D:
    case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
        if (Texture.SampleDesc.Count > 1)
            return "a multisampled texture takes a view of a multisampled dimension, and only it does";
        // The slice lives in a different union member for plain and array views, hence the choice
        // by dimension before reading it.
        return MipSliceRule(pDesc->ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D ? pDesc->Texture2D.MipSlice
                                                                                 : pDesc->Texture2DArray.MipSlice,
                            LevelsOf(Texture));
    case D3D11_RTV_DIMENSION_TEXTURE2DMS:
    case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
        if (Texture.SampleDesc.Count <= 1)
            return "a multisampled texture takes a view of a multisampled dimension, and only it does";
        return nullptr;
    default:
        return "a view of a 2D texture has a 2D dimension";
    }
}

const char* DepthStencilViewRule(ID3D11Resource* pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc)
{
    if (!pResource)
        return "a view has a resource";
    D3D11_TEXTURE2D_DESC Texture = {};
    if (!TextureDesc(pResource, &Texture))
        return nullptr;
    if (!(Texture.BindFlags & D3D11_BIND_DEPTH_STENCIL))
        return "a depth-stencil view's texture is bound as depth-stencil";
    if (!pDesc)
        return ViewFormatRule(DXGI_FORMAT_UNKNOWN, Texture.Format);
    // Has to be tested apart from ViewFormatRule, which would accept DXGI_FORMAT_R32_FLOAT over
    // DXGI_FORMAT_R32_TYPELESS as a family member. DXGI_FORMAT_UNKNOWN is let through here and
    // resolved against the texture's own format by the next check.
    if (pDesc->Format != DXGI_FORMAT_UNKNOWN && !IsDepthFormat(pDesc->Format))
        return "a depth-stencil view has a depth format";
    if (const char* pszRule = ViewFormatRule(pDesc->Format, Texture.Format))
        return pszRule;
    switch (pDesc->ViewDimension)
    {
    case D3D11_DSV_DIMENSION_TEXTURE2D:
    case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
        if (Texture.SampleDesc.Count > 1)
            return "a multisampled texture takes a view of a multisampled dimension, and only it does";
        return MipSliceRule(pDesc->ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2D ? pDesc->Texture2D.MipSlice
                                                                                 : pDesc->Texture2DArray.MipSlice,
                            LevelsOf(Texture));
    case D3D11_DSV_DIMENSION_TEXTURE2DMS:
    case D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY:
        if (Texture.SampleDesc.Count <= 1)
            return "a multisampled texture takes a view of a multisampled dimension, and only it does";
        return nullptr;
    default:
        return "a view of a 2D texture has a 2D dimension";
    }
}

// Multisampled dimensions have no case here, in line with TextureRule, which refuses unordered
// access on a multisampled texture.
const char* UnorderedAccessViewRule(ID3D11Resource* pResource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* pDesc)
{
    if (!pResource)
        return "a view has a resource";
    D3D11_TEXTURE2D_DESC Texture = {};
    if (!TextureDesc(pResource, &Texture))
        return nullptr;
    if (!(Texture.BindFlags & D3D11_BIND_UNORDERED_ACCESS))
        return "an unordered-access view's texture is bound for unordered access";
    if (!pDesc)
        return ViewFormatRule(DXGI_FORMAT_UNKNOWN, Texture.Format);
    if (const char* pszRule = ViewFormatRule(pDesc->Format, Texture.Format))
        return pszRule;
    if (pDesc->ViewDimension != D3D11_UAV_DIMENSION_TEXTURE2D &&
        pDesc->ViewDimension != D3D11_UAV_DIMENSION_TEXTURE2DARRAY)
        return "a view of a 2D texture has a 2D dimension";
    return nullptr;
}

// Reads usage and CPU access from whichever kind of resource this is, then judges the map type by
// usage. Resources that are neither 2D textures nor buffers return null before the switch, so the
// initial eUsage value is never judged.
const char* MapRule(ID3D11Resource* pResource, D3D11_MAP eMapType)
{
    if (!pResource)
        return "Map has a resource";
    D3D11_USAGE eUsage = D3D11_USAGE_DEFAULT;
    UINT        uCPU   = 0;
    D3D11_TEXTURE2D_DESC Texture = {};
    D3D11_BUFFER_DESC    Buffer  = {};
    if (TextureDesc(pResource, &Texture))
    {
        eUsage = Texture.Usage;
        uCPU   = Texture.CPUAccessFlags;
    }
    else if (BufferDesc(pResource, &Buffer))
    {
        eUsage = Buffer.Usage;
        uCPU   = Buffer.CPUAccessFlags;
    }
    else
    {
        return nullptr;
    }
    switch (eUsage)
    {
    case D3D11_USAGE_DYNAMIC:
        // Both accepted types are write-only. DISCARD gives up the old contents and NO_OVERWRITE
        // promises not to touch data still in use, so the CPU need not wait for the GPU.
        if (eMapType != D3D11_MAP_WRITE_DISCARD && eMapType != D3D11_MAP_WRITE_NO_OVERWRITE)
            return "a dynamic resource is mapped with WRITE_DISCARD or WRITE_NO_OVERWRITE";
        return nullptr;
    case D3D11_USAGE_STAGING:
    {
        // READ_WRITE sets both flags and so needs both access bits: a staging resource created
        // with CPU read access alone accepts READ but refuses READ_WRITE.
        const bool bRead  = eMapType == D3D11_MAP_READ || eMapType == D3D11_MAP_READ_WRITE;
        const bool bWrite = eMapType == D3D11_MAP_WRITE || eMapType == D3D11_MAP_READ_WRITE;
        if (!bRead && !bWrite)
            return "a staging resource is mapped with READ, WRITE or READ_WRITE";
        if ((bRead && !(uCPU & D3D11_CPU_ACCESS_READ)) || (bWrite && !(uCPU & D3D11_CPU_ACCESS_WRITE)))
            return "a staging resource is mapped only for the CPU access it was created with";
        return nullptr;
    }
    default:
        return "only dynamic and staging resources are mapped";
    }
}

// Compares the bound views with the first one whose size is known. Null slots and views without a
// 2D texture are skipped, and a null ppViews is treated as no targets, which leaves the depth view
// with nothing to be compared with.
const char* RenderTargetsRule(UINT uViews, ID3D11RenderTargetView* const* ppViews, ID3D11DepthStencilView* pDepth)
{
    if (uViews > D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT)
        return "at most 8 render targets are bound";
    ViewSize First = {};
    bool     bAny  = false;
    // Captures by reference so that First and bAny carry over from one call to the next, including
    // the final call for the depth view. The sizes are those of the selected level: mip 1 of a
    // 1920x1080 target is 960x540 and matches a 960x540 depth texture.
    auto Match = [&](const ViewSize& rSize) -> const char* {
        if (!rSize.bKnown)
            return nullptr;
        if (!bAny)
        {
            First = rSize;
            bAny  = true;
            return nullptr;
        }
        if (rSize.uCount != First.uCount || rSize.uQuality != First.uQuality)
            return "render targets and depth-stencil bound together have one sample count and quality";
        if (rSize.uWidth != First.uWidth || rSize.uHeight != First.uHeight)
            return "render targets and depth-stencil bound together have one size";
        return nullptr;
    };
    for (UINT i = 0; ppViews && i < uViews; ++i)
        if (ppViews[i])
            if (const char* pszRule = Match(SizeOfTarget(ppViews[i])))
                return pszRule;
    if (pDepth)
        return Match(SizeOfDepth(pDepth));
    return nullptr;
}

// Checks the window arrays of an offset bind. When both pointers are null there are no windows,
// the loop does not run and the bind passes.
const char* ConstantBuffers1Rule(UINT uBuffers, const UINT* puFirstConstant, const UINT* puNumConstants)
{
    // Negating each pointer turns it into a null test, so the comparison is true when exactly one
    // array is missing. The loop depends on this, as it tests only puFirstConstant before reading
    // both arrays.
    if (!puFirstConstant != !puNumConstants)
        return "offset constant-buffer binds give first constants and counts together";
    for (UINT i = 0; puFirstConstant && i < uBuffers; ++i)
    {
        // 16 constants are 256 bytes. A first constant of 32 with a count of 48 passes, while a
        // first constant of 8 is refused.
        if (puFirstConstant[i] % 16 || puNumConstants[i] % 16)
            return "offset constant-buffer binds start and count in units of 16 constants";
        if (puNumConstants[i] > D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT)
            return "an offset constant-buffer bind covers at most 4096 constants";
    }
    return nullptr;
}

// A device's submission thread refuses context calls while the host's
// thread refuses creations.
SRWLOCK s_RefusalsLock = SRWLOCK_INIT;

// Call it with a rule that was actually broken: the null that the rule functions return for a pass
// cannot be printed or appended to a string. The returned E_INVALIDARG can be handed on as the
// refused call's result.
HRESULT RefuseByRule(const char* pszCall, const char* pszRule)
{
    // Held across both the print and the push, so lines from two threads do not mix and stderr
    // shows refusals in the same order as the log.
    AcquireSRWLockExclusive(&s_RefusalsLock);
    fprintf(stderr, "D3D11 rule refused %s: %s\n", pszCall, pszRule);
    fflush(stderr);
    Refusals().push_back(std::string(pszCall) + ": " + pszRule);
    ReleaseSRWLockExclusive(&s_RefusalsLock);
    return E_INVALIDARG;
}

// Drains first because a submission thread may still have refusals to add. The result refers to
// the live log and is not a copy: later refusals appear in it and ClearRuleRefusals empties it, so
// copy what has to outlast those calls.
const std::vector<std::string>& RuleRefusals()
{
    ko_graph_dx11::DrainSubmitThreads();
    return Refusals();
}

void ClearRuleRefusals()
{
    // Has to come before the lock is taken. A submission thread that refuses a call needs the same
    // lock inside RefuseByRule, so waiting for it while holding the lock could hang. Draining
    // first also keeps refusals from earlier work from landing in the freshly cleared log.
    ko_graph_dx11::DrainSubmitThreads();
    AcquireSRWLockExclusive(&s_RefusalsLock);
    Refusals().clear();
    ReleaseSRWLockExclusive(&s_RefusalsLock);
}

} // namespace ko_test
