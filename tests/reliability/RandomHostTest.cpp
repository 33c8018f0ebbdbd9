// The short form of the random host (benchmarks/bench_random_host.cpp runs
// the long one): seeded sequences over every slot, valid use mixed with
// misuse, on Wine's real device, half of them with DLSS on the reference
// core. Every sanity frame must draw, every checkpoint must find the Direct3D
// devices with the references they had before the host began; a failing
// seed is reported with the shortest call list that still fails. A hang or a
// fault ends the process with the seed and the call (the watchdog).
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "device/RenderDeviceD3D11.h"
#include "harness/LogFiles.h"
#include "harness/RandomHost.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"

namespace
{

const UINT SEEDS = 12;
const UINT CALLS = 600;

ko_test::RandomHostOptions ShortOptions(UINT uSeed)
{
    ko_test::RandomHostOptions Options;
    Options.uSanityEvery     = 150;
    Options.uCheckpointEvery = CALLS; // one a seed, after its last call
    Options.bReferenceCore   = uSeed % 2 == 0;
    return Options;
}

std::string ListText(const std::vector<ko_test::HostCall>& rCalls)
{
    std::string sText;
    for (const ko_test::HostCall& rCall : rCalls)
        sText += "    " + ko_test::HostCallText(rCall) + "\n";
    return sText;
}

} // namespace

TEST(RandomHost, SeededSequencesOverEverySlotLeaveTheDeviceDrawingAndNothingBehind)
{
    KO_REQUIRE_D3D();
    ko_test::CHostWatchdog   Watchdog(60);
    std::vector<UINT>        SlotCalls(71, 0);
    std::vector<ko_test::MemorySample> Samples;
    UINT uCalls = 0, uSanityFrames = 0;
    for (UINT uSeed = 1; uSeed <= SEEDS; ++uSeed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << uSeed);
        const std::vector<ko_test::HostCall> Calls = ko_test::RandomCalls(uSeed, CALLS);
        ko_test::RandomRun Run;
        {
            ko_test::CRandomHost Host(ShortOptions(uSeed));
            Run = Host.Run(Calls);
        }
        uCalls += Run.uCalls;
        uSanityFrames += Run.uSanityFrames;
        for (UINT uSlot = 0; uSlot < 71; ++uSlot)
            SlotCalls[uSlot] += Run.SlotCalls[uSlot];
        Samples.insert(Samples.end(), Run.Samples.begin(), Run.Samples.end());
        if (Run.sFailure.empty())
            continue;
        // The same failure from fewer calls, up to a budget of replays.
        const std::string sFailure = Run.sFailure.substr(0, Run.sFailure.find(':'));
        UINT uReplays = 0;
        const std::vector<ko_test::HostCall> Prefix(Calls.begin(), Calls.begin() + Run.uFailedAt);
        const std::vector<ko_test::HostCall> Shortest =
            ko_test::ShrinkCalls(Prefix, [&](const std::vector<ko_test::HostCall>& rFewer) {
                if (++uReplays > 150)
                    return false;
                ko_test::CRandomHost Again(ShortOptions(uSeed));
                const ko_test::RandomRun Replay = Again.Run(rFewer);
                return Replay.sFailure.substr(0, Replay.sFailure.find(':')) == sFailure;
            });
        ADD_FAILURE() << "seed " << uSeed << " failed after " << Run.uFailedAt << " calls: " << Run.sFailure
                      << "\nshortest list found (" << Shortest.size() << " calls; slot and words):\n"
                      << ListText(Shortest);
    }
    for (UINT uSlot = 1; uSlot <= 70; ++uSlot)
        EXPECT_GT(SlotCalls[uSlot], 0u) << "slot " << uSlot << " (" << ko_test::SlotName(uSlot) << ") never called";
    ASSERT_FALSE(Samples.empty());
    const ko_test::MemorySample& rFirst = Samples.front();
    const ko_test::MemorySample& rLast  = Samples.back();
    printf("[ random host ] %u seeds, %u calls, %u sanity frames; first checkpoint: %llu private bytes, %lu handles; "
           "last: %llu, %lu\n",
           SEEDS, uCalls, uSanityFrames, (unsigned long long)rFirst.uPrivateBytes, rFirst.dwHandles,
           (unsigned long long)rLast.uPrivateBytes, rLast.dwHandles);
    EXPECT_LE(rLast.dwHandles, rFirst.dwHandles + 32);
    EXPECT_LE(rLast.uPrivateBytes, rFirst.uPrivateBytes + ((SIZE_T)64 << 20));
    ko_test::ReleaseSecondD3DDevice();
}

// The same on fake Direct3D devices, which know the platform's rules and
// count their objects: no window side and no drawing there, but every
// checkpoint must find no fake object alive beyond those before the host.
TEST(RandomHost, OnTheFakesEveryObjectGoesBack)
{
    ko_test::CHostWatchdog Watchdog(60);
    for (UINT uSeed = 101; uSeed <= 104; ++uSeed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << uSeed);
        ko_test::RandomHostOptions Options = ShortOptions(uSeed);
        Options.bFakes = true;
        ko_test::CRandomHost     Host(Options);
        const ko_test::RandomRun Run = Host.Run(ko_test::RandomCalls(uSeed, CALLS));
        EXPECT_EQ(Run.sFailure, "") << "after " << Run.uFailedAt << " calls";
        EXPECT_EQ(Run.uCalls, CALLS);
        EXPECT_FALSE(Run.Samples.empty());
    }
}

// A failed sanity frame names the step that did not reach the target, what
// was bound and what the device's log wrote (its checks included), so that a
// failure seen once can be told the device's or the platform's.
TEST(RandomHost, AFailedSanityFrameSaysWhichStepFailedAndWhatTheLogSays)
{
    KO_REQUIRE_D3D();
    using ko_graph_dx11::CRenderDeviceD3D11;
    const struct
    {
        const char*      pszPlanted;
        ko_test::ESanityStep eStep;
        void (*pfnPlant)(CRenderDeviceD3D11&);
        std::vector<std::string> Expected;
    } aCases[] = {
        {"the target unbound before the clear", ko_test::SANITY_BEFORE_CLEAR,
         [](CRenderDeviceD3D11& d) { d.m_pD3DImmediateContext->OMSetRenderTargets(0, nullptr, nullptr); },
         {"sanity frame: SaveRenderTargetToImage after the clear failed",
          ko_test::ProcessErrorLine("apRenderTargetView[0]", 2805, "CRenderDeviceD3D11::Clear"),
          // the read-back's check carries its source line
          "LOG_PROCESS_ERROR(pRenderTargetView) at line ", "in ko_graph_dx11::CRenderDeviceD3D11::SaveRenderTargetToImage",
          "device removed reason 0x00000000"}},
        {"colour writes masked before the draw", ko_test::SANITY_BEFORE_DRAW,
         [](CRenderDeviceD3D11& d) { d.SetRenderState(ko_graph_dx11::RS_COLOR_WRITE_MASK, 0); },
         {"sanity frame: the triangle did not reach the target: read back ffff0000 inside",
          "Direct3D draws issued 1, refused 0", "bound: colour 0 the frame's target, depth none, viewport 1 "
          "(0,0 16x16), scissor off", "random host: sanity frame after 0 calls"}},
    };
    for (const auto& rCase : aCases)
    {
        SCOPED_TRACE(rCase.pszPlanted);
        ko_test::RandomHostOptions Options = ShortOptions(1);
        Options.SanityHook = [&](CRenderDeviceD3D11& d, ko_test::ESanityStep eStep) {
            if (eStep == rCase.eStep)
                rCase.pfnPlant(d);
        };
        ko_test::RandomRun Run;
        {
            ko_test::CRandomHost Host(Options);
            Run = Host.Run({}); // the last sanity frame alone
        }
        EXPECT_EQ(Run.uSanityFrames, 1u);
        for (const std::string& rExpected : rCase.Expected)
            EXPECT_NE(Run.sFailure.find(rExpected), std::string::npos) << rExpected << "\nin: " << Run.sFailure;
    }
    // Unplanted, the same frame passes.
    ko_test::CRandomHost Host(ShortOptions(1));
    EXPECT_EQ(Host.Run({}).sFailure, "");
}

// Shrinking keeps exactly the calls a failure needs: here a list fails when
// it holds a CreateVertexBuffer somewhere before a DrawIndexedPrimitive.
TEST(RandomHost, ShrinkingKeepsOnlyTheCallsTheFailureNeeds)
{
    std::vector<ko_test::HostCall> Calls = ko_test::RandomCalls(7, 300);
    for (ko_test::HostCall& rCall : Calls)
        if (rCall.uSlot == 20 || rCall.uSlot == 13)
            rCall.uSlot = 46;
    Calls[40].uSlot  = 20;
    Calls[250].uSlot = 13;
    UINT uRuns = 0;
    auto Fails = [&](const std::vector<ko_test::HostCall>& rList) {
        ++uRuns;
        bool bCreated = false;
        for (const ko_test::HostCall& rCall : rList)
        {
            bCreated = bCreated || rCall.uSlot == 20;
            if (rCall.uSlot == 13 && bCreated)
                return true;
        }
        return false;
    };
    const std::vector<ko_test::HostCall> Shortest = ko_test::ShrinkCalls(Calls, Fails);
    ASSERT_EQ(Shortest.size(), 2u);
    EXPECT_EQ(Shortest[0].uSlot, 20u);
    EXPECT_EQ(Shortest[0].auWord[0], Calls[40].auWord[0]);
    EXPECT_EQ(Shortest[1].uSlot, 13u);
    EXPECT_LT(uRuns, 700u);
}
