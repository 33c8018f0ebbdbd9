// The header-only host helpers: the owner ends a device with UnInit, then the
// factory's destroy, once, and hands it over when moved; the notification
// base answers every slot and destroys a derived object completely.
#include <gtest/gtest.h>

#include <windows.h>

#include <utility>

#include "fakes/FakeD3D11Device.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXHost.h"

using ko_graph_dx11::CRenderDeviceD3D11;
using ko_test::CFakeD3D11Device;

namespace
{

// What the destroy function saw: how often it ran, and whether UnInit had
// given the Direct3D device back by then.
struct DestroySeen
{
    int  nCalls        = 0;
    bool bUnInitBefore  = false;
};
DestroySeen g_Seen;

void RecordingDestroy(CRenderDeviceDX* pDevice)
{
    ++g_Seen.nCalls;
    g_Seen.bUnInitBefore = static_cast<CRenderDeviceD3D11*>(pDevice)->m_pD3DDevice == nullptr;
    DestroyRenderDeviceDX(pDevice);
}

// A render device holding a fake Direct3D device, as after PreInit.
CRenderDeviceD3D11* DeviceOn(CFakeD3D11Device* pFake)
{
    CRenderDeviceD3D11* pDevice     = new CRenderDeviceD3D11;
    pDevice->m_pD3DDevice           = pFake;
    pDevice->m_pD3DImmediateContext = pFake->Context();
    pFake->AddRef();
    pFake->Context()->AddRef();
    return pDevice;
}

} // namespace

TEST(HostHelpers, OwnerUnInitsThenDestroysOnceAndMovesWithoutEnding)
{
    g_Seen                  = DestroySeen();
    CFakeD3D11Device* pFake = new CFakeD3D11Device;
    const ULONG       uRefs = pFake->Refs();
    CRenderDeviceD3D11* pDevice = DeviceOn(pFake);
    {
        CRenderDeviceOwner First(pDevice, &RecordingDestroy);
        ASSERT_TRUE(First);
        CRenderDeviceOwner Second(std::move(First));
        EXPECT_FALSE(First);
        EXPECT_EQ(Second.Get(), pDevice);
        CRenderDeviceOwner Third;
        Third = std::move(Second);
        EXPECT_FALSE(Second);
        EXPECT_EQ(Third->ReturnOne(), 1u);
        EXPECT_EQ(g_Seen.nCalls, 0) << "moving ends nothing";
    }
    EXPECT_EQ(g_Seen.nCalls, 1);
    EXPECT_TRUE(g_Seen.bUnInitBefore);
    EXPECT_EQ(pFake->Refs(), uRefs) << "UnInit gave back the device's references";

    // Assigning over an owner ends what it held first.
    g_Seen = DestroySeen();
    CRenderDeviceOwner Owner(DeviceOn(pFake), &RecordingDestroy);
    Owner = CRenderDeviceOwner(DeviceOn(pFake), &RecordingDestroy);
    EXPECT_EQ(g_Seen.nCalls, 1);
    Owner.Reset();
    Owner.Reset();
    EXPECT_EQ(g_Seen.nCalls, 2);
    EXPECT_TRUE(g_Seen.bUnInitBefore);
    EXPECT_EQ(pFake->Refs(), uRefs);
    pFake->Release();
}

// Load takes the factory from a module the host loaded; a module without it
// gives an empty owner.
TEST(HostHelpers, OwnerLoadsTheFactoryFromTheModule)
{
    EXPECT_FALSE(CRenderDeviceOwner::Load(nullptr));
    EXPECT_FALSE(CRenderDeviceOwner::Load(GetModuleHandleA("kernel32.dll")));

    KO_REQUIRE_D3D();
    HMODULE hDll = LoadLibraryA("device_dx11_mt.dll");
    ASSERT_NE(hDll, nullptr);
    {
        CRenderDeviceOwner Device = CRenderDeviceOwner::Load(hDll);
        ASSERT_TRUE(Device);
        EXPECT_TRUE(Device->Init());
    }
    FreeLibrary(hDll);
}

namespace
{

class CCountingNotify final : public CRenderDeviceNotifyBase
{
public:
    explicit CCountingNotify(int* pnDestroyed) : m_pnDestroyed(pnDestroyed) {}
    ~CCountingNotify() { ++*m_pnDestroyed; }
    void OnDeviceLost() override { ++m_nLost; }
    int  m_nLost = 0;

private:
    int* m_pnDestroyed;
};

} // namespace

TEST(HostHelpers, NotifyBaseAnswersEverySlotAndDestroysTheDerivedObject)
{
    int                  nDestroyed = 0;
    CCountingNotify*     pNotify    = new CCountingNotify(&nDestroyed);
    CRenderDeviceNotify* pInterface = pNotify; // as the device calls it
    UINT                 uResId     = 0;
    DeviceCaps           Caps       = {};
    pInterface->OnDeviceCreated();
    pInterface->CreateDepthTexture(64, 64, &uResId);
    pInterface->OnDeviceReset(64, 64, 32, 60, 1);
    pInterface->OnDeviceLost();
    pInterface->OnDeviceDestroyed();
    pInterface->OnDeviceCaps(&Caps, sizeof(Caps));
    EXPECT_EQ(uResId, 0u) << "the base creates no depth texture";
    EXPECT_EQ(pNotify->m_nLost, 1);
#if defined(_MSC_VER)
    delete pInterface;
#else
    pInterface->ScalarDeletingDestructor(1); // entry 0, as an MSVC caller would delete it
#endif
    EXPECT_EQ(nDestroyed, 1);
}
