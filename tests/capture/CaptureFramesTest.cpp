// KO_DX11_CAPTURE_FRAMES: the frames' work only inside the range, what later
// frames start from always; the settings as the environment gives them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "CaptureTestKit.h"
#include "capture/CaptureDevice.h"
#include "harness/TestDevice.h"

using namespace ko_test;
using namespace ko_graph_dx11::trace;
using ko_graph_dx11::CaptureSettings;
using ko_graph_dx11::CCaptureDevice;

// Four frames run on a fake device with the range 1 to 2. Frames 0 and 3 keep their SetRenderState
// but lose BeginFrame, the draw and EndFrame, since a later frame may still draw with that state.
TEST(CaptureFrames, OutsideTheRangeOnlyTheFramesWorkIsLeftOut)
{
    {
        CTestDevice     Device(CTestDevice::Fake);
        CaptureSettings Settings;
        Settings.File        = "frames.trace";
        Settings.uFirstFrame = 1;
        Settings.uLastFrame  = 2;
        CCaptureDevice Capture(Device.Get(), Settings);
        for (int nFrame = 0; nFrame < 4; ++nFrame)
        {
            Capture.BeginFrame(nFrame & 1);
            Capture.SetRenderState(7, (UINT)nFrame);
            Capture.DrawPrimitive(4, (UINT)nFrame, 1);
            Capture.EndFrame();
        }
        // The capture is detached and leaves scope before the trace is read back below.
        Capture.Detach();
    }
    std::vector<CapturedCall> Calls;
    std::string               Error;
    ASSERT_TRUE(ReadCalls(ReadWholeFile("frames.trace"), Calls, Error)) << Error;
    // Slot and first value of each call.
    std::vector<std::string> Seen;
    for (const CapturedCall& rCall : Calls)
        Seen.push_back(std::to_string(rCall.bySlot) + (rCall.Values.empty() ? "" : ":" + std::to_string(rCall.Values[0].uBits)));
    // Slot 9 is SetRenderState, 51 BeginFrame, 12 DrawPrimitive and 52 EndFrame. Frame 0 leaves
    // one call, frames 1 and 2 four each, frame 3 one, and the capture's end adds slot 0 without
    // values: 1 + 4 + 4 + 1 + 1 = 11.
    EXPECT_EQ(Seen, (std::vector<std::string>{"9:7", "51:1", "9:7", "12:4", "52", "51:0", "9:7", "12:4", "52", "9:7",
                                              "0"}));
    // The draws recorded are those of frames 1 and 2.
    ASSERT_EQ(Calls.size(), 11u);
    EXPECT_EQ(Calls[3].Values[1].uBits, 1u);
    EXPECT_EQ(Calls[7].Values[1].uBits, 2u);
}

TEST(CaptureFrames, TheSettingsAsTheEnvironmentGivesThem)
{
    struct Case
    {
        const char* pszFrames;
        uint32_t    uFirst, uLast;
    };
    // A null text removes the variable, which gives the same full range as a text that is refused.
    // The last case is refused because its end does not fit in 32 bits.
    const Case aCases[] = {
        {nullptr, 0, 0xFFFFFFFFu}, {"3", 3, 3}, {"2-5", 2, 5}, {"0-0", 0, 0},
        // Not A-B: every frame, with a log line.
        {"5-2", 0, 0xFFFFFFFFu}, {"-1", 0, 0xFFFFFFFFu}, {"1-", 0, 0xFFFFFFFFu}, {"x", 0, 0xFFFFFFFFu},
        {"1-99999999999", 0, 0xFFFFFFFFu},
    };
    SetEnvironmentVariableA("KO_DX11_CAPTURE", "any.trace");
    for (const Case& rCase : aCases)
    {
        SetEnvironmentVariableA("KO_DX11_CAPTURE_FRAMES", rCase.pszFrames);
        // Fresh settings for each case, so bounds read for the one before cannot pass for this
        // one's answer.
        CaptureSettings Settings;
        EXPECT_TRUE(ko_graph_dx11::ReadCaptureSettings(Settings));
        EXPECT_EQ(Settings.File, "any.trace");
        EXPECT_EQ(Settings.uFirstFrame, rCase.uFirst) << (rCase.pszFrames ? rCase.pszFrames : "(none)");
        EXPECT_EQ(Settings.uLastFrame, rCase.uLast) << (rCase.pszFrames ? rCase.pszFrames : "(none)");
    }
    // The environment belongs to the whole process: both variables are removed for the check below
    // and for the tests that run later.
    SetEnvironmentVariableA("KO_DX11_CAPTURE_FRAMES", nullptr);
    SetEnvironmentVariableA("KO_DX11_CAPTURE", nullptr);
    CaptureSettings Settings;
    EXPECT_FALSE(ko_graph_dx11::ReadCaptureSettings(Settings)) << "no file: no capture";
}
