// Frames, clears, targets and the viewport: drawn into Wine's real swap
// chain and read back; Present's failures through a wrapping swap chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTestKit.h"
#include "diagnostics/ErrorTrace.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeDXGI.h"
#include "fakes/FakePlatform.h"
#include "fakes/ForwardingD3D11Device.h"
#include "harness/LogFiles.h"
#include "harness/ReadBack.h"
#include "harness/RefusalTable.h"
#include "RenderDeviceDXNames.h"

using ko_graph_dx11::CLEAR_STENCIL;
using ko_graph_dx11::CLEAR_TARGET;
using ko_graph_dx11::CLEAR_ZBUFFER;
using ko_graph_dx11::CRenderDeviceD3D11;
using ko_graph_dx11::HWTex;
using ko_graph_dx11::HWTexView;
using ko_graph_dx11::TARGET_NO_DEPTH;
using ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8;
using ko_test::CWindowDevice;
using ko_test::WINDOW_DEPTH_ID;

namespace
{

typedef std::vector<std::string>             Calls;
typedef std::vector<ID3D11RenderTargetView*> Views;

const RECT WHOLE = {0, 0, 64, 64};

void ExpectTexture(ID3D11Texture2D* pTexture, DWORD dwColour, int nLine)
{
    SCOPED_TRACE("from line " + std::to_string(nLine));
    ko_test::CReadBack ReadBack(pTexture);
    ASSERT_TRUE(ReadBack.Ok());
    KO_CHECK_RECT(ReadBack, WHOLE, dwColour, 0);
}

void ExpectViewport(const D3D11_VIEWPORT& rActual, float fX, float fY, float fWidth, float fHeight, float fMinZ,
                    float fMaxZ)
{
    EXPECT_EQ(rActual.TopLeftX, fX);
    EXPECT_EQ(rActual.TopLeftY, fY);
    EXPECT_EQ(rActual.Width, fWidth);
    EXPECT_EQ(rActual.Height, fHeight);
    EXPECT_EQ(rActual.MinDepth, fMinZ);
    EXPECT_EQ(rActual.MaxDepth, fMaxZ);
}

} // namespace

// The host's colour reaches the bound target as (R, G, B, A) / 255; depth
// and stencil are cleared by their own bits, each leaving the other alone.
TEST(Frame, ClearWritesColourDepthAndStencil)
{
    KO_REQUIRE_D3D();
    CWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create());
    ID3D11Texture2D* pBackBuffer = Device.BackBuffer();
    const HWTexView  Depth       = Device->_GetTexture(WINDOW_DEPTH_ID);
    const ko_test::CDepthStencilReader DepthReader(Depth.pTex, Depth.pDSV);

    Device->Clear(CLEAR_TARGET, 0x80FF0000u, 1.0f, 0);
    ExpectTexture(pBackBuffer, 0x80FF0000u, __LINE__);

    Device->Clear(CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF00FF00u, 0.25f, 0x5A);
    ko_test::DepthStencil Texel = DepthReader.Read(7, 9);
    EXPECT_NEAR(Texel.fDepth, 0.25f, 1e-6f);
    EXPECT_EQ(Texel.uStencil, 0x5Au);
    ExpectTexture(pBackBuffer, 0x80FF0000u, __LINE__);

    Device->Clear(CLEAR_STENCIL, 0, 0.75f, 0x11);
    Texel = DepthReader.Read(63, 63);
    EXPECT_NEAR(Texel.fDepth, 0.25f, 1e-6f);
    EXPECT_EQ(Texel.uStencil, 0x11u);

    Device->Clear(CLEAR_ZBUFFER, 0, 0.75f, 0x22);
    Texel = DepthReader.Read(0, 0);
    EXPECT_NEAR(Texel.fDepth, 0.75f, 1e-6f);
    EXPECT_EQ(Texel.uStencil, 0x11u);
    pBackBuffer->Release();
}

// With extra colour targets bound, Clear gives the first the host's colour
// and the others transparent black; it then fetches only the first again.
TEST(Frame, ClearGivesExtraTargetsTransparentBlackOnce)
{
    KO_REQUIRE_D3D();
    CWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create());
    ASSERT_TRUE(Device->CreateTextureRenderTarget(10, TEXTURE_FORMAT_R8G8B8A8, 64, 64, false, false));
    ASSERT_TRUE(Device->CreateTextureRenderTarget(11, TEXTURE_FORMAT_R8G8B8A8, 64, 64, false, false));
    Device.ReleaseAtEnd(10);
    Device.ReleaseAtEnd(11);
    const HWTexView A = Device->_GetTexture(10);
    const HWTexView B = Device->_GetTexture(11);

    ASSERT_TRUE(Device->SetRenderTarget(11, TARGET_NO_DEPTH, 0, 0, 0));
    Device->Clear(CLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    ExpectTexture(B.pTex, 0xFFFFFFFFu, __LINE__);

    ASSERT_TRUE(Device->SetRenderTarget(10, 0, 11, 0, 0));
    EXPECT_EQ(Device->m_nRenderTargetCount, 2u);
    Device->Clear(CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    EXPECT_EQ(Device->m_nRenderTargetCount, 1u);
    ExpectTexture(A.pTex, 0xFF00FF00u, __LINE__);
    ExpectTexture(B.pTex, 0x00000000u, __LINE__);

    const FLOAT afWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Device->m_pD3DImmediateContext->ClearRenderTargetView(B.pRTV, afWhite);
    Device->Clear(CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    ExpectTexture(A.pTex, 0xFFFF0000u, __LINE__);
    ExpectTexture(B.pTex, 0xFFFFFFFFu, __LINE__);
}

// IDs 0 choose the back buffer and the device's depth view (the extra colour
// IDs then do not apply); a texture's ID binds its views, sets the viewport
// to its size and raises the count by the extra targets found.
TEST(Frame, SetRenderTargetChoosesTheViewsById)
{
    KO_REQUIRE_D3D();
    CWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create());
    ASSERT_TRUE(Device->CreateTextureRenderTarget(1, TEXTURE_FORMAT_R8G8B8A8, 32, 16, false, false));
    ASSERT_TRUE(Device->CreateTextureRenderTarget(2, TEXTURE_FORMAT_R8G8B8A8, 32, 16, false, false));
    ASSERT_TRUE(Device->CreateTextureDepthStencil(3, 32, 16));
    for (UINT uResId : {1u, 2u, 3u})
        Device.ReleaseAtEnd(uResId);
    const HWTexView A = Device->_GetTexture(1), B = Device->_GetTexture(2), Depth = Device->_GetTexture(3);

    ASSERT_TRUE(Device->SetRenderTarget(1, 3, 0, 0, 0));
    ASSERT_TRUE(Device->SetRenderTarget(0, 0, 2, 2, 2));
    EXPECT_EQ(Device.BoundTargets(4), (Views{Device->m_pRenderTargetView, nullptr, nullptr, nullptr}));
    EXPECT_EQ(Device.BoundDepth(), Device->m_pDepthStencilView);
    ExpectViewport(Device.BoundViewport(), 0, 0, 64, 64, 0, 1);
    EXPECT_EQ(Device->m_nRenderTargetCount, 1u);

    ASSERT_TRUE(Device->SetRenderTarget(1, TARGET_NO_DEPTH, 0, 0, 0));
    EXPECT_EQ(Device.BoundTargets(4), (Views{A.pRTV, nullptr, nullptr, nullptr}));
    EXPECT_EQ(Device.BoundDepth(), nullptr);
    ExpectViewport(Device.BoundViewport(), 0, 0, 32, 16, 0, 1);

    ASSERT_TRUE(Device->SetRenderTarget(1, 3, 0, 999, 2));
    EXPECT_EQ(Device.BoundTargets(4), (Views{A.pRTV, nullptr, nullptr, B.pRTV}));
    EXPECT_EQ(Device.BoundDepth(), Depth.pDSV);
    EXPECT_EQ(Device->m_nRenderTargetCount, 4u);
    Device->Clear(CLEAR_TARGET, 0, 1.0f, 0);

    // A depth ID naming a texture without a depth view binds no depth.
    ASSERT_TRUE(Device->SetRenderTarget(1, 2, 0, 0, 0));
    EXPECT_EQ(Device.BoundDepth(), nullptr);

    // An ID naming nothing binds nothing and leaves the count.
    ASSERT_TRUE(Device->SetRenderTarget(1, 3, 0, 0, 0));
    EXPECT_FALSE(Device->SetRenderTarget(2, 999, 1, 0, 0));
    EXPECT_FALSE(Device->SetRenderTarget(999, 0, 0, 0, 0));
    EXPECT_EQ(Device.BoundTargets(2), (Views{A.pRTV, nullptr}));
    EXPECT_EQ(Device.BoundDepth(), Depth.pDSV);
    EXPECT_EQ(Device->m_nRenderTargetCount, 1u);
}

// With multisampling, everything multisampled has four samples at quality 0
// although R8G8B8A8_UNORM reports 8 levels and R16_FLOAT 1 (the answers the
// forwarding device gives here). Targets bound together must share their sample
// count: a single-sample target with the device's multisampled depth is
// refused with a check and binds nothing; without depth it binds.
TEST(Frame, MultisampledTargetsShareOneDescriptionAndOneSampleCount)
{
    KO_REQUIRE_D3D();
    ko_test::CForwardingD3D11Device* pRules = ko_test::SharedForwardingDevice();
    struct CAnswersBack
    {
        ko_test::CForwardingD3D11Device* pRules;
        ~CAnswersBack() { pRules->ClearQualityLevels(); }
    } AnswersBack{pRules};
    pRules->SetQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 8);
    pRules->SetQualityLevels(DXGI_FORMAT_R16_FLOAT, 4, 1);
    {
        CWindowDevice Device(64, 64);
        ASSERT_TRUE(Device.Create(true));
        EXPECT_EQ(Device->m_nMsaaQualityLevels, 8u);
        DXGI_SWAP_CHAIN_DESC SwapDesc;
        ASSERT_EQ(Device->m_pD3DSwapChain->GetDesc(&SwapDesc), S_OK);
        EXPECT_EQ(SwapDesc.SampleDesc.Count, 4u);
        EXPECT_EQ(SwapDesc.SampleDesc.Quality, 0u);
        ASSERT_TRUE(Device->CreateTextureRenderTarget(1, ko_graph_dx11::TEXTURE_FORMAT_R16F, 64, 64, true, false));
        ASSERT_TRUE(Device->CreateTextureRenderTarget(2, TEXTURE_FORMAT_R8G8B8A8, 64, 64, false, false));
        Device.ReleaseAtEnd(1);
        Device.ReleaseAtEnd(2);
        for (UINT uResId : {1u, WINDOW_DEPTH_ID})
        {
            const HWTexView      Tex = Device->_GetTexture(uResId);
            D3D11_TEXTURE2D_DESC Desc;
            (Tex.pMultiTex ? Tex.pMultiTex : Tex.pTex)->GetDesc(&Desc);
            EXPECT_EQ(Desc.SampleDesc.Count, 4u) << uResId;
            EXPECT_EQ(Desc.SampleDesc.Quality, 0u) << uResId;
        }

        const HWTexView Twin = Device->_GetTexture(1), Single = Device->_GetTexture(2);
        ASSERT_TRUE(Device->SetRenderTarget(1, 0, 0, 0, 0));
        EXPECT_EQ(Device.BoundTargets(1), (Views{Twin.pRTV}));
        ASSERT_TRUE(Device->SetRenderTarget(0, 0, 1, 0, 0)); // rt1 ignored with the back buffer
        ko_test::CVerboseLog Verbose;
        const std::string    sBefore = ko_test::ReadDeviceLog();
        EXPECT_FALSE(Device->SetRenderTarget(2, 0, 0, 0, 0));
        EXPECT_FALSE(Device->SetRenderTarget(1, 0, 2, 0, 0));
        EXPECT_TRUE(ko_test::LogGained(
            sBefore, "LOG_PROCESS_ERROR(_SameSampleCount(apRenderTargetView, MAX_RENDER_TARGETS, pDepthStencilView))"));
        EXPECT_EQ(Device.BoundTargets(2), (Views{Device->m_pRenderTargetView, nullptr}));
        EXPECT_EQ(Device.BoundDepth(), Device->m_pDepthStencilView);
        EXPECT_EQ(Device->m_nRenderTargetCount, 1u);
        ASSERT_TRUE(Device->SetRenderTarget(2, TARGET_NO_DEPTH, 0, 0, 0));
        EXPECT_EQ(Device.BoundTargets(1), (Views{Single.pRTV}));
    }
}

TEST(Frame, SetViewportPassesItsNumbers)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    Device->SetViewport(-10, 5, 100, 50, 0.0f, 1.0f);
    UINT           uCount = 1;
    D3D11_VIEWPORT Viewport;
    Device->m_pD3DImmediateContext->RSGetViewports(&uCount, &Viewport);
    ExpectViewport(Viewport, -10, 5, 100, 50, 0, 1);
    Device->SetViewport(3, -7, 4096, 1, 0.25f, 0.5f);
    Device->m_pD3DImmediateContext->RSGetViewports(&uCount, &Viewport);
    ExpectViewport(Viewport, 3, -7, 4096, 1, 0.25f, 0.5f);
}

// Every refusal of the frame slots logs its condition and line.
TEST(Frame, RefusalsLogTheirConditionAndLine)
{
    KO_REQUIRE_D3D();
    CWindowDevice        Device(64, 64);
    CRenderDeviceD3D11   NoDevice;
    ko_test::CTestDevice NoWindow;
    ASSERT_TRUE(Device.Create());
    ASSERT_TRUE(Device->CreateTextureRenderTarget(1, TEXTURE_FORMAT_R8G8B8A8, 64, 64, false, false));
    ASSERT_TRUE(Device->CreateTextureDepthStencil(2, 64, 64));
    Device.ReleaseAtEnd(1);
    Device.ReleaseAtEnd(2);
    Device->EndFrame(); // no longer occluded
    NoDevice.m_bOccluded = false;
    ko_test::CVerboseLog Verbose;

    const char* const pszBegin  = "CRenderDeviceD3D11::BeginFrame";
    const char* const pszClear  = "CRenderDeviceD3D11::Clear";
    const char* const pszTarget = "CRenderDeviceD3D11::SetRenderTarget";
    const std::string sSlot = "(nCurThreadProcess >= 0) && (nCurThreadProcess < 2)";
    const ko_test::LoggedCase aCases[] = {
        {ko_test::ProcessErrorLine("m_pD3DImmediateContext", 713, pszBegin), [&] { EXPECT_FALSE(NoDevice.BeginFrame(0)); }},
        {ko_test::ProcessErrorLine(sSlot.c_str(), 714, pszBegin), [&] { EXPECT_FALSE(Device->BeginFrame(2)); }},
        {ko_test::ProcessErrorLine(sSlot.c_str(), 714, pszBegin), [&] { EXPECT_FALSE(Device->BeginFrame(-1)); }},
        {ko_test::ProcessErrorLine("m_pD3DSwapChain", 738, "CRenderDeviceD3D11::EndFrame"), [&] { NoDevice.EndFrame(); }},
        {ko_test::ProcessErrorLine("m_pD3DImmediateContext", 2798, pszClear), [&] { NoDevice.Clear(CLEAR_TARGET, 0, 1, 0); }},
        {ko_test::ProcessErrorLine("m_pDepthStencilView", 2799, pszClear),
         [&] { NoWindow->Clear(CLEAR_ZBUFFER, 0, 1, 0); }},
        {ko_test::ProcessErrorLine("apRenderTargetView[0]", 2805, pszClear),
         [&] {
             ASSERT_TRUE(Device->SetRenderTarget(2, 2, 0, 0, 0)); // a depth texture has no colour view
             Device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1, 0);
         }},
        {ko_test::ProcessErrorLine("pDepthStencilView", 2824, pszClear),
         [&] {
             ASSERT_TRUE(Device->SetRenderTarget(1, TARGET_NO_DEPTH, 0, 0, 0));
             Device->Clear(CLEAR_STENCIL, 0, 1, 0);
         }},
        {ko_test::ProcessErrorLine("m_pD3DImmediateContext", 3161, "CRenderDeviceD3D11::SetViewport"),
         [&] { NoDevice.SetViewport(0, 0, 1, 1, 0, 1); }},
        {ko_test::ProcessErrorLine("m_pD3DImmediateContext", 2288, pszTarget),
         [&] { EXPECT_FALSE(NoDevice.SetRenderTarget(0, 0, 0, 0, 0)); }},
        {ko_test::ProcessErrorLine("!HWTex.IsNull()", 2304, pszTarget),
         [&] { EXPECT_FALSE(Device->SetRenderTarget(999, 0, 0, 0, 0)); }},
        {ko_test::ProcessErrorLine("!HWTex.IsNull()", 2349, pszTarget),
         [&] { EXPECT_FALSE(Device->SetRenderTarget(1, 999, 0, 0, 0)); }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
}

// Colour targets 1 to 3 behind a colour target 0 that has no colour view (a
// depth texture) are refused: nothing is bound, and the draw after it runs
// on the targets bound before (Wine's Direct3D faults on such a set). A depth
// texture alone as colour target 0 still binds for a depth-only pass.
TEST(Frame, ExtraColourTargetsNeedAColourTargetZero)
{
    KO_REQUIRE_D3D();
    CWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create());
    ASSERT_TRUE(Device->CreateTextureRenderTarget(1, TEXTURE_FORMAT_R8G8B8A8, 16, 16, false, false));
    ASSERT_TRUE(Device->CreateTextureDepthStencil(2, 16, 16));
    for (UINT uResId : {1u, 2u})
        Device.ReleaseAtEnd(uResId);
    const HWTexView Target = Device->_GetTexture(1), Depth = Device->_GetTexture(2);
    ASSERT_TRUE(Device->SetRenderTarget(1, TARGET_NO_DEPTH, 0, 0, 0));

    ko_test::CVerboseLog      Verbose;
    const ko_test::AnyLineCase aCases[] = {
        {ko_test::ProcessErrorAtAnyLine("!bExtraWithoutFirst", "CRenderDeviceD3D11::SetRenderTarget"),
         [&] { EXPECT_FALSE(Device->SetRenderTarget(2, TARGET_NO_DEPTH, 1, 0, 0)); }},
        {ko_test::ProcessErrorAtAnyLine("!bExtraWithoutFirst", "CRenderDeviceD3D11::SetRenderTarget"),
         [&] { EXPECT_FALSE(Device->SetRenderTarget(2, 2, 0, 0, 1)); }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
    EXPECT_EQ(Device.BoundTargets(4), (Views{Target.pRTV, nullptr, nullptr, nullptr}));
    Device->DrawPrimitive(ko_graph_dx11::PT_TRIANGLE_LIST, 0, 1);

    ASSERT_TRUE(Device->SetRenderTarget(2, 2, 0, 0, 0));
    EXPECT_EQ(Device.BoundTargets(4), (Views{nullptr, nullptr, nullptr, nullptr}));
    EXPECT_EQ(Device.BoundDepth(), Depth.pDSV);
    Device->DrawPrimitive(ko_graph_dx11::PT_TRIANGLE_LIST, 0, 1);
}

// A new device is occluded: its first frame does not wait and only tests
// the presentation; then frames wait on their query and present with the
// sync interval of the vsync setting.
TEST(Frame, FramesPaceAndPresent)
{
    KO_REQUIRE_D3D();
    ko_test::CWrappedWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create(false, true));
    ko_test::CFakeDXGISwapChain* pSwapChain = Device.SwapChain();
    ko_test::CFakePlatform&      Platform   = Device.m_Platform;

    EXPECT_TRUE(Device->IsOccluded());
    UINT uClockReads = Platform.m_nTimeGetTime;
    EXPECT_TRUE(Device->BeginFrame(0));
    EXPECT_EQ(Platform.m_nTimeGetTime, uClockReads + 1); // no wait
    Device->EndFrame();
    EXPECT_FALSE(Device->IsOccluded());

    uClockReads = Platform.m_nTimeGetTime;
    EXPECT_TRUE(Device->BeginFrame(1));
    EXPECT_GT(Platform.m_nTimeGetTime, uClockReads + 1); // polled its query
    Device->EndFrame();
    Device->m_bVSync = false;
    EXPECT_TRUE(Device->BeginFrame(0));
    Device->EndFrame();

    ASSERT_EQ(pSwapChain->m_Presents.size(), 3u);
    EXPECT_EQ(pSwapChain->m_Presents[0].uSyncInterval, 0u);
    EXPECT_EQ(pSwapChain->m_Presents[0].uFlags, (UINT)DXGI_PRESENT_TEST);
    EXPECT_EQ(pSwapChain->m_Presents[1].uSyncInterval, 1u);
    EXPECT_EQ(pSwapChain->m_Presents[1].uFlags, 0u);
    EXPECT_EQ(pSwapChain->m_Presents[2].uSyncInterval, 0u);
    EXPECT_EQ(pSwapChain->m_Presents[2].uFlags, 0u);
}

// Each failure of Present pauses presentation until a test present
// succeeds: a removed device is traced with its reason, a reset device is
// reset, a lost full screen is quiet, any other failure traced. An occluded
// window pauses presentation as well, and frames stop waiting meanwhile.
TEST(Frame, PresentFailuresPauseUntilATestPresentSucceeds)
{
    KO_REQUIRE_D3D();
    ko_test::CWrappedWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create());
    ko_test::CFakeDXGISwapChain* pSwapChain = Device.SwapChain();
    ko_test::CFakePlatform&      Platform   = Device.m_Platform;
    ASSERT_TRUE(Device.PresentFirst());

    const std::string sReason = Device.RemovedReasonLine();
    auto Fail = [&](HRESULT hr) {
        pSwapChain->m_PresentResults.push_back(hr);
        Device->EndFrame();
        EXPECT_TRUE(Device->IsOccluded());
        const size_t uPresents = pSwapChain->m_Presents.size();
        Device->EndFrame();
        EXPECT_EQ(pSwapChain->m_Presents.size(), uPresents + 1);
        EXPECT_EQ(pSwapChain->m_Presents.back().uFlags, (UINT)DXGI_PRESENT_TEST);
        EXPECT_FALSE(Device->IsOccluded());
    };
    const ko_test::LoggedCase aCases[] = {
        {ko_test::DXErrorLine(DXGI_ERROR_DEVICE_REMOVED, "CRenderDeviceD3D11::EndFrame", 779, "Present"),
         [&] { Fail(DXGI_ERROR_DEVICE_REMOVED); }},
        {sReason, [&] { Fail(DXGI_ERROR_DEVICE_REMOVED); }},
        {ko_test::DXErrorLine(E_OUTOFMEMORY, "CRenderDeviceD3D11::EndFrame", 783, "Present"),
         [&] { Fail(E_OUTOFMEMORY); }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);

    // A reset device is reset at once; a lost full screen says nothing.
    const std::string sLogBefore = ko_test::ReadDeviceLog();
    Device.m_Notify.ClearCalls();
    Fail(DXGI_ERROR_DEVICE_RESET);
    EXPECT_EQ(Device.m_Notify.Calls(),
              (Calls{"OnDeviceLost", "CreateDepthTexture(64,64)", "OnDeviceReset(64,64,32,60,1)"}));
    EXPECT_EQ(Device.BoundTargets(1)[0], Device->m_pRenderTargetView);
    Fail(DXGI_ERROR_NONEXCLUSIVE);
    EXPECT_EQ(ko_test::ReadDeviceLog(), sLogBefore);

    // Occluded: frames do not wait, test presents go on while it lasts.
    pSwapChain->m_PresentResults = {DXGI_STATUS_OCCLUDED, DXGI_STATUS_OCCLUDED};
    Device->EndFrame();
    EXPECT_TRUE(Device->IsOccluded());
    const UINT uClockReads = Platform.m_nTimeGetTime;
    EXPECT_TRUE(Device->BeginFrame(0));
    EXPECT_EQ(Platform.m_nTimeGetTime, uClockReads + 1);
    Device->EndFrame();
    EXPECT_TRUE(Device->IsOccluded());
    EXPECT_EQ(pSwapChain->m_Presents.back().uFlags, (UINT)DXGI_PRESENT_TEST);
    Device->EndFrame();
    EXPECT_FALSE(Device->IsOccluded());
    EXPECT_EQ(ko_test::ReadDeviceLog(), sLogBefore);

    // The frame after a reset draws into the new back buffer.
    Device->Clear(CLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    ID3D11Texture2D* pBackBuffer = Device.BackBuffer();
    ExpectTexture(pBackBuffer, 0xFF0000FFu, __LINE__);
    pBackBuffer->Release();
}

// A query that never signals: BeginFrame polls until the clock has passed
// 2000 ms (across the clock's wrap), ends the query again and goes on.
TEST(Frame, BeginFrameStopsWaitingAfter2000ms)
{
    ko_test::CTestDevice   Device(ko_test::CTestDevice::Fake);
    ko_test::CFakePlatform Platform;
    const D3D11_QUERY_DESC Desc = {D3D11_QUERY_EVENT, 0};
    for (ID3D11Query*& rpQuery : Device->m_pQueryPerf)
        ASSERT_EQ(Device.FakeDevice()->CreateQuery(&Desc, &rpQuery), S_OK);
    ko_test::CFakeQuery::From(Device->m_pQueryPerf[0])->SetResult((BOOL)FALSE, S_FALSE);
    ko_test::CFakeQuery::From(Device->m_pQueryPerf[1])->SetResult((BOOL)TRUE, S_OK);
    Device->m_bOccluded = false;
    ko_test::CFakeCallJournal& rJournal = Device.FakeContext()->Journal();

    Platform.SetClock(0xFFFFFF00u, 100);
    rJournal.Clear();
    EXPECT_TRUE(Device->BeginFrame(0));
    EXPECT_EQ(rJournal.Count(ko_test::EFakeCall::GetData), 20u); // at +100 ms to +2000 ms
    ASSERT_FALSE(rJournal.Entries().empty());
    EXPECT_EQ(rJournal.Entries().back().Text(),
              ko_test::FakeCallText(ko_test::EFakeCall::End, (ID3D11Asynchronous*)Device->m_pQueryPerf[0]));

    rJournal.Clear();
    EXPECT_TRUE(Device->BeginFrame(1));
    EXPECT_EQ(rJournal.Count(ko_test::EFakeCall::GetData), 1u);
    EXPECT_EQ(rJournal.Count(ko_test::EFakeCall::End), 1u);
}
