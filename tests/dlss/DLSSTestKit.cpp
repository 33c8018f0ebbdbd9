/*
 * Reads the device log from a remembered size onward and counts exact lines in it, and ties an
 * installed NGX core to a render device that gives the module-wide DLSS state back at its end. A
 * test takes a CLogSince before the calls it checks, then asks HasOnce.
 */
#include "dlss/DLSSTestKit.h"

#include "harness/LogFiles.h"

namespace ko_test
{

void CLogSince::Mark()
{
    m_uSize = ReadDeviceLog().size();
}

std::string CLogSince::Text() const
{
    std::string strLog = ReadDeviceLog();
    // A log shorter than the mark must have been restarted, so its whole text counts as new.
    return m_uSize <= strLog.size() ? strLog.substr(m_uSize) : strLog;
}

bool CLogSince::HasOnce(const char* pszLevel, const std::string& strText) const
{
    const std::string strLog   = Text();
    const std::string strLevel = std::string("<") + pszLevel + ":";
    size_t            uFound   = 0;
    for (size_t uStart = 0; uStart < strLog.size();)
    {
        size_t      uEnd  = strLog.find('\n', uStart);
        std::string strLine = strLog.substr(uStart, uEnd == std::string::npos ? std::string::npos : uEnd - uStart);
        size_t      uText = strLine.find(">: ");
        // The text after ">: " must match in full; a longer line is no hit.
        if (uText != std::string::npos && strLine.compare(uText + 3, std::string::npos, strText) == 0 &&
            strLine.find(strLevel) != std::string::npos)
            ++uFound;
        if (uEnd == std::string::npos)
            break;
        uStart = uEnd + 1;
    }
    return uFound == 1;
}

CDLSSDevice::CDLSSDevice(ko_graph_dx11::CNGXCore* pCore) : m_Override(pCore)
{
}

CDLSSDevice::~CDLSSDevice()
{
    // The feature goes first, since ReleaseDLSS logs an error while one is held.
    m_Device->ReleaseDLSSFeature();
    m_Device->ReleaseDLSS();
}

bool EvaluateSimple(ko_graph_dx11::CRenderDeviceD3D11& rDevice, UINT uColor, UINT uOutput, UINT uSubrectWidth,
                    UINT uSubrectHeight, float fSharpness)
{
    return rDevice.EvaluateDLSS(0, uColor, uOutput, 0, 0, 0, false, fSharpness, 0.0f, 0.0f, uSubrectWidth,
                                uSubrectHeight, 1.0f);
}

} // namespace ko_test
