#include "harness/RecordingNotify.h"

#include <string.h>

#include <initializer_list>

namespace ko_test
{

namespace
{

std::string Call(const char* pszName, std::initializer_list<UINT> Arguments)
{
    std::string strCall = pszName;
    const char* pszSeparator = "(";
    for (UINT uArgument : Arguments)
    {
        strCall += pszSeparator + std::to_string(uArgument);
        pszSeparator = ",";
    }
    if (Arguments.size())
        strCall += ")";
    return strCall;
}

} // namespace

CRecordingNotify::CRecordingNotify(CRenderDeviceDX* pDevice, UINT uDepthResId)
    : m_pDevice(pDevice), m_uDepthResId(uDepthResId)
{
}

void CRecordingNotify::OnDeviceCreated()
{
    m_Calls.push_back("OnDeviceCreated");
}

void CRecordingNotify::CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId)
{
    m_Calls.push_back(Call("CreateDepthTexture", {uWidth, uHeight}));
    m_bDepthTextureMade = m_pDevice && m_uDepthResId && m_pDevice->CreateTextureINTZ(m_uDepthResId, uWidth, uHeight);
    if (m_bDepthTextureMade && puResId)
        *puResId = m_uDepthResId;
}

void CRecordingNotify::OnDeviceReset(UINT uWidth, UINT uHeight, UINT uBitsPerPixel, UINT uRefreshNumerator,
                                     UINT uTextureFormat)
{
    m_Calls.push_back(Call("OnDeviceReset", {uWidth, uHeight, uBitsPerPixel, uRefreshNumerator, uTextureFormat}));
}

void CRecordingNotify::OnDeviceLost()
{
    m_Calls.push_back("OnDeviceLost");
}

void CRecordingNotify::OnDeviceDestroyed()
{
    m_Calls.push_back("OnDeviceDestroyed");
}

void CRecordingNotify::OnDeviceCaps(const DeviceCaps* pCaps, UINT uSize)
{
    m_Calls.push_back(Call("OnDeviceCaps", {uSize}));
    if (pCaps)
        memcpy(&m_Caps, pCaps, uSize < sizeof(m_Caps) ? uSize : sizeof(m_Caps));
}

} // namespace ko_test
