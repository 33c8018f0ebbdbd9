/*
 * Two helpers search a device log for exact lines, and a fixture runs a render device on fake DXGI
 * and Direct3D objects. Both log searches go through one line walker, which splits each line into
 * level name and text. The fixture's constructor fills the fake platform before any device is
 * made, and its destructor takes the device down before it gives back its own references to the
 * fakes.
 */
#include "AdapterTestKit.h"

#include <vector>

#include "RenderDeviceDX.h"
#include "harness/LogFiles.h"

namespace ko_test
{

namespace
{

// Calls rVisit(level name, text with its "\n") for every line.
template <typename TVisit>
void _ForEachLine(const std::string& rLog, TVisit&& rVisit)
{
    size_t uStart = 0;
    while (uStart < rLog.size())
    {
        size_t uEnd = rLog.find('\n', uStart);
        // The newline stays in the line, so a text ending in "\n" doesn't match a last line that
        // is cut short.
        uEnd        = uEnd == std::string::npos ? rLog.size() : uEnd + 1;
        std::string Line = rLog.substr(uStart, uEnd - uStart);
        uStart           = uEnd;
        // "YYYYMMDD-HHMMSS<LEVEL:thread>: text"
        size_t uOpen = Line.find('<');
        size_t uText = Line.find(">: ");
        // Five level characters and a colon must fit after '<'. With '<' at 15 the level fills 16
        // to 20, so ">: " can start at 21 at the earliest.
        if (uOpen == std::string::npos || uText == std::string::npos || uText < uOpen + 6)
            continue;
        rVisit(Line.substr(uOpen + 1, 5), Line.substr(uText + 3));
    }
}

} // namespace

bool LogHasLine(const std::string& rLog, const char* pszLevel, const std::string& rText)
{
    bool bFound = false;
    _ForEachLine(rLog, [&](const std::string& rLevel, const std::string& rLineText) {
        if (rLevel == pszLevel && rLineText == rText)
            bFound = true;
    });
    return bFound;
}

int CountLogLines(const std::string& rLog, const std::string& rText)
{
    int nCount = 0;
    _ForEachLine(rLog, [&](const std::string&, const std::string& rLineText) {
        if (rLineText == rText)
            ++nCount;
    });
    return nCount;
}

CFakeMachineTest::CFakeMachineTest() : m_pFactory(new CFakeDXGIFactory), m_pD3DDevice(new CFakeD3D11Device)
{
    m_Platform.SetFactory(m_pFactory);
    m_Platform.SetCreatedDevice(S_OK, D3D_FEATURE_LEVEL_11_0, m_pD3DDevice, m_pD3DDevice->Context());
    m_Platform.SetDesktopMode(1920, 1080, 60);
    m_Platform.SetRemoteSession(false);
}

CFakeMachineTest::~CFakeMachineTest()
{
    // UnInit has to run while the fixture still holds its references to the fakes.
    DestroyDevice();
    m_pD3DDevice->Release();
    m_pFactory->Release();
}

ko_graph_dx11::CRenderDeviceD3D11* CFakeMachineTest::CreateDevice()
{
    DestroyDevice();
    m_pDevice = static_cast<ko_graph_dx11::CRenderDeviceD3D11*>(CreateRenderDeviceDX());
    return m_pDevice;
}

void CFakeMachineTest::DestroyDevice()
{
    // A test may destroy the device itself; the destructor's later call then ends here.
    if (!m_pDevice)
        return;
    m_pDevice->UnInit();
    DestroyRenderDeviceDX(m_pDevice);
    m_pDevice = nullptr;
}

} // namespace ko_test
