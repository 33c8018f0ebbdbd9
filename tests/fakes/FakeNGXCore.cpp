/*
 * Answers NGX calls from results a test sets in public fields, without touching a driver. Each
 * entry point adds its name to the journal first, so calls that go on to fail are counted too.
 * Capabilities live in a list that the setters edit and GetCapabilities writes into the caller's
 * block. Creation and evaluation keep copies of the block they were given, for the test to read
 * afterwards.
 */
#include "fakes/FakeNGXCore.h"

#include <algorithm>

using ko_graph_dx11::CNGXParameterBlock;
using ko_graph_dx11::NGXParameterEntry;

namespace ko_test
{

namespace
{

// Copies entry by entry in index order, so the list keeps the length and order it had at the call
// even if the caller reuses the block.
std::vector<NGXParameterEntry> _Copy(const CNGXParameterBlock& rParameters)
{
    std::vector<NGXParameterEntry> Entries;
    for (unsigned int i = 0; i < rParameters.GetCount(); ++i)
        Entries.push_back(rParameters.GetEntry(i));
    return Entries;
}

} // namespace

CFakeNGXCore::CFakeNGXCore()
{
    SetCapabilityI(NVSDK_NGX_Parameter_SuperSampling_Available, 1);
    SetCapabilityI(NVSDK_NGX_Parameter_SuperSampling_NeedsUpdatedDriver, 0);
    SetCapabilityUI(NVSDK_NGX_Parameter_SuperSampling_MinDriverVersionMajor, 0);
    SetCapabilityUI(NVSDK_NGX_Parameter_SuperSampling_MinDriverVersionMinor, 0);
    SetCapabilityI(NVSDK_NGX_Parameter_SuperSampling_FeatureInitResult, 1);
}

// Removes the name before appending it, so a name is listed at most once and the last value wins:
// Available set to 1, then to 0, leaves one entry with 0.
void CFakeNGXCore::_SetCapability(const char* pszName, bool bUnsigned, unsigned int uValue)
{
    OmitCapability(pszName);
    m_Capabilities.push_back(Capability{pszName, bUnsigned, uValue});
}

void CFakeNGXCore::SetCapabilityI(const char* pszName, int nValue)
{
    // The cast loses nothing: -1 is kept as 0xFFFFFFFF, and GetCapabilities casts it back to -1.
    _SetCapability(pszName, false, (unsigned int)nValue);
}

void CFakeNGXCore::SetCapabilityUI(const char* pszName, unsigned int uValue)
{
    _SetCapability(pszName, true, uValue);
}

void CFakeNGXCore::OmitCapability(const char* pszName)
{
    // Compares text, not pointers. A name that isn't listed changes nothing.
    m_Capabilities.erase(std::remove_if(m_Capabilities.begin(), m_Capabilities.end(),
                                        [pszName](const Capability& r) { return r.strName == pszName; }),
                         m_Capabilities.end());
}

size_t CFakeNGXCore::Count(const char* pszCall) const
{
    return (size_t)std::count(m_Journal.begin(), m_Journal.end(), pszCall);
}

NVSDK_NGX_Result CFakeNGXCore::Init(unsigned long long ullApplicationId, const wchar_t* pwszDataPath,
                                    ID3D11Device* pDevice, NVSDK_NGX_Version eSDKVersion)
{
    m_Journal.push_back("Init");
    m_ullApplicationId = ullApplicationId;
    // Copies the path, which must not be null. The device below is kept as a bare pointer without
    // a reference, good for comparing only.
    m_strDataPath      = pwszDataPath;
    m_pInitDevice      = pDevice;
    m_eSDKVersion      = eSDKVersion;
    return m_eInitResult;
}

void CFakeNGXCore::Shutdown()
{
    m_Journal.push_back("Shutdown");
}

void CFakeNGXCore::GetCapabilities(CNGXParameterBlock& rParameters)
{
    m_Journal.push_back("GetCapabilities");
    for (const Capability& r : m_Capabilities)
    {
        if (r.bUnsigned)
            rParameters.SetUI(r.strName.c_str(), r.uValue);
        else
            rParameters.SetI(r.strName.c_str(), (int)r.uValue);
    }
}

NVSDK_NGX_Result CFakeNGXCore::CreateFeature(ID3D11DeviceContext* pContext, NVSDK_NGX_Feature eFeature,
                                             const CNGXParameterBlock& rParameters, unsigned int* puFeature)
{
    m_Journal.push_back("CreateFeature");
    m_pContext         = pContext;
    m_eFeature         = eFeature;
    m_CreateParameters = _Copy(rParameters);
    // A failed creation leaves *puFeature alone and uses up no number. The first success gives 1,
    // the next 2.
    if (NVSDK_NGX_SUCCEED(m_eCreateResult))
        *puFeature = m_uNextFeature++;
    return m_eCreateResult;
}

NVSDK_NGX_Result CFakeNGXCore::EvaluateFeature(ID3D11DeviceContext* pContext, unsigned int,
                                               const CNGXParameterBlock& rParameters)
{
    m_Journal.push_back("EvaluateFeature");
    m_pContext           = pContext;
    m_EvaluateParameters = _Copy(rParameters);
    // Runs after the parameters are copied and whatever m_eEvaluateResult says, so an evaluation
    // that reports failure can still have changed the context.
    if (m_OnEvaluate)
        m_OnEvaluate(pContext);
    return m_eEvaluateResult;
}

// Takes any feature number: what was created or released is not tracked.
NVSDK_NGX_Result CFakeNGXCore::ReleaseFeature(unsigned int)
{
    m_Journal.push_back("ReleaseFeature");
    return m_eReleaseResult;
}

} // namespace ko_test
