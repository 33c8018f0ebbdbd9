// A scripted NGX core: answers the results a test chooses, reports the
// capability parameters it is given and records every call in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dlss/NGXCore.h"
#include "dlss/NGXParameters.h"

namespace ko_test
{

class CFakeNGXCore final : public ko_graph_dx11::CNGXCore
{
public:
    // Reports Available 1, NeedsUpdatedDriver 0, driver 0.0, FeatureInitResult 1.
    CFakeNGXCore();

    // The capability parameters reported: an int or unsigned value per name,
    // or the name left out.
    void SetCapabilityI(const char* pszName, int nValue);
    void SetCapabilityUI(const char* pszName, unsigned int uValue);
    void OmitCapability(const char* pszName);

    NVSDK_NGX_Result m_eInitResult     = NVSDK_NGX_Result_Success;
    NVSDK_NGX_Result m_eCreateResult   = NVSDK_NGX_Result_Success;
    NVSDK_NGX_Result m_eEvaluateResult = NVSDK_NGX_Result_Success;
    NVSDK_NGX_Result m_eReleaseResult  = NVSDK_NGX_Result_Success;
    // Run by each evaluation, as a core that works on the context would.
    std::function<void(ID3D11DeviceContext*)> m_OnEvaluate;

    // "Init", "Shutdown", "GetCapabilities", "CreateFeature", "EvaluateFeature",
    // "ReleaseFeature", in the order of the calls.
    std::vector<std::string> m_Journal;
    // Counts of one call in the journal.
    size_t Count(const char* pszCall) const;

    // What the last calls received.
    unsigned long long m_ullApplicationId = 0;
    std::wstring       m_strDataPath;
    ID3D11Device*      m_pInitDevice      = nullptr;
    NVSDK_NGX_Version  m_eSDKVersion      = (NVSDK_NGX_Version)0;
    ID3D11DeviceContext* m_pContext       = nullptr;
    NVSDK_NGX_Feature  m_eFeature         = (NVSDK_NGX_Feature)0;
    // Copies of the parameter block at the last creation and evaluation.
    std::vector<ko_graph_dx11::NGXParameterEntry> m_CreateParameters;
    std::vector<ko_graph_dx11::NGXParameterEntry> m_EvaluateParameters;

    NVSDK_NGX_Result Init(unsigned long long ullApplicationId, const wchar_t* pwszDataPath, ID3D11Device* pDevice,
                          NVSDK_NGX_Version eSDKVersion) override;
    void             Shutdown() override;
    void             GetCapabilities(ko_graph_dx11::CNGXParameterBlock& rParameters) override;
    NVSDK_NGX_Result CreateFeature(ID3D11DeviceContext* pContext, NVSDK_NGX_Feature eFeature,
                                   const ko_graph_dx11::CNGXParameterBlock& rParameters,
                                   unsigned int* puFeature) override;
    NVSDK_NGX_Result EvaluateFeature(ID3D11DeviceContext* pContext, unsigned int uFeature,
                                     const ko_graph_dx11::CNGXParameterBlock& rParameters) override;
    NVSDK_NGX_Result ReleaseFeature(unsigned int uFeature) override;

private:
    struct Capability
    {
        std::string  strName;
        bool         bUnsigned;
        unsigned int uValue;
    };
    void _SetCapability(const char* pszName, bool bUnsigned, unsigned int uValue);

    std::vector<Capability> m_Capabilities;
    unsigned int            m_uNextFeature = 1;
};

} // namespace ko_test
