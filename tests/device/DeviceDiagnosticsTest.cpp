// What the window side tells a developer: the names of its objects on Wine's
// swap chain, the wait BeginFrame counts, the report of a removed device, and
// the GPU frame time.
#include <gtest/gtest.h>

#include <string>

#include "WindowTestKit.h"
#include "diagnostics/ErrorTrace.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeDXGI.h"
#include "fakes/FakePlatform.h"
#include "harness/DebugNames.h"
#include "harness/LogFiles.h"
#include "harness/RefusalTable.h"

using ko_test::CTestDevice;
using ko_test::CWindowDevice;
using ko_test::DebugName;
using ko_test::WINDOW_DEPTH_ID;

// Every object of the window side is named, and named again when a reset
// makes it anew.
TEST(DeviceDiagnostics, TheWindowSideNamesItsObjects)
{
    KO_REQUIRE_D3D();
    CWindowDevice Device(64, 48);
    ASSERT_TRUE(Device.Create());
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        SCOPED_TRACE(nPass ? "after a reset" : "after the creation");
        ID3D11Texture2D* pBackBuffer = Device.BackBuffer();
        EXPECT_EQ(DebugName(Device->m_pD3DSwapChain), "swap chain");
        EXPECT_EQ(DebugName(pBackBuffer), "back buffer");
        EXPECT_EQ(DebugName(Device->m_pRenderTargetView), "back buffer view");
        EXPECT_EQ(DebugName(Device->m_pQueryPerf[0]), "frame query 0");
        EXPECT_EQ(DebugName(Device->m_pQueryPerf[1]), "frame query 1");
        const std::string strDepth = "texture " + std::to_string(WINDOW_DEPTH_ID) + " (INTZ depth, R32_FLOAT, 64x48)";
        EXPECT_EQ(DebugName(Device->m_pDepthStencilView), strDepth + " DSV");
        EXPECT_EQ(DebugName(Device->_GetTexture(WINDOW_DEPTH_ID).pSRV), strDepth + " SRV");
        if (pBackBuffer)
            pBackBuffer->Release();
        ASSERT_TRUE(Device->ResetDevice());
    }
}

// The wait is measured on the clock BeginFrame already reads: against a GPU
// that never answers, from the start to the read that ends the wait.
TEST(DeviceDiagnostics, BeginFrameCountsItsWait)
{
    ko_test::CFakePlatform Platform;
    Platform.SetClock(1000, 500);
    CTestDevice Device(CTestDevice::Fake);
    const D3D11_QUERY_DESC Desc = {D3D11_QUERY_EVENT, 0};
    for (ID3D11Query*& rpQuery : Device->m_pQueryPerf)
        ASSERT_EQ(Device->m_pD3DDevice->CreateQuery(&Desc, &rpQuery), S_OK);
    ko_test::CFakeQuery::From(Device->m_pQueryPerf[0])->SetResult(0u, S_FALSE);
    Device->m_bOccluded = false;

    const UINT uClockReads = Platform.m_nTimeGetTime;
    ASSERT_TRUE(Device->BeginFrame(0)); // polls at +500 .. +2000, gives up at +2500
    EXPECT_EQ(Platform.m_nTimeGetTime, uClockReads + 6);
    ASSERT_TRUE(Device->BeginFrame(1)); // signalled at the first poll, 500 later
    RenderDeviceStatsDX Stats = {};
    Stats.uSize = sizeof(Stats);
    ASSERT_TRUE(GetRenderDeviceStatsDX(Device.Get(), &Stats));
    EXPECT_EQ(Stats.uFrame, 1u);
    EXPECT_EQ(Stats.uWaitMilliseconds, 2500u);
    ASSERT_TRUE(Device->BeginFrame(0));
    ASSERT_TRUE(GetRenderDeviceStatsDX(Device.Get(), &Stats));
    EXPECT_EQ(Stats.uWaitMilliseconds, 500u);
}

// A removed device fails every Present: its reason and the figures of the
// frame that failed are told once, until a Present succeeds again; the trace
// of each failure stays.
TEST(DeviceDiagnostics, ARemovedDeviceIsReportedOnceWithItsFrame)
{
    KO_REQUIRE_D3D();
    ko_test::CWrappedWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create());
    ko_test::CFakeDXGISwapChain* pSwapChain = Device.SwapChain();
    ASSERT_TRUE(Device.PresentFirst());

    const std::string strReason = Device.RemovedReasonLine();
    const std::string strTrace =
        ko_test::DXErrorLine(DXGI_ERROR_DEVICE_REMOVED, "CRenderDeviceD3D11::EndFrame", 779, "Present");
    auto Count = [](const std::string& rLog, const std::string& rLine) {
        return ko_test::CountOccurrences(rLog, rLine);
    };

    for (int nEpisode = 0; nEpisode < 2; ++nEpisode)
    {
        SCOPED_TRACE(nEpisode ? "removed again after a good present" : "removed");
        ASSERT_TRUE(Device->BeginFrame(0));
        const float afRegister[4] = {};
        // 16 bytes; one map on the whole-buffer path, none on the ring before a draw.
        Device->SetPixelShaderConstantF(0, afRegister, 1);
        const char* pszMaps = Device->m_ShaderConstants.m_Ring.m_pContext1 ? "0" : "1";
        const UINT        uFrame  = Device->m_Stats.m_Frame.uFrame;
        const std::string strBefore = ko_test::ReadDeviceLog();
        pSwapChain->m_PresentResults = {DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_DEVICE_REMOVED};
        Device->EndFrame();
        Device->EndFrame();
        const std::string strLog = ko_test::ReadDeviceLog();
        EXPECT_EQ(Count(strLog, strTrace), Count(strBefore, strTrace) + 2);
        EXPECT_EQ(Count(strLog, strReason), Count(strBefore, strReason) + 1);
        const std::string strFrame = "Device removed in frame " + std::to_string(uFrame) +
                                     ": 0 draws (0 plain, 0 indexed, 0 instanced, 0 indexed instanced; 0 viewport "
                                     "quads, 0 refused), 0 primitives, 0 topology changes; state binds 0/0/0/0, "
                                     "created 0/0/0/0 (blend/rasterizer/depth-stencil/sampler); " +
                                     pszMaps + " constant maps, 16 constant bytes;";
        EXPECT_EQ(Count(strLog, strFrame), Count(strBefore, strFrame) + 1) << strLog;
        Device->EndFrame(); // the test present succeeds
        EXPECT_FALSE(Device->IsOccluded());
        Device->_CommitShaderConstants(); // unmapped: the next frame maps again
    }
}

// Wine's timestamp queries deliver: within a few frames the record holds a
// GPU time of an earlier frame, and BeginFrame never waited for it.
TEST(DeviceDiagnostics, GpuFrameTimeArrivesOnWine)
{
    KO_REQUIRE_D3D();
    ko_test::CFakePlatform Platform;
    Platform.SetEnvironment("KO_DX11_GPU_TIME", "1");
    CWindowDevice Device(64, 64);
    ASSERT_TRUE(Device.Create());
    RenderDeviceStatsDX Stats = {};
    Stats.uSize               = sizeof(Stats);
    for (UINT uFrame = 0; uFrame < 20 && !Stats.uGpuFrame; ++uFrame)
    {
        ASSERT_TRUE(Device->BeginFrame((INT)(uFrame & 1)));
        Device->Clear(1, 0xFF204060u, 1.0f, 0);
        Device->EndFrame();
        ASSERT_TRUE(GetRenderDeviceStatsDX(Device.operator->(), &Stats));
    }
    ASSERT_NE(Stats.uGpuFrame, 0u) << "no GPU time in 20 frames";
    EXPECT_LT(Stats.uGpuFrame, Stats.uFrame);
    EXPECT_LT(Stats.uGpuMicroseconds, 10000000u);
}
