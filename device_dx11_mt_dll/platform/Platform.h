// The seam between the device and the free functions of the platform.
//
// Every free platform function the device calls goes through one table.
// Production fills it with the real functions; a test may swap in its own
// (CPlatformOverride) to stand in for hardware or failures Wine cannot show.
// COM objects are not wrapped: the device calls their methods directly. The
// one exception is the swap chain's creation, so that a test can put a swap
// chain of its own in front of the real one (Present failures Wine cannot show).
#pragma once

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include "dlss/NGX.h"

struct ID3DX11ThreadPump;

namespace ko_graph_dx11
{

// D3DCompiler_43's ID3D11ShaderReflection; the toolchain's header names the
// interface of a later compiler.
extern const GUID IID_ID3D11ShaderReflection_43;

typedef HRESULT(WINAPI* PFN_KO_D3D11CreateDevice)(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType,
                                                   HMODULE hSoftware, UINT uFlags,
                                                   const D3D_FEATURE_LEVEL* pFeatureLevels, UINT uFeatureLevels,
                                                   UINT uSDKVersion, ID3D11Device** ppDevice,
                                                   D3D_FEATURE_LEVEL* pFeatureLevel,
                                                   ID3D11DeviceContext** ppImmediateContext);
typedef HRESULT(WINAPI* PFN_KO_CreateDXGIFactory)(REFIID riid, void** ppFactory);
typedef HRESULT(WINAPI* PFN_KO_D3DX11CompileFromMemory)(LPCSTR pSrcData, SIZE_T uSrcDataLen, LPCSTR pFileName,
                                                         const D3D_SHADER_MACRO* pDefines, ID3DInclude* pInclude,
                                                         LPCSTR pFunctionName, LPCSTR pProfile, UINT uFlags1,
                                                         UINT uFlags2, ID3DX11ThreadPump* pPump,
                                                         ID3D10Blob** ppShader, ID3D10Blob** ppErrorMsgs,
                                                         HRESULT* pHResult);
typedef HRESULT(WINAPI* PFN_KO_D3DReflect)(LPCVOID pSrcData, SIZE_T uSrcDataSize, REFIID riid, void** ppReflector);
typedef FLOAT*(WINAPI* PFN_KO_D3DXFloat16To32Array)(FLOAT* pOut, const WORD* pIn, UINT uCount);
typedef BOOL(WINAPI* PFN_KO_GetClientRect)(HWND hWnd, LPRECT pRect);
typedef BOOL(WINAPI* PFN_KO_ClipCursor)(const RECT* pRect);
typedef BOOL(WINAPI* PFN_KO_EnumDisplaySettingsA)(LPCSTR pszDeviceName, DWORD dwModeNum, DEVMODEA* pDevMode);
typedef int(WINAPI* PFN_KO_GetSystemMetrics)(int nIndex);
typedef DWORD(WINAPI* PFN_KO_timeGetTime)();
typedef DWORD(WINAPI* PFN_KO_GetEnvironmentVariableA)(LPCSTR pszName, LPSTR pszBuffer, DWORD dwSize);
// The settings file next to the host's executable: its path into pszPath (so
// the log can name it) and up to uSize - 1 of its bytes, NUL-terminated, into
// pBuffer. Returns the bytes read; 0 when there is no such file.
typedef UINT(WINAPI* PFN_KO_ReadOptionsFile)(char* pszPath, UINT uPathSize, char* pBuffer, UINT uSize);
// The logical processors the process may run on.
typedef UINT(WINAPI* PFN_KO_LogicalProcessors)();
typedef BOOL(WINAPI* PFN_KO_QueryPerformanceCounter)(LARGE_INTEGER* pCount);
typedef BOOL(WINAPI* PFN_KO_QueryPerformanceFrequency)(LARGE_INTEGER* pFrequency);
// IDXGIFactory::CreateSwapChain of pFactory.
typedef HRESULT(WINAPI* PFN_KO_CreateSwapChain)(IDXGIFactory* pFactory, IUnknown* pDevice,
                                                 DXGI_SWAP_CHAIN_DESC* pDesc, IDXGISwapChain** ppSwapChain);

// The NGX layer (dlss/NGX.h).
typedef NVSDK_NGX_Result (*PFN_KO_NGX_D3D11_Init)(unsigned long long ullApplicationId, const wchar_t* pwszDataPath,
                                                  ID3D11Device* pDevice,
                                                  const NVSDK_NGX_FeatureCommonInfo* pFeatureInfo,
                                                  NVSDK_NGX_Version eSDKVersion);
typedef NVSDK_NGX_Result (*PFN_KO_NGX_D3D11_Shutdown)();
typedef NVSDK_NGX_Result (*PFN_KO_NGX_D3D11_GetCapabilityParameters)(NVSDK_NGX_Parameter** ppParameters);
typedef NVSDK_NGX_Result (*PFN_KO_NGX_D3D11_DestroyParameters)(NVSDK_NGX_Parameter* pParameters);
typedef NVSDK_NGX_Result (*PFN_KO_NGX_D3D11_CreateFeature)(ID3D11DeviceContext* pContext, NVSDK_NGX_Feature eFeature,
                                                           NVSDK_NGX_Parameter* pParameters,
                                                           NVSDK_NGX_Handle** ppHandle);
typedef NVSDK_NGX_Result (*PFN_KO_NGX_D3D11_EvaluateFeature_C)(ID3D11DeviceContext* pContext,
                                                               const NVSDK_NGX_Handle* pHandle,
                                                               const NVSDK_NGX_Parameter* pParameters,
                                                               PFN_NVSDK_NGX_ProgressCallback_C pfnCallback);
typedef NVSDK_NGX_Result (*PFN_KO_NGX_D3D11_ReleaseFeature)(NVSDK_NGX_Handle* pHandle);
typedef NVSDK_NGX_Result (*PFN_KO_NGX_Parameter_GetI)(NVSDK_NGX_Parameter* pParameters, const char* pszName,
                                                      int* pnValue);
typedef NVSDK_NGX_Result (*PFN_KO_NGX_Parameter_GetUI)(NVSDK_NGX_Parameter* pParameters, const char* pszName,
                                                       unsigned int* puValue);
typedef void (*PFN_KO_NGX_Parameter_SetUI)(NVSDK_NGX_Parameter* pParameters, const char* pszName,
                                           unsigned int uValue);
typedef void (*PFN_KO_NGX_Parameter_SetI)(NVSDK_NGX_Parameter* pParameters, const char* pszName, int nValue);
typedef void (*PFN_KO_NGX_Parameter_SetF)(NVSDK_NGX_Parameter* pParameters, const char* pszName, float fValue);
typedef void (*PFN_KO_NGX_Parameter_SetD3d11Resource)(NVSDK_NGX_Parameter* pParameters, const char* pszName,
                                                      ID3D11Resource* pResource);

struct PlatformFunctions
{
    PFN_KO_D3D11CreateDevice        pfnD3D11CreateDevice;
    PFN_KO_CreateDXGIFactory        pfnCreateDXGIFactory;
    PFN_KO_D3DX11CompileFromMemory  pfnD3DX11CompileFromMemory;
    PFN_KO_D3DReflect               pfnD3DReflect;
    PFN_KO_D3DXFloat16To32Array     pfnD3DXFloat16To32Array;
    PFN_KO_GetClientRect            pfnGetClientRect;
    PFN_KO_ClipCursor               pfnClipCursor;
    PFN_KO_EnumDisplaySettingsA     pfnEnumDisplaySettingsA;
    PFN_KO_GetSystemMetrics         pfnGetSystemMetrics;
    PFN_KO_timeGetTime              pfnTimeGetTime;
    PFN_KO_CreateSwapChain          pfnCreateSwapChain;
    PFN_KO_GetEnvironmentVariableA  pfnGetEnvironmentVariableA;
    PFN_KO_ReadOptionsFile          pfnReadOptionsFile;
    PFN_KO_QueryPerformanceCounter  pfnQueryPerformanceCounter;
    PFN_KO_QueryPerformanceFrequency pfnQueryPerformanceFrequency;
    PFN_KO_LogicalProcessors        pfnLogicalProcessors;

    PFN_KO_NGX_D3D11_Init                    pfnNGXInit;
    PFN_KO_NGX_D3D11_Shutdown                pfnNGXShutdown;
    PFN_KO_NGX_D3D11_GetCapabilityParameters pfnNGXGetCapabilityParameters;
    PFN_KO_NGX_D3D11_DestroyParameters       pfnNGXDestroyParameters;
    PFN_KO_NGX_D3D11_CreateFeature           pfnNGXCreateFeature;
    PFN_KO_NGX_D3D11_EvaluateFeature_C       pfnNGXEvaluateFeature;
    PFN_KO_NGX_D3D11_ReleaseFeature          pfnNGXReleaseFeature;
    PFN_KO_NGX_Parameter_GetI                pfnNGXParameterGetI;
    PFN_KO_NGX_Parameter_GetUI               pfnNGXParameterGetUI;
    PFN_KO_NGX_Parameter_SetUI               pfnNGXParameterSetUI;
    PFN_KO_NGX_Parameter_SetI                pfnNGXParameterSetI;
    PFN_KO_NGX_Parameter_SetF                pfnNGXParameterSetF;
    PFN_KO_NGX_Parameter_SetD3d11Resource    pfnNGXParameterSetD3d11Resource;
};

// The table in force. Its entries are never null.
const PlatformFunctions& Platform();

// The real functions. The June 2010 SDK libraries are loaded on first use;
// when one is missing, its entry logs an ERROR line and fails the call.
const PlatformFunctions& ProductionPlatform();

// Replaces the table for the lifetime of the object (tests only).
class CPlatformOverride
{
public:
    explicit CPlatformOverride(const PlatformFunctions& rFunctions);
    ~CPlatformOverride();
    CPlatformOverride(const CPlatformOverride&) = delete;
    CPlatformOverride& operator=(const CPlatformOverride&) = delete;

private:
    const PlatformFunctions* m_pPrevious;
    PlatformFunctions        m_Functions;
};

} // namespace ko_graph_dx11
