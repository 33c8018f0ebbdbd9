#include <new>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/ErrorTrace.h"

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
        return pDevice;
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
    return false;
}

bool CRenderDeviceD3D11::Init()
{
    KO_FUNCTION("CRenderDeviceD3D11::Init");
    bool bResult = false;
    LOG_PROCESS_ERROR_AT(m_pD3DDevice, 869);
    bResult = true;
Exit0:
    return bResult;
}

void CRenderDeviceD3D11::UnInit()
{
    if (m_pD3DImmediateContext)
        m_pD3DImmediateContext->ClearState();
    KO_RELEASE(m_pD3DImmediateContext);
    KO_RELEASE(m_pD3DDevice);
}

} // namespace ko_graph_dx11
