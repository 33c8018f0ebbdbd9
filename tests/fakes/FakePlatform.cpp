/*
 * Puts static functions in place of the Windows, DXGI, Direct3D and D3DX calls that go through the
 * platform table. The constructor fills the table and the destructor drops it. Each function finds
 * the one live object through s_pActive and gives the answer a test has set, or passes the call to
 * ProductionPlatform() when none is set. Many also count or record the call, whichever way it is
 * answered. The object holds references on the factory, device, context and swap chain wrappers
 * until it is destroyed.
 */
#include "fakes/FakePlatform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fakes/FakeDXGI.h"

namespace ko_test
{

namespace
{

// The replaced functions have plain API signatures with no room for an object, so they reach
// theirs here. Set from constructor to destructor.
CFakePlatform* s_pActive = nullptr;

// Takes the new reference before dropping the old one: setting the same object again while this
// holds its last reference would otherwise destroy it. Null just clears the member.
template <typename T>
void _Hold(T*& rpMember, T* pObject)
{
    if (pObject)
        pObject->AddRef();
    if (rpMember)
        rpMember->Release();
    rpMember = pObject;
}

} // namespace

CFakePlatform::CFakePlatform()
{
    // A second object would take over s_pActive, and whichever was destroyed first would set it to
    // null under the other.
    if (s_pActive)
        abort(); // one fake platform at a time
    s_pActive = this;
    // Starts from a copy of the production table, so an entry not replaced below keeps its real
    // function.
    ko_graph_dx11::PlatformFunctions Functions = ko_graph_dx11::ProductionPlatform();
    Functions.pfnCreateDXGIFactory             = &_CreateDXGIFactory;
    Functions.pfnD3D11CreateDevice             = &_D3D11CreateDevice;
    Functions.pfnEnumDisplaySettingsA          = &_EnumDisplaySettingsA;
    Functions.pfnGetSystemMetrics              = &_GetSystemMetrics;
    Functions.pfnCreateSwapChain               = &_CreateSwapChain;
    Functions.pfnGetClientRect                 = &_GetClientRect;
    Functions.pfnD3DX11CompileFromMemory       = &_CompileFromMemory;
    Functions.pfnD3DReflect                    = &_D3DReflect;
    Functions.pfnTimeGetTime                   = &_TimeGetTime;
    Functions.pfnD3DXFloat16To32Array          = &_D3DXFloat16To32Array;
    Functions.pfnGetEnvironmentVariableA       = &_GetEnvironmentVariableA;
    Functions.pfnReadOptionsFile               = &_ReadOptionsFile;
    Functions.pfnLogicalProcessors             = &_LogicalProcessors;
    // Comes after s_pActive is set, because the functions in the table use it without a null
    // check.
    m_pOverride = new ko_graph_dx11::CPlatformOverride(Functions);
}

CFakePlatform::~CFakePlatform()
{
    // Goes first, before the members and s_pActive that the replaced functions read.
    delete m_pOverride;
    _Hold(m_pFactory, (IDXGIFactory*)nullptr);
    _Hold(m_pContext, (ID3D11DeviceContext*)nullptr);
    _Hold(m_pDevice, (ID3D11Device*)nullptr);
    // Drops only the list's reference. A wrapper the caller still holds lives on.
    for (CFakeDXGISwapChain* pSwapChain : m_SwapChains)
        pSwapChain->Release();
    s_pActive = nullptr;
}

void CFakePlatform::SetFactory(IDXGIFactory* pFactory)
{
    // Kept apart from the pointer, so that a null factory is an answer too: creation then returns
    // S_OK with a null result.
    m_bFactorySet = true;
    m_hrFactory   = S_OK;
    _Hold(m_pFactory, pFactory);
}

void CFakePlatform::FailCreateFactory(HRESULT hr)
{
    m_bFactorySet = true;
    m_hrFactory   = hr;
    _Hold(m_pFactory, (IDXGIFactory*)nullptr);
}

void CFakePlatform::SetCreatedDevice(HRESULT hr, D3D_FEATURE_LEVEL eLevel, ID3D11Device* pDevice,
                                     ID3D11DeviceContext* pContext)
{
    m_bDeviceSet = true;
    m_hrDevice   = hr;
    m_eLevel     = eLevel;
    // Either pointer may be null: creation then returns hr with that result null. With a failing
    // hr both are held but not handed out.
    _Hold(m_pDevice, pDevice);
    _Hold(m_pContext, pContext);
}

void CFakePlatform::SetDesktopMode(DWORD dwWidth, DWORD dwHeight, DWORD dwFrequency)
{
    m_bDesktopSet      = true;
    m_bDesktopReadable = true;
    m_dwDesktopWidth   = dwWidth;
    m_dwDesktopHeight  = dwHeight;
    m_dwDesktopHz      = dwFrequency;
}

void CFakePlatform::SetNoDesktopMode()
{
    m_bDesktopSet      = true;
    m_bDesktopReadable = false;
}

void CFakePlatform::SetRemoteSession(bool bRemote)
{
    m_bRemoteSet = true;
    m_bRemote    = bRemote;
}

void CFakePlatform::WrapSwapChains(UINT uFailSampleCount, HRESULT hrFail)
{
    m_bWrapSwapChains  = true;
    // 0 turns this failure off. With 4, a description asking for 4 samples fails with hrFail while
    // one asking for 1 goes on to the real call.
    m_uFailSampleCount = uFailSampleCount;
    m_hrFailSwapChain  = hrFail;
}

void CFakePlatform::SetClientSize(UINT uWidth, UINT uHeight)
{
    m_bClientSizeSet = true;
    m_uClientWidth   = uWidth;
    m_uClientHeight  = uHeight;
}

void CFakePlatform::SetClock(DWORD dwStart, DWORD dwStep)
{
    m_bClockSet   = true;
    m_dwClock     = dwStart;
    m_dwClockStep = dwStep;
}

HRESULT WINAPI CFakePlatform::_CreateSwapChain(IDXGIFactory* pFactory, IUnknown* pDevice,
                                               DXGI_SWAP_CHAIN_DESC* pDesc, IDXGISwapChain** ppSwapChain)
{
    CFakePlatform* pThis = s_pActive;
    // Copied before anything can fail, so the list also shows the attempts that were refused.
    if (pDesc)
        pThis->m_SwapChainDescs.push_back(*pDesc);
    if (!pThis->m_bWrapSwapChains)
        return ko_graph_dx11::ProductionPlatform().pfnCreateSwapChain(pFactory, pDevice, pDesc, ppSwapChain);
    *ppSwapChain = nullptr;
    if (pDesc && pThis->m_uFailSampleCount && pDesc->SampleDesc.Count == pThis->m_uFailSampleCount)
        return pThis->m_hrFailSwapChain;
    // Asked only after the sample count check, so a creation refused there doesn't reach the
    // injected function.
    const HRESULT hrInjected = pThis->m_SwapChainInject ? pThis->m_SwapChainInject("CreateSwapChain") : S_OK;
    if (FAILED(hrInjected))
        return hrInjected;
    IDXGISwapChain* pReal = nullptr;
    HRESULT         hr = ko_graph_dx11::ProductionPlatform().pfnCreateSwapChain(pFactory, pDevice, pDesc, &pReal);
    if (FAILED(hr))
        return hr;
    CFakeDXGISwapChain* pWrapper = new CFakeDXGISwapChain(pReal);
    // The wrapper has taken its own reference on the real swap chain, so the one from creation is
    // given back. Keeping it would leak the real swap chain.
    pReal->Release();
    // This is a copy: assigning m_SwapChainInject later affects new swap chains, not the wrappers
    // already made.
    pWrapper->m_Inject = pThis->m_SwapChainInject;
    pThis->m_SwapChains.push_back(pWrapper);
    // One reference belongs to the list and this one to the caller, so a test can still read the
    // recorded presents after the caller has released its swap chain.
    pWrapper->AddRef();
    *ppSwapChain = pWrapper;
    return hr;
}

void CFakePlatform::FailCompile(HRESULT hr, UINT uNth)
{
    m_hrCompile      = hr;
    // Turns a count from now into an absolute call number: after 3 compiles, uNth 2 gives 5, so
    // the fifth fails and the sixth works again. With 0 nothing fails, since the counter is at
    // least 1 when compared. CFakeFailureSwitch differs: there 0 fails every call.
    m_uFailCompileAt = uNth ? m_nCompile + uNth : 0;
}

void CFakePlatform::FailReflect(HRESULT hr, UINT uNth)
{
    m_hrReflect      = hr;
    // Same reckoning as FailCompile, on a counter of its own.
    m_uFailReflectAt = uNth ? m_nReflect + uNth : 0;
}

HRESULT WINAPI CFakePlatform::_CompileFromMemory(LPCSTR pSrcData, SIZE_T uSrcDataLen, LPCSTR pFileName,
                                                 const D3D_SHADER_MACRO* pDefines, ID3DInclude* pInclude,
                                                 LPCSTR pFunctionName, LPCSTR pProfile, UINT uFlags1, UINT uFlags2,
                                                 ID3DX11ThreadPump* pPump, ID3D10Blob** ppShader,
                                                 ID3D10Blob** ppErrorMsgs, HRESULT* pHResult)
{
    CFakePlatform* pThis = s_pActive;
    // Counts each compile, passed on or not, so a clean run tells a test how many there are to
    // fail.
    if (++pThis->m_nCompile == pThis->m_uFailCompileAt)
    {
        if (ppShader)
            *ppShader = nullptr;
        if (ppErrorMsgs)
            *ppErrorMsgs = nullptr;
        // The return value and *pHResult carry the same code, and there is no error blob, so a
        // caller must cope with a failure that has no message.
        if (pHResult)
            *pHResult = pThis->m_hrCompile;
        return pThis->m_hrCompile;
    }
    return ko_graph_dx11::ProductionPlatform().pfnD3DX11CompileFromMemory(
        pSrcData, uSrcDataLen, pFileName, pDefines, pInclude, pFunctionName, pProfile, uFlags1, uFlags2, pPump,
        ppShader, ppErrorMsgs, pHResult);
}

HRESULT WINAPI CFakePlatform::_D3DReflect(LPCVOID pSrcData, SIZE_T uSrcDataSize, REFIID riid, void** ppReflector)
{
    CFakePlatform* pThis = s_pActive;
    if (++pThis->m_nReflect == pThis->m_uFailReflectAt)
    {
        if (ppReflector)
            *ppReflector = nullptr;
        return pThis->m_hrReflect;
    }
    return ko_graph_dx11::ProductionPlatform().pfnD3DReflect(pSrcData, uSrcDataSize, riid, ppReflector);
}

BOOL WINAPI CFakePlatform::_GetClientRect(HWND hWnd, LPRECT pRect)
{
    CFakePlatform* pThis = s_pActive;
    if (!pThis->m_bClientSizeSet)
        return ko_graph_dx11::ProductionPlatform().pfnGetClientRect(hWnd, pRect);
    // The window handle is ignored. With left and top at 0, right and bottom are the width and
    // height themselves.
    pRect->left   = 0;
    pRect->top    = 0;
    pRect->right  = (LONG)pThis->m_uClientWidth;
    pRect->bottom = (LONG)pThis->m_uClientHeight;
    return TRUE;
}

void CFakePlatform::SetEnvironment(const char* pszKey, const char* pszValue)
{
    // From the first call on, the real environment is hidden: a name not set here reads as
    // missing, and the options file is faked as well.
    m_bSettingsSet = true;
    // This name keeps its real value until a test names it. Passing null counts as naming it, and
    // makes it read as missing.
    if (strcmp(pszKey, "KO_DX11_SUBMIT_THREAD") == 0)
        m_bSubmitPathSet = true;
    if (pszValue)
        m_Environment[pszKey] = pszValue;
    else
        m_Environment.erase(pszKey);
}

void CFakePlatform::SetOptionsFile(const char* pszText, const char* pszPath)
{
    // Also hides the real environment, since both share this flag.
    m_bSettingsSet = true;
    m_bOptionsFile = pszText != nullptr;
    m_sOptionsFile = pszText ? pszText : "";
    m_sOptionsPath = pszPath ? pszPath : "";
}

// As Windows answers: the length copied, or the room needed with the NUL.
DWORD WINAPI CFakePlatform::_GetEnvironmentVariableA(LPCSTR pszName, LPSTR pszBuffer, DWORD dwSize)
{
    CFakePlatform* pThis = s_pActive;
    if (!pThis->m_bSettingsSet)
        return ko_graph_dx11::ProductionPlatform().pfnGetEnvironmentVariableA(pszName, pszBuffer, dwSize);
    auto It = pThis->m_Environment.find(pszName);
    // The run's choice of submission path holds for every device it makes.
    if (!pThis->m_bSubmitPathSet && strcmp(pszName, "KO_DX11_SUBMIT_THREAD") == 0)
        return ko_graph_dx11::ProductionPlatform().pfnGetEnvironmentVariableA(pszName, pszBuffer, dwSize);
    // A missing name returns 0 and leaves the buffer alone. A name set to empty text returns 0
    // too, but writes the NUL if there is room.
    if (It == pThis->m_Environment.end())
        return 0;
    const std::string& rValue = It->second;
    // For "abc", a size of 3 returns 4 and writes nothing, while a size of 4 copies the text with
    // its NUL and returns 3. A size of 0 only asks for the room needed.
    if (rValue.size() + 1 > dwSize)
        return (DWORD)rValue.size() + 1;
    memcpy(pszBuffer, rValue.c_str(), rValue.size() + 1);
    return (DWORD)rValue.size();
}

UINT WINAPI CFakePlatform::_LogicalProcessors()
{
    CFakePlatform* pThis = s_pActive;
    // 0 means no count was chosen.
    if (!pThis->m_uLogicalProcessors)
        return ko_graph_dx11::ProductionPlatform().pfnLogicalProcessors();
    return pThis->m_uLogicalProcessors;
}

UINT WINAPI CFakePlatform::_ReadOptionsFile(char* pszPath, UINT uPathSize, char* pBuffer, UINT uSize)
{
    CFakePlatform* pThis = s_pActive;
    if (!pThis->m_bSettingsSet)
        return ko_graph_dx11::ProductionPlatform().pfnReadOptionsFile(pszPath, uPathSize, pBuffer, uSize);
    // The path is reported even when there is no file. It is cut to fit and still terminated.
    snprintf(pszPath, uPathSize, "%s", pThis->m_sOptionsPath.c_str());
    pBuffer[0] = 0;
    if (!pThis->m_bOptionsFile)
        return 0;
    UINT uBytes = (UINT)pThis->m_sOptionsFile.size();
    // One byte is kept for the NUL: with uSize 8, a text of 10 bytes gives 7 bytes and returns 7.
    // uSize must be at least 1.
    if (uBytes > uSize - 1)
        uBytes = uSize - 1;
    memcpy(pBuffer, pThis->m_sOptionsFile.data(), uBytes);
    pBuffer[uBytes] = 0;
    return uBytes;
}

DWORD WINAPI CFakePlatform::_TimeGetTime()
{
    CFakePlatform* pThis = s_pActive;
    ++pThis->m_nTimeGetTime;
    if (!pThis->m_bClockSet)
        return ko_graph_dx11::ProductionPlatform().pfnTimeGetTime();
    const DWORD dwNow = pThis->m_dwClock;
    // Moves on after the reading, so the first one is dwStart itself: start 100 and step 16 give
    // 100, 116, 132. A step of 0 stops the clock. The sum wraps at 32 bits, so a start near the
    // top lets a test cross the wrap.
    pThis->m_dwClock += pThis->m_dwClockStep;
    return dwNow;
}

HRESULT WINAPI CFakePlatform::_CreateDXGIFactory(REFIID riid, void** ppFactory)
{
    CFakePlatform* pThis = s_pActive;
    ++pThis->m_nCreateFactory;
    if (!pThis->m_bFactorySet)
        return ko_graph_dx11::ProductionPlatform().pfnCreateDXGIFactory(riid, ppFactory);
    *ppFactory = nullptr;
    if (FAILED(pThis->m_hrFactory))
        return pThis->m_hrFactory;
    if (!pThis->m_pFactory)
        return S_OK;
    // QueryInterface gives the caller a reference of its own, and refuses an interface the factory
    // doesn't have.
    return pThis->m_pFactory->QueryInterface(riid, ppFactory);
}

HRESULT WINAPI CFakePlatform::_D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE eDriverType,
                                                 HMODULE hSoftware, UINT uFlags,
                                                 const D3D_FEATURE_LEVEL* pFeatureLevels, UINT uFeatureLevels,
                                                 UINT uSDKVersion, ID3D11Device** ppDevice,
                                                 D3D_FEATURE_LEVEL* pFeatureLevel,
                                                 ID3D11DeviceContext** ppImmediateContext)
{
    CFakePlatform* pThis = s_pActive;
    ++pThis->m_nCreateDevice;
    // Recorded before the call is answered: the last value is what *pFeatureLevel held on entry,
    // or 0 without a pointer.
    pThis->m_LastCreateDevice = {pAdapter,       eDriverType, hSoftware, uFlags, pFeatureLevels,
                                 uFeatureLevels, uSDKVersion, pFeatureLevel ? *pFeatureLevel : (D3D_FEATURE_LEVEL)0};
    // Keeps the flags of all calls, so a failed debug attempt followed by a retry without the flag
    // shows as two entries.
    pThis->m_CreateDeviceFlags.push_back(uFlags);
    // Checked ahead of the chosen device, so a missing debug layer can be played with the real
    // device as well as a fake one. Calls without the flag are not affected.
    if ((uFlags & D3D11_CREATE_DEVICE_DEBUG) && FAILED(pThis->m_hrDebugLayer))
    {
        if (ppDevice)
            *ppDevice = nullptr;
        if (ppImmediateContext)
            *ppImmediateContext = nullptr;
        return pThis->m_hrDebugLayer;
    }
    if (!pThis->m_bDeviceSet)
        return ko_graph_dx11::ProductionPlatform().pfnD3D11CreateDevice(
            pAdapter, eDriverType, hSoftware, uFlags, pFeatureLevels, uFeatureLevels, uSDKVersion, ppDevice,
            pFeatureLevel, ppImmediateContext);
    if (ppDevice)
        *ppDevice = nullptr;
    if (ppImmediateContext)
        *ppImmediateContext = nullptr;
    // The results are already null here, and *pFeatureLevel stays as the caller left it.
    if (FAILED(pThis->m_hrDevice))
        return pThis->m_hrDevice;
    if (pFeatureLevel)
        *pFeatureLevel = pThis->m_eLevel;
    // The caller gets its own reference, and the one held here stays for the next creation, which
    // hands out the same device.
    if (ppDevice && pThis->m_pDevice)
    {
        *ppDevice = pThis->m_pDevice;
        (*ppDevice)->AddRef();
    }
    if (ppImmediateContext && pThis->m_pContext)
    {
        *ppImmediateContext = pThis->m_pContext;
        (*ppImmediateContext)->AddRef();
    }
    return pThis->m_hrDevice;
}

BOOL WINAPI CFakePlatform::_EnumDisplaySettingsA(LPCSTR pszDeviceName, DWORD dwModeNum, DEVMODEA* pDevMode)
{
    CFakePlatform* pThis = s_pActive;
    // Only the current mode of the default display is faked. A named device or a numbered mode
    // gets the real answer.
    if (!pThis->m_bDesktopSet || pszDeviceName || dwModeNum != ENUM_CURRENT_SETTINGS)
        return ko_graph_dx11::ProductionPlatform().pfnEnumDisplaySettingsA(pszDeviceName, dwModeNum, pDevMode);
    // The caller must fill in dmSize first, as Windows asks. A structure without it is refused, as
    // if no mode could be read.
    if (!pThis->m_bDesktopReadable || !pDevMode || pDevMode->dmSize != sizeof(DEVMODEA))
        return FALSE;
    pDevMode->dmPelsWidth        = pThis->m_dwDesktopWidth;
    pDevMode->dmPelsHeight       = pThis->m_dwDesktopHeight;
    pDevMode->dmDisplayFrequency = pThis->m_dwDesktopHz;
    pDevMode->dmBitsPerPel       = 32;
    // Names the four fields written above. The rest of the structure keeps what the caller had in
    // it.
    pDevMode->dmFields           = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_BITSPERPEL;
    return TRUE;
}

int WINAPI CFakePlatform::_GetSystemMetrics(int nIndex)
{
    CFakePlatform* pThis = s_pActive;
    // Other metrics stay real even when the remote session is faked.
    if (nIndex == SM_REMOTESESSION && pThis->m_bRemoteSet)
        return pThis->m_bRemote ? 1 : 0;
    return ko_graph_dx11::ProductionPlatform().pfnGetSystemMetrics(nIndex);
}

FLOAT* WINAPI CFakePlatform::_D3DXFloat16To32Array(FLOAT* pOut, const WORD* pIn, UINT uCount)
{
    // Null is the failure answer, and pOut is left unwritten, so the caller has to convert some
    // other way or give up.
    if (s_pActive->m_bNoHalfFloats)
        return nullptr;
    return ko_graph_dx11::ProductionPlatform().pfnD3DXFloat16To32Array(pOut, pIn, uCount);
}

} // namespace ko_test
