// The shared Direct3D 11 device of a test process, and the one way to wire a
// render device to it or to a fake.
#pragma once

#include <d3d11.h>

#include "device/RenderDeviceD3D11.h"

namespace ko_test
{

class CFakeD3D11Device;
class CFakeD3D11Context;
class CForwardingD3D11Device;

// The process-wide Direct3D 11 device (feature level 11_0), made on first use:
// creating one costs about two seconds under Wine. Null when none can be made;
// SharedD3DDeviceResult() then says why. It is a CForwardingD3D11Device in
// front of Wine's device that refuses what Windows refuses
// (fakes/D3D11Rules.h) unless RulesEnforced() is false; objects it makes are
// Wine's own, and their GetDevice answers SharedRealD3DDevice().
ID3D11Device*        SharedD3DDevice();
ID3D11Device*        SharedRealD3DDevice();
// The same device as the forwarding fake, for a test that changes its
// answers or fails its calls; the test gives them back.
CForwardingD3D11Device* SharedForwardingDevice();
// The harness's setting: Direct3D's rules checked in front of the real
// device, on unless KO_D3D11_RULES=0.
bool                 RulesEnforced();
ID3D11DeviceContext* SharedD3DContext();
HRESULT              SharedD3DDeviceResult();
void                 ReleaseSharedD3DDevice();
// References held on the shared device now (on the real device and the one
// in front of it), and right after it was made; 0 while it does not exist.
ULONG                SharedD3DDeviceRefs();
ULONG                SharedD3DDeviceInitialRefs();
// Fake objects the shared device counts in FakeObjectsAlive() (the one in
// front of the real device), for the leak check.
long                 SharedD3DDeviceFakes();

// True when KO_ALLOW_NO_D3D=1: a developer running a binary by hand lets the
// tests that need the real device skip. The test scripts never set it.
bool NoD3DAllowed();

// A render device as after a successful pre-initialisation (the constant
// path chosen as PreInit chooses it), wired to:
//   CTestDevice Device;                  the shared device and its context
//                                        (unwired when there is none)
//   CTestDevice Device(CTestDevice::Fake); a new CFakeD3D11Device and its context
//   CTestDevice Device(pMyFake, pMyCtx); a fake of the test's own (pMyCtx null:
//                                        the device's immediate context)
// Ownership, always the same: the render device holds one reference on its
// Direct3D device and one on its context, as Init leaves it; whoever made an
// object keeps and releases their own reference. The destructor stands in for
// the host's shutdown: it forgets the notification object, gives back the
// cached state objects, calls UnInit (which clears the context and releases
// the render device's references) and deletes the render device.
class CTestDevice
{
public:
    enum EFake
    {
        Fake
    };

    CTestDevice();
    explicit CTestDevice(EFake);
    explicit CTestDevice(ID3D11Device* pD3DDevice, ID3D11DeviceContext* pContext = nullptr);
    ~CTestDevice();
    CTestDevice(const CTestDevice&) = delete;
    CTestDevice& operator=(const CTestDevice&) = delete;

    ko_graph_dx11::CRenderDeviceD3D11* operator->() { return m_pDevice; }
    ko_graph_dx11::CRenderDeviceD3D11& operator*() { return *m_pDevice; }
    ko_graph_dx11::CRenderDeviceD3D11* Get() { return m_pDevice; }

    // The fake made by CTestDevice(Fake); null otherwise.
    CFakeD3D11Device*  FakeDevice() { return m_pFake; }
    CFakeD3D11Context* FakeContext();

private:
    void _Wire(ID3D11Device* pD3DDevice, ID3D11DeviceContext* pContext);

    ko_graph_dx11::CRenderDeviceD3D11* m_pDevice;
    CFakeD3D11Device*                  m_pFake = nullptr;
};

// Number of references an object holds (AddRef then Release).
ULONG RefCount(IUnknown* pObject);

} // namespace ko_test

// Ends the current test unless the shared Direct3D 11 device exists: a
// failure, or a skip when the developer allowed it (KO_ALLOW_NO_D3D=1).
#define KO_REQUIRE_D3D()                                                                              \
    do                                                                                                \
    {                                                                                                 \
        if (!ko_test::SharedD3DDevice())                                                              \
        {                                                                                             \
            if (ko_test::NoD3DAllowed())                                                              \
                GTEST_SKIP() << "no Direct3D 11 device of feature level 11_0 (KO_ALLOW_NO_D3D=1)";    \
            FAIL() << "no Direct3D 11 device of feature level 11_0: D3D11CreateDevice returned 0x"    \
                   << std::hex << (unsigned long)ko_test::SharedD3DDeviceResult()                     \
                   << " (is Wine's virtual display running? set KO_ALLOW_NO_D3D=1 to skip by hand)";  \
        }                                                                                             \
    } while (0)
