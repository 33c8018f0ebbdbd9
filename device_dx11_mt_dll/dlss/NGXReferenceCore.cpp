/*
 * Draws a bilinear upscale with sharpening as one full-screen triangle per evaluation, with
 * shaders compiled from text at start. Init takes a reference on the device and builds the
 * pipeline objects that all features share; CreateFeature only records sizes in a slot, and
 * EvaluateFeature uses the slot's number to find them, checks textures and rectangles, makes two
 * views and draws. The views live for one evaluation, the pipeline until Shutdown, which also
 * empties the slots. Init must have succeeded before an evaluation, since the pipeline and the
 * device that textures are compared with come from it. Refusals are returned before the caller's
 * context is touched.
 */
#include "dlss/NGXReferenceCore.h"

#include <d3d11_1.h>

#include <cstring>

#include "device/ContextState.h"
#include "diagnostics/DebugName.h"
#include "diagnostics/ErrorTrace.h"
#include "diagnostics/Log.h"
#include "dlss/NGXParameters.h"
#include "platform/Platform.h"

namespace ko_graph_dx11
{

namespace
{

// A full-screen triangle from the vertex number; the pixel shader maps each
// output pixel of the output rectangle into the source rectangle, samples it
// bilinearly (clamped inside the rectangle, so nothing outside bleeds in) and
// sharpens against the four neighbours one source texel away.
const char s_szShaders[] =
    "cbuffer Upscale : register(b0)\n"
    "{\n"
    "    float4 g_vSource;  // base x, y and size w, h in source texels\n"
    "    float4 g_vOutput;  // base x, y and size w, h in output pixels\n"
    "    float4 g_vTexel;   // 1 / source texture width, height; sharpening amount; unused\n"
    "    float4 g_vClamp;   // lowest and highest texture coordinates sampled\n"
    "};\n"
    "Texture2D g_Color;\n"
    "SamplerState g_Linear;\n"
    "void VSMain(uint uVertex : SV_VertexID, out float4 vPosition : SV_Position)\n"
    "{\n"
    "    float2 vCorner = float2((uVertex << 1) & 2, uVertex & 2);\n"
    "    vPosition = float4(vCorner.x * 2.0 - 1.0, 1.0 - vCorner.y * 2.0, 0.0, 1.0);\n"
    "}\n"
    "float4 PSMain(float4 vPosition : SV_Position) : SV_Target\n"
    "{\n"
    "    float2 vSource = g_vSource.xy + (vPosition.xy - g_vOutput.xy) * g_vSource.zw / g_vOutput.zw;\n"
    "    float2 vUV = clamp(vSource * g_vTexel.xy, g_vClamp.xy, g_vClamp.zw);\n"
    "    float4 vCenter = g_Color.Sample(g_Linear, vUV);\n"
    "    float4 vRing = g_Color.Sample(g_Linear, clamp(vUV + float2(g_vTexel.x, 0.0), g_vClamp.xy, g_vClamp.zw))\n"
    "                 + g_Color.Sample(g_Linear, clamp(vUV - float2(g_vTexel.x, 0.0), g_vClamp.xy, g_vClamp.zw))\n"
    "                 + g_Color.Sample(g_Linear, clamp(vUV + float2(0.0, g_vTexel.y), g_vClamp.xy, g_vClamp.zw))\n"
    "                 + g_Color.Sample(g_Linear, clamp(vUV - float2(0.0, g_vTexel.y), g_vClamp.xy, g_vClamp.zw));\n"
    "    return max(vCenter + g_vTexel.z * (vCenter - 0.25 * vRing), 0.0);\n"
    "}\n";

// Four float4 registers, 64 bytes, in the order of the shader's cbuffer Upscale. The two are
// matched by position alone, so a change in one needs the same change in the other, and the size
// must stay a multiple of 16 for CreateBuffer to take it.
struct UpscaleConstants
{
    float afSource[4];
    float afOutput[4];
    float afTexel[4];
    float afClamp[4];
};

// Returns the bytecode of one entry point with a reference the caller must release, or null once
// the compiler's message is logged.
ID3D10Blob* CompileStage(const char* pszEntryPoint, const char* pszProfile)
{
    ID3D10Blob* pCode   = nullptr;
    ID3D10Blob* pErrors = nullptr;
    // The length leaves out the text's closing zero. No thread pump is passed, so the compile is
    // done, and both blobs are final, when the call returns.
    HRESULT     hr = Platform().pfnD3DX11CompileFromMemory(s_szShaders, sizeof(s_szShaders) - 1, "NGXReferenceCore",
                                                           nullptr, nullptr, pszEntryPoint, pszProfile, 0, 0,
                                                           nullptr, &pCode, &pErrors, nullptr);
    if (FAILED(hr) || !pCode)
    {
        LogPrintf(LOG_ERROR, "NGX reference core: %s does not compile (0x%08x): %s\n", pszEntryPoint, (unsigned)hr,
                  pErrors ? (const char*)pErrors->GetBufferPointer() : "no message");
        KO_RELEASE(pCode);
    }
    // A successful compile can leave a message blob too, with warnings, so it is released on both
    // paths.
    KO_RELEASE(pErrors);
    return pCode;
}

// A 2D texture of one sample per texel, or null.
ID3D11Texture2D* SingleSampleTexture(ID3D11Resource* pResource, D3D11_TEXTURE2D_DESC* pDesc)
{
    // QueryInterface turns away buffers and 1D or 3D textures, and its reference passes to the
    // caller with the returned pointer.
    ID3D11Texture2D* pTexture = nullptr;
    if (!pResource || FAILED(pResource->QueryInterface(__uuidof(ID3D11Texture2D), (void**)&pTexture)))
        return nullptr;
    pTexture->GetDesc(pDesc);
    // A multisampled texture cannot be read through a plain Texture2D view. pDesc is already
    // filled at this point, so it means something only when the result is not null; the return
    // below counts on KO_RELEASE clearing the pointer.
    if (pDesc->SampleDesc.Count != 1)
        KO_RELEASE(pTexture);
    return pTexture;
}

// The typed format the pass reads or draws a texture through. A typeless
// texture (the device's INTZ depth is one) has no view of its own format:
// its plain member stands in, a depth format's depth read as red. Typed
// formats, sRGB ones included, are their own: an sRGB input is read decoded
// and an sRGB output written encoded, so the filter works on linear values.
DXGI_FORMAT ViewFormat(DXGI_FORMAT eFormat)
{
    // The choice within a family is fixed, as a typeless format does not tell what its texels
    // mean: R16G16 is taken as float but R16 as normalized. An 8-bit typeless colour texture gets
    // its UNORM member, so unlike an sRGB one it is filtered without decoding. Some results can be
    // read but not drawn to, such as the block-compressed and depth ones; CreateRenderTargetView
    // then refuses the output.
    switch (eFormat)
    {
    case DXGI_FORMAT_R32G32B32A32_TYPELESS: return DXGI_FORMAT_R32G32B32A32_FLOAT;
    case DXGI_FORMAT_R32G32B32_TYPELESS:    return DXGI_FORMAT_R32G32B32_FLOAT;
    case DXGI_FORMAT_R16G16B16A16_TYPELESS: return DXGI_FORMAT_R16G16B16A16_FLOAT;
    case DXGI_FORMAT_R32G32_TYPELESS:       return DXGI_FORMAT_R32G32_FLOAT;
    case DXGI_FORMAT_R32G8X24_TYPELESS:     return DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
    case DXGI_FORMAT_R10G10B10A2_TYPELESS:  return DXGI_FORMAT_R10G10B10A2_UNORM;
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:     return DXGI_FORMAT_R8G8B8A8_UNORM;
    case DXGI_FORMAT_R16G16_TYPELESS:       return DXGI_FORMAT_R16G16_FLOAT;
    case DXGI_FORMAT_R32_TYPELESS:          return DXGI_FORMAT_R32_FLOAT;
    case DXGI_FORMAT_R24G8_TYPELESS:        return DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    case DXGI_FORMAT_R8G8_TYPELESS:         return DXGI_FORMAT_R8G8_UNORM;
    case DXGI_FORMAT_R16_TYPELESS:          return DXGI_FORMAT_R16_UNORM;
    case DXGI_FORMAT_R8_TYPELESS:           return DXGI_FORMAT_R8_UNORM;
    case DXGI_FORMAT_BC1_TYPELESS:          return DXGI_FORMAT_BC1_UNORM;
    case DXGI_FORMAT_BC2_TYPELESS:          return DXGI_FORMAT_BC2_UNORM;
    case DXGI_FORMAT_BC3_TYPELESS:          return DXGI_FORMAT_BC3_UNORM;
    case DXGI_FORMAT_BC4_TYPELESS:          return DXGI_FORMAT_BC4_UNORM;
    case DXGI_FORMAT_BC5_TYPELESS:          return DXGI_FORMAT_BC5_UNORM;
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:     return DXGI_FORMAT_B8G8R8A8_UNORM;
    case DXGI_FORMAT_B8G8R8X8_TYPELESS:     return DXGI_FORMAT_B8G8R8X8_UNORM;
    case DXGI_FORMAT_BC6H_TYPELESS:         return DXGI_FORMAT_BC6H_UF16;
    case DXGI_FORMAT_BC7_TYPELESS:          return DXGI_FORMAT_BC7_UNORM;
    default:                                return eFormat;
    }
}

// The device a resource lives on; compared only, no reference is kept.
ID3D11Device* DeviceOf(ID3D11DeviceChild* pChild)
{
    ID3D11Device* pDevice = nullptr;
    // GetDevice adds a reference, given back at once. The pointer still serves for comparison
    // because the child keeps its device alive.
    pChild->GetDevice(&pDevice);
    if (pDevice)
        pDevice->Release();
    return pDevice;
}

// What a view the device refuses tells the caller: out of memory as such,
// the rest as a format the views cannot take.
NVSDK_NGX_Result ViewRefusal(HRESULT hr)
{
    return hr == E_OUTOFMEMORY ? NVSDK_NGX_Result_FAIL_OutOfGPUMemory : NVSDK_NGX_Result_FAIL_UnsupportedFormat;
}

// Any failed read gives the default, be it a name never set or one that holds a resource. With a
// default of 0 the caller cannot tell a missing name from a stored 0, and the callers here treat
// both alike.
unsigned int ReadUI(const CNGXParameterBlock& rParameters, const char* pszName, unsigned int uDefault)
{
    unsigned int uValue = 0;
    return NVSDK_NGX_SUCCEED(rParameters.GetUI(pszName, &uValue)) ? uValue : uDefault;
}

} // namespace

CNGXReferenceCore::~CNGXReferenceCore()
{
    Shutdown();
}

// Needs m_pDevice set. It builds everything or nothing: a failed step goes to Exit0, where
// _ReleasePipeline drops what was made so far and the device reference as well. The locals stand
// at the top because C++ forbids a jump past their initialisation.
bool CNGXReferenceCore::_CreatePipeline()
{
    KO_FUNCTION("CNGXReferenceCore::_CreatePipeline");
    bool                bResult = false;
    HRESULT             hr      = S_OK;
    ID3D10Blob*         pVSCode = CompileStage("VSMain", "vs_4_0");
    ID3D10Blob*         pPSCode = CompileStage("PSMain", "ps_4_0");
    D3D11_SAMPLER_DESC  Sampler = {};
    D3D11_BUFFER_DESC   Buffer  = {};

    LOG_PROCESS_ERROR(pVSCode);
    LOG_PROCESS_ERROR(pPSCode);
    hr = m_pDevice->CreateVertexShader(pVSCode->GetBufferPointer(), pVSCode->GetBufferSize(), nullptr,
                                       &m_pVertexShader);
    LOG_COM_PROCESS_ERROR(hr, "CreateVertexShader");
    hr = m_pDevice->CreatePixelShader(pPSCode->GetBufferPointer(), pPSCode->GetBufferSize(), nullptr,
                                      &m_pPixelShader);
    LOG_COM_PROCESS_ERROR(hr, "CreatePixelShader");

    Sampler.Filter         = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    Sampler.AddressU       = D3D11_TEXTURE_ADDRESS_CLAMP;
    Sampler.AddressV       = D3D11_TEXTURE_ADDRESS_CLAMP;
    Sampler.AddressW       = D3D11_TEXTURE_ADDRESS_CLAMP;
    // Zero is not a valid comparison function, so the cleared description needs this even though
    // the filter does not compare.
    Sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
    Sampler.MaxLOD         = D3D11_FLOAT32_MAX;
    hr = m_pDevice->CreateSamplerState(&Sampler, &m_pSampler);
    LOG_COM_PROCESS_ERROR(hr, "CreateSamplerState");

    Buffer.ByteWidth = sizeof(UpscaleConstants);
    Buffer.Usage     = D3D11_USAGE_DEFAULT;
    Buffer.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    hr = m_pDevice->CreateBuffer(&Buffer, nullptr, &m_pConstants);
    LOG_COM_PROCESS_ERROR(hr, "CreateBuffer");

    // Its own objects tell which device textures must live on (behind a
    // wrapper of the device they are the one it wraps).
    m_pObjectDevice = DeviceOf(m_pConstants);
    SetDebugName(m_pVertexShader, "NGX reference vertex shader");
    SetDebugName(m_pPixelShader, "NGX reference pixel shader");
    SetDebugName(m_pSampler, "NGX reference sampler");
    SetDebugName(m_pConstants, "NGX reference constants");
    bResult = true;
Exit0:
    // The shader objects do not need the bytecode after their creation, so it goes on success as
    // well as on failure.
    KO_RELEASE(pVSCode);
    KO_RELEASE(pPSCode);
    if (!bResult)
        _ReleasePipeline();
    return bResult;
}

void CNGXReferenceCore::_ReleasePipeline()
{
    KO_RELEASE(m_pConstants);
    KO_RELEASE(m_pSampler);
    KO_RELEASE(m_pPixelShader);
    KO_RELEASE(m_pVertexShader);
    KO_RELEASE(m_pDevice);
    // With the constant buffer and the device released, nothing here keeps that device alive, and
    // a later device could get the same address; the pointer must not outlast them.
    m_pObjectDevice = nullptr;
}

// Starts over on each call: the objects and features of an earlier Init go first, so old feature
// numbers stop working. Shutdown runs before the AddRef, so the caller must hold its own reference
// to pDevice, which must not be null. After a failure the core is as after Shutdown.
NVSDK_NGX_Result CNGXReferenceCore::Init(unsigned long long, const wchar_t*, ID3D11Device* pDevice,
                                         NVSDK_NGX_Version)
{
    Shutdown();
    m_pDevice = pDevice;
    m_pDevice->AddRef();
    if (!_CreatePipeline())
        return NVSDK_NGX_Result_FAIL_PlatformError;
    LogPrintf(LOG_INFO, "NGX reference core started: super sampling is a bilinear upscale with sharpening, "
                        "not NVIDIA DLSS.\n");
    return NVSDK_NGX_Result_Success;
}

// Clears every slot, which makes all feature numbers invalid, and then frees the pipeline.
// m_Capabilities is left alone, so values given to SetCapabilities outlive a restart.
void CNGXReferenceCore::Shutdown()
{
    memset(m_aFeatures, 0, sizeof(m_aFeatures));
    _ReleasePipeline();
}

// Reads nothing but m_Capabilities, so the answer is the same before Init and after Shutdown.
void CNGXReferenceCore::GetCapabilities(CNGXParameterBlock& rParameters)
{
    rParameters.SetI(NVSDK_NGX_Parameter_SuperSampling_Available, m_Capabilities.nAvailable);
    rParameters.SetI(NVSDK_NGX_Parameter_SuperSampling_NeedsUpdatedDriver, m_Capabilities.nNeedsUpdatedDriver);
    rParameters.SetUI(NVSDK_NGX_Parameter_SuperSampling_MinDriverVersionMajor,
                      m_Capabilities.uMinDriverVersionMajor);
    rParameters.SetUI(NVSDK_NGX_Parameter_SuperSampling_MinDriverVersionMinor,
                      m_Capabilities.uMinDriverVersionMinor);
    rParameters.SetI(NVSDK_NGX_Parameter_SuperSampling_FeatureInitResult, m_Capabilities.nFeatureInitResult);
}

// Feature numbers are slot indices plus one, so 0 never names a feature. The range is tested
// before the array is read: for 0 the index would wrap to the largest unsigned value.
CNGXReferenceCore::Feature* CNGXReferenceCore::_Feature(unsigned int uFeature)
{
    if (uFeature == 0 || uFeature > MAX_FEATURES || !m_aFeatures[uFeature - 1].bInUse)
        return nullptr;
    return &m_aFeatures[uFeature - 1];
}

// A feature is only its four sizes; no GPU object is made for it and the context is not used.
// *puFeature is written on success alone.
NVSDK_NGX_Result CNGXReferenceCore::CreateFeature(ID3D11DeviceContext*, NVSDK_NGX_Feature eFeature,
                                                  const CNGXParameterBlock& rParameters, unsigned int* puFeature)
{
    if (eFeature != NVSDK_NGX_Feature_SuperSampling)
        return NVSDK_NGX_Result_FAIL_FeatureNotSupported;
    Feature New  = {};
    New.bInUse        = true;
    New.uRenderWidth  = ReadUI(rParameters, NVSDK_NGX_Parameter_Width, 0);
    New.uRenderHeight = ReadUI(rParameters, NVSDK_NGX_Parameter_Height, 0);
    New.uOutputWidth  = ReadUI(rParameters, NVSDK_NGX_Parameter_OutWidth, 0);
    New.uOutputHeight = ReadUI(rParameters, NVSDK_NGX_Parameter_OutHeight, 0);
    // A size that was not set arrives as 0 and is refused here: a zero render size directly, a
    // zero output size because the render size exceeds it. Equal sizes pass, so 1280x720 to
    // 1920x1080 and 1920x1080 to itself are taken, but 1920x1080 to 1280x720 is not.
    if (!New.uRenderWidth || !New.uRenderHeight || New.uRenderWidth > New.uOutputWidth ||
        New.uRenderHeight > New.uOutputHeight || New.uOutputWidth > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
        New.uOutputHeight > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION)
    {
        LogPrintf(LOG_ERROR, "NGX reference core: super sampling from %ux%u to %ux%u is refused.\n",
                  New.uRenderWidth, New.uRenderHeight, New.uOutputWidth, New.uOutputHeight);
        return NVSDK_NGX_Result_FAIL_InvalidParameter;
    }
    // The lowest free slot is taken, so numbers are used again: with slots 0 and 2 in use, the new
    // feature gets slot 1 and number 2.
    for (unsigned int i = 0; i < MAX_FEATURES; ++i)
    {
        if (!m_aFeatures[i].bInUse)
        {
            m_aFeatures[i] = New;
            *puFeature     = i + 1;
            LogPrintf(LOG_INFO, "NGX reference core: super sampling from %ux%u to %ux%u (not NVIDIA DLSS).\n",
                      New.uRenderWidth, New.uRenderHeight, New.uOutputWidth, New.uOutputHeight);
            return NVSDK_NGX_Result_Success;
        }
    }
    // Reached when all MAX_FEATURES slots are in use.
    return NVSDK_NGX_Result_FAIL_FeatureAlreadyExists;
}

// One evaluation's two textures, a reference each, and their descriptions.
struct CNGXReferenceCore::Textures
{
    CComRef<ID3D11Texture2D> Color;
    CComRef<ID3D11Texture2D> Output;
    D3D11_TEXTURE2D_DESC     ColorDesc = {};
    D3D11_TEXTURE2D_DESC     OutDesc   = {};
};

// Where an evaluation reads (in colour texels) and draws (in output pixels).
struct CNGXReferenceCore::Region
{
    unsigned int uSourceX, uSourceY, uSourceWidth, uSourceHeight;
    unsigned int uOutX, uOutY, uOutWidth, uOutHeight;
    // Size of the whole colour texture, not of the source rectangle; texture coordinates are
    // fractions of it.
    unsigned int uColorWidth, uColorHeight;
    float        fSharpness;
};

// The rectangles of one evaluation, checked against the feature and the
// textures: false for any that does not fit. Render subrect 0 means the whole
// render size of the feature; the sharpness is clamped to [-1, 1] (NaN to -1).
bool CNGXReferenceCore::_ReadRegion(const CNGXParameterBlock& rParameters, const Feature& rFeature,
                                    const Textures& rTextures, Region* pRegion)
{
    const D3D11_TEXTURE2D_DESC& rColor = rTextures.ColorDesc;
    const D3D11_TEXTURE2D_DESC& rOut   = rTextures.OutDesc;
    Region&                     r      = *pRegion;

    r.uSourceX      = ReadUI(rParameters, NVSDK_NGX_Parameter_DLSS_Input_Color_Subrect_Base_X, 0);
    r.uSourceY      = ReadUI(rParameters, NVSDK_NGX_Parameter_DLSS_Input_Color_Subrect_Base_Y, 0);
    r.uSourceWidth  = ReadUI(rParameters, NVSDK_NGX_Parameter_DLSS_Render_Subrect_Dimensions_Width, 0);
    r.uSourceHeight = ReadUI(rParameters, NVSDK_NGX_Parameter_DLSS_Render_Subrect_Dimensions_Height, 0);
    r.uOutX         = ReadUI(rParameters, NVSDK_NGX_Parameter_DLSS_Output_Subrect_Base_X, 0);
    r.uOutY         = ReadUI(rParameters, NVSDK_NGX_Parameter_DLSS_Output_Subrect_Base_Y, 0);
    r.uOutWidth     = rFeature.uOutputWidth;
    r.uOutHeight    = rFeature.uOutputHeight;
    r.uColorWidth   = rColor.Width;
    r.uColorHeight  = rColor.Height;
    if (!r.uSourceWidth)
        r.uSourceWidth = rFeature.uRenderWidth;
    if (!r.uSourceHeight)
        r.uSourceHeight = rFeature.uRenderHeight;
    // The result of GetF is not looked at: sharpness is optional, and 0 means a plain bilinear
    // upscale.
    r.fSharpness = 0.0f;
    rParameters.GetF(NVSDK_NGX_Parameter_Sharpness, &r.fSharpness);

    // Each base is compared with the texture's size before it is subtracted, so the unsigned
    // difference cannot wrap, as a sum of base and size could. With a colour texture 1920 wide,
    // base 1000 leaves 920 texels, so a source width of 960 is refused while 920 passes.
    if (r.uSourceWidth > rFeature.uRenderWidth || r.uSourceHeight > rFeature.uRenderHeight ||
        r.uSourceX > rColor.Width || rColor.Width - r.uSourceX < r.uSourceWidth || r.uSourceY > rColor.Height ||
        rColor.Height - r.uSourceY < r.uSourceHeight || r.uOutX > rOut.Width ||
        rOut.Width - r.uOutX < r.uOutWidth || r.uOutY > rOut.Height || rOut.Height - r.uOutY < r.uOutHeight)
        return false;
    // Every comparison with NaN is false, so the negated test catches it; a plain "less than -1"
    // would let it through to the shader constants.
    if (!(r.fSharpness >= -1.0f))
        r.fSharpness = -1.0f; // also NaN
    if (r.fSharpness > 1.0f)
        r.fSharpness = 1.0f;
    return true;
}

NVSDK_NGX_Result CNGXReferenceCore::_FindTextures(const CNGXParameterBlock& rParameters, Textures* pTextures) const
{
    ID3D11Resource* pColorRes = nullptr;
    ID3D11Resource* pOutRes   = nullptr;

    // The results are ignored because the pointers start as null: a name that yields no resource
    // ends as a missing input below.
    rParameters.GetResource(NVSDK_NGX_Parameter_Color, &pColorRes);
    rParameters.GetResource(NVSDK_NGX_Parameter_Output, &pOutRes);
    if (!pColorRes || !pOutRes)
        return NVSDK_NGX_Result_FAIL_MissingInput;
    // One texture cannot be read and drawn to in the same pass.
    if (pColorRes == pOutRes)
        return NVSDK_NGX_Result_FAIL_InvalidParameter;

    pTextures->Color  = CComRef<ID3D11Texture2D>(SingleSampleTexture(pColorRes, &pTextures->ColorDesc));
    pTextures->Output = CComRef<ID3D11Texture2D>(SingleSampleTexture(pOutRes, &pTextures->OutDesc));
    if (!pTextures->Color || !pTextures->Output || !(pTextures->ColorDesc.BindFlags & D3D11_BIND_SHADER_RESOURCE) ||
        !(pTextures->OutDesc.BindFlags & D3D11_BIND_RENDER_TARGET))
        return NVSDK_NGX_Result_FAIL_UnsupportedInputFormat;
    // Views of this device over another device's textures, bound on the
    // caller's context, would take the process down.
    if (DeviceOf(pTextures->Color.Get()) != m_pObjectDevice || DeviceOf(pTextures->Output.Get()) != m_pObjectDevice)
        return NVSDK_NGX_Result_FAIL_InvalidParameter;
    return NVSDK_NGX_Result_Success;
}

// The first three steps return directly, since they leave nothing to undo. Later failures go
// through Exit0 with eResult already set, and the CComRef locals give up the views and textures on
// every path.
NVSDK_NGX_Result CNGXReferenceCore::EvaluateFeature(ID3D11DeviceContext* pContext, unsigned int uFeature,
                                                    const CNGXParameterBlock& rParameters)
{
    KO_FUNCTION("CNGXReferenceCore::EvaluateFeature");
    NVSDK_NGX_Result                  eResult  = NVSDK_NGX_Result_FAIL_InvalidParameter;
    HRESULT                           hr       = S_OK;
    const Feature*                    pFeature = _Feature(uFeature);
    Textures                          Inputs;
    Region                            Area;
    CComRef<ID3D11ShaderResourceView> ColorSRV;
    CComRef<ID3D11RenderTargetView>   OutRTV;
    D3D11_SHADER_RESOURCE_VIEW_DESC   ColorView = {};
    D3D11_RENDER_TARGET_VIEW_DESC     OutView   = {};

    if (!pFeature)
        return NVSDK_NGX_Result_FAIL_FeatureNotFound;
    eResult = _FindTextures(rParameters, &Inputs);
    if (NVSDK_NGX_FAILED(eResult))
        return eResult;
    if (!_ReadRegion(rParameters, *pFeature, Inputs, &Area))
        return NVSDK_NGX_Result_FAIL_InvalidParameter;

    // The top level's first slice: the shader reads a plain 2D texture.
    ColorView.Format                    = ViewFormat(Inputs.ColorDesc.Format);
    ColorView.ViewDimension             = D3D11_SRV_DIMENSION_TEXTURE2D;
    ColorView.Texture2D.MostDetailedMip = 0;
    ColorView.Texture2D.MipLevels       = 1;
    OutView.Format                      = ViewFormat(Inputs.OutDesc.Format);
    OutView.ViewDimension               = D3D11_RTV_DIMENSION_TEXTURE2D;
    OutView.Texture2D.MipSlice          = 0;
    hr      = m_pDevice->CreateShaderResourceView(Inputs.Color.Get(), &ColorView, ColorSRV.Put());
    // Set before the check so that a jump to Exit0 returns it. After a success the value means
    // nothing and is overwritten further down.
    eResult = ViewRefusal(hr);
    LOG_COM_PROCESS_ERROR(hr, "CreateShaderResourceView");
    hr      = m_pDevice->CreateRenderTargetView(Inputs.Output.Get(), &OutView, OutRTV.Put());
    eResult = ViewRefusal(hr);
    LOG_COM_PROCESS_ERROR(hr, "CreateRenderTargetView");
    SetDebugName(ColorSRV.Get(), "NGX reference colour view");
    SetDebugName(OutRTV.Get(), "NGX reference output view");

    _Draw(pContext, Area, ColorSRV.Get(), OutRTV.Get());
    eResult = NVSDK_NGX_Result_Success;
Exit0:
    return eResult;
}

// Expects rectangles that _ReadRegion accepted: the divisions here and in the shader need sizes
// other than zero.
void CNGXReferenceCore::_Draw(ID3D11DeviceContext* pContext, const Region& r, ID3D11ShaderResourceView* pColorSRV,
                              ID3D11RenderTargetView* pOutRTV)
{
    UpscaleConstants Constants = {};
    D3D11_VIEWPORT   Viewport  = {};
    CContextState    Saved;


    // The shader maps pixel centres through these two rectangles. With a source 960 wide at 0 and
    // an output 1920 wide at 0, the pixel centre 100.5 reads source position 100.5 * 960 / 1920 =
    // 50.25.
    Constants.afSource[0] = (float)r.uSourceX;
    Constants.afSource[1] = (float)r.uSourceY;
    Constants.afSource[2] = (float)r.uSourceWidth;
    Constants.afSource[3] = (float)r.uSourceHeight;
    Constants.afOutput[0] = (float)r.uOutX;
    Constants.afOutput[1] = (float)r.uOutY;
    Constants.afOutput[2] = (float)r.uOutWidth;
    Constants.afOutput[3] = (float)r.uOutHeight;
    Constants.afTexel[0]  = 1.0f / (float)r.uColorWidth;
    Constants.afTexel[1]  = 1.0f / (float)r.uColorHeight;
    // At full sharpness the amount is 0.5: a centre of 1.0 with neighbours averaging 0.8 becomes
    // 1.0 + 0.5 * 0.2 = 1.1. A negative sharpness softens instead; -1 gives 0.9.
    Constants.afTexel[2]  = 0.5f * r.fSharpness;
    // The limits are the centres of the outermost source texels, half a texel inside the
    // rectangle. For texels 0 to 959 of a texture 1024 wide they are 0.5 / 1024 and 959.5 / 1024;
    // at 960 / 1024 the bilinear filter would already mix in half of texel 960.
    Constants.afClamp[0]  = ((float)r.uSourceX + 0.5f) * Constants.afTexel[0];
    Constants.afClamp[1]  = ((float)r.uSourceY + 0.5f) * Constants.afTexel[1];
    Constants.afClamp[2]  = ((float)(r.uSourceX + r.uSourceWidth) - 0.5f) * Constants.afTexel[0];
    Constants.afClamp[3]  = ((float)(r.uSourceY + r.uSourceHeight) - 0.5f) * Constants.afTexel[1];
    
    Viewport.TopLeftX = (float)r.uOutX;
    Viewport.TopLeftY = (float)r.uOutY;
    Viewport.Width    = (float)r.uOutWidth;
    Viewport.Height   = (float)r.uOutHeight;
    Viewport.MaxDepth = 1.0f;

    // Must come before the first state change, as Restore at the end gives the caller back what is
    // saved here.
    Saved.Save(pContext);
    // The update takes its place in the context's command order, so each draw gets its own values
    // though all features share this one buffer.
    pContext->UpdateSubresource(m_pConstants, 0, nullptr, &Constants, 0, 0);
    // Comes before the colour view is bound: Direct3D binds null in place of a shader view whose
    // texture is still a render target, and the caller may have left the colour texture bound as
    // one.
    pContext->OMSetRenderTargets(1, &pOutRTV, nullptr);
    pContext->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    pContext->OMSetDepthStencilState(nullptr, 0);
    // The default state culls back faces and has no scissor test. The triangle's corners (-1, 1),
    // (3, 1) and (-1, -3) run clockwise on screen, which is its front; another vertex order would
    // draw nothing.
    pContext->RSSetState(nullptr);
    // The oversized triangle is cut to the viewport, so output pixels outside the rectangle keep
    // their contents.
    pContext->RSSetViewports(1, &Viewport);
    // The vertex shader builds its corners from SV_VertexID alone, so neither a layout nor vertex
    // buffers are needed.
    pContext->IASetInputLayout(nullptr);
    pContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    pContext->VSSetShader(m_pVertexShader, nullptr, 0);
    // Hull, domain or geometry shaders left by the caller would otherwise run on this triangle.
    pContext->HSSetShader(nullptr, nullptr, 0);
    pContext->DSSetShader(nullptr, nullptr, 0);
    pContext->GSSetShader(nullptr, nullptr, 0);
    pContext->PSSetShader(m_pPixelShader, nullptr, 0);
    pContext->PSSetConstantBuffers(0, 1, &m_pConstants);
    pContext->PSSetSamplers(0, 1, &m_pSampler);
    pContext->PSSetShaderResources(0, 1, &pColorSRV);
    // A predicate set by the caller could make the GPU skip the draw.
    pContext->SetPredication(nullptr, FALSE);
    pContext->Draw(3, 0);
    Saved.Restore(pContext);
}

// Only the flag needs clearing, since a feature owns no GPU objects. A second release of the same
// number finds no feature, unless CreateFeature has given the number out again.
NVSDK_NGX_Result CNGXReferenceCore::ReleaseFeature(unsigned int uFeature)
{
    Feature* pFeature = _Feature(uFeature);
    if (!pFeature)
        return NVSDK_NGX_Result_FAIL_FeatureNotFound;
    pFeature->bInUse = false;
    return NVSDK_NGX_Result_Success;
}

} // namespace ko_graph_dx11
