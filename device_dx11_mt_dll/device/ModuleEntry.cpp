#include <new>

#include "capture/CaptureDevice.h"
#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"
#include "platform/Platform.h"

using ko_graph_dx11::CRenderDeviceD3D11;

extern "C" {

// Ask hybrid-graphics drivers to run the process on the discrete GPU.
DWORD NvOptimusEnablement                  = 1;
DWORD AmdPowerXpressRequestHighPerformance = 1;

CRenderDeviceDX* CreateRenderDeviceDX()
{
    CRenderDeviceD3D11* pDevice = new (std::nothrow) CRenderDeviceD3D11;
    if (!pDevice)
        return nullptr;
    if (pDevice->PreInit())
        return ko_graph_dx11::WrapForCapture(pDevice);
    DestroyRenderDeviceDX(pDevice);
    return nullptr;
}

void DestroyRenderDeviceDX(CRenderDeviceDX* pDevice)
{
    if (!pDevice)
        return;
#if defined(_MSC_VER)
    delete pDevice;
#else
    pDevice->ScalarDeletingDestructor(1);
#endif
}

} // extern "C"

namespace ko_graph_dx11
{

bool CRenderDeviceD3D11::PreInit()
{
    KO_FUNCTION("CRenderDeviceD3D11::PreInit");
    bool              bResult  = false;
    int               nRetCode = 0;
    HRESULT           hr       = S_OK;
    D3D_FEATURE_LEVEL eLevel   = D3D_FEATURE_LEVEL_11_0;
    UINT              uFlags   = m_Options.bDebugLayer ? D3D11_CREATE_DEVICE_DEBUG : 0;

    m_pDriverList = new (std::nothrow) CDriverList;
    LOG_PROCESS_ERROR_AT(m_pDriverList, 1481);

    nRetCode = _SelectDriver();
    LOG_PROCESS_ERROR_AT(nRetCode, 1484);
    LOG_PROCESS_ERROR_AT(m_pCurDriver, 1485);
    LOG_PROCESS_ERROR_AT(m_pCurDriver->m_pAdapter, 1486);

    // No feature-level list: the runtime's default one, topped by 11_0.
    hr = Platform().pfnD3D11CreateDevice(m_pCurDriver->m_pAdapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, uFlags,
                                         nullptr, 0, D3D11_SDK_VERSION, &m_pD3DDevice, &eLevel,
                                         &m_pD3DImmediateContext);
    if (FAILED(hr) && uFlags)
    {
        // The SDK layers are a developer install: without them, the device
        // the host would get anyway.
        LogPrintf(LOG_WARN, "Direct3D debug layer unavailable (%s): the device is made without it\n",
                  GetDXErrorString(hr));
        KO_RELEASE(m_pD3DImmediateContext);
        KO_RELEASE(m_pD3DDevice);
        uFlags                = 0;
        m_Options.bDebugLayer = false; // what is in force: no info queue to look for
        eLevel                = D3D_FEATURE_LEVEL_11_0;
        hr = Platform().pfnD3D11CreateDevice(m_pCurDriver->m_pAdapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, uFlags,
                                             nullptr, 0, D3D11_SDK_VERSION, &m_pD3DDevice, &eLevel,
                                             &m_pD3DImmediateContext);
    }
    LOG_COM_PROCESS_ERROR_AT(hr, "D3D11CreateDevice", 1490);
    LOG_PROCESS_ERROR(m_pD3DDevice);
    LOG_PROCESS_ERROR(m_pD3DImmediateContext);

    if (eLevel != D3D_FEATURE_LEVEL_11_0)
    {
        LogPrintf(LOG_ERROR, "Direct3D Feature Level 11 unsupported.\n");
        goto Exit0;
    }
    _ChooseSubmitPath();
    _AttachContext();

    bResult = true;
Exit0:
    if (!bResult)
    {
        KO_RELEASE(m_pD3DImmediateContext);
        KO_RELEASE(m_pD3DDevice);
        delete m_pDriverList;
        m_pDriverList = nullptr;
        m_pCurDriver  = nullptr;
    }
    return bResult;
}

bool CRenderDeviceD3D11::Init()
{
    m_ThreadCheck.Check("Init");
    KO_FUNCTION("CRenderDeviceD3D11::Init");
    bool bResult = false;
    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 869);
    bResult = true;
Exit0:
    return bResult;
}

void CRenderDeviceD3D11::UnInit()
{
    m_ThreadCheck.Check("UnInit");
    _SyncSubmission();
    // DLSS first: its core works on the context and the device.
    _ReleaseDLSSOfDevice();
    // Whatever the host left of the window side goes next: nothing made on
    // the Direct3D device may outlive it. The constant buffers go with the
    // frame objects, before the context: one may still be mapped on it.
    DestroyDevice();
    // Without a swap chain DestroyDevice gives back nothing: the states of
    // draws made before or without a window must not outlive the device.
    _ReleaseStateCaches();
    _ReleaseFrameObjects();
    m_Overlay.Release(); // kept across resets: nothing of it depends on the swap chain
    if (m_pViewportQuadVB)
        ++m_Stats.m_Frame.uBuffersReleased;
    KO_RELEASE(m_pViewportQuadVB);
    if (m_pD3DImmediateContext)
        m_pD3DImmediateContext->ClearState();
    _ResetBindings();
    KO_RELEASE(m_ShaderConstants.m_Ring.m_pContext1); // the context itself, seen as ID3D11DeviceContext1
    _ReleaseDiagnostics();
    // The thread runs what is left (the ClearState) and ends before the
    // context goes.
    if (m_pSubmit)
        m_pSubmit->Shutdown();
    m_pSubmit = nullptr;
    KO_RELEASE(m_pD3DImmediateContext);
    _ReportLeaks();
    KO_RELEASE(m_pD3DDevice);
    // The chosen record goes with the list: later adapter questions answer
    // as without an adapter.
    delete m_pDriverList;
    m_pDriverList = nullptr;
    m_pCurDriver  = nullptr;
}

} // namespace ko_graph_dx11
