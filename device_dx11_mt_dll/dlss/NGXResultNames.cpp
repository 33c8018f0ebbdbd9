/*
 * Turns an NGX result into a constant wide string by its distance from NVSDK_NGX_Result_Fail, so
 * the table must follow the order of the failure values without gaps.
 */
#include "dlss/NGXResultNames.h"

namespace ko_graph_dx11
{

namespace
{

// Indexed by the low bits of a failure; the success value stands alone.
const wchar_t* const s_apszFailures[] = {
    L"NVSDK_NGX_Result_Fail",
    L"NVSDK_NGX_Result_FAIL_FeatureNotSupported",
    L"NVSDK_NGX_Result_FAIL_PlatformError",
    L"NVSDK_NGX_Result_FAIL_FeatureAlreadyExists",
    L"NVSDK_NGX_Result_FAIL_FeatureNotFound",
    L"NVSDK_NGX_Result_FAIL_InvalidParameter",
    L"NVSDK_NGX_Result_FAIL_ScratchBufferTooSmall",
    L"NVSDK_NGX_Result_FAIL_NotInitialized",
    L"NVSDK_NGX_Result_FAIL_UnsupportedInputFormat",
    L"NVSDK_NGX_Result_FAIL_RWFlagMissing",
    L"NVSDK_NGX_Result_FAIL_MissingInput",
    L"NVSDK_NGX_Result_FAIL_UnableToInitializeFeature",
    L"NVSDK_NGX_Result_FAIL_OutOfDate",
    L"NVSDK_NGX_Result_FAIL_OutOfGPUMemory",
    L"NVSDK_NGX_Result_FAIL_UnsupportedFormat",
    L"NVSDK_NGX_Result_FAIL_UnableToWriteToAppDataPath",
    L"NVSDK_NGX_Result_FAIL_UnsupportedParameter",
};

} // namespace

const wchar_t* NGXResultToString(NVSDK_NGX_Result eResult)
{
    unsigned int uResult = (unsigned int)eResult;
    if (uResult == NVSDK_NGX_Result_Success)
        return L"NVSDK_NGX_Result_Success";
    // A failure five above NVSDK_NGX_Result_Fail gives index 5, the InvalidParameter text. For a
    // value below it the unsigned subtraction wraps, so the next line tests the value itself as
    // well as the index, and the table is read only when both fit.
    unsigned int uIndex = uResult - (unsigned int)NVSDK_NGX_Result_Fail;
    if (uResult >= (unsigned int)NVSDK_NGX_Result_Fail && uIndex < sizeof(s_apszFailures) / sizeof(s_apszFailures[0]))
        return s_apszFailures[uIndex];
    return L"unknown NVSDK_NGX_Result value";
}

} // namespace ko_graph_dx11
