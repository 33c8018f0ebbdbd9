// The window side: CreateDevice, ResetDevice, DestroyDevice and the teardown,
// on Wine's real swap chain; a wrapping swap chain where Wine cannot fail.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "WindowTestKit.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeDXGI.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeUnknown.h"
#include "fakes/ForwardingD3D11Device.h"
#include "harness/HostImage.h"
#include "harness/LogFiles.h"
#include "harness/ReadBack.h"
#include "harness/RefusalTable.h"
#include "RenderDeviceDXNames.h"

using ko_graph_dx11::CRenderDeviceD3D11;
using ko_graph_dx11::HWTex;
using ko_graph_dx11::HWTexView;
using ko_test::CWindowDevice;
using ko_test::WINDOW_DEPTH_ID;

namespace
{

typedef std::vector<std::string> Calls;

// The record as the host must see it: the constants, the five render-target
// flags as the device answers them, zero padding.
DeviceCaps ExpectedCaps(ID3D11Device* pDevice)
{
    DeviceCaps Caps;
    memset(&Caps, 0, sizeof(Caps));
    Caps.byCap0            = 1;
    Caps.uMaxTextureWidth  = 16384;
    Caps.uMaxTextureHeight = 16384;
    Caps.uCap3             = 8;
    Caps.uCap4             = 8;
    Caps.uCap5             = 16;
    const BYTE abyCap6[4]  = {0, 1, 1, 1};
    memcpy(Caps.byCap6, abyCap6, 4);
    memset(Caps.byCap7, 1, 4);
    memset(Caps.byCap8, 1, 4);
    Caps.uCap9          = 0xFFFFFF;
    Caps.uCap10         = 0xFFFFFF;
    Caps.uCap11         = 16;
    Caps.uCap12         = 255;
    Caps.uCap13         = 0x30101;
    Caps.uCap14         = 0x30000;
    Caps.uCap16         = 4;
    Caps.byCap17[0]     = 1;
    Caps.byCap17[1]     = 1;
    Caps.uMaxAnisotropy = 16;
    memset(Caps.byCap19, 1, 8);
    const DXGI_FORMAT aeFormats[5] = {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT,
                                      DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT};
    for (int i = 0; i < 5; ++i)
    {
        UINT uSupport = 0;
        Caps.byRenderTargetFormats[i] =
            pDevice->CheckFormatSupport(aeFormats[i], &uSupport) == S_OK && (uSupport & D3D11_FORMAT_SUPPORT_RENDER_TARGET);
    }
    return Caps;
}

ID3D11Resource* ViewResource(ID3D11View* pView)
{
    ID3D11Resource* pResource = nullptr;
    pView->GetResource(&pResource);
    pResource->Release();
    return pResource;
}

// A host that reports a texture without a depth view as its depth texture.
class CNoDepthViewHost : public ko_test::CRecordingNotify
{
public:
    explicit CNoDepthViewHost(CRenderDeviceD3D11* pDevice) : m_pDevice(pDevice) {}
    void CreateDepthTexture(UINT uWidth, UINT uHeight, UINT* puResId) override
    {
        if (m_pDevice->CreateTextureRenderTarget(WINDOW_DEPTH_ID, 1, uWidth, uHeight, false, false))
            *puResId = WINDOW_DEPTH_ID;
    }

private:
    CRenderDeviceD3D11* m_pDevice;
};

} // namespace

// The host hears of the depth texture, the capabilities, the creation and
// the reset in that order; its depth texture exists before OnDeviceCreated,
// the anisotropy of the capabilities reaches the default samplers. With
// multisampling the swap chain and the render targets have four samples.
TEST(SwapChain, CreateDeviceBuildsTheWindowSideInOrder)
{
    KO_REQUIRE_D3D();
    for (bool bMultisample : {false, true})
    {
        SCOPED_TRACE(bMultisample ? "multisampled" : "single-sampled");
        CWindowDevice Device(800, 600);
        bool bDepthBeforeCreated = false;
        UINT uAnisotropyAtReset  = 0;
        Device.m_Notify.OnEachCall([&](const std::string& rCall) {
            if (rCall == "OnDeviceCreated")
                bDepthBeforeCreated = Device->m_pDepthStencilView != nullptr;
            if (rCall.compare(0, 13, "OnDeviceReset") == 0)
                uAnisotropyAtReset = Device->m_SamplerGroup.m_Pending[15].Desc.MaxAnisotropy;
        });

        ASSERT_TRUE(Device.Create(bMultisample));
        EXPECT_EQ(Device.m_Notify.Calls(), (Calls{"CreateDepthTexture(800,600)", "OnDeviceCaps(92)", "OnDeviceCreated",
                                                  "OnDeviceReset(800,600,32,60,1)"}));
        EXPECT_TRUE(bDepthBeforeCreated);
        EXPECT_EQ(uAnisotropyAtReset, 16u);
        const DeviceCaps Expected = ExpectedCaps(ko_test::SharedD3DDevice());
        EXPECT_EQ(memcmp(&Device.m_Notify.Caps(), &Expected, sizeof(DeviceCaps)), 0);

        DXGI_SWAP_CHAIN_DESC Desc = {};
        ASSERT_EQ(Device->m_pD3DSwapChain->GetDesc(&Desc), S_OK);
        EXPECT_EQ(Desc.BufferDesc.Width, 800u);
        EXPECT_EQ(Desc.BufferDesc.Height, 600u);
        EXPECT_EQ(Desc.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(Desc.OutputWindow, Device.m_Window.Handle());
        EXPECT_TRUE(Desc.Windowed);
        EXPECT_EQ(Device->GetHWnd(), Device.m_Window.Handle());
        EXPECT_EQ(Device->m_nMsaaQualityLevels > 0, bMultisample);
        EXPECT_EQ(Desc.SampleDesc.Count, bMultisample ? 4u : 1u);

        // The device's targets are bound with a viewport over the window.
        EXPECT_EQ(Device.BoundTargets(1)[0], Device->m_pRenderTargetView);
        EXPECT_EQ(Device.BoundDepth(), Device->m_pDepthStencilView);
        EXPECT_EQ(Device->m_pDepthStencilView, Device->_GetTexture(WINDOW_DEPTH_ID).pDSV);
        EXPECT_EQ(Device.BoundViewport().Width, 800.0f);
        EXPECT_EQ(Device.BoundViewport().Height, 600.0f);

        // Render targets get a multisampled twin, drawn into, only with multisampling.
        ASSERT_TRUE(Device->CreateTextureRenderTarget(1, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 64, 64, true, false));
        Device.ReleaseAtEnd(1);
        const HWTexView Target = Device->_GetTexture(1);
        EXPECT_EQ(Target.pMultiTex != nullptr, bMultisample);
        EXPECT_EQ(Target.pMultiSRV != nullptr, bMultisample);
        EXPECT_EQ(ViewResource(Target.pRTV), bMultisample ? (ID3D11Resource*)Target.pMultiTex : Target.pTex);
        if (bMultisample)
        {
            D3D11_TEXTURE2D_DESC TwinDesc;
            Target.pMultiTex->GetDesc(&TwinDesc);
            EXPECT_EQ(TwinDesc.SampleDesc.Count, 4u);
        }
    }
}

// ResetDevice after the window grew: new buffers of the new size, a new
// depth texture asked for with it, the viewport, and a clear that reaches
// the new back buffer. On Wine's swap chain, and on one that refuses to
// resize while the context holds a view of the back buffer, as Windows does.
TEST(SwapChain, ResetDeviceFollowsTheGrownWindow)
{
    KO_REQUIRE_D3D();
    for (bool bWindowsRule : {false, true})
    {
        SCOPED_TRACE(bWindowsRule ? "Windows' resize rule" : "Wine's swap chain");
        ko_test::CFakePlatform Platform;
        if (bWindowsRule)
            Platform.WrapSwapChains();
        CWindowDevice Device(800, 600);
        ASSERT_TRUE(Device.Create());
        Device->EndFrame();
        ASSERT_TRUE(Device.m_Window.Resize(1024, 768));
        Device.m_Notify.ClearCalls();

        ASSERT_TRUE(Device->ResetDevice());
        EXPECT_EQ(Device.m_Notify.Calls(),
                  (Calls{"OnDeviceLost", "CreateDepthTexture(1024,768)", "OnDeviceReset(1024,768,32,60,1)"}));
        EXPECT_EQ(Device.BackBufferSize().cx, 1024);
        EXPECT_EQ(Device.BackBufferSize().cy, 768);
        EXPECT_EQ(Device->_GetTexture(WINDOW_DEPTH_ID).width, 1024u);
        EXPECT_EQ(Device.BoundViewport().Width, 1024.0f);
        EXPECT_EQ(Device.BoundViewport().Height, 768.0f);
        EXPECT_EQ(Device.BoundTargets(1)[0], Device->m_pRenderTargetView);
        EXPECT_EQ(Device.BoundDepth(), Device->m_pDepthStencilView);

        Device->Clear(ko_graph_dx11::CLEAR_TARGET, 0xFF2040C0u, 1.0f, 0);
        ID3D11Texture2D* pBackBuffer = Device.BackBuffer();
        {
            ko_test::CReadBack ReadBack(pBackBuffer);
            ASSERT_TRUE(ReadBack.Ok());
            KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, 1024, 768), 0xFF2040C0u, 1);
        }
        pBackBuffer->Release();
        Device->EndFrame();
    }
}

// A minimised window (an empty client area): DXGI sizes the buffers itself,
// and the device takes that size, so neither the viewport nor the depth
// texture is 0 x 0; once restored, a reset gives the window's size again.
TEST(SwapChain, AnEmptyClientAreaKeepsAUsableSize)
{
    KO_REQUIRE_D3D();
    CWindowDevice Device(320, 240);
    ASSERT_TRUE(Device.Create());
    {
        ko_test::CFakePlatform Platform;
        Platform.SetClientSize(0, 0);
        Device.m_Notify.ClearCalls();
        ASSERT_TRUE(Device->ResetDevice());
        const SIZE Size = Device.BackBufferSize();
        EXPECT_GT(Size.cx, 0);
        EXPECT_GT(Size.cy, 0);
        const std::string sDepth = "CreateDepthTexture(" + std::to_string(Size.cx) + "," + std::to_string(Size.cy) + ")";
        ASSERT_EQ(Device.m_Notify.Calls().size(), 3u);
        EXPECT_EQ(Device.m_Notify.Calls()[1], sDepth);
        EXPECT_EQ(Device.BoundViewport().Width, (float)Size.cx);
        EXPECT_EQ(Device.BoundViewport().Height, (float)Size.cy);
        EXPECT_EQ(Device->m_SwapChainDesc.BufferDesc.Width, (UINT)Size.cx);
    }
    ASSERT_TRUE(Device.m_Window.Resize(200, 100));
    ASSERT_TRUE(Device->ResetDevice());
    EXPECT_EQ(Device.BackBufferSize().cx, 200);
    Device->Clear(ko_graph_dx11::CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    ID3D11Texture2D* pBackBuffer = Device.BackBuffer();
    {
        ko_test::CReadBack ReadBack(pBackBuffer);
        KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, 200, 100), 0xFFFF0000u, 0);
    }
    pBackBuffer->Release();
}

// Four samples refused by the window: the second attempt without
// multisampling succeeds and the device runs without it from then on.
TEST(SwapChain, ASwapChainRefusingFourSamplesIsMadeWithOne)
{
    KO_REQUIRE_D3D();
    ko_test::CFakePlatform Platform;
    Platform.WrapSwapChains(4);
    CWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create(true));
    ASSERT_EQ(Platform.m_SwapChainDescs.size(), 2u);
    EXPECT_EQ(Platform.m_SwapChainDescs[0].SampleDesc.Count, 4u);
    EXPECT_EQ(Platform.m_SwapChainDescs[1].SampleDesc.Count, 1u);
    EXPECT_EQ(Platform.m_SwapChainDescs[1].SampleDesc.Quality, 0u);
    EXPECT_EQ(Device->m_nMsaaQualityLevels, 0u);
    ASSERT_TRUE(Device->CreateTextureRenderTarget(1, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 16, 16, true, false));
    Device.ReleaseAtEnd(1);
    EXPECT_EQ(Device->_GetTexture(1).pMultiTex, nullptr);
    D3D11_TEXTURE2D_DESC DepthDesc;
    Device->_GetTexture(WINDOW_DEPTH_ID).pTex->GetDesc(&DepthDesc);
    EXPECT_EQ(DepthDesc.SampleDesc.Count, 1u);
}

// A second CreateDevice replaces the first window side: the first swap
// chain is given back (the host hears OnDeviceDestroyed), the second works.
TEST(SwapChain, ASecondCreateDeviceReplacesTheFirst)
{
    KO_REQUIRE_D3D();
    ko_test::CWrappedWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create());
    ko_test::CFakeDXGISwapChain* pFirst = Device.SwapChain();
    Device.m_Notify.ClearCalls();

    ASSERT_TRUE(Device.Create());
    EXPECT_NE(Device.SwapChain(), pFirst);
    EXPECT_EQ(pFirst->Refs(), 1u); // the platform's own
    EXPECT_EQ(Device.m_Notify.Calls(), (Calls{"OnDeviceDestroyed", "CreateDepthTexture(64,64)", "OnDeviceCaps(92)",
                                              "OnDeviceCreated", "OnDeviceReset(64,64,32,60,1)"}));
    Device->EndFrame();
    EXPECT_EQ(Device.SwapChain()->m_Presents.size(), 1u);
}

// Every refusal of the window side logs its condition and line; a failed
// creation gives back the swap chain it made, and a ResetDevice whose resize
// fails leaves the device lost until one succeeds. Each row sets up what it
// needs and gives it back, so the rows run in any order.
TEST(SwapChain, RefusalsLogTheirConditionAndLine)
{
    KO_REQUIRE_D3D();
    CWindowDevice      Device(64, 64);
    CRenderDeviceD3D11 NoDevice;
    ko_test::CTestDevice NoDriver;
    ko_test::CTestDevice Fake(ko_test::CTestDevice::Fake);
    CNoDepthViewHost   NoDepthView(Device.m_Device.Get());
    CRenderDeviceD3D11 NoContext;
    NoContext.m_pD3DDevice = ko_test::SharedD3DDevice();
    NoContext.m_pD3DDevice->AddRef(); // given back by its UnInit
    ko_test::CForwardingD3D11Device* pForwarding = ko_test::SharedForwardingDevice();
    ko_test::CVerboseLog Verbose;
    const HWND hWnd = Device.m_Window.Handle();

    // The fake device's DXGI side, as far as each row lets it go: a device
    // without an adapter, an adapter without a factory, a factory that
    // refuses the window association.
    ko_test::CFakeDXGIDevice*  pDXGIDevice = new ko_test::CFakeDXGIDevice;
    ko_test::CFakeDXGIAdapter* pAdapter    = new ko_test::CFakeDXGIAdapter(L"Fake", 0x10DE, 0x2204, ko_test::MiB(64));
    ko_test::CFakeDXGIFactory* pFactory    = new ko_test::CFakeDXGIFactory;
    pFactory->m_hrMakeWindowAssociation    = E_FAIL;
    auto CreateOnFake = [&](bool bMultisample, IUnknown* pAdapterParent, IUnknown* pDeviceParent) {
        pAdapter->m_pParent    = pAdapterParent;
        pDXGIDevice->m_pParent = pDeviceParent;
        Fake.FakeDevice()->SetDXGIDevice(pDXGIDevice);
        Fake->m_pCurDriver = Device->m_pCurDriver;
        EXPECT_FALSE(Fake->CreateDevice(hWnd, false, false, bMultisample));
        Fake->DestroyDevice(); // a swap chain made before the failure
        Fake->m_pCurDriver = nullptr;
        Fake.FakeDevice()->SetDXGIDevice(nullptr);
    };
    auto Created = [&] {
        Device->SetNotify(&Device.m_Notify);
        Device.m_Notify.SetDepthResId(WINDOW_DEPTH_ID);
        ASSERT_TRUE(Device.Create());
    };

    const ko_test::LoggedCase aCases[] = {
        {ko_test::ProcessErrorLine("m_pCurDriver", 1305, "CRenderDeviceD3D11::CreateDevice"),
         [&] { EXPECT_FALSE(NoDriver->CreateDevice(hWnd, false, false, false)); }},
        {ko_test::ProcessErrorLine("m_pD3DDevice", 1306, "CRenderDeviceD3D11::CreateDevice"),
         [&] {
             NoDevice.m_pCurDriver = Device->m_pCurDriver;
             EXPECT_FALSE(NoDevice.CreateDevice(hWnd, false, false, false));
             NoDevice.m_pCurDriver = nullptr;
         }},
        {ko_test::DXErrorLine(E_FAIL, "CRenderDeviceD3D11::CreateDevice", 1315, "CheckMultisampleQualityLevels"),
         [&] {
             Fake.FakeDevice()->FailCall(ko_test::EFakeCall::CheckMultisampleQualityLevels, E_FAIL, 1);
             CreateOnFake(true, pFactory, pAdapter);
             Fake.FakeDevice()->StopFailing(ko_test::EFakeCall::CheckMultisampleQualityLevels);
         }},
        {ko_test::DXErrorLine(E_NOINTERFACE, "CRenderDeviceD3D11::CreateDevice", 1347, "QueryInterface"),
         [&] {
             Fake->m_pCurDriver = Device->m_pCurDriver;
             EXPECT_FALSE(Fake->CreateDevice(hWnd, false, false, false));
             Fake->m_pCurDriver = nullptr;
         }},
        {ko_test::DXErrorLine(E_NOINTERFACE, "CRenderDeviceD3D11::CreateDevice", 1350, "GetParent"),
         [&] { CreateOnFake(false, pFactory, nullptr); }},
        {ko_test::DXErrorLine(E_NOINTERFACE, "CRenderDeviceD3D11::CreateDevice", 1353, "GetParent"),
         [&] { CreateOnFake(false, nullptr, pAdapter); }},
        {ko_test::DXErrorLine(E_FAIL, "CRenderDeviceD3D11::CreateDevice", 1366, "MakeWindowAssociation"),
         [&] { CreateOnFake(false, pFactory, pAdapter); }},
        {ko_test::DXErrorLine(E_FAIL, "CRenderDeviceD3D11::CreateDevice", 1363, "CreateSwapChain"),
         [&] {
             ko_test::CFakePlatform Platform;
             Platform.WrapSwapChains(1, E_FAIL);
             EXPECT_FALSE(Device.Create());
             EXPECT_EQ(Device->m_pD3DSwapChain, nullptr);
         }},
        {ko_test::ProcessErrorLine("m_pD3DDevice", 1413, "CRenderDeviceD3D11::OnResize"),
         [&] { EXPECT_FALSE(NoDevice.ResetDevice()); }},
        {ko_test::ProcessErrorLine("m_pD3DImmediateContext", 1414, "CRenderDeviceD3D11::OnResize"),
         [&] { EXPECT_FALSE(NoContext.ResetDevice()); }},
        {ko_test::ProcessErrorLine("m_pD3DImmediateContext", 892, "CRenderDeviceD3D11::OnResetDevice"),
         [&] { NoContext.OnResetDevice(); }},
        {ko_test::ProcessErrorLine("m_notify", 1416, "CRenderDeviceD3D11::OnResize"),
         [&] {
             Device->SetNotify(nullptr);
             EXPECT_FALSE(Device.Create());
             EXPECT_EQ(Device->m_pD3DSwapChain, nullptr);
             Device->SetNotify(&Device.m_Notify);
         }},
        {ko_test::ProcessErrorLine("nRetCode", 1368, "CRenderDeviceD3D11::CreateDevice"),
         [&] {
             Device->SetNotify(nullptr);
             EXPECT_FALSE(Device.Create());
             Device->SetNotify(&Device.m_Notify);
         }},
        {ko_test::ProcessErrorLine("dwINTZTextureResId != 0", 1435, "CRenderDeviceD3D11::OnResize"),
         [&] {
             Device->SetNotify(&Device.m_Notify);
             Device.m_Notify.SetDepthResId(0);
             EXPECT_FALSE(Device.Create());
             Device.m_Notify.SetDepthResId(WINDOW_DEPTH_ID);
         }},
        {ko_test::DXErrorLine(E_OUTOFMEMORY, "CRenderDeviceD3D11::OnResize", 1432, "CreateRenderTargetView"),
         [&] {
             Created();
             pForwarding->FailCall(ko_test::EFakeCall::CreateRenderTargetView, E_OUTOFMEMORY, 1);
             EXPECT_FALSE(Device->ResetDevice());
             pForwarding->StopFailing(ko_test::EFakeCall::CreateRenderTargetView);
             EXPECT_EQ(Device->m_pRenderTargetView, nullptr);
         }},
        {ko_test::ProcessErrorLine("m_pDepthStencilView", 1439, "CRenderDeviceD3D11::OnResize"),
         [&] {
             Created();
             Device->SetNotify(&NoDepthView);
             EXPECT_FALSE(Device->ResetDevice());
             EXPECT_EQ(Device->m_pDepthStencilView, nullptr);
             Device->SetNotify(&Device.m_Notify);
         }},
        {ko_test::ProcessErrorLine("m_pD3DSwapChain", 1415, "CRenderDeviceD3D11::OnResize"),
         [&] {
             Created();
             EXPECT_NE(Device->m_pDepthStencilView, nullptr);
             EXPECT_TRUE(Device->DestroyDevice());
             EXPECT_FALSE(Device->DestroyDevice());
             EXPECT_FALSE(Device->ResetDevice());
         }},
        {ko_test::ProcessErrorLine("m_pD3DDevice", 1515, "CRenderDeviceD3D11::_GetDeviceCaps"),
         [&] { EXPECT_FALSE(NoDevice._GetDeviceCaps()); }},
        {ko_test::ProcessErrorLine("m_pD3DDevice", 891, "CRenderDeviceD3D11::OnResetDevice"),
         [&] { NoDevice.OnResetDevice(); }},
        {ko_test::ProcessErrorLine("m_pCurDriver", 893, "CRenderDeviceD3D11::OnResetDevice"),
         [&] { NoDriver->OnResetDevice(); }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
    NoContext.UnInit();
    pDXGIDevice->Release();
    pAdapter->Release();
    pFactory->Release();
}

// What the frame slots answer a host, in one line: the results, whether the
// back buffer is bound and whether EndFrame and Clear were refused.
std::string FrameAnswers(CWindowDevice& rDevice)
{
    CRenderDeviceD3D11& d = *rDevice.operator->();
    std::vector<DWORD>  Pixels(64 * 64);
    CImageData          Image = ko_test::ArgbImage(Pixels.data(), 64, 64);
    std::string         sAnswers;
    sAnswers += std::string("BeginFrame ") + (d.BeginFrame(0) ? "true" : "false");
    sAnswers += std::string(", IsOccluded ") + (d.IsOccluded() ? "true" : "false");
    sAnswers += std::string(", SetRenderTarget(back buffer) ") +
                (d.SetRenderTarget(ko_graph_dx11::TARGET_DEFAULT, ko_graph_dx11::TARGET_DEFAULT, 0, 0, 0) ? "true" : "false");
    sAnswers += std::string(", a target bound ") + (rDevice.BoundTargets(1)[0] ? "yes" : "no");
    sAnswers += std::string(", SaveRenderTargetToImage ") + (d.SaveRenderTargetToImage(&Image, 0, false) ? "true" : "false");
    const std::string sLog = ko_test::ReadDeviceLog();
    d.EndFrame();
    d.Clear(ko_graph_dx11::CLEAR_TARGET | ko_graph_dx11::CLEAR_ZBUFFER, 0, 1.0f, 0);
    const std::string sGained = ko_test::ReadDeviceLog().substr(sLog.size());
    sAnswers += std::string(", EndFrame refused ") + (sGained.find("(m_pD3DSwapChain)") != std::string::npos ? "yes" : "no");
    sAnswers += std::string(", Clear refused ") + (sGained.find("(m_pDepthStencilView)") != std::string::npos ? "yes" : "no");
    return sAnswers;
}

// A creation that fails after the first window side was given back, by
// DestroyDevice or by the creation itself, leaves the device as before the
// first CreateDevice: the frame slots answer the same, nothing is presented
// or bound, and only another CreateDevice brings frames back.
TEST(SwapChain, AFailedSecondCreationAnswersAsBeforeTheFirst)
{
    KO_REQUIRE_D3D();
    ko_test::CFakePlatform Platform;
    Platform.WrapSwapChains();
    CWindowDevice        Device(64, 64);
    ko_test::CVerboseLog Verbose;
    const std::string    sBefore = FrameAnswers(Device);
    EXPECT_EQ(sBefore, "BeginFrame true, IsOccluded true, SetRenderTarget(back buffer) false, a target bound no, "
                       "SaveRenderTargetToImage false, EndFrame refused yes, Clear refused yes");

    struct FailedCreation
    {
        const char*           pszCase;
        bool                  bDestroyFirst;
        std::function<void()> Arm, Disarm;
    };
    const FailedCreation aCases[] = {
        {"the host makes no depth texture", true, [&] { Device.m_Notify.SetDepthResId(0); },
         [&] { Device.m_Notify.SetDepthResId(WINDOW_DEPTH_ID); }},
        {"no notification object", true, [&] { Device->SetNotify(nullptr); },
         [&] { Device->SetNotify(&Device.m_Notify); }},
        {"the swap chain is refused, no DestroyDevice before", false,
         [&] { Platform.WrapSwapChains(1, E_FAIL); }, [&] { Platform.WrapSwapChains(); }},
    };
    for (const FailedCreation& rCase : aCases)
    {
        SCOPED_TRACE(rCase.pszCase);
        ASSERT_TRUE(Device.Create());
        for (INT nSlot : {0, 1, 0})
        {
            ASSERT_TRUE(Device->BeginFrame(nSlot));
            Device->EndFrame();
        }
        ASSERT_FALSE(Device->IsOccluded());
        ko_test::CFakeDXGISwapChain* pFirst = Platform.LastSwapChain();
        const size_t                 uPresents = pFirst->m_Presents.size();
        if (rCase.bDestroyFirst)
        {
            ASSERT_TRUE(Device->DestroyDevice());
        }
        rCase.Arm();
        EXPECT_FALSE(Device.Create());
        rCase.Disarm();
        EXPECT_EQ(Device->m_pD3DSwapChain, nullptr);
        EXPECT_EQ(FrameAnswers(Device), sBefore);
        EXPECT_EQ(pFirst->m_Presents.size(), uPresents);
        EXPECT_FALSE(Device->ResetDevice());
    }

    // Another creation brings the frames back.
    ASSERT_TRUE(Device.Create());
    ASSERT_TRUE(Device->SetRenderTarget(ko_graph_dx11::TARGET_DEFAULT, ko_graph_dx11::TARGET_DEFAULT, 0, 0, 0));
    Device->Clear(ko_graph_dx11::CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    ID3D11Texture2D* pBackBuffer = Device.BackBuffer();
    {
        ko_test::CReadBack ReadBack(pBackBuffer);
        KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, 64, 64), 0xFF00FF00u, 0);
    }
    pBackBuffer->Release();
}

// A resize that fails leaves the device lost (no back-buffer view, nothing
// bound) until a ResetDevice succeeds; the frames after it draw again.
TEST(SwapChain, AFailedResizeLeavesTheDeviceLostUntilAReset)
{
    KO_REQUIRE_D3D();
    ko_test::CWrappedWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create());
    ko_test::CFakeDXGISwapChain* pSwapChain = Device.SwapChain();
    const ko_test::LoggedCase aCases[] = {
        {ko_test::DXErrorLine(DXGI_ERROR_INVALID_CALL, "CRenderDeviceD3D11::OnResize", 1424, "ResizeBuffers"),
         [&] {
             pSwapChain->m_hrResizeBuffers = DXGI_ERROR_INVALID_CALL;
             EXPECT_FALSE(Device->ResetDevice());
             pSwapChain->m_hrResizeBuffers = S_OK;
         }},
        {ko_test::DXErrorLine(E_FAIL, "CRenderDeviceD3D11::OnResize", 1427, "GetBuffer"),
         [&] {
             pSwapChain->m_hrGetBuffer = E_FAIL;
             EXPECT_FALSE(Device->ResetDevice());
             pSwapChain->m_hrGetBuffer = S_OK;
         }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
    EXPECT_EQ(Device->m_pRenderTargetView, nullptr);
    EXPECT_EQ(Device->m_pDepthStencilView, nullptr);
    EXPECT_EQ(Device.BoundTargets(1)[0], nullptr);
    Device->Clear(ko_graph_dx11::CLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0); // refused, no crash

    ASSERT_TRUE(Device->ResetDevice());
    Device->Clear(ko_graph_dx11::CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    ID3D11Texture2D* pBackBuffer = Device.BackBuffer();
    {
        ko_test::CReadBack ReadBack(pBackBuffer);
        KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, 64, 64), 0xFF00FF00u, 0);
    }
    pBackBuffer->Release();
}

// The five render-target flags follow CheckFormatSupport's RENDER_TARGET
// bit, asked with exactly S_OK; a later answer never lowers a flag.
TEST(SwapChain, RenderTargetFlagsFollowTheFormatSupport)
{
    ko_test::CTestDevice      Device(ko_test::CTestDevice::Fake);
    ko_test::CRecordingNotify Notify;
    Device->SetNotify(&Notify);
    ko_test::CFakeD3D11Device* pFake = Device.FakeDevice();
    pFake->SetFormatSupport(DXGI_FORMAT_R16_FLOAT, D3D11_FORMAT_SUPPORT_TEXTURE2D);
    pFake->SetFormatSupport(DXGI_FORMAT_R16G16B16A16_FLOAT,
                            D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET);
    pFake->SetFormatSupport(DXGI_FORMAT_R32G32_FLOAT, D3D11_FORMAT_SUPPORT_RENDER_TARGET);

    EXPECT_TRUE(Device->_GetDeviceCaps());
    const BYTE abyFirst[5] = {0, 0, 1, 0, 1};
    EXPECT_EQ(memcmp(Device->m_Caps.byRenderTargetFormats, abyFirst, 5), 0);

    pFake->SetFormatSupport(DXGI_FORMAT_R32G32_FLOAT, 0);
    pFake->SetFormatSupport(DXGI_FORMAT_R16_FLOAT, D3D11_FORMAT_SUPPORT_RENDER_TARGET);
    EXPECT_TRUE(Device->_GetDeviceCaps());
    const BYTE abySecond[5] = {1, 0, 1, 0, 1};
    EXPECT_EQ(memcmp(Notify.Caps().byRenderTargetFormats, abySecond, 5), 0);
    EXPECT_EQ(Notify.Calls(), (Calls{"OnDeviceCaps(92)", "OnDeviceCaps(92)"}));
}

// A failed CreateQuery leaves its frame slot empty: no End on nothing, and
// BeginFrame refuses that slot while the other one paces.
TEST(SwapChain, AFailedFrameQueryLeavesItsSlotEmpty)
{
    ko_test::CFakeDXGIFactory* pFactory = new ko_test::CFakeDXGIFactory;
    IDXGIAdapter*              pAdapter = pFactory->AddAdapter(L"Fake", 0x10DE, 0x2204, ko_test::MiB(8192));
    pAdapter->AddRef();
    {
        ko_graph_dx11::CDriver Driver(pAdapter); // takes the reference
        ko_test::CTestDevice   Device(ko_test::CTestDevice::Fake);
        ko_test::CVerboseLog   Verbose;
        Device->m_pCurDriver = &Driver;
        Device.FakeDevice()->FailCall(ko_test::EFakeCall::CreateQuery, E_OUTOFMEMORY, 1);
        Device.FakeContext()->Journal().Clear();

        const size_t uTraces = ko_test::CountOccurrences(ko_test::ReadDeviceLog(), "E_OUTOFMEMORY");
        Device->OnResetDevice();
        EXPECT_EQ(Device->m_pQueryPerf[0], nullptr);
        ASSERT_NE(Device->m_pQueryPerf[1], nullptr);
        EXPECT_EQ(Device.FakeContext()->Journal().Texts({ko_test::EFakeCall::End}),
                  (Calls{ko_test::FakeCallText(ko_test::EFakeCall::End, (ID3D11Asynchronous*)Device->m_pQueryPerf[1])}));
        EXPECT_EQ(ko_test::CountOccurrences(ko_test::ReadDeviceLog(), "E_OUTOFMEMORY"), uTraces + 1);

        Device->m_bOccluded = false;
        const ko_test::LoggedCase aCases[] = {
            {ko_test::ProcessErrorLine("m_pQueryPerf[nCurThreadProcess]", 715, "CRenderDeviceD3D11::BeginFrame"),
             [&] { EXPECT_FALSE(Device->BeginFrame(0)); }},
        };
        ko_test::ExpectEachLoggedOnce(aCases);
        EXPECT_TRUE(Device->BeginFrame(1));
        Device->m_pCurDriver = nullptr;
    }
    pFactory->Release();
}

// The full teardown of a used window side (textures, a shader constant, a
// frame, a reset) leaves the Direct3D device with the test's references
// only, with DestroyDevice or without (UnInit gives back what is left).
TEST(SwapChain, TeardownLeavesNoReferenceOnTheDevice)
{
    KO_REQUIRE_D3D();
    const ULONG uRefs = ko_test::SharedD3DDeviceRefs();
    for (bool bDestroy : {true, false})
    {
        SCOPED_TRACE(bDestroy ? "DestroyDevice, UnInit" : "UnInit alone");
        {
            CWindowDevice Device(64, 64);
            ASSERT_TRUE(Device.Create(true));
            ASSERT_TRUE(Device->CreateTextureRenderTarget(1, 1, 16, 16, true, false));
            ASSERT_TRUE(Device->CreateTextureRandom(2, 4, 1));
            Device.ReleaseAtEnd(1);
            Device.ReleaseAtEnd(2);
            const float afConstant[4] = {1.0f, 2.0f, 3.0f, 4.0f};
            Device->SetVertexShaderConstantF(0, afConstant, 1);
            Device->SetPixelShaderConstantF(0, afConstant, 1);
            EXPECT_TRUE(Device->BeginFrame(0));
            Device->Clear(ko_graph_dx11::CLEAR_TARGET | ko_graph_dx11::CLEAR_ZBUFFER, 0, 1.0f, 0);
            Device->EndFrame();
            ASSERT_TRUE(Device->ResetDevice());
            Device->SetPixelShaderConstantF(1, afConstant, 1);
            if (bDestroy)
            {
                // The window side goes with the swap chain, before UnInit.
                EXPECT_TRUE(Device->DestroyDevice());
                EXPECT_EQ(Device->m_pRenderTargetView, nullptr);
                EXPECT_EQ(Device->m_pDepthStencilView, nullptr);
                EXPECT_EQ(Device->m_pQueryPerf[0], nullptr);
                EXPECT_EQ(Device->m_pQueryPerf[1], nullptr);
                EXPECT_EQ(Device.BoundTargets(1)[0], nullptr);
                EXPECT_EQ(Device.BoundDepth(), nullptr);
            }
        }
        EXPECT_EQ(ko_test::SharedD3DDeviceRefs(), uRefs);
    }
}

// A host that destroys the device without UnInit: the Direct3D device stays
// (the host's to release), the adapter list is freed with the object.
TEST(SwapChain, DestroyingWithoutUnInitFreesTheAdapterList)
{
    ko_test::CFakeDXGIFactory* pFactory = new ko_test::CFakeDXGIFactory;
    ko_test::CFakeDXGIAdapter* pAdapter = pFactory->AddAdapter(L"Fake", 0x10DE, 0x2204, ko_test::MiB(8192));
    const long nAlive = ko_test::FakeObjectsAlive();
    {
        ko_test::CFakePlatform Platform;
        Platform.SetFactory(pFactory);
        CRenderDeviceD3D11* pDevice = new CRenderDeviceD3D11;
        pDevice->m_pDriverList      = new ko_graph_dx11::CDriverList;
        ASSERT_TRUE(pDevice->m_pDriverList->Enumerate());
        EXPECT_GT(pAdapter->Refs(), 1u);
        DestroyRenderDeviceDX(pDevice);
    }
    EXPECT_EQ(pAdapter->Refs(), 1u);
    EXPECT_EQ(ko_test::FakeObjectsAlive(), nAlive);
    pFactory->Release();
}
