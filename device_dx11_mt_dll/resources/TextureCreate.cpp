// The five texture creations that do not start from a host image.
//
// Every creation builds its record in a local HWTex and stores it only when
// every object exists: the texture already under the ID is given back only
// then (_StoreTexture), and a failure gives back what the call made and
// leaves the old texture in place.
#include "resources/TextureCreate.h"

#include <cmath>
#include <cstring>
#include <new>
#include <random>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"
#include "RenderDeviceDXNames.h"

namespace ko_graph_dx11
{

// Turns host requests into Direct3D 11 textures with their views: CPU-writable, render-target,
// shader-readable depth, plain depth and random directions. Each creation checks its inputs, fills
// descriptions through the small helpers below, creates the texture before the views that refer to
// it, and hands the finished record to _FinishTexture with its kind, format and size. A failed
// check leaves through Exit0 with bResult still false. m_nMsaaQualityLevels is the shared switch:
// it decides whether render targets get a multisampled twin and whether the readable depth is
// itself multisampled. The format tables and FloatToHalf translate values between the host's,
// DXGI's and the GPU's forms.
DXGI_FORMAT TextureFormatToDXGI(UINT uTextureFormat)
{
    switch (uTextureFormat)
    {
    case TEXTURE_FORMAT_R8G8B8A8:
    case TEXTURE_FORMAT_R8G8B8A8_2:
    case TEXTURE_FORMAT_R8G8B8A8_4:    return DXGI_FORMAT_R8G8B8A8_UNORM;
    case TEXTURE_FORMAT_R16G16B16A16F: return DXGI_FORMAT_R16G16B16A16_FLOAT;
    case TEXTURE_FORMAT_R32F:          return DXGI_FORMAT_R32_FLOAT;
    case TEXTURE_FORMAT_R16F:          return DXGI_FORMAT_R16_FLOAT;
    case TEXTURE_FORMAT_R32G32F:       return DXGI_FORMAT_R32G32_FLOAT;
    case TEXTURE_FORMAT_R16G16F:       return DXGI_FORMAT_R16G16_FLOAT;
    case TEXTURE_FORMAT_BC1:           return DXGI_FORMAT_BC1_UNORM;
    case TEXTURE_FORMAT_BC2:           return DXGI_FORMAT_BC2_UNORM;
    case TEXTURE_FORMAT_BC5:           return DXGI_FORMAT_BC5_UNORM;
    case TEXTURE_FORMAT_BC3:           return DXGI_FORMAT_BC3_UNORM;
    default:                           return DXGI_FORMAT_UNKNOWN;
    }
}

// Not a full inverse of TextureFormatToDXGI: three host codes share R8G8B8A8_UNORM, and the way
// back gives TEXTURE_FORMAT_R8G8B8A8 for each of them. The sRGB variant maps to the same code, so
// the host cannot tell it from the linear one.
UINT DXGIToTextureFormat(DXGI_FORMAT eFormat)
{
    switch (eFormat)
    {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB: return TEXTURE_FORMAT_R8G8B8A8;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:  return TEXTURE_FORMAT_R16G16B16A16F;
    case DXGI_FORMAT_R32_FLOAT:           return TEXTURE_FORMAT_R32F;
    case DXGI_FORMAT_R16_FLOAT:           return TEXTURE_FORMAT_R16F;
    case DXGI_FORMAT_R32G32_FLOAT:        return TEXTURE_FORMAT_R32G32F;
    case DXGI_FORMAT_R16G16_FLOAT:        return TEXTURE_FORMAT_R16G16F;
    case DXGI_FORMAT_BC1_UNORM:           return TEXTURE_FORMAT_BC1;
    case DXGI_FORMAT_BC2_UNORM:           return TEXTURE_FORMAT_BC2;
    case DXGI_FORMAT_BC5_UNORM:           return TEXTURE_FORMAT_BC5;
    case DXGI_FORMAT_BC3_UNORM:           return TEXTURE_FORMAT_BC3;
    default:                              return TEXTURE_FORMAT_UNKNOWN;
    }
}

// Moves the sign, the exponent and the top 10 of the 23 fraction bits into their half-float
// places. For 1.0f (0x3F800000) the exponent is 127, 127 - 112 = 15, and 15 << 10 gives 0x3C00;
// -0.5f has exponent 126 and gives 0xB800. The exponent step holds for magnitudes below 65536,
// which covers the random texture's -1 to 1.
WORD FloatToHalf(float fValue)
{
    // The smallest normal half is 2^-14, about 0.000061. Flushing up to 0.0001 means what passes
    // has a float exponent of at least 113, so no half denormals have to be built. A negative zero
    // becomes +0 here, and a NaN fails both comparisons and goes on unchanged.
    if ((double)fValue >= -0.0001 && (double)fValue <= 0.0001)
        fValue = 0.0f;
    UINT uBits;
    memcpy(&uBits, &fValue, sizeof(uBits));
    const UINT uSign     = (uBits >> 31) << 15;
    const INT  nExponent = (INT)((uBits >> 23) & 0xFF);
    const UINT uFraction = uBits & 0x7FFFFF;
    // Zero must leave here: (0 - 112) & 31 is 16, which the last line would encode as 2.0.
    if (nExponent == 0)
        return (WORD)uSign;
    // Infinity has no fraction bits and gives 0x7C00 plus the sign. The usual quiet NaN 0x7FC00000
    // keeps its top fraction bit and gives 0x7E00, still a NaN.
    if (nExponent == 255)
        return (WORD)(uSign | 0x7C00 | (uFraction >> 13));
    // 112 is the difference of the two exponent biases, 127 and 15.
    return (WORD)(uSign | (((UINT)(nExponent - 112) & 31) << 10) | (uFraction >> 13));
}

namespace
{

// The largest edge of a 2D texture at feature level 11_0.
enum
{
    MAX_TEXTURE_EDGE = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION,
};

// The common base: one level, one slice, one sample, GPU access only. Callers overwrite Usage,
// CPUAccessFlags or SampleDesc afterwards where they need something else.
D3D11_TEXTURE2D_DESC TextureDescOf(UINT uWidth, UINT uHeight, DXGI_FORMAT eFormat, UINT uBindFlags)
{
    // Not zeroed, so each field has to be assigned below; one left out would reach CreateTexture2D
    // with an indeterminate value.
    D3D11_TEXTURE2D_DESC Desc;
    Desc.Width              = uWidth;
    Desc.Height             = uHeight;
    Desc.MipLevels          = 1;
    Desc.ArraySize          = 1;
    Desc.Format             = eFormat;
    Desc.SampleDesc.Count   = 1;
    Desc.SampleDesc.Quality = 0;
    Desc.Usage              = D3D11_USAGE_DEFAULT;
    Desc.BindFlags          = uBindFlags;
    Desc.CPUAccessFlags     = 0;
    Desc.MiscFlags          = 0;
    return Desc;
}

// bMultisampled must match the sample count of the texture the view is made for, or Direct3D
// refuses the view. uMipLevels counts only for the single-sample case, since a multisampled
// texture has just one level and its view no level fields.
D3D11_SHADER_RESOURCE_VIEW_DESC SrvDescOf(DXGI_FORMAT eFormat, bool bMultisampled, UINT uMipLevels)
{
    D3D11_SHADER_RESOURCE_VIEW_DESC Desc;
    memset(&Desc, 0, sizeof(Desc));
    Desc.Format = eFormat;
    if (bMultisampled)
    {
        Desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
    }
    else
    {
        Desc.ViewDimension             = D3D11_SRV_DIMENSION_TEXTURE2D;
        Desc.Texture2D.MostDetailedMip = 0;
        Desc.Texture2D.MipLevels       = uMipLevels;
    }
    return Desc;
}

// As with SrvDescOf, the dimension has to follow the texture's sample count. The zeroed
// description already selects the top level, so only the format and the dimension vary.
D3D11_DEPTH_STENCIL_VIEW_DESC DsvDescOf(DXGI_FORMAT eFormat, bool bMultisampled)
{
    D3D11_DEPTH_STENCIL_VIEW_DESC Desc;
    memset(&Desc, 0, sizeof(Desc));
    Desc.Format        = eFormat;
    Desc.ViewDimension = bMultisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
    Desc.Flags         = 0;
    return Desc; // MipSlice 0
}

} // namespace

DXGI_SAMPLE_DESC CRenderDeviceD3D11::_TargetSampleDesc() const
{
    // One description for the swap chain, the twins and INTZ: targets bound
    // together must agree, and drivers count quality levels per format
    // (many for one, one for another), so only quality 0 is valid for all.
    DXGI_SAMPLE_DESC SampleDesc;
    // Creations that choose view dimensions test m_nMsaaQualityLevels > 0 themselves; a change to
    // this condition has to be made there too, or views and textures disagree.
    SampleDesc.Count   = m_nMsaaQualityLevels > 0 ? 4 : 1;
    SampleDesc.Quality = 0;
    return SampleDesc;
}

// The format code is only read through its pointer, while the level count is written back, and
// only on success. The texture starts without contents, as no initial data is passed.
bool CRenderDeviceD3D11::CreateTextureDynamic(UINT uResId, UINT* puTextureFormat, UINT uWidth, UINT uHeight,
                                              BYTE* pbyMipCount)
{
    m_ThreadCheck.Check("CreateTextureDynamic");
    KO_FUNCTION("CRenderDeviceD3D11::CreateTextureDynamic");
    bool                            bResult = false;
    HRESULT                         hr      = S_OK;
    HWTex                           HWTex; // named as the checks print it
    // Declared ahead of the first check and without initialisers, because the checks jump to Exit0
    // and C++ forbids a jump past an initialised declaration in the same scope.
    D3D11_TEXTURE2D_DESC            Desc;
    D3D11_SHADER_RESOURCE_VIEW_DESC SrvDesc;

    LOG_PROCESS_ERROR(m_pD3DDevice);
    LOG_PROCESS_ERROR(puTextureFormat);
    LOG_PROCESS_ERROR(pbyMipCount);

    // Direct3D 11 has no dynamic texture with more than one level.
    Desc = TextureDescOf(uWidth, uHeight, TextureFormatToDXGI(*puTextureFormat), D3D11_BIND_SHADER_RESOURCE);
    // Dynamic usage and CPU write access go together: Direct3D 11 rejects a dynamic resource
    // without the write flag.
    Desc.Usage          = D3D11_USAGE_DYNAMIC;
    Desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    hr = m_pD3DDevice->CreateTexture2D(&Desc, nullptr, HWTex.pTex.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
    LOG_PROCESS_ERROR(HWTex.pTex);

    SrvDesc = SrvDescOf(Desc.Format, false, 1);
    hr = m_pD3DDevice->CreateShaderResourceView(HWTex.pTex.Get(), &SrvDesc, HWTex.pSRV.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateShaderResourceView");

    bResult = _FinishTexture(uResId, HWTex, TEXKIND_DYNAMIC, Desc.Format, uWidth, uHeight);
    if (bResult)
        *pbyMipCount = 1; // the host learns the level count it got
Exit0:
    return bResult;
}

// pTex is single-sampled in either case. With a twin, pRTV points at the 4-sample pMultiTex and
// both textures get a shader view; without one, pRTV points at pTex and the multisample members
// stay unset. A multisample request on a device without quality levels quietly becomes a plain
// target.
bool CRenderDeviceD3D11::CreateTextureRenderTarget(UINT uResId, UINT uTextureFormat, UINT uWidth, UINT uHeight,
                                                   bool bMultisample, bool bUnorderedAccess)
{
    m_ThreadCheck.Check("CreateTextureRenderTarget");
    KO_FUNCTION("CRenderDeviceD3D11::CreateTextureRenderTarget");
    bool                            bResult = false;
    HRESULT                         hr      = S_OK;
    HWTex                           HWTex;
    D3D11_TEXTURE2D_DESC            Desc;
    D3D11_SHADER_RESOURCE_VIEW_DESC SrvDesc;
    D3D11_RENDER_TARGET_VIEW_DESC   RtvDesc;
    const bool                      bTwin = bMultisample && m_nMsaaQualityLevels > 0;
    const DXGI_FORMAT               eFormat = TextureFormatToDXGI(uTextureFormat);

    LOG_PROCESS_ERROR(m_pD3DDevice);

    Desc = TextureDescOf(uWidth, uHeight, eFormat, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    if (bUnorderedAccess)
        Desc.BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
    hr = m_pD3DDevice->CreateTexture2D(&Desc, nullptr, HWTex.pTex.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
    LOG_PROCESS_ERROR(HWTex.pTex);

    if (bTwin)
    {
        // The host draws into the twin; it is resolved into pTex when bound.
        Desc.SampleDesc = _TargetSampleDesc();
        // Set afresh rather than kept, to drop the unordered-access flag that may have been added
        // for pTex: Direct3D 11 does not allow it on multisampled textures.
        Desc.BindFlags  = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        hr = m_pD3DDevice->CreateTexture2D(&Desc, nullptr, HWTex.pMultiTex.Put());
        LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
        LOG_PROCESS_ERROR(HWTex.pMultiTex);
    }

    SrvDesc = SrvDescOf(eFormat, false, 1);
    hr = m_pD3DDevice->CreateShaderResourceView(HWTex.pTex.Get(), &SrvDesc, HWTex.pSRV.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateShaderResourceView");
    if (bTwin)
    {
        SrvDesc = SrvDescOf(eFormat, true, 1);
        hr = m_pD3DDevice->CreateShaderResourceView(HWTex.pMultiTex.Get(), &SrvDesc, HWTex.pMultiSRV.Put());
        LOG_COM_PROCESS_ERROR(hr, "CreateShaderResourceView");
    }

    memset(&RtvDesc, 0, sizeof(RtvDesc));
    RtvDesc.Format        = eFormat;
    // Chosen by the same bTwin as the resource in the call below; the two must change together.
    RtvDesc.ViewDimension = bTwin ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
    hr = m_pD3DDevice->CreateRenderTargetView(bTwin ? HWTex.pMultiTex.Get() : HWTex.pTex.Get(), &RtvDesc, HWTex.pRTV.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateRenderTargetView");

    bResult = _FinishTexture(uResId, HWTex, TEXKIND_RENDER_TARGET, eFormat, uWidth, uHeight);
Exit0:
    return bResult;
}

// Unlike a render target there is no resolved twin: pTex itself carries the samples, so with
// multisampling on, shaders have to read it through a multisampled view.
bool CRenderDeviceD3D11::CreateTextureINTZ(UINT uResId, UINT uWidth, UINT uHeight)
{
    m_ThreadCheck.Check("CreateTextureINTZ");
    KO_FUNCTION("CRenderDeviceD3D11::CreateTextureINTZ");
    bool                            bResult = false;
    HRESULT                         hr      = S_OK;
    HWTex                           HWTex;
    D3D11_TEXTURE2D_DESC            Desc;
    D3D11_SHADER_RESOURCE_VIEW_DESC SrvDesc;
    D3D11_DEPTH_STENCIL_VIEW_DESC   DsvDesc;
    // The same test as in _TargetSampleDesc, so that both view dimensions fit the sample count it
    // gives.
    const bool                      bMultisampled = m_nMsaaQualityLevels > 0;

    LOG_PROCESS_ERROR(m_pD3DDevice);

    // Typeless, so that shaders read the depth that the depth view writes.
    Desc = TextureDescOf(uWidth, uHeight, DXGI_FORMAT_R24G8_TYPELESS,
                         D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_DEPTH_STENCIL);
    Desc.SampleDesc = _TargetSampleDesc();
    hr = m_pD3DDevice->CreateTexture2D(&Desc, nullptr, HWTex.pTex.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
    LOG_PROCESS_ERROR(HWTex.pTex);

    // A typeless texture needs typed views. This one exposes the 24 depth bits as a 0 to 1 value
    // in red and hides the stencil bits, while the depth view below covers both.
    SrvDesc = SrvDescOf(DXGI_FORMAT_R24_UNORM_X8_TYPELESS, bMultisampled, 1);
    hr = m_pD3DDevice->CreateShaderResourceView(HWTex.pTex.Get(), &SrvDesc, HWTex.pSRV.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateShaderResourceView");

    DsvDesc = DsvDescOf(DXGI_FORMAT_D24_UNORM_S8_UINT, bMultisampled);
    hr = m_pD3DDevice->CreateDepthStencilView(HWTex.pTex.Get(), &DsvDesc, HWTex.pDSV.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateDepthStencilView");

    // Reported as R32_FLOAT, the format shaders read it as.
    bResult = _FinishTexture(uResId, HWTex, TEXKIND_INTZ, DXGI_FORMAT_R32_FLOAT, uWidth, uHeight);
Exit0:
    return bResult;
}

// Stays at one sample even when multisampling is on, so it pairs only with single-sample targets.
// It has no shader view, and D16 carries no stencil.
bool CRenderDeviceD3D11::CreateTextureDepthStencil(UINT uResId, UINT uWidth, UINT uHeight)
{
    m_ThreadCheck.Check("CreateTextureDepthStencil");
    KO_FUNCTION("CRenderDeviceD3D11::CreateTextureDepthStencil");
    bool                          bResult = false;
    HRESULT                       hr      = S_OK;
    HWTex                         HWTex;
    D3D11_TEXTURE2D_DESC          Desc;
    D3D11_DEPTH_STENCIL_VIEW_DESC DsvDesc;

    LOG_PROCESS_ERROR(m_pD3DDevice);

    Desc = TextureDescOf(uWidth, uHeight, DXGI_FORMAT_D16_UNORM, D3D11_BIND_DEPTH_STENCIL);
    hr = m_pD3DDevice->CreateTexture2D(&Desc, nullptr, HWTex.pTex.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
    LOG_PROCESS_ERROR(HWTex.pTex);

    DsvDesc = DsvDescOf(DXGI_FORMAT_D16_UNORM, false);
    hr = m_pD3DDevice->CreateDepthStencilView(HWTex.pTex.Get(), &DsvDesc, HWTex.pDSV.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateDepthStencilView");

    bResult = _FinishTexture(uResId, HWTex, TEXKIND_DEPTH_STENCIL, DXGI_FORMAT_D16_UNORM, uWidth, uHeight);
Exit0:
    return bResult;
}

// Fills a w by w texture with a direction in the first two channels and two independent random
// numbers in the others. The angle covers only one of numDir equal sectors: with numDir 8 it runs
// from 0 to 45 degrees.
bool CRenderDeviceD3D11::CreateTextureRandom(UINT uResId, INT w, INT numDir)
{
    m_ThreadCheck.Check("CreateTextureRandom");
    KO_FUNCTION("CRenderDeviceD3D11::CreateTextureRandom");
    bool                            bResult = false;
    HRESULT                         hr      = S_OK;
    HWTex                           HWTex;
    // Null from the start, so that the delete[] after Exit0 is harmless when a check fails before
    // the allocation.
    WORD*                           data    = nullptr;
    size_t                          uTexels = 0;
    D3D11_TEXTURE2D_DESC            Desc;
    D3D11_SUBRESOURCE_DATA          InitData;
    D3D11_SHADER_RESOURCE_VIEW_DESC SrvDesc;
    // Seeded anew on every call: equal arguments give equal texels.
    std::mt19937 Generator(255);

    LOG_PROCESS_ERROR(m_pD3DDevice);
    // Both signs are checked before use: w is cast to unsigned types below, and numDir is a
    // divisor.
    LOG_PROCESS_ERROR(w > 0);
    LOG_PROCESS_ERROR(numDir > 0);
    // Larger edges cannot be created, and their texel count would not fit the pitches.
    LOG_PROCESS_ERROR(w <= MAX_TEXTURE_EDGE);

    // Widened before multiplying. At the largest edge, 16384, this is 2^28 texels of 8 bytes, 2^31
    // bytes in all, which still fits the 32-bit slice pitch.
    uTexels = (size_t)w * (size_t)w;
    data = new (std::nothrow) WORD[uTexels * 4]();
    LOG_PROCESS_ERROR(data);

    {
        // The enclosing braces keep these initialised locals out of the scope that later jumps to
        // Exit0 cross.
        const float fDirs  = (float)numDir;
        const float fScale = 1.0f / 4294967296.0f;
        WORD*       pTexel = data;
        for (size_t i = 0; i < uTexels; ++i, pTexel += 4)
        {
            // Three draws per texel in a fixed order; reordering them or adding one changes the
            // whole texture. Scaling by 2^-32 gives 0 to 1, with 1.0 possible because the largest
            // integers round up to 2^32 as floats.
            const float fU1   = (float)(UINT)Generator() * fScale;
            const float fU2   = (float)(UINT)Generator() * fScale;
            const float fU3   = (float)(UINT)Generator() * fScale;
            // A full turn times fU1, divided by the sector count: fU1 = 0.5 and numDir = 8 give
            // about 0.3927 radians, stored as cosine 0.924 and sine 0.383.
            const float fAngle = (fU1 * 6.2831855f) / fDirs;
            pTexel[0] = FloatToHalf(std::cos(fAngle));
            pTexel[1] = FloatToHalf(std::sin(fAngle));
            pTexel[2] = FloatToHalf(fU2);
            pTexel[3] = FloatToHalf(fU3);
        }
    }

    Desc = TextureDescOf((UINT)w, (UINT)w, DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_BIND_SHADER_RESOURCE);
    // Immutable textures must receive their contents at creation, so the texels are complete
    // before this point.
    Desc.Usage = D3D11_USAGE_IMMUTABLE;
    InitData.pSysMem          = data;
    // Four halves of 2 bytes make 8 bytes a texel: w = 64 gives a row pitch of 512 and 32768 bytes
    // in total.
    InitData.SysMemPitch      = (UINT)w * 8;
    InitData.SysMemSlicePitch = (UINT)(uTexels * 8);
    hr = m_pD3DDevice->CreateTexture2D(&Desc, &InitData, HWTex.pTex.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateTexture2D");
    LOG_PROCESS_ERROR(HWTex.pTex);

    SrvDesc = SrvDescOf(DXGI_FORMAT_R16G16B16A16_FLOAT, false, 1);
    hr = m_pD3DDevice->CreateShaderResourceView(HWTex.pTex.Get(), &SrvDesc, HWTex.pSRV.Put());
    LOG_COM_PROCESS_ERROR(hr, "CreateShaderResourceView");

    bResult = _FinishTexture(uResId, HWTex, TEXKIND_RANDOM, DXGI_FORMAT_R16G16B16A16_FLOAT, (UINT)w, (UINT)w);
Exit0:
    // Reached on success and failure alike. Direct3D has copied the texels by the time
    // CreateTexture2D returns, so the texture does not depend on this memory.
    delete[] data;
    return bResult;
}

} // namespace ko_graph_dx11
