// DLSS: starting NGX and asking it about super sampling (slots 64-66, 70),
// and the super-sampling feature (slots 67-69). The state is module-wide and
// shared by every device object; the slots write plain messages of their own.
#include "device/RenderDeviceD3D11.h"
#include "diagnostics/EventMarkers.h"
#include "diagnostics/Log.h"
#include "dlss/NGX.h"
#include "dlss/NGXResultNames.h"
#include "platform/Platform.h"

// The identifier NVIDIA assigned to the host application (a build setting).
#if !defined(KO_NGX_APPLICATION_ID)
#define KO_NGX_APPLICATION_ID 0
#endif

namespace ko_graph_dx11
{

namespace
{

const unsigned long long s_ullNGXApplicationId = KO_NGX_APPLICATION_ID;
// A relative path, so NGX uses whatever the working directory is when CreateDLSS runs.
const wchar_t            s_wszNGXDataPath[]    = L".";
// Fixed when the feature is created: the colour input is HDR, motion vectors come at render
// resolution, and the sharpness value sent with each evaluation is put to use.
const int                s_nDLSSCreateFlags    = NVSDK_NGX_DLSS_Feature_Flags_IsHDR |
                                         NVSDK_NGX_DLSS_Feature_Flags_MVLowRes |
                                         NVSDK_NGX_DLSS_Feature_Flags_DoSharpening;

// True only between a complete CreateDLSS and the ReleaseDLSS that ends it; the parameter block
// and s_pNGXDevice are set by the time it turns true.
bool                 s_bNGXInitialized   = false;
// Set by CreateDLSSFeature before it tries to create, so it can be true without a feature. The
// reverse does not occur: while s_pDLSSFeature is set, this is true.
bool                 s_bFeatureRequested = false;
// Owned here from CreateDLSS to ReleaseDLSS; one block serves capability queries, feature creation
// and every evaluation.
NVSDK_NGX_Parameter* s_pNGXParameters    = nullptr;
NVSDK_NGX_Handle*    s_pDLSSFeature      = nullptr;
// The Direct3D device NGX was started on; compared only, it holds no reference.
ID3D11Device*        s_pNGXDevice        = nullptr;

// Evaluation inputs the device never has: sent as null on every evaluation.
const char* const s_apszNullInputsAfterBiasMask[] = {
    "GBuffer.Albedo",     "GBuffer.Roughness",      "GBuffer.Metallic",   "GBuffer.Specular",
    "GBuffer.Subsurface", "GBuffer.Normals",        "GBuffer.ShadingModelId", "GBuffer.MaterialId",
    "GBuffer.Attrib.8",   "GBuffer.Attrib.9",       "GBuffer.Attrib.10",  "GBuffer.Attrib.11",
    "GBuffer.Attrib.12",  "GBuffer.Attrib.13",      "GBuffer.Attrib.14",  "GBuffer.Attrib.15",
};
// The null names are split into three lists because WriteEvaluationParameters writes other
// parameters between them and keeps that order.
const char* const s_apszNullInputsAfterTonemapper[] = {
    "MotionVectors3D", "IsParticleMask", "AnimatedTextureMask", "DepthHighRes", "Position.ViewSpace",
};
const char* const s_apszNullInputsAfterFrameTime[] = {
    "RayTracingHitDistance",
    "MotionVectorsReflection",
};
// Zero bases make each texture be read or written from its top-left corner; only the size of the
// render area varies, through the subrect dimensions.
const char* const s_apszZeroSubrectBases[] = {
    NVSDK_NGX_Parameter_DLSS_Input_Color_Subrect_Base_X,
    NVSDK_NGX_Parameter_DLSS_Input_Color_Subrect_Base_Y,
    "DLSS.Input.Depth.Subrect.Base.X",
    "DLSS.Input.Depth.Subrect.Base.Y",
    "DLSS.Input.MV.Subrect.Base.X",
    "DLSS.Input.MV.Subrect.Base.Y",
    "DLSS.Input.Translucency.Subrect.Base.X",
    "DLSS.Input.Translucency.Subrect.Base.Y",
    "DLSS.Input.Bias.Current.Color.Subrect.Base.X",
    "DLSS.Input.Bias.Current.Color.Subrect.Base.Y",
    NVSDK_NGX_Parameter_DLSS_Output_Subrect_Base_X,
    NVSDK_NGX_Parameter_DLSS_Output_Subrect_Base_Y,
};

// A failed creation leaves its request without a feature; the request
// belongs to the start it was made on and ends with it.
void DropRequestWithoutFeature()
{
    // With a live feature the flag must stay, because ReleaseDLSSFeature returns at once when it
    // is clear and the handle would never be released.
    if (!s_pDLSSFeature)
        s_bFeatureRequested = false;
}

// The array is taken by reference so that its length is deduced; a list can grow without a count
// to keep in step.
template <size_t N>
void SetNullResources(const PlatformFunctions& rPlatform, NVSDK_NGX_Parameter* pParameters,
                       const char* const (&apszNames)[N])
{
    for (const char* pszName : apszNames)
        rPlatform.pfnNGXParameterSetD3d11Resource(pParameters, pszName, nullptr);
}

// A scale or exposure of exactly 0.0 means "unset".
float ScaleOrOne(float fValue)
{
    // The comparison is exact: 0.0 becomes 1.0, while 0.25 or a tiny value such as 0.0001 passes
    // unchanged.
    return fValue == 0.0f ? 1.0f : fValue;
}

// What one evaluation sends: the textures it found (lent, null for an input
// not given) and the host's settings as the feature takes them.
struct CDLSSEvaluation
{
    // Colour and output are required: EvaluateDLSS returns before sending anything when either is
    // missing.
    ID3D11Texture2D* pColor;
    ID3D11Texture2D* pOutput;
    // Motion vectors, depth and exposure are optional here and go out as null when the host gives
    // ID 0.
    ID3D11Texture2D* pMotionVectors;
    ID3D11Texture2D* pDepth;
    ID3D11Texture2D* pExposure;
    // Always 0 or 1, whatever byte the host sent.
    int              nReset;
    float            fSharpness;
    float            fJitterOffsetX;
    float            fJitterOffsetY;
    // The part of the input textures that holds this frame's picture, in pixels; sent as the host
    // gave it.
    UINT             uRenderSubrectWidth;
    UINT             uRenderSubrectHeight;
    // Passed through ScaleOrOne first, so it is never zero.
    float            fPreExposure;
};

// The module's DLSS state and the context an evaluation needs, each refusal
// with its own line.
bool EvaluationPossible(ID3D11DeviceContext* pContext)
{
    // The order decides the message: a feature never asked for stops here, while one that was
    // asked for but could not be created gets as far as the last test.
    if (!s_bFeatureRequested)
    {
        LogPrintf(LOG_ERROR, "DLSS is not available - could not evaluate SuperSampling");
        return false;
    }
    if (!s_pNGXParameters)
    {
        LogPrintf(LOG_ERROR, "Attempt to EvaluateDLSS without parameters.");
        return false;
    }
    if (!pContext)
    {
        LogPrintf(LOG_ERROR, "Attempt to EvaluateDLSS without context.");
        return false;
    }
    if (!s_pDLSSFeature)
    {
        LogPrintf(LOG_ERROR, "Attempt to EvaluateDLSS without feature.");
        return false;
    }
    return true;
}

// Every parameter of an evaluation, each one written every time (the block
// keeps what an earlier evaluation left), in the order the feature reads them.
void WriteEvaluationParameters(const PlatformFunctions& rPlatform, NVSDK_NGX_Parameter* pParameters,
                               const CDLSSEvaluation& rEvaluation)
{
    // Texture pointers are only lent for the evaluation. All four are written even when null, so
    // that a texture of an earlier frame cannot stay in the block.
    rPlatform.pfnNGXParameterSetD3d11Resource(pParameters, NVSDK_NGX_Parameter_Color, rEvaluation.pColor);
    rPlatform.pfnNGXParameterSetD3d11Resource(pParameters, NVSDK_NGX_Parameter_Output, rEvaluation.pOutput);
    rPlatform.pfnNGXParameterSetD3d11Resource(pParameters, NVSDK_NGX_Parameter_Depth, rEvaluation.pDepth);
    rPlatform.pfnNGXParameterSetD3d11Resource(pParameters, NVSDK_NGX_Parameter_MotionVectors,
                                              rEvaluation.pMotionVectors);
    rPlatform.pfnNGXParameterSetF(pParameters, NVSDK_NGX_Parameter_Jitter_Offset_X, rEvaluation.fJitterOffsetX);
    rPlatform.pfnNGXParameterSetF(pParameters, NVSDK_NGX_Parameter_Jitter_Offset_Y, rEvaluation.fJitterOffsetY);
    rPlatform.pfnNGXParameterSetF(pParameters, NVSDK_NGX_Parameter_Sharpness, rEvaluation.fSharpness);
    rPlatform.pfnNGXParameterSetI(pParameters, NVSDK_NGX_Parameter_Reset, rEvaluation.nReset);
    // A scale of one hands the motion vectors on as they are, so the host must already store them
    // in the units the feature expects.
    rPlatform.pfnNGXParameterSetF(pParameters, NVSDK_NGX_Parameter_MV_Scale_X, 1.0f);
    rPlatform.pfnNGXParameterSetF(pParameters, NVSDK_NGX_Parameter_MV_Scale_Y, 1.0f);
    rPlatform.pfnNGXParameterSetD3d11Resource(pParameters, NVSDK_NGX_Parameter_TransparencyMask, nullptr);
    rPlatform.pfnNGXParameterSetD3d11Resource(pParameters, NVSDK_NGX_Parameter_ExposureTexture,
                                              rEvaluation.pExposure);
    rPlatform.pfnNGXParameterSetD3d11Resource(pParameters, NVSDK_NGX_Parameter_DLSS_Input_Bias_Current_Color_Mask,
                                              nullptr);
    SetNullResources(rPlatform, pParameters, s_apszNullInputsAfterBiasMask);
    rPlatform.pfnNGXParameterSetUI(pParameters, NVSDK_NGX_Parameter_TonemapperType, 0);
    SetNullResources(rPlatform, pParameters, s_apszNullInputsAfterTonemapper);
    // No frame time is passed in from the host; the parameter is written as zero each time.
    rPlatform.pfnNGXParameterSetF(pParameters, NVSDK_NGX_Parameter_FrameTimeDeltaInMsec, 0.0f);
    SetNullResources(rPlatform, pParameters, s_apszNullInputsAfterFrameTime);
    for (const char* pszName : s_apszZeroSubrectBases)
        rPlatform.pfnNGXParameterSetUI(pParameters, pszName, 0);
    // With the zero bases above, this describes a rectangle from the top-left corner. A host that
    // varies its render resolution changes these two values without a new feature.
    rPlatform.pfnNGXParameterSetUI(pParameters, NVSDK_NGX_Parameter_DLSS_Render_Subrect_Dimensions_Width,
                                   rEvaluation.uRenderSubrectWidth);
    rPlatform.pfnNGXParameterSetUI(pParameters, NVSDK_NGX_Parameter_DLSS_Render_Subrect_Dimensions_Height,
                                   rEvaluation.uRenderSubrectHeight);
    rPlatform.pfnNGXParameterSetF(pParameters, NVSDK_NGX_Parameter_DLSS_Pre_Exposure, rEvaluation.fPreExposure);
    // The exposure scale stays at one; only the pre-exposure varies with the host.
    rPlatform.pfnNGXParameterSetF(pParameters, NVSDK_NGX_Parameter_DLSS_Exposure_Scale, 1.0f);
    rPlatform.pfnNGXParameterSetI(pParameters, NVSDK_NGX_Parameter_DLSS_Indicator_Invert_X_Axis, 0);
    rPlatform.pfnNGXParameterSetI(pParameters, NVSDK_NGX_Parameter_DLSS_Indicator_Invert_Y_Axis, 0);
}

} // namespace

// Answers from the module's state where it can and otherwise asks NGX in steps: driver version,
// hardware support, then permission for the application. It may start NGX as a side effect, and a
// start made here stays up even when the answer is false.
bool CRenderDeviceD3D11::IsDLSSAvailable()
{
    m_ThreadCheck.Check("IsDLSSAvailable");
    const PlatformFunctions& rPlatform = Platform();
    int          nNeedsUpdatedDriver   = 0;
    unsigned int uMinDriverMajor       = 0;
    unsigned int uMinDriverMinor       = 0;
    int          nValue                = 0;
    NVSDK_NGX_Result eNeeds, eMajor, eMinor, eRead;

    // NGX started on another device object's Direct3D device cannot serve
    // this one: it starts again here, as CreateDLSS does.
    if (s_bNGXInitialized && s_pNGXDevice != m_pD3DDevice && !CreateDLSS())
        return false;
    // While a feature has been requested the answer is yes without another query. A restart just
    // above has cleared the request, so a new device is really asked.
    if (s_bFeatureRequested)
        return true;
    if (!s_bNGXInitialized && !CreateDLSS())
        return false;
    if (!s_pNGXParameters)
        return false;

    // All three values are read before any is judged, and one failed read is enough to refuse: the
    // driver messages below need both version numbers.
    eNeeds = rPlatform.pfnNGXParameterGetI(s_pNGXParameters, NVSDK_NGX_Parameter_SuperSampling_NeedsUpdatedDriver,
                                           &nNeedsUpdatedDriver);
    eMajor = rPlatform.pfnNGXParameterGetUI(s_pNGXParameters, NVSDK_NGX_Parameter_SuperSampling_MinDriverVersionMajor,
                                            &uMinDriverMajor);
    eMinor = rPlatform.pfnNGXParameterGetUI(s_pNGXParameters, NVSDK_NGX_Parameter_SuperSampling_MinDriverVersionMinor,
                                            &uMinDriverMinor);
    if (NVSDK_NGX_FAILED(eNeeds) || NVSDK_NGX_FAILED(eMajor) || NVSDK_NGX_FAILED(eMinor))
    {
        LogPrintf(LOG_ERROR, "NVIDIA DLSS Minimum driver version was not reported.\n");
        return false;
    }
    // Tested before the availability value, so that the log names the driver version needed and
    // not just a general refusal.
    if (nNeedsUpdatedDriver)
    {
        LogPrintf(LOG_INFO,
                  "NVIDIA DLSS cannot be loaded due to outdated driver: Min Driver Version required : "
                  "minDriverVersionMajor = %d. minDriverVersionMinor = %d.\n",
                  (int)uMinDriverMajor, (int)uMinDriverMinor);
        return false;
    }
    LogPrintf(LOG_INFO,
              "NVIDIA DLSS Minimum driver version was reported as: minDriverVersionMajor = %d. "
              "minDriverVersionMinor = %d.\n",
              (int)uMinDriverMajor, (int)uMinDriverMinor);

    eRead = rPlatform.pfnNGXParameterGetI(s_pNGXParameters, NVSDK_NGX_Parameter_SuperSampling_Available, &nValue);
    // A failed read and a value of zero count alike as "not available".
    if (NVSDK_NGX_FAILED(eRead) || !nValue)
    {
        LogPrintf(LOG_ERROR, "NVIDIA DLSS not available on this hardward/platform.\n");
        return false;
    }
    // A separate question from the hardware one: here zero means that NGX refuses the feature to
    // this application. nValue is reused, and the result code is tested before the value counts.
    eRead = rPlatform.pfnNGXParameterGetI(s_pNGXParameters, NVSDK_NGX_Parameter_SuperSampling_FeatureInitResult,
                                          &nValue);
    if (NVSDK_NGX_FAILED(eRead) || !nValue)
    {
        LogPrintf(LOG_ERROR, "NVIDIA DLSS is denied on for this application.\n");
        return false;
    }
    return true;
}

// Starts NGX on this object's device and fetches the capability block. The state is module-wide,
// so at most one device has NGX running; a call from a second device moves it there and ends the
// first one's feature.
bool CRenderDeviceD3D11::CreateDLSS()
{
    m_ThreadCheck.Check("CreateDLSS");
    const PlatformFunctions& rPlatform = Platform();
    NVSDK_NGX_Result         eResult   = NVSDK_NGX_Result_Fail;

    if (!m_pD3DDevice)
    {
        LogPrintf(LOG_ERROR, "Attempt to CreateDLSS without device.");
        return false;
    }
    // Starting again would lose the parameter block; on another device the
    // old start is ended first, so nothing outlives the device it was made on.
    if (s_bNGXInitialized)
    {
        if (s_pNGXDevice == m_pD3DDevice)
            return true;
        LogPrintf(LOG_ERROR, "Attempt to CreateDLSS while DLSS runs on another device!  Releasing it first.");
        // ReleaseDLSS clears the request only by way of a live feature, so a request whose
        // creation failed is cleared here first. Otherwise IsDLSSAvailable would go on answering
        // yes on the strength of the old start.
        DropRequestWithoutFeature();
        ReleaseDLSS();
    }

    // Nothing has been recorded yet, so a failure here needs no undoing and a later call simply
    // tries again.
    eResult = rPlatform.pfnNGXInit(s_ullNGXApplicationId, s_wszNGXDataPath, m_pD3DDevice, nullptr,
                                   NVSDK_NGX_Version_API);
    if (NVSDK_NGX_FAILED(eResult))
    {
        if (eResult == NVSDK_NGX_Result_FAIL_FeatureNotSupported || eResult == NVSDK_NGX_Result_FAIL_PlatformError)
            LogPrintf(LOG_INFO, "NVIDIA NGX not available on this hardware or platform., error code = 0x%08x, info: %ls",
                      (unsigned)eResult, NGXResultToString(eResult));
        else
            LogPrintf(LOG_INFO, "Failed to initialize DLSS, error code = 0x%08x, info: %ls", (unsigned)eResult,
                      NGXResultToString(eResult));
        return false;
    }

    eResult = rPlatform.pfnNGXGetCapabilityParameters(&s_pNGXParameters);
    if (NVSDK_NGX_FAILED(eResult))
    {
        LogPrintf(LOG_ERROR, "NVSDK_NGX_D3D11_GetParameters failed, code = 0x%08x, info: %ls", (unsigned)eResult,
                  NGXResultToString(eResult));
        // NGX is already up at this point while s_bNGXInitialized is still false. ReleaseDLSS
        // would therefore do nothing, and the shutdown has to happen here.
        rPlatform.pfnNGXShutdown();
        return false;
    }
    // Set last, after both NGX calls have succeeded, so that the flag vouches for the parameter
    // block as well.
    s_bNGXInitialized = true;
    s_pNGXDevice      = m_pD3DDevice;
    return true;
}

// Works out the render size by plain arithmetic; NGX is not asked, although it must have been
// started. The outputs are written only on success.
bool CRenderDeviceD3D11::QueryOptimalSettings(UINT uOutputWidth, UINT uOutputHeight, UINT* pRenderWidth,
                                              UINT* pRenderHeight, KoIgnoredArg, INT nQualityMode)
{
    m_ThreadCheck.Check("QueryOptimalSettings");
    if (!pRenderWidth || !pRenderHeight)
    {
        LogPrintf(LOG_ERROR, "QueryOptimalSettings parameters error.");
        return false;
    }
    if (!s_bNGXInitialized)
    {
        LogPrintf(LOG_ERROR, "Attempt to QueryOptimalSettings without DLSS being initialized.");
        return false;
    }
    // Divisors are in tenths, with the size multiplied by 10 to match: 15 means 1.5 and serves
    // every mode not named below. For 3840 x 2160 that gives 2560 x 1440, and MaxPerf gives 1920 x
    // 1080. Fractions are cut off: Balanced turns 1920 into 1129.
    float fDivisor = 15.0f;
    if (nQualityMode == NVSDK_NGX_PerfQuality_Value_MaxPerf)
        fDivisor = 20.0f;
    else if (nQualityMode == NVSDK_NGX_PerfQuality_Value_Balanced)
        fDivisor = 17.0f;
    *pRenderWidth  = (UINT)((float)(uOutputWidth * 10u) / fDivisor);
    *pRenderHeight = (UINT)((float)(uOutputHeight * 10u) / fDivisor);
    return true;
}

// Takes NGX down in the reverse order of its start: feature, parameter block, then NGX itself.
// Without a running NGX it returns silently, so a second call does no harm.
void CRenderDeviceD3D11::ReleaseDLSS()
{
    m_ThreadCheck.Check("ReleaseDLSS");
    const PlatformFunctions& rPlatform = Platform();

    if (!s_bNGXInitialized)
        return;
    if (s_pDLSSFeature)
    {
        LogPrintf(LOG_ERROR, "Attempt to release DLSS before features have been released!  Releasing now but "
                             "should check your code.");
        // The feature handle belongs to the running NGX, so it has to go before the shutdown. This
        // call also clears the request.
        ReleaseDLSSFeature();
    }
    rPlatform.pfnNGXDestroyParameters(s_pNGXParameters);
    rPlatform.pfnNGXShutdown();
    s_bNGXInitialized = false;
    s_pNGXDevice      = nullptr;
}

// Ends DLSS on behalf of a device that is going away while NGX still runs on it.
void CRenderDeviceD3D11::_ReleaseDLSSOfDevice()
{
    // Only the device NGX was started on may end it. If NGX runs on device A and device B goes
    // away, A's feature must survive.
    if (!s_bNGXInitialized || !m_pD3DDevice || s_pNGXDevice != m_pD3DDevice)
        return;
    LogPrintf(LOG_ERROR, "Attempt to release the device before DLSS has been released!  Releasing DLSS now but "
                         "should check your code.");
    // The request first: a later device must not be told that DLSS is
    // available while NGX is down.
    DropRequestWithoutFeature();
    ReleaseDLSS();
}

// Creates the one super-sampling feature for a pair of sizes and a quality mode. These are fixed
// for its lifetime, so a change of resolution or mode means calling this again.
bool CRenderDeviceD3D11::CreateDLSSFeature(UINT uRenderWidth, UINT uRenderHeight, UINT uOutputWidth,
                                           UINT uOutputHeight, INT nQualityMode)
{
    m_ThreadCheck.Check("CreateDLSSFeature");
    const PlatformFunctions& rPlatform  = Platform();
    int                      nAvailable = 0;
    NVSDK_NGX_Result         eResult    = NVSDK_NGX_Result_Fail;

    if (!s_bNGXInitialized)
    {
        LogPrintf(LOG_ERROR, "Attempt to CreateDLSSFeature without DLSS being initialized.");
        return false;
    }
    if (!s_pNGXParameters)
    {
        LogPrintf(LOG_ERROR, "Attempt to CreateDLSSFeature without parameters.");
        return false;
    }
    if (!m_pD3DImmediateContext)
    {
        LogPrintf(LOG_ERROR, "Attempt to CreateDLSSFeature without context.");
        return false;
    }
    // There is room for one handle only; overwriting it would leak the old feature. The release
    // also clears the request, so a refusal just below leaves neither feature nor request behind.
    if (s_pDLSSFeature)
        ReleaseDLSSFeature();

    eResult = rPlatform.pfnNGXParameterGetI(s_pNGXParameters, NVSDK_NGX_Parameter_SuperSampling_Available,
                                            &nAvailable);
    if (NVSDK_NGX_FAILED(eResult) || !nAvailable)
    {
        LogPrintf(LOG_ERROR, "NVIDIA DLAA not available on this hardware or platform, code = 0x%08x, info: %ls.\n",
                  (unsigned)eResult, NGXResultToString(eResult));
        return false;
    }
    // From here on the request stands even if the creation fails: EvaluateDLSS then reports a
    // missing feature, and ReleaseDLSSFeature clears the flag.
    s_bFeatureRequested = true;

    // Width and Height are the size rendered at, OutWidth and OutHeight the size scaled up to.
    rPlatform.pfnNGXParameterSetUI(s_pNGXParameters, NVSDK_NGX_Parameter_Width, uRenderWidth);
    rPlatform.pfnNGXParameterSetUI(s_pNGXParameters, NVSDK_NGX_Parameter_Height, uRenderHeight);
    rPlatform.pfnNGXParameterSetUI(s_pNGXParameters, NVSDK_NGX_Parameter_OutWidth, uOutputWidth);
    rPlatform.pfnNGXParameterSetUI(s_pNGXParameters, NVSDK_NGX_Parameter_OutHeight, uOutputHeight);
    // The mode goes to NGX as the host gave it, including values that QueryOptimalSettings treats
    // alike.
    rPlatform.pfnNGXParameterSetI(s_pNGXParameters, NVSDK_NGX_Parameter_PerfQualityValue, nQualityMode);
    rPlatform.pfnNGXParameterSetI(s_pNGXParameters, NVSDK_NGX_Parameter_DLSS_Feature_Create_Flags,
                                  s_nDLSSCreateFlags);
    // Output subrects stay off, which agrees with the zero output bases sent on each evaluation.
    rPlatform.pfnNGXParameterSetI(s_pNGXParameters, NVSDK_NGX_Parameter_DLSS_Enable_Output_Subrects, 0);

    // s_pDLSSFeature is null before this call, since an older feature was released above.
    eResult = rPlatform.pfnNGXCreateFeature(_DirectContext(), NVSDK_NGX_Feature_SuperSampling,
                                            s_pNGXParameters, &s_pDLSSFeature);
    if (NVSDK_NGX_FAILED(eResult))
    {
        LogPrintf(LOG_ERROR, "Failed to CreateDLSSFeature, code = 0x%08x, info: %ls.\n", (unsigned)eResult,
                  NGXResultToString(eResult));
        return false;
    }
    return true;
}

// Turns the host's texture IDs into Direct3D textures, writes the complete parameter set and runs
// the feature once. Every refusal comes before the first parameter is written, so a refused call
// leaves the block and the context untouched.
bool CRenderDeviceD3D11::EvaluateDLSS(KoIgnoredArg, UINT uColorTexId, UINT uOutputTexId, UINT uMotionVectorTexId,
                                      UINT uDepthTexId, UINT uExposureTexId, bool bReset, float fSharpness,
                                      float fJitterOffsetX, float fJitterOffsetY, UINT uRenderSubrectWidth,
                                      UINT uRenderSubrectHeight, float fPreExposure)
{
    m_ThreadCheck.Check("EvaluateDLSS");
    CDLSSEvaluation  Evaluation = {};
    NVSDK_NGX_Result eResult    = NVSDK_NGX_Result_Fail;

    if (!EvaluationPossible(m_pD3DImmediateContext))
        return false;
    const HWTexView ColorTex = _GetTexture(uColorTexId);
    if (ColorTex.IsNull())
    {
        LogPrintf(LOG_ERROR, "Attempt to EvaluateDLSS without color texture.");
        return false;
    }
    const HWTexView OutputTex = _GetTexture(uOutputTexId);
    if (OutputTex.IsNull())
    {
        LogPrintf(LOG_ERROR, "Attempt to EvaluateDLSS without output texture.");
        return false;
    }
    Evaluation.pColor  = ColorTex.pTex;
    Evaluation.pOutput = OutputTex.pTex;
    // An unknown optional ID reads as the null record, whose texture is null.
    if (uMotionVectorTexId)
        Evaluation.pMotionVectors = _GetTexture(uMotionVectorTexId).pTex;
    if (uDepthTexId)
        Evaluation.pDepth = _GetTexture(uDepthTexId).pTex;
    if (uExposureTexId)
        Evaluation.pExposure = _GetTexture(uExposureTexId).pTex;
    // The byte as the host passed it: a host that sends 2 for true gets 1 sent.
    Evaluation.nReset               = *reinterpret_cast<const volatile unsigned char*>(&bReset) ? 1 : 0;
    Evaluation.fSharpness           = fSharpness;
    Evaluation.fJitterOffsetX       = fJitterOffsetX;
    Evaluation.fJitterOffsetY       = fJitterOffsetY;
    Evaluation.uRenderSubrectWidth  = uRenderSubrectWidth;
    Evaluation.uRenderSubrectHeight = uRenderSubrectHeight;
    Evaluation.fPreExposure         = ScaleOrOne(fPreExposure);

    WriteEvaluationParameters(Platform(), s_pNGXParameters, Evaluation);
    {
        // The block limits the marker to the evaluation itself, leaving out the rebinding work
        // that follows.
        CDeviceEvent Event(m_pAnnotation, L"DLSS evaluation");
        eResult = Platform().pfnNGXEvaluateFeature(_DirectContext(), s_pDLSSFeature, s_pNGXParameters, nullptr);
    }
    // The core works on the context behind the device's records: whatever it
    // left bound, the next draw binds everything again.
    _ResetBindings();
    if (NVSDK_NGX_FAILED(eResult))
    {
        LogPrintf(LOG_ERROR, "Failed to NVSDK_NGX_D3D11_EvaluateFeature for DLSS, code = 0x%08x, info: %ls",
                  (unsigned)eResult, NGXResultToString(eResult));
        return false;
    }
    return true;
}

// Releases the feature and withdraws the request, leaving NGX and its parameter block up so that
// another feature can be created.
void CRenderDeviceD3D11::ReleaseDLSSFeature()
{
    m_ThreadCheck.Check("ReleaseDLSSFeature");
    NVSDK_NGX_Result eResult = NVSDK_NGX_Result_Success;

    if (!s_bFeatureRequested)
        return;
    // After a failed creation there is a request but no handle; eResult then keeps its initial
    // success and only the flag is cleared.
    if (s_pDLSSFeature)
        eResult = Platform().pfnNGXReleaseFeature(s_pDLSSFeature);
    if (NVSDK_NGX_FAILED(eResult))
        LogPrintf(LOG_ERROR, "Failed to ReleaseDLSSFeature, code = 0x%08x, info: %ls.\n", (unsigned)eResult,
                  NGXResultToString(eResult));
    // Cleared even when NGX reports a failure, so the same handle is never released twice.
    s_pDLSSFeature      = nullptr;
    s_bFeatureRequested = false;
}

} // namespace ko_graph_dx11
