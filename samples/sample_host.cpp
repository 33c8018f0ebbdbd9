// A small host: loads the DLL, asks its factory for a device, and prints what
// the device wrote to its log.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RenderDeviceDX.h"

namespace
{

// Prints every log file under log/d3d11/, newest day last.
void PrintLogTree(const std::string& rDir)
{
    // rDir has to end with a slash, since the search pattern and the paths below are made by plain
    // joining.
    WIN32_FIND_DATAA Data;
    HANDLE hFind = FindFirstFileA((rDir + "*").c_str(), &Data);
    // A missing folder simply prints nothing.
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> Names;
    do
    {
        // Leaves out "." and "..", which would make the recursion endless; other names that begin
        // with a dot are skipped with them.
        if (Data.cFileName[0] != '.')
            Names.push_back(Data.cFileName);
    } while (FindNextFileA(hFind, &Data));
    // Closed before the loop below recurses, so just one search is open at a time, however deep
    // the tree.
    FindClose(hFind);
    for (const std::string& rName : Names)
    {
        std::string Path = rDir + rName;
        if (GetFileAttributesA(Path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
        {
            PrintLogTree(Path + "/");
            continue;
        }
        std::printf("--- %s\n", Path.c_str());
        if (FILE* pFile = std::fopen(Path.c_str(), "rb"))
        {
            char szBuffer[4096];
            size_t uRead;
            while ((uRead = std::fread(szBuffer, 1, sizeof(szBuffer), pFile)) > 0)
                std::fwrite(szBuffer, 1, uRead, stdout);
            std::fclose(pFile);
        }
    }
}

// What the host asks about the chosen adapter before it opens a window.
void PrintAdapter(CRenderDeviceDX* pDevice)
{
    // These starting values are what gets printed if the device leaves an output unwritten.
    char szDescription[256] = "";
    char szMode[64]         = "(unknown)";
    UINT uMemoryMB          = 0;
    bool bInfo = pDevice->GetAdapterInfo(szDescription, (INT)sizeof(szDescription), 0, 0, szMode,
                                         (INT)sizeof(szMode), &uMemoryMB);
    std::printf("sample_host: GetAdapterInfo() = %d: \"%s\", desktop %s, %u MiB\n", (int)bInfo, szDescription,
                szMode, uMemoryMB);
    std::printf("sample_host: GetVideoMemorySize() = %u MiB, IsPreferredAdapter() = %d\n",
                pDevice->GetVideoMemorySize(), (int)pDevice->IsPreferredAdapter());

    // First asks for the count with no buffer, then fetches the modes into a vector of that size.
    // The second result replaces the count, so the loop prints what was really delivered.
    UINT uCount = pDevice->GetDisplayMode(nullptr, 0);
    std::vector<DisplayModeInfo> Modes(uCount);
    if (uCount)
        uCount = pDevice->GetDisplayMode(Modes.data(), uCount);
    std::printf("sample_host: GetDisplayMode() = %u modes:", uCount);
    for (UINT i = 0; i < uCount; ++i)
        std::printf("%s %ux%u %u-bit %u Hz", i ? "," : "", Modes[i].uWidth, Modes[i].uHeight,
                    Modes[i].uBitsPerPixel, Modes[i].uRefreshRate);
    std::printf("\n");
}

} // namespace

// Returns 1 if the DLL or its two exports cannot be had, and 0 otherwise, even when no device was
// created: the log then tells why.
int main()
{
    HMODULE hDll = LoadLibraryA("device_dx11_mt.dll");
    if (!hDll)
    {
        std::printf("sample_host: cannot load device_dx11_mt.dll (error %lu)\n", GetLastError());
        return 1;
    }
    PFN_CreateRenderDeviceDX pfnCreate =
        reinterpret_cast<PFN_CreateRenderDeviceDX>(reinterpret_cast<void*>(GetProcAddress(hDll, "CreateRenderDeviceDX")));
    PFN_DestroyRenderDeviceDX pfnDestroy = reinterpret_cast<PFN_DestroyRenderDeviceDX>(
        reinterpret_cast<void*>(GetProcAddress(hDll, "DestroyRenderDeviceDX")));
    if (!pfnCreate || !pfnDestroy)
    {
        std::printf("sample_host: the factory is not exported\n");
        return 1;
    }

    CRenderDeviceDX* pDevice = pfnCreate();
    std::printf("sample_host: CreateRenderDeviceDX returned %s\n", pDevice ? "a device" : "null");
    if (pDevice)
    {
        // The result of Init is only printed. The adapter questions follow whatever it was, as
        // they do not decide on it.
        std::printf("sample_host: ReturnOne() = %u, Init() = %d\n", pDevice->ReturnOne(), (int)pDevice->Init());
        PrintAdapter(pDevice);
        pDevice->UnInit();
    }
    pfnDestroy(pDevice);

    // Printed after the device is destroyed, so messages from its shutdown are included.
    std::printf("sample_host: the device's log:\n");
    PrintLogTree("log/d3d11/");
    // Comes last, because the device's code lives in the DLL and must stay loaded until the device
    // is gone.
    FreeLibrary(hDll);
    return 0;
}
