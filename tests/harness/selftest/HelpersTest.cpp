// The wiring helper's one ownership rule, the test window and the recording
// notification object.
#include <gtest/gtest.h>

#include <dxgi.h>

#include <string>
#include <vector>

#include "diagnostics/ErrorTrace.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/ReadBack.h"
#include "harness/RecordingNotify.h"
#include "harness/TestDevice.h"
#include "harness/TestWindow.h"

using ko_test::CTestDevice;

// Wires a render device to a fake the test owns and compares reference counts before, during and
// after its life. Each count must rise by exactly one and fall back when the inner block ends,
// which shows that CTestDevice neither takes over the test's reference nor keeps one of its own.
TEST(TestDevice, HoldsOneReferenceOnEachAndGivesItBack)
{
    ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
    const ULONG uDeviceRefs  = pFake->Refs();
    const ULONG uContextRefs = pFake->Context()->Refs();
    {
        CTestDevice Device(pFake);
        EXPECT_EQ(Device->m_pD3DDevice, pFake);
        EXPECT_EQ(Device->m_pD3DImmediateContext, pFake->Context());
        EXPECT_EQ(pFake->Refs(), uDeviceRefs + 1);
        EXPECT_EQ(pFake->Context()->Refs(), uContextRefs + 1);

        // Binds real state objects, so that the check for a null blend state after the block
        // proves the shutdown cleared the context and does not pass merely because nothing was
        // ever bound.
        Device->_SetDefaultStates();
        Device->_CommitRenderStates();
        EXPECT_NE(pFake->Context()->m_pBlendState, nullptr);
    }
    // Back to the test's own references, the context cleared, no state object bound.
    EXPECT_EQ(pFake->Refs(), uDeviceRefs);
    EXPECT_EQ(pFake->Context()->Refs(), uContextRefs);
    EXPECT_EQ(pFake->Context()->m_pBlendState, nullptr);
    // Gives back the test's own reference from new; CTestDevice never releases a device it was
    // handed.
    pFake->Release();

    // Here the wrapper makes the fake and releases it in its destructor, so the test has nothing
    // to give back.
    CTestDevice Fake(CTestDevice::Fake);
    ASSERT_NE(Fake.FakeDevice(), nullptr);
    EXPECT_EQ(Fake->m_pD3DDevice, Fake.FakeDevice());
    EXPECT_EQ(Fake->m_pD3DImmediateContext, Fake.FakeContext());
}

// Applies the same rule to the process-wide device, where other holders may exist, so counts are
// compared with a starting value and not with fixed numbers.
TEST(TestDevice, TheSharedDeviceIsLentTheSameWay)
{
    KO_REQUIRE_D3D();
    // Read after KO_REQUIRE_D3D has made the device; before that the count would be 0 and the
    // comparison below would fail.
    const ULONG uRefs = ko_test::SharedD3DDeviceRefs();
    {
        CTestDevice Device;
        EXPECT_EQ(Device->m_pD3DDevice, ko_test::SharedD3DDevice());
        EXPECT_EQ(Device->m_pD3DImmediateContext, ko_test::SharedD3DContext());
        // One more in the sum of both devices' counts: the render device holds the forwarding
        // device, and its reference on the context does not show here.
        EXPECT_EQ(ko_test::SharedD3DDeviceRefs(), uRefs + 1);
        EXPECT_EQ(Device.FakeDevice(), nullptr);
    }
    EXPECT_EQ(ko_test::SharedD3DDeviceRefs(), uRefs);
}

// Checks that a popup window has no frame to subtract, so the size asked for is the client size,
// and that Resize takes effect before it returns.
TEST(TestWindow, HasTheClientSizeAskedForAndResizes)
{
    ko_test::CTestWindow Window(800, 600);
    ASSERT_TRUE(Window.Ok());
    EXPECT_FALSE(IsWindowVisible(Window.Handle()));
    EXPECT_EQ(Window.ClientSize().cx, 800);
    EXPECT_EQ(Window.ClientSize().cy, 600);
    // Creation already sends WM_SIZE, so the count is taken here and only a further message can
    // satisfy the check after Resize.
    const UINT uSizes = Window.SizeMessages();
    EXPECT_TRUE(Window.Resize(1024, 768));
    EXPECT_GT(Window.SizeMessages(), uSizes);
    // Succeeds only because _WindowProc raises the maximum size in its answer to WM_GETMINMAXINFO.
    EXPECT_TRUE(Window.Resize(1600, 1200)); // beyond the virtual screen

    ko_test::CTestWindow Shown(64, 64, true);
    ASSERT_TRUE(Shown.Ok());
    EXPECT_TRUE(IsWindowVisible(Shown.Handle()));
}

// The window is real enough for a swap chain that presents what was drawn.
TEST(TestWindow, TakesASwapChain)
{
    KO_REQUIRE_D3D();
    ko_test::CTestWindow Window(64, 48, true);
    ASSERT_TRUE(Window.Ok());
    IDXGIDevice*  pDXGIDevice = nullptr;
    IDXGIAdapter* pAdapter    = nullptr;
    IDXGIFactory* pFactory    = nullptr;
    // A swap chain has to come from the factory behind the device's own adapter, so the test walks
    // from device to adapter to factory. Each step adds a reference, released at the end.
    ASSERT_EQ(ko_test::SharedD3DDevice()->QueryInterface(__uuidof(IDXGIDevice), (void**)&pDXGIDevice), S_OK);
    pDXGIDevice->GetAdapter(&pAdapter);
    pAdapter->GetParent(__uuidof(IDXGIFactory), (void**)&pFactory);

    // Width and Height stay 0, which tells DXGI to take the size of the window's client area; the
    // back buffer is checked for 64 x 48 below.
    DXGI_SWAP_CHAIN_DESC Desc = {};
    Desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    Desc.SampleDesc.Count  = 1;
    Desc.BufferUsage       = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    Desc.BufferCount       = 2;
    Desc.OutputWindow      = Window.Handle();
    Desc.Windowed          = TRUE;
    IDXGISwapChain* pSwapChain = nullptr;
    EXPECT_EQ(pFactory->CreateSwapChain(ko_test::SharedD3DDevice(), &Desc, &pSwapChain), S_OK);
    // A failed creation skips the drawing but still reaches the releases at the end, so it does
    // not show up as a leak as well.
    if (pSwapChain)
    {
        ID3D11Texture2D*        pBackBuffer = nullptr;
        ID3D11RenderTargetView* pView       = nullptr;
        pSwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void**)&pBackBuffer);
        D3D11_TEXTURE2D_DESC BufferDesc;
        pBackBuffer->GetDesc(&BufferDesc);
        EXPECT_EQ(BufferDesc.Width, 64u); // the client area's size
        EXPECT_EQ(BufferDesc.Height, 48u);
        ko_test::SharedD3DDevice()->CreateRenderTargetView(pBackBuffer, nullptr, &pView);
        const float afRed[4] = {1, 0, 0, 1};
        ko_test::SharedD3DContext()->ClearRenderTargetView(pView, afRed);
        {
            ko_test::CReadBack ReadBack(pBackBuffer);
            // The clear colour {1, 0, 0, 1} is expected as 0xFFFF0000: alpha in the top byte, then
            // red, although the buffer's format is R8G8B8A8.
            KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, 64, 48), 0xFFFF0000u, 0);
        }
        EXPECT_EQ(pSwapChain->Present(0, 0), S_OK);
        KO_RELEASE(pView);
        KO_RELEASE(pBackBuffer);
        pSwapChain->Release();
    }
    pFactory->Release();
    pAdapter->Release();
    pDXGIDevice->Release();
}

// The host's depth texture is made through the device under the ID given;
// without an ID nothing is made and the ID stays as the device preset it.
TEST(RecordingNotify, RecordsEachCallbackWithItsArguments)
{
    // Declared before Notify, which is given its pointer, so the render device is destroyed after
    // the notification object.
    CTestDevice               Device(CTestDevice::Fake);
    ko_test::CRecordingNotify Notify(Device.Get(), 77);
    CRenderDeviceNotify*      pNotify = &Notify; // as the device calls it
    DeviceCaps                Caps    = {};
    Caps.uMaxAnisotropy = 16;

    UINT uResId = 0;
    pNotify->OnDeviceCaps(&Caps, sizeof(Caps));
    pNotify->CreateDepthTexture(800, 600, &uResId);
    EXPECT_EQ(uResId, 77u);
    EXPECT_TRUE(Notify.LastDepthTextureMade());
    EXPECT_EQ(Device->_GetTexture(77).width, 800u);
    Device->ReleaseTexture(77);
    // Without an ID to use the host makes nothing and leaves the ID at 0.
    Notify.SetDepthResId(0);
    // Still 77 from the first call, so it is set back to the device's preset before the call that
    // must leave it alone.
    uResId = 0;
    pNotify->CreateDepthTexture(64, 32, &uResId);
    EXPECT_EQ(uResId, 0u);
    EXPECT_FALSE(Notify.LastDepthTextureMade());
    pNotify->OnDeviceCreated();
    pNotify->OnDeviceLost();
    pNotify->OnDeviceReset(1024, 768, 32, 60, 1);
    pNotify->OnDeviceDestroyed();

    // The whole list is compared, so order and number of calls count too. The 92 is the
    // sizeof(Caps) passed above and changes when DeviceCaps changes size.
    EXPECT_EQ(Notify.Calls(), (std::vector<std::string>{"OnDeviceCaps(92)", "CreateDepthTexture(800,600)",
                                                        "CreateDepthTexture(64,32)", "OnDeviceCreated", "OnDeviceLost",
                                                        "OnDeviceReset(1024,768,32,60,1)", "OnDeviceDestroyed"}));
    EXPECT_EQ(Notify.Caps().uMaxAnisotropy, 16u);
}
