// Stands in for the platform's free functions while it lives (one at a time).
// What a test does not set up reaches the real function.
#pragma once

#include <d3d11.h>
#include <dxgi.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace ko_test
{

class CFakeDXGISwapChain;

class CFakePlatform
{
public:
    CFakePlatform();
    ~CFakePlatform();
    CFakePlatform(const CFakePlatform&) = delete;
    CFakePlatform& operator=(const CFakePlatform&) = delete;

    // CreateDXGIFactory answers pFactory (with a new reference each time),
    // or fails with hr.
    void SetFactory(IDXGIFactory* pFactory);
    void FailCreateFactory(HRESULT hr);

    // D3D11CreateDevice answers hr, the feature level and the objects given
    // (with a new reference each); null objects are answered as null.
    void SetCreatedDevice(HRESULT hr, D3D_FEATURE_LEVEL eLevel, ID3D11Device* pDevice,
                          ID3D11DeviceContext* pContext);

    // The desktop's current mode (EnumDisplaySettingsA with
    // ENUM_CURRENT_SETTINGS), or none readable.
    void SetDesktopMode(DWORD dwWidth, DWORD dwHeight, DWORD dwFrequency);
    void SetNoDesktopMode();
    // GetSystemMetrics(SM_REMOTESESSION).
    void SetRemoteSession(bool bRemote);
    // D3DXFloat16To32Array fails as it does without d3dx10_43.dll.
    void SetNoHalfFloats() { m_bNoHalfFloats = true; }

    // CreateSwapChain puts a CFakeDXGISwapChain in front of each swap chain
    // the real factory makes; a description asking for uFailSampleCount
    // samples (0: none does) fails with hrFail instead and makes nothing.
    void WrapSwapChains(UINT uFailSampleCount = 0, HRESULT hrFail = DXGI_ERROR_INVALID_CALL);
    // Asked with "CreateSwapChain" before a wrapped creation, and given to
    // every wrapper made (CFakeDXGISwapChain::m_Inject): a failure it
    // answers is returned instead of the call.
    std::function<HRESULT(const char* pszCall)> m_SwapChainInject;
    // The newest wrapper made (null before); the platform holds a reference
    // on each until it ends.
    CFakeDXGISwapChain* LastSwapChain() const { return m_SwapChains.empty() ? nullptr : m_SwapChains.back(); }
    // Every description CreateSwapChain was given, in order.
    std::vector<DXGI_SWAP_CHAIN_DESC> m_SwapChainDescs;

    // The device's settings: once either is called, the device reads the
    // environment set here (a null value unsets a key) and the settings file
    // given (null text: there is none), never the process's own, except
    // KO_DX11_SUBMIT_THREAD until it is set or unset here.
    void SetEnvironment(const char* pszKey, const char* pszValue);
    void SetOptionsFile(const char* pszText, const char* pszPath = "C:\\host\\device_dx11_mt.conf");
    // The logical processors the device is told of (0: the machine's).
    void SetLogicalProcessors(UINT uCount) { m_uLogicalProcessors = uCount; }

    // D3D11CreateDevice asked for the debug layer (D3D11_CREATE_DEVICE_DEBUG)
    // fails with hr, as it does where the SDK layers are not installed.
    void FailDebugLayer(HRESULT hr) { m_hrDebugLayer = hr; }
    std::vector<UINT> m_CreateDeviceFlags; // of every D3D11CreateDevice call

    // GetClientRect answers a client area of that size for every window.
    void SetClientSize(UINT uWidth, UINT uHeight);
    // timeGetTime answers dwStart, then dwStep more on each call.
    void SetClock(DWORD dwStart, DWORD dwStep);
    UINT m_nTimeGetTime = 0;

    // The uNth call of the HLSL compiler (D3DX11CompileFromMemory) or of
    // D3DReflect from now (1: the next) fails with hr and makes nothing; the
    // others reach the real function. Calls are counted either way.
    void FailCompile(HRESULT hr, UINT uNth);
    void FailReflect(HRESULT hr, UINT uNth);
    UINT m_nCompile = 0;
    UINT m_nReflect = 0;

    struct CreateDeviceCall
    {
        IDXGIAdapter*            pAdapter;
        D3D_DRIVER_TYPE          eDriverType;
        HMODULE                  hSoftware;
        UINT                     uFlags;
        const D3D_FEATURE_LEVEL* pFeatureLevels;
        UINT                     uFeatureLevels;
        UINT                     uSDKVersion;
        D3D_FEATURE_LEVEL        ePresetLevel; // what the level variable held
    };
    UINT             m_nCreateFactory = 0;
    UINT             m_nCreateDevice  = 0;
    CreateDeviceCall m_LastCreateDevice = {};

private:
    static HRESULT WINAPI _CreateDXGIFactory(REFIID riid, void** ppFactory);
    static HRESULT WINAPI _D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE eDriverType, HMODULE hSoftware,
                                             UINT uFlags, const D3D_FEATURE_LEVEL* pFeatureLevels,
                                             UINT uFeatureLevels, UINT uSDKVersion, ID3D11Device** ppDevice,
                                             D3D_FEATURE_LEVEL* pFeatureLevel,
                                             ID3D11DeviceContext** ppImmediateContext);
    static BOOL WINAPI _EnumDisplaySettingsA(LPCSTR pszDeviceName, DWORD dwModeNum, DEVMODEA* pDevMode);
    static int WINAPI  _GetSystemMetrics(int nIndex);
    static HRESULT WINAPI _CreateSwapChain(IDXGIFactory* pFactory, IUnknown* pDevice, DXGI_SWAP_CHAIN_DESC* pDesc,
                                           IDXGISwapChain** ppSwapChain);
    static HRESULT WINAPI _CompileFromMemory(LPCSTR pSrcData, SIZE_T uSrcDataLen, LPCSTR pFileName,
                                             const D3D_SHADER_MACRO* pDefines, ID3DInclude* pInclude,
                                             LPCSTR pFunctionName, LPCSTR pProfile, UINT uFlags1, UINT uFlags2,
                                             ID3DX11ThreadPump* pPump, ID3D10Blob** ppShader,
                                             ID3D10Blob** ppErrorMsgs, HRESULT* pHResult);
    static HRESULT WINAPI _D3DReflect(LPCVOID pSrcData, SIZE_T uSrcDataSize, REFIID riid, void** ppReflector);
    static BOOL WINAPI  _GetClientRect(HWND hWnd, LPRECT pRect);
    static DWORD WINAPI _GetEnvironmentVariableA(LPCSTR pszName, LPSTR pszBuffer, DWORD dwSize);
    static UINT WINAPI  _ReadOptionsFile(char* pszPath, UINT uPathSize, char* pBuffer, UINT uSize);
    static UINT WINAPI  _LogicalProcessors();
    static DWORD WINAPI _TimeGetTime();
    static FLOAT* WINAPI _D3DXFloat16To32Array(FLOAT* pOut, const WORD* pIn, UINT uCount);

    ko_graph_dx11::CPlatformOverride* m_pOverride = nullptr;

    bool          m_bFactorySet = false;
    IDXGIFactory* m_pFactory    = nullptr;
    HRESULT       m_hrFactory   = S_OK;

    bool                 m_bDeviceSet = false;
    HRESULT              m_hrDevice   = S_OK;
    D3D_FEATURE_LEVEL    m_eLevel     = D3D_FEATURE_LEVEL_11_0;
    ID3D11Device*        m_pDevice    = nullptr;
    ID3D11DeviceContext* m_pContext   = nullptr;

    bool  m_bDesktopSet      = false;
    bool  m_bDesktopReadable = false;
    DWORD m_dwDesktopWidth   = 0;
    DWORD m_dwDesktopHeight  = 0;
    DWORD m_dwDesktopHz      = 0;

    bool m_bRemoteSet = false;
    bool m_bRemote    = false;

    bool                             m_bWrapSwapChains  = false;
    UINT                             m_uFailSampleCount = 0;
    HRESULT                          m_hrFailSwapChain  = S_OK;
    std::vector<CFakeDXGISwapChain*> m_SwapChains; // one reference each

    HRESULT m_hrCompile         = S_OK;
    UINT    m_uFailCompileAt    = 0; // a value of m_nCompile; 0: none
    HRESULT m_hrReflect         = S_OK;
    UINT    m_uFailReflectAt    = 0;

    bool m_bClientSizeSet = false;
    UINT m_uClientWidth   = 0;
    UINT m_uClientHeight  = 0;

    bool  m_bClockSet   = false;
    DWORD m_dwClock     = 0;
    DWORD m_dwClockStep = 0;

    bool m_bNoHalfFloats = false;

    bool                               m_bSettingsSet = false;
    std::map<std::string, std::string> m_Environment;
    bool                               m_bOptionsFile = false;
    UINT                               m_uLogicalProcessors = 0;
    bool                               m_bSubmitPathSet = false;
    std::string                        m_sOptionsFile;
    std::string                        m_sOptionsPath;

    HRESULT m_hrDebugLayer = S_OK;
};

} // namespace ko_test
