/*
 * Creates one hardware Direct3D 11 device per process on first request, puts a forwarding device
 * in front of it and lends it to tests together with a context. The file-level pointers hold that
 * state, and a failed creation leaves them null with the result kept. CTestDevice wires a render
 * device through _Wire to the shared device, to a fake it owns or to a caller's device. The
 * reference counts let a caller compare the shared device before and after a test.
 */
#include "harness/TestDevice.h"

#include <cstdlib>

#include "device/SubmitQueue.h"
#include "diagnostics/ErrorTrace.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/ForwardingD3D11Device.h"

namespace ko_test
{

namespace
{

ID3D11Device*        s_pDevice      = nullptr; // what tests get: the forwarding device in front of s_pReal
ID3D11Device*        s_pReal        = nullptr;
ID3D11DeviceContext* s_pContext     = nullptr;
bool                 s_bTried       = false;
HRESULT              s_hrCreate     = S_OK;
ULONG                s_uInitialRefs = 0;

} // namespace

ID3D11Device* SharedD3DDevice()
{
    if (!s_bTried)
    {
        // Set before the attempt, so a failed creation is not repeated: later calls return null
        // and s_hrCreate keeps the reason. ReleaseSharedD3DDevice leaves it set, so the device is
        // not made a second time.
        s_bTried = true;
        D3D_FEATURE_LEVEL eLevel = D3D_FEATURE_LEVEL_11_0;
        s_hrCreate = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &eLevel, 1, D3D11_SDK_VERSION,
                                       &s_pReal, nullptr, &s_pContext);
        if (FAILED(s_hrCreate))
        {
            s_pReal    = nullptr;
            s_pContext = nullptr;
        }
        else
        {
            CForwardingD3D11Device* pForwarding = new CForwardingD3D11Device(s_pReal);
            pForwarding->EnforceRules(RulesEnforced());
            s_pReal->Release(); // the forwarding device holds it
            s_pContext->Release();
            // The context is fetched again through the forwarding device, so tests get the one
            // that device hands out. The call adds the reference that ReleaseSharedD3DDevice gives
            // back.
            pForwarding->GetImmediateContext(&s_pContext);
            s_pDevice      = pForwarding;
            // Must follow the assignment of s_pDevice, because SharedD3DDeviceRefs returns 0 while
            // that is null.
            s_uInitialRefs = SharedD3DDeviceRefs();
        }
    }
    return s_pDevice;
}

HRESULT SharedD3DDeviceResult()
{
    SharedD3DDevice();
    return s_hrCreate;
}

ULONG SharedD3DDeviceRefs()
{
    ko_graph_dx11::DrainSubmitThreads(); // commands in flight hold their objects
    if (!s_pDevice)
        return 0;
    // Both counts matter: a render device holds the forwarding device, while objects made by the
    // real device hold the real one. Counts of 2 and 3 give 5.
    return RefCount(s_pDevice) + RefCount(s_pReal);
}

long SharedD3DDeviceFakes()
{
    return s_pDevice ? 1 : 0;
}

CForwardingD3D11Device* SharedForwardingDevice()
{
    return static_cast<CForwardingD3D11Device*>(SharedD3DDevice());
}

ID3D11Device* SharedRealD3DDevice()
{
    SharedD3DDevice();
    return s_pReal;
}

bool RulesEnforced()
{
    const char* pszValue = std::getenv("KO_D3D11_RULES");
    // Only a value that starts with 0 turns the rules off; unset or empty leaves them on.
    return !pszValue || pszValue[0] != '0';
}

ULONG SharedD3DDeviceInitialRefs()
{
    return s_uInitialRefs;
}

ID3D11DeviceContext* SharedD3DContext()
{
    // On the threaded path a device's thread may still be using the context.
    ko_graph_dx11::DrainSubmitThreads();
    SharedD3DDevice();
    return s_pContext;
}

void ReleaseSharedD3DDevice()
{
    if (s_pContext)
    {
        s_pContext->ClearState();
        s_pContext->Release();
    }
    if (s_pDevice)
        s_pDevice->Release();
    s_pContext = nullptr;
    s_pDevice  = nullptr;
    // Only forgotten, not released: its creation reference was given up once the forwarding device
    // held it.
    s_pReal    = nullptr;
}

bool NoD3DAllowed()
{
    const char* pszValue = std::getenv("KO_ALLOW_NO_D3D");
    return pszValue && pszValue[0] == '1';
}

CTestDevice::CTestDevice() : m_pDevice(new ko_graph_dx11::CRenderDeviceD3D11)
{
    if (SharedD3DDevice())
        _Wire(s_pDevice, s_pContext);
}

CTestDevice::CTestDevice(EFake) : m_pDevice(new ko_graph_dx11::CRenderDeviceD3D11), m_pFake(new CFakeD3D11Device)
{
    _Wire(m_pFake, m_pFake->Context());
}

CTestDevice::CTestDevice(ID3D11Device* pD3DDevice, ID3D11DeviceContext* pContext)
    : m_pDevice(new ko_graph_dx11::CRenderDeviceD3D11)
{
    _Wire(pD3DDevice, pContext);
}

CTestDevice::~CTestDevice()
{
    m_pDevice->m_notify = nullptr; // a test's notification object may be gone already
    m_pDevice->_ReleaseStateObjects();
    m_pDevice->UnInit();
    delete m_pDevice;
    KO_RELEASE(m_pFake);
}

CFakeD3D11Context* CTestDevice::FakeContext()
{
    ko_graph_dx11::DrainSubmitThreads(); // what the fake holds is read after the thread's calls
    return m_pFake ? m_pFake->Context() : nullptr;
}

void CTestDevice::_Wire(ID3D11Device* pD3DDevice, ID3D11DeviceContext* pContext)
{
    m_pDevice->m_pD3DDevice = pD3DDevice;
    pD3DDevice->AddRef();
    if (pContext)
    {
        m_pDevice->m_pD3DImmediateContext = pContext;
        pContext->AddRef();
    }
    else
    {
        // GetImmediateContext already adds a reference, so this branch needs no AddRef.
        pD3DDevice->GetImmediateContext(&m_pDevice->m_pD3DImmediateContext);
    }
    m_pDevice->_ChooseSubmitPath(); // as PreInit does once it has the device
    m_pDevice->_AttachContext();
}

ULONG RefCount(IUnknown* pObject)
{
    pObject->AddRef();
    return pObject->Release();
}

} // namespace ko_test
