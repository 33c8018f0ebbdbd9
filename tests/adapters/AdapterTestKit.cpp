#include "AdapterTestKit.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/RenderDeviceDX.h"

namespace ko_test
{

namespace
{

// The numbers in a log name, "d3d11_2024_03_07_21_05_09[_n].log": a later
// start has a greater sequence; a counter may tell starts of one second apart.
std::vector<long> _NameNumbers(const std::string& rName)
{
    std::vector<long> Numbers;
    const char* psz = rName.c_str();
    while (*psz)
    {
        if (*psz >= '0' && *psz <= '9')
        {
            char* pszEnd = nullptr;
            Numbers.push_back(strtol(psz, &pszEnd, 10));
            psz = pszEnd;
        }
        else
            ++psz;
    }
    if (Numbers.size() == 7) // a name without counter comes before "_1"
        Numbers.push_back(0);
    return Numbers;
}

// The entry of rDir matching pszPattern whose numbers are greatest.
std::string _NewestEntry(const std::string& rDir, const char* pszPattern)
{
    std::string Newest;
    WIN32_FIND_DATAA Data;
    HANDLE hFind = FindFirstFileA((rDir + pszPattern).c_str(), &Data);
    if (hFind == INVALID_HANDLE_VALUE)
        return Newest;
    do
    {
        if (Data.cFileName[0] != '.' && (Newest.empty() || _NameNumbers(Newest) < _NameNumbers(Data.cFileName)))
            Newest = Data.cFileName;
    } while (FindNextFileA(hFind, &Data));
    FindClose(hFind);
    return Newest;
}

} // namespace

std::string ReadNewestLog()
{
    std::string Day = _NewestEntry("log/d3d11/", "*");
    if (Day.empty())
        return std::string();
    std::string Dir  = "log/d3d11/" + Day + "/";
    std::string File = _NewestEntry(Dir, "*.log");
    if (File.empty())
        return std::string();
    std::string Text;
    if (FILE* pFile = fopen((Dir + File).c_str(), "rb"))
    {
        char szBuffer[4096];
        size_t uRead;
        while ((uRead = fread(szBuffer, 1, sizeof(szBuffer), pFile)) > 0)
            Text.append(szBuffer, uRead);
        fclose(pFile);
    }
    return Text;
}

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
        uEnd        = uEnd == std::string::npos ? rLog.size() : uEnd + 1;
        std::string Line = rLog.substr(uStart, uEnd - uStart);
        uStart           = uEnd;
        // "YYYYMMDD-HHMMSS<LEVEL:thread>: text"
        size_t uOpen = Line.find('<');
        size_t uText = Line.find(">: ");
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
    if (!m_pDevice)
        return;
    m_pDevice->UnInit();
    DestroyRenderDeviceDX(m_pDevice);
    m_pDevice = nullptr;
}

} // namespace ko_test
