/*
 * Gives a render device its own references to a fake Direct3D device and context, and on
 * destruction releases the cached states first, then those references, the render device and the
 * fake.
 */
#include "StateTestKit.h"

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

} // namespace ko_test
