/*
 * Supplies the real functions behind the table of platform calls and decides which table is in
 * force. Platform() follows s_pCurrent, which starts at s_Production and points into a
 * CPlatformOverride while one lives. The June 2010 SDK entries are wrappers that resolve their
 * function through SdkFunction on first use, so a missing library fails only the calls that need
 * it. ReadOptionsFile and LogicalProcessors build small answers of their own from Win32 calls.
 */
#include "platform/Platform.h"

#include <mmsystem.h>

#include <cstring>

#include "diagnostics/Log.h"

namespace ko_graph_dx11
{

const GUID IID_ID3D11ShaderReflection_43 = {0x0a233719, 0x3960, 0x4578, {0x9d, 0x7c, 0x20, 0x3b, 0x8b, 0x1d, 0x9c, 0xc1}};

namespace
{

// Looks a function up in a June 2010 SDK library, loading it on first use.
// The library is never unloaded: its code may be referenced by blobs and
// reflections that the host still holds.
FARPROC LoadSdkFunction(const char* pszLibrary, const char* pszFunction)
{
    HMODULE hModule = GetModuleHandleA(pszLibrary);
    if (!hModule)
        hModule = LoadLibraryA(pszLibrary);
    FARPROC pfnResult = hModule ? GetProcAddress(hModule, pszFunction) : nullptr;
    // Reached both when the library doesn't load and when it loads but lacks the export; the text
    // is the same for both.
    if (!pfnResult)
        LogPrintf(LOG_ERROR, "Can't load %s from %s: the DirectX runtime of June 2010 is not installed.\n",
                  pszFunction, pszLibrary);
    return pfnResult;
}

// A failed lookup is retried on the next call, so the ERROR line is repeated
// for each operation that fails because of it.
template <typename PFN>
PFN SdkFunction(PFN& rpfnCached, const char* pszLibrary, const char* pszFunction)
{
    // The cache is taken by reference, so a success is stored in the caller's static and later
    // calls skip the lookup; null means not resolved so far.
    if (!rpfnCached)
        rpfnCached = reinterpret_cast<PFN>(reinterpret_cast<void*>(LoadSdkFunction(pszLibrary, pszFunction)));
    return rpfnCached;
}

PFN_KO_D3DX11CompileFromMemory s_pfnD3DX11CompileFromMemory = nullptr;
PFN_KO_D3DReflect              s_pfnD3DReflect              = nullptr;
PFN_KO_D3DXFloat16To32Array    s_pfnD3DXFloat16To32Array    = nullptr;

HRESULT WINAPI LazyD3DX11CompileFromMemory(LPCSTR pSrcData, SIZE_T uSrcDataLen, LPCSTR pFileName,
                                           const D3D_SHADER_MACRO* pDefines, ID3DInclude* pInclude,
                                           LPCSTR pFunctionName, LPCSTR pProfile, UINT uFlags1, UINT uFlags2,
                                           ID3DX11ThreadPump* pPump, ID3D10Blob** ppShader, ID3D10Blob** ppErrorMsgs,
                                           HRESULT* pHResult)
{
    PFN_KO_D3DX11CompileFromMemory pfn =
        SdkFunction(s_pfnD3DX11CompileFromMemory, "d3dx11_43.dll", "D3DX11CompileFromMemory");
    // On this path ppShader, ppErrorMsgs and pHResult are not written, so the caller can't rely on
    // them after this failure.
    if (!pfn)
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    return pfn(pSrcData, uSrcDataLen, pFileName, pDefines, pInclude, pFunctionName, pProfile, uFlags1, uFlags2,
               pPump, ppShader, ppErrorMsgs, pHResult);
}

HRESULT WINAPI LazyD3DReflect(LPCVOID pSrcData, SIZE_T uSrcDataSize, REFIID riid, void** ppReflector)
{
    PFN_KO_D3DReflect pfn = SdkFunction(s_pfnD3DReflect, "d3dcompiler_43.dll", "D3DReflect");
    if (!pfn)
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    return pfn(pSrcData, uSrcDataSize, riid, ppReflector);
}

FLOAT* WINAPI LazyD3DXFloat16To32Array(FLOAT* pOut, const WORD* pIn, UINT uCount)
{
    PFN_KO_D3DXFloat16To32Array pfn =
        SdkFunction(s_pfnD3DXFloat16To32Array, "d3dx10_43.dll", "D3DXFloat16To32Array");
    // Null is the only sign of failure here; pOut is left unwritten.
    if (!pfn)
        return nullptr;
    return pfn(pOut, pIn, uCount);
}

HRESULT WINAPI CallCreateDXGIFactory(REFIID riid, void** ppFactory)
{
    return CreateDXGIFactory(riid, ppFactory);
}

DWORD WINAPI CallTimeGetTime()
{
    return timeGetTime();
}

HRESULT WINAPI CallCreateSwapChain(IDXGIFactory* pFactory, IUnknown* pDevice, DXGI_SWAP_CHAIN_DESC* pDesc,
                                   IDXGISwapChain** ppSwapChain)
{
    return pFactory->CreateSwapChain(pDevice, pDesc, ppSwapChain);
}

// Files in a local folder are small; a larger one is read up to the buffer.
UINT WINAPI ReadOptionsFile(char* pszPath, UINT uPathSize, char* pBuffer, UINT uSize)
{
    static const char s_szName[] = "device_dx11_mt.conf";
    // Both strings are emptied first, so each early return leaves them terminated. Both sizes must
    // be at least 1.
    pBuffer[0] = 0;
    pszPath[0] = 0;
    DWORD dwLength = GetModuleFileNameA(nullptr, pszPath, uPathSize);
    // GetModuleFileNameA returns the buffer size when it has to truncate, so a length equal to
    // uPathSize is a cut path, not a full one.
    if (dwLength == 0 || dwLength >= uPathSize)
    {
        pszPath[0] = 0;
        return 0;
    }
    char* pszSlash = strrchr(pszPath, '\\');
    char* pszOther = strrchr(pszPath, '/');
    if (!pszSlash || (pszOther && pszOther > pszSlash))
        pszSlash = pszOther;
    // For "C:\game\ko.exe" the last separator is at index 7, so uDir is 8. The name takes 20 bytes
    // with its NUL, so uPathSize must be at least 28.
    UINT uDir = pszSlash ? (UINT)(pszSlash - pszPath + 1) : 0;
    if (uDir + sizeof(s_szName) > uPathSize)
    {
        pszPath[0] = 0;
        return 0;
    }
    memcpy(pszPath + uDir, s_szName, sizeof(s_szName));

    // Shared every way: reading it never keeps anyone from editing or removing it.
    HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // pszPath keeps the name that was tried, so the caller can still report it although the result
    // is 0.
    if (hFile == INVALID_HANDLE_VALUE)
        return 0;
    DWORD dwRead = 0;
    // One byte is held back for the NUL written below. A failed read counts as an empty file.
    if (!ReadFile(hFile, pBuffer, uSize - 1, &dwRead, nullptr))
        dwRead = 0;
    CloseHandle(hFile);
    pBuffer[dwRead] = 0;
    return dwRead;
}

// The processors of the process's affinity mask (at most 64: one group).
UINT WINAPI LogicalProcessors()
{
    DWORD_PTR uProcess = 0, uSystem = 0;
    // The mask can be zero even on success, when the process has threads in several processor
    // groups. The fallback of 1 means callers never get 0.
    if (!GetProcessAffinityMask(GetCurrentProcess(), &uProcess, &uSystem) || !uProcess)
        return 1;
    UINT uCount = 0;
    // Each step clears the lowest set bit, so the loop runs once per processor: 1011 becomes 1010,
    // 1000, then 0, which counts 3.
    for (; uProcess; uProcess &= uProcess - 1)
        ++uCount;
    return uCount;
}

// Filled by position, so the order must match the members of PlatformFunctions. The compiler won't
// catch every swap: QueryPerformanceCounter and QueryPerformanceFrequency have the same signature.
const PlatformFunctions s_Production = {
    &D3D11CreateDevice,
    &CallCreateDXGIFactory,
    &LazyD3DX11CompileFromMemory,
    &LazyD3DReflect,
    &LazyD3DXFloat16To32Array,
    &GetClientRect,
    &ClipCursor,
    &EnumDisplaySettingsA,
    &GetSystemMetrics,
    &CallTimeGetTime,
    &CallCreateSwapChain,
    &GetEnvironmentVariableA,
    &ReadOptionsFile,
    &QueryPerformanceCounter,
    &QueryPerformanceFrequency,
    &LogicalProcessors,

    &NVSDK_NGX_D3D11_Init,
    &NVSDK_NGX_D3D11_Shutdown,
    &NVSDK_NGX_D3D11_GetCapabilityParameters,
    &NVSDK_NGX_D3D11_DestroyParameters,
    &NVSDK_NGX_D3D11_CreateFeature,
    &NVSDK_NGX_D3D11_EvaluateFeature_C,
    &NVSDK_NGX_D3D11_ReleaseFeature,
    &NVSDK_NGX_Parameter_GetI,
    &NVSDK_NGX_Parameter_GetUI,
    &NVSDK_NGX_Parameter_SetUI,
    &NVSDK_NGX_Parameter_SetI,
    &NVSDK_NGX_Parameter_SetF,
    &NVSDK_NGX_Parameter_SetD3d11Resource,
};

const PlatformFunctions* s_pCurrent = &s_Production;

} // namespace

// Reads s_pCurrent on each call. A reference kept from before an override still names the old
// table, and one taken during an override dies with it.
const PlatformFunctions& Platform()
{
    return *s_pCurrent;
}

const PlatformFunctions& ProductionPlatform()
{
    return s_Production;
}

// m_Functions is a copy, so the caller's table may go away afterwards. s_pCurrent then points into
// this object, which is why it can't be copied.
CPlatformOverride::CPlatformOverride(const PlatformFunctions& rFunctions)
    : m_pPrevious(s_pCurrent), m_Functions(rFunctions)
{
    s_pCurrent = &m_Functions;
}

// Overrides must end in reverse order of creation. With A, then B, B restores A's table and A
// restores the one before; if A ended first, B would put back a pointer into the dead A.
CPlatformOverride::~CPlatformOverride()
{
    s_pCurrent = m_pPrevious;
}

} // namespace ko_graph_dx11
