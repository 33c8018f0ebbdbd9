#include "StateTestKit.h"

#include <windows.h>

#include <stdio.h>

#include "diagnostics/ErrorTrace.h"

namespace ko_test
{

CFakeStateDevice::CFakeStateDevice()
    : m_pDevice(new ko_graph_dx11::CRenderDeviceD3D11), m_pFake(new CFakeD3D11Device)
{
    m_pDevice->m_Caps.uMaxAnisotropy = 16;
    m_pDevice->m_pD3DDevice = m_pFake;
    m_pFake->AddRef();
    m_pFake->GetImmediateContext(&m_pDevice->m_pD3DImmediateContext);
}

CFakeStateDevice::~CFakeStateDevice()
{
    m_pDevice->_ReleaseStateObjects();
    KO_RELEASE(m_pDevice->m_pD3DImmediateContext);
    KO_RELEASE(m_pDevice->m_pD3DDevice);
    delete m_pDevice;
    m_pFake->Release();
}

namespace
{

void AppendFiles(const std::string& sDir, std::string& rsText)
{
    WIN32_FIND_DATAA Data;
    HANDLE hFind = FindFirstFileA((sDir + "\\*").c_str(), &Data);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do
    {
        std::string sName = Data.cFileName;
        if (sName == "." || sName == "..")
            continue;
        std::string sPath = sDir + "\\" + sName;
        if (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            AppendFiles(sPath, rsText);
            continue;
        }
        FILE* pFile = fopen(sPath.c_str(), "rb");
        if (!pFile)
            continue;
        char szBuffer[4096];
        size_t uRead;
        while ((uRead = fread(szBuffer, 1, sizeof(szBuffer), pFile)) > 0)
            rsText.append(szBuffer, uRead);
        fclose(pFile);
    } while (FindNextFileA(hFind, &Data));
    FindClose(hFind);
}

size_t CountOf(const std::string& sText, const std::string& sLine)
{
    size_t uCount = 0;
    for (size_t uAt = sText.find(sLine); uAt != std::string::npos; uAt = sText.find(sLine, uAt + 1))
        ++uCount;
    return uCount;
}

} // namespace

std::string ReadDeviceLog()
{
    std::string sText;
    AppendFiles("log", sText);
    return sText;
}

bool LogGained(const std::string& sBefore, const std::string& sLine)
{
    return CountOf(ReadDeviceLog(), sLine) > CountOf(sBefore, sLine);
}

} // namespace ko_test
