// GPU frame time: the queries around each frame in a ring of three, read
// without flushing and never waited for; the last delivered time in the
// statistics record and the summary line; nothing of it by default.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RenderDeviceDX.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeDXGI.h"
#include "fakes/FakePlatform.h"
#include "harness/LogFiles.h"
#include "harness/TestDevice.h"

using ko_graph_dx11::CGpuTimer;
using ko_test::CFakeQuery;
using ko_test::CTestDevice;
using ko_test::EFakeCall;
using ko_test::FakeCallText;

namespace
{

// A fake device with a window side that presents: frame queries that are
// always signalled and a swap chain that answers S_OK.
void MakePresentable(CTestDevice& rDevice)
{
    const D3D11_QUERY_DESC Desc = {D3D11_QUERY_EVENT, 0};
    for (ID3D11Query*& rpQuery : rDevice->m_pQueryPerf)
    {
        ASSERT_EQ(rDevice.FakeDevice()->CreateQuery(&Desc, &rpQuery), S_OK);
        CFakeQuery::From(rpQuery)->SetResult((BOOL)TRUE, S_OK);
    }
    rDevice->m_pD3DSwapChain = new ko_test::CFakeDXGISwapChain(nullptr);
    rDevice->m_bOccluded     = false;
    rDevice.FakeDevice()->ResetCounts();
}

void Frame(CTestDevice& rDevice)
{
    EXPECT_TRUE(rDevice->BeginFrame(0));
    rDevice->EndFrame();
}

// Results of a slot's three queries: delivered with the times given, or not yet.
void Deliver(const CGpuTimer::Slot& rSlot, UINT64 ullFrequency, BOOL bDisjoint, UINT64 ullBegin, UINT64 ullEnd)
{
    const D3D11_QUERY_DATA_TIMESTAMP_DISJOINT Disjoint = {ullFrequency, bDisjoint};
    CFakeQuery::From(rSlot.pDisjoint)->SetResult(Disjoint);
    CFakeQuery::From(rSlot.pBegin)->SetResult(ullBegin);
    CFakeQuery::From(rSlot.pEnd)->SetResult(ullEnd);
}

void NotYet(const CGpuTimer::Slot& rSlot)
{
    CFakeQuery::From(rSlot.pDisjoint)->SetResult(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT{}, S_FALSE);
    CFakeQuery::From(rSlot.pBegin)->SetResult((UINT64)0, S_FALSE);
    CFakeQuery::From(rSlot.pEnd)->SetResult((UINT64)0, S_FALSE);
}

RenderDeviceStatsDX LastStats(CTestDevice& rDevice)
{
    RenderDeviceStatsDX Stats = {};
    Stats.uSize               = sizeof(Stats);
    EXPECT_TRUE(GetRenderDeviceStatsDX(rDevice.Get(), &Stats));
    return Stats;
}

} // namespace

TEST(GpuTime, EachFrameIsBracketedByItsQueriesAndTheRingIsReadWithoutWaiting)
{
    ko_test::CFakePlatform Platform;
    Platform.SetEnvironment("KO_DX11_GPU_TIME", "1");
    Platform.SetEnvironment("KO_DX11_STATS_INTERVAL", "1");
    Platform.SetClock(5000, 0);
    CTestDevice Device(CTestDevice::Fake);
    MakePresentable(Device);
    ko_test::CFakeCallJournal& rJournal = Device.FakeContext()->Journal();
    const CGpuTimer::Slot*     aSlots   = Device->m_GpuTimer.m_aSlots;
    const UINT                 uNoFlush = D3D11_ASYNC_GETDATA_DONOTFLUSH;
    ID3D11Query*               pPerf    = Device->m_pQueryPerf[0];

    // Frame 1: nine queries made once; the frame opens after the pacing query.
    rJournal.Clear();
    Frame(Device);
    EXPECT_EQ(Device.FakeDevice()->Calls(EFakeCall::CreateQuery), 9u);
    KO_EXPECT_JOURNAL(rJournal,
                      {FakeCallText(EFakeCall::GetData, pPerf, 4u, 0u), FakeCallText(EFakeCall::End, pPerf),
                       FakeCallText(EFakeCall::Begin, aSlots[0].pDisjoint), FakeCallText(EFakeCall::End, aSlots[0].pBegin),
                       FakeCallText(EFakeCall::End, aSlots[0].pEnd), FakeCallText(EFakeCall::End, aSlots[0].pDisjoint)},
                      {EFakeCall::Begin, EFakeCall::End, EFakeCall::GetData});

    // Frames 2 to 5 while the GPU delivers nothing: one look at each pending
    // disjoint query, without a flush, and the clock read only by the pacing.
    for (const CGpuTimer::Slot& rSlot : Device->m_GpuTimer.m_aSlots)
        NotYet(rSlot);
    for (UINT uFrame = 2; uFrame <= 5; ++uFrame)
    {
        SCOPED_TRACE(uFrame);
        rJournal.Clear();
        const UINT uClockBefore = Platform.m_nTimeGetTime;
        Frame(Device);
        EXPECT_EQ(Platform.m_nTimeGetTime - uClockBefore, 2u); // BeginFrame's start and its one poll
        const UINT uPending = uFrame - 1 < 3 ? uFrame - 1 : 3;
        std::vector<std::string> Looks;
        for (const ko_test::FakeCall& rCall : rJournal.Of({EFakeCall::GetData}))
            if (rCall.P(0) != pPerf)
            {
                EXPECT_EQ(rCall.U(2), uNoFlush);
                Looks.push_back(rCall.Text());
            }
        EXPECT_EQ(Looks.size(), uPending);
        // Its slot taken over: a frame three back is given up, not waited for.
        EXPECT_EQ(rJournal.Count(EFakeCall::Begin), 1u);
        EXPECT_EQ(rJournal.Find(EFakeCall::Begin)->P(0), aSlots[(uFrame - 1) % 3].pDisjoint);
    }
    EXPECT_EQ(LastStats(Device).uGpuFrame, 0u);

    // Slots 0 to 2 hold frames 4, 5 and 6 once frame 6 ends. Frame 5's
    // results arrive first, then frame 4's: the newest frame delivered wins,
    // and a disjoint one (the clock changed) is no time at all.
    Frame(Device); // frame 6
    Deliver(aSlots[1], 1000000, FALSE, 1000, 3500);  // frame 5: 2.5 ms
    Frame(Device);                                   // frame 7 collects it
    EXPECT_EQ(Device->m_GpuTimer.m_uLastFrame, 5u);
    EXPECT_EQ(Device->m_GpuTimer.m_uLastMicroseconds, 2500u);
    Deliver(aSlots[2], 1000000, TRUE, 0, 900000);    // frame 6: disjoint
    Deliver(aSlots[0], 2000000, FALSE, 10, 20);      // frame 7, slot 0 again: 5 us
    const std::string sBefore = ko_test::ReadNewestDeviceLog();
    Frame(Device);                                   // frame 8
    EXPECT_EQ(Device->m_GpuTimer.m_uLastFrame, 7u);
    EXPECT_EQ(Device->m_GpuTimer.m_uLastMicroseconds, 5u);
    EXPECT_TRUE(Device->BeginFrame(0)); // frame 8 ends: its record holds what frame 8 knew
    const RenderDeviceStatsDX Stats = LastStats(Device);
    EXPECT_EQ(Stats.uFrame, 8u);
    EXPECT_EQ(Stats.uGpuFrame, 7u);
    EXPECT_EQ(Stats.uGpuMicroseconds, 5u);
    const std::string sLog = ko_test::ReadNewestDeviceLog();
    EXPECT_TRUE(ko_test::LogGained(sBefore, "Statistics of frame 7: ")) << sLog;
    EXPECT_TRUE(ko_test::LogGained(sBefore, "waited 0 ms; GPU 2.500 ms (frame 5)\n")) << sLog;
    EXPECT_TRUE(ko_test::LogGained(sBefore, "waited 0 ms; GPU 0.005 ms (frame 7)\n")) << sLog;
}

// The new figures sit at the record's end: a host built with the older,
// shorter record (128 bytes) gets its bytes only.
TEST(GpuTime, TheFiguresEndTheRecordAndAnOlderHostsRecordStaysItsSize)
{
    static_assert(sizeof(RenderDeviceStatsDX) == 136, "record size");
    static_assert(offsetof(RenderDeviceStatsDX, uGpuMicroseconds) == 128, "record layout");
    static_assert(offsetof(RenderDeviceStatsDX, uGpuFrame) == 132, "record layout");
    ko_test::CFakePlatform Platform;
    Platform.SetEnvironment("KO_DX11_GPU_TIME", "1");
    CTestDevice Device(CTestDevice::Fake);
    MakePresentable(Device);
    Frame(Device);
    Deliver(Device->m_GpuTimer.m_aSlots[0], 1000, FALSE, 0, 3); // 3 ms
    Frame(Device);
    EXPECT_TRUE(Device->BeginFrame(0));

    BYTE abyOld[136];
    memset(abyOld, 0xCD, sizeof(abyOld));
    reinterpret_cast<RenderDeviceStatsDX*>(abyOld)->uSize = 128;
    EXPECT_TRUE(GetRenderDeviceStatsDX(Device.Get(), reinterpret_cast<RenderDeviceStatsDX*>(abyOld)));
    for (UINT i = 128; i < sizeof(abyOld); ++i)
        EXPECT_EQ(abyOld[i], 0xCD) << i;
    const RenderDeviceStatsDX Stats = LastStats(Device);
    EXPECT_EQ(Stats.uGpuMicroseconds, 3000u);
    EXPECT_EQ(Stats.uGpuFrame, 1u);
}

TEST(GpuTime, NothingIsMeasuredByDefault)
{
    ko_test::CFakePlatform Platform;
    Platform.SetEnvironment("KO_DX11_STATS_INTERVAL", nullptr);
    CTestDevice Device(CTestDevice::Fake);
    MakePresentable(Device);
    for (int i = 0; i < 3; ++i)
        Frame(Device);
    EXPECT_EQ(Device.FakeDevice()->Calls(EFakeCall::CreateQuery), 0u);
    EXPECT_EQ(Device.FakeContext()->Journal().Count(EFakeCall::Begin), 0u);
    const RenderDeviceStatsDX Stats = LastStats(Device);
    EXPECT_EQ(Stats.uGpuFrame, 0u);
    EXPECT_EQ(Stats.uGpuMicroseconds, 0u);
}

// A device that makes no timestamp queries says so once and stops asking.
TEST(GpuTime, ADeviceWithoutTimestampQueriesIsToldOnce)
{
    ko_test::CFakePlatform Platform;
    Platform.SetEnvironment("KO_DX11_GPU_TIME", "1");
    CTestDevice Device(CTestDevice::Fake);
    MakePresentable(Device);
    Device.FakeDevice()->FailCall(EFakeCall::CreateQuery, E_OUTOFMEMORY, 2);
    const std::string sBefore = ko_test::ReadNewestDeviceLog();
    for (int i = 0; i < 3; ++i)
        Frame(Device);
    const std::string sLog = ko_test::ReadNewestDeviceLog();
    EXPECT_EQ(ko_test::CountOccurrences(sLog.substr(sBefore.size()),
                                        "GPU frame time unavailable: the device makes no timestamp queries\n"),
              1u)
        << sLog;
    EXPECT_EQ(Device.FakeDevice()->Calls(EFakeCall::CreateQuery), 2u);
    EXPECT_EQ(Device->m_GpuTimer.m_aSlots[0].pDisjoint, nullptr);
}
