/*
 * Turns device callbacks into lines of text kept in the order they arrive, so that a test can
 * compare a whole sequence at once. The callbacks all go through _Record, which stores the line
 * and then runs the observer. Work done before _Record is therefore visible to the observer, and
 * work done after it is not.
 */
#include "harness/RecordingNotify.h"

#include <string.h>

#include <initializer_list>
#include <utility>

namespace ko_test
{

namespace
{

// The separator is "(" before the first argument and "," after it: {800, 600} gives "(800,600)",
// and an empty list leaves the bare name.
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

// The observer gets a reference into m_Calls, valid only until the vector is cleared or grows.
void CRecordingNotify::_Record(std::string strCall)
{
    m_Calls.push_back(std::move(strCall));
    if (m_Observer)
        m_Observer(m_Calls.back());
}

CRecordingNotify::CRecordingNotify(CRenderDeviceDX* pDevice, UINT uDepthResId)
    : m_pDevice(pDevice), m_uDepthResId(uDepthResId)
{
}

void CRecordingNotify::OnDeviceCreated()
{
    _Record("OnDeviceCreated");
}

void CRecordingNotify::CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId)
{
    _Record(Call("CreateDepthTexture", {uWidth, uHeight}));
    // Comes after the record, so the observer runs before the texture is made. On failure *puResId
    // keeps the caller's value.
    m_bDepthTextureMade = m_pDevice && m_uDepthResId && m_pDevice->CreateTextureINTZ(m_uDepthResId, uWidth, uHeight);
    if (m_bDepthTextureMade && puResId)
        *puResId = m_uDepthResId;
}

void CRecordingNotify::OnDeviceReset(UINT uWidth, UINT uHeight, UINT uBitsPerPixel, UINT uRefreshNumerator,
                                     UINT uTextureFormat)
{
    _Record(Call("OnDeviceReset", {uWidth, uHeight, uBitsPerPixel, uRefreshNumerator, uTextureFormat}));
}

void CRecordingNotify::OnDeviceLost()
{
    _Record("OnDeviceLost");
}

void CRecordingNotify::OnDeviceDestroyed()
{
    _Record("OnDeviceDestroyed");
}

// Copies no more than the smaller of the two sizes; a short record leaves the remaining fields as
// they were.
void CRecordingNotify::OnDeviceCaps(const DeviceCaps* pCaps, UINT uSize)
{
    if (pCaps)
        memcpy(&m_Caps, pCaps, uSize < sizeof(m_Caps) ? uSize : sizeof(m_Caps));
    _Record(Call("OnDeviceCaps", {uSize}));
}

} // namespace ko_test
