// The library's own NGX layer: the part of the NVIDIA NGX SDK for Direct3D 11
// that the device uses, declared here under the SDK's names and exported from
// the DLL. The layer dispatches to an NGX core (dlss/NGXCore.h); without one
// every start answers NVSDK_NGX_Result_FAIL_PlatformError. Features are
// created and evaluated only with a context of the device NGX was started on;
// any other is refused with NVSDK_NGX_Result_FAIL_InvalidParameter.
#pragma once

#include <d3d11.h>

enum NVSDK_NGX_Result : unsigned int
{
    NVSDK_NGX_Result_Success                         = 0x1,
    NVSDK_NGX_Result_Fail                            = 0xBAD00000,
    NVSDK_NGX_Result_FAIL_FeatureNotSupported        = 0xBAD00001,
    NVSDK_NGX_Result_FAIL_PlatformError              = 0xBAD00002,
    NVSDK_NGX_Result_FAIL_FeatureAlreadyExists       = 0xBAD00003,
    NVSDK_NGX_Result_FAIL_FeatureNotFound            = 0xBAD00004,
    NVSDK_NGX_Result_FAIL_InvalidParameter           = 0xBAD00005,
    NVSDK_NGX_Result_FAIL_ScratchBufferTooSmall      = 0xBAD00006,
    NVSDK_NGX_Result_FAIL_NotInitialized             = 0xBAD00007,
    NVSDK_NGX_Result_FAIL_UnsupportedInputFormat     = 0xBAD00008,
    NVSDK_NGX_Result_FAIL_RWFlagMissing              = 0xBAD00009,
    NVSDK_NGX_Result_FAIL_MissingInput               = 0xBAD0000A,
    NVSDK_NGX_Result_FAIL_UnableToInitializeFeature  = 0xBAD0000B,
    NVSDK_NGX_Result_FAIL_OutOfDate                  = 0xBAD0000C,
    NVSDK_NGX_Result_FAIL_OutOfGPUMemory             = 0xBAD0000D,
    NVSDK_NGX_Result_FAIL_UnsupportedFormat          = 0xBAD0000E,
    NVSDK_NGX_Result_FAIL_UnableToWriteToAppDataPath = 0xBAD0000F,
    NVSDK_NGX_Result_FAIL_UnsupportedParameter       = 0xBAD00010,
};

// A result fails when its upper twelve bits are 0xBAD; every other value succeeds.
#define NVSDK_NGX_FAILED(value) ((((unsigned int)(value)) & 0xFFF00000u) == 0xBAD00000u)
#define NVSDK_NGX_SUCCEED(value) (!NVSDK_NGX_FAILED(value))

enum NVSDK_NGX_Feature : unsigned int
{
    NVSDK_NGX_Feature_SuperSampling = 1,
};

enum NVSDK_NGX_Version : unsigned int
{
    NVSDK_NGX_Version_API = 0x14,
};

enum NVSDK_NGX_PerfQuality_Value : int
{
    NVSDK_NGX_PerfQuality_Value_MaxPerf    = 0,
    NVSDK_NGX_PerfQuality_Value_Balanced   = 1,
    NVSDK_NGX_PerfQuality_Value_MaxQuality = 2,
};

enum NVSDK_NGX_DLSS_Feature_Flags : int
{
    NVSDK_NGX_DLSS_Feature_Flags_IsHDR        = 1,
    NVSDK_NGX_DLSS_Feature_Flags_MVLowRes     = 2,
    NVSDK_NGX_DLSS_Feature_Flags_DoSharpening = 32,
};

// A created feature. The layer hands it out and is the only one to read it.
struct NVSDK_NGX_Handle
{
    unsigned int Id;
};

// The typed parameter block (dlss/NGXParameters.h).
struct NVSDK_NGX_Parameter;
// Feature information at start; the layer accepts and ignores it.
struct NVSDK_NGX_FeatureCommonInfo;

typedef void (*PFN_NVSDK_NGX_ProgressCallback_C)(float fInCurrentProgress, bool* pbOutShouldCancel);

extern "C" {

NVSDK_NGX_Result NVSDK_NGX_D3D11_Init(unsigned long long InApplicationId, const wchar_t* InApplicationDataPath,
                                      ID3D11Device* InDevice, const NVSDK_NGX_FeatureCommonInfo* InFeatureInfo,
                                      NVSDK_NGX_Version InSDKVersion);
NVSDK_NGX_Result NVSDK_NGX_D3D11_Shutdown(void);
// A new block holding what the core reports; give it back with DestroyParameters.
NVSDK_NGX_Result NVSDK_NGX_D3D11_GetCapabilityParameters(NVSDK_NGX_Parameter** OutParameters);
NVSDK_NGX_Result NVSDK_NGX_D3D11_DestroyParameters(NVSDK_NGX_Parameter* InParameters);
NVSDK_NGX_Result NVSDK_NGX_D3D11_CreateFeature(ID3D11DeviceContext* InDevCtx, NVSDK_NGX_Feature InFeatureID,
                                               NVSDK_NGX_Parameter* InParameters, NVSDK_NGX_Handle** OutHandle);
NVSDK_NGX_Result NVSDK_NGX_D3D11_EvaluateFeature_C(ID3D11DeviceContext* InDevCtx,
                                                   const NVSDK_NGX_Handle* InFeatureHandle,
                                                   const NVSDK_NGX_Parameter* InParameters,
                                                   PFN_NVSDK_NGX_ProgressCallback_C InCallback);
NVSDK_NGX_Result NVSDK_NGX_D3D11_ReleaseFeature(NVSDK_NGX_Handle* InHandle);

// Setting a name again replaces its value and kind. Resources are kept as
// plain pointers, without a reference: they must live until the evaluation.
void NVSDK_NGX_Parameter_SetUI(NVSDK_NGX_Parameter* InParameter, const char* InName, unsigned int InValue);
void NVSDK_NGX_Parameter_SetI(NVSDK_NGX_Parameter* InParameter, const char* InName, int InValue);
void NVSDK_NGX_Parameter_SetF(NVSDK_NGX_Parameter* InParameter, const char* InName, float InValue);
void NVSDK_NGX_Parameter_SetD(NVSDK_NGX_Parameter* InParameter, const char* InName, double InValue);
void NVSDK_NGX_Parameter_SetD3d11Resource(NVSDK_NGX_Parameter* InParameter, const char* InName,
                                          ID3D11Resource* InValue);
// Numbers convert between the four numeric kinds; a resource reads only as a resource.
NVSDK_NGX_Result NVSDK_NGX_Parameter_GetUI(NVSDK_NGX_Parameter* InParameter, const char* InName,
                                           unsigned int* OutValue);
NVSDK_NGX_Result NVSDK_NGX_Parameter_GetI(NVSDK_NGX_Parameter* InParameter, const char* InName, int* OutValue);
NVSDK_NGX_Result NVSDK_NGX_Parameter_GetF(NVSDK_NGX_Parameter* InParameter, const char* InName, float* OutValue);
NVSDK_NGX_Result NVSDK_NGX_Parameter_GetD(NVSDK_NGX_Parameter* InParameter, const char* InName, double* OutValue);
NVSDK_NGX_Result NVSDK_NGX_Parameter_GetD3d11Resource(NVSDK_NGX_Parameter* InParameter, const char* InName,
                                                      ID3D11Resource** OutValue);

} // extern "C"

// Parameter names.
#define NVSDK_NGX_Parameter_SuperSampling_Available             "SuperSampling.Available"
#define NVSDK_NGX_Parameter_SuperSampling_NeedsUpdatedDriver    "SuperSampling.NeedsUpdatedDriver"
#define NVSDK_NGX_Parameter_SuperSampling_MinDriverVersionMajor "SuperSampling.MinDriverVersionMajor"
#define NVSDK_NGX_Parameter_SuperSampling_MinDriverVersionMinor "SuperSampling.MinDriverVersionMinor"
#define NVSDK_NGX_Parameter_SuperSampling_FeatureInitResult     "SuperSampling.FeatureInitResult"

#define NVSDK_NGX_Parameter_Width                          "Width"
#define NVSDK_NGX_Parameter_Height                         "Height"
#define NVSDK_NGX_Parameter_OutWidth                       "OutWidth"
#define NVSDK_NGX_Parameter_OutHeight                      "OutHeight"
#define NVSDK_NGX_Parameter_PerfQualityValue               "PerfQualityValue"
#define NVSDK_NGX_Parameter_DLSS_Feature_Create_Flags      "DLSS.Feature.Create.Flags"
#define NVSDK_NGX_Parameter_DLSS_Enable_Output_Subrects    "DLSS.Enable.Output.Subrects"

#define NVSDK_NGX_Parameter_Color                          "Color"
#define NVSDK_NGX_Parameter_Output                         "Output"
#define NVSDK_NGX_Parameter_Depth                          "Depth"
#define NVSDK_NGX_Parameter_MotionVectors                  "MotionVectors"
#define NVSDK_NGX_Parameter_Jitter_Offset_X                "Jitter.Offset.X"
#define NVSDK_NGX_Parameter_Jitter_Offset_Y                "Jitter.Offset.Y"
#define NVSDK_NGX_Parameter_Sharpness                      "Sharpness"
#define NVSDK_NGX_Parameter_Reset                          "Reset"
#define NVSDK_NGX_Parameter_MV_Scale_X                     "MV.Scale.X"
#define NVSDK_NGX_Parameter_MV_Scale_Y                     "MV.Scale.Y"
#define NVSDK_NGX_Parameter_TransparencyMask               "TransparencyMask"
#define NVSDK_NGX_Parameter_ExposureTexture                "ExposureTexture"
#define NVSDK_NGX_Parameter_DLSS_Input_Bias_Current_Color_Mask "DLSS.Input.Bias.Current.Color.Mask"
#define NVSDK_NGX_Parameter_TonemapperType                 "TonemapperType"
#define NVSDK_NGX_Parameter_FrameTimeDeltaInMsec           "FrameTimeDeltaInMsec"
#define NVSDK_NGX_Parameter_DLSS_Input_Color_Subrect_Base_X "DLSS.Input.Color.Subrect.Base.X"
#define NVSDK_NGX_Parameter_DLSS_Input_Color_Subrect_Base_Y "DLSS.Input.Color.Subrect.Base.Y"
#define NVSDK_NGX_Parameter_DLSS_Output_Subrect_Base_X     "DLSS.Output.Subrect.Base.X"
#define NVSDK_NGX_Parameter_DLSS_Output_Subrect_Base_Y     "DLSS.Output.Subrect.Base.Y"
#define NVSDK_NGX_Parameter_DLSS_Render_Subrect_Dimensions_Width  "DLSS.Render.Subrect.Dimensions.Width"
#define NVSDK_NGX_Parameter_DLSS_Render_Subrect_Dimensions_Height "DLSS.Render.Subrect.Dimensions.Height"
#define NVSDK_NGX_Parameter_DLSS_Pre_Exposure              "DLSS.Pre.Exposure"
#define NVSDK_NGX_Parameter_DLSS_Exposure_Scale            "DLSS.Exposure.Scale"
#define NVSDK_NGX_Parameter_DLSS_Indicator_Invert_X_Axis   "DLSS.Indicator.Invert.X.Axis"
#define NVSDK_NGX_Parameter_DLSS_Indicator_Invert_Y_Axis   "DLSS.Indicator.Invert.Y.Axis"
