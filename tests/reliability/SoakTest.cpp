// The short form of the soak (benchmarks/bench_soak.cpp runs the long one):
// 600 frames of harness/SoakLoop.h, a full window-side rebuild among them.
// After the first 100 frames nothing may grow: the references on the
// Direct3D device stay exact, handles and private bytes within noise.
#include <gtest/gtest.h>

#include <vector>

#include "dlss/NGXCore.h"
#include "dlss/NGXReferenceCore.h"
#include "harness/SoakLoop.h"
#include "harness/TestDevice.h"
#include "harness/TestWindow.h"

TEST(Soak, SixHundredFramesLeaveNothingBehind)
{
    KO_REQUIRE_D3D();
    ko_graph_dx11::CNGXReferenceCore Core;
    ko_graph_dx11::CNGXCoreOverride  Override(&Core);
    ko_test::CTestWindow             Window(64, 64, true);
    ko_test::CTestDevice             Device;
    std::vector<ko_test::SoakSample> Samples;
    Device->m_pDriverList = new ko_graph_dx11::CDriverList; // as after the host's pre-initialisation
    Device->m_pDriverList->Enumerate();
    Device->_SelectDriver();
    {
        ko_test::CSoak Soak(Device.Get(), Window);
        ASSERT_TRUE(Soak.Start()) << Soak.m_pszFailed;
        ASSERT_TRUE(Soak.Run(600, 100, Samples)) << "frame " << Soak.m_uFrame << ": " << Soak.m_pszFailed;
    }
    ASSERT_EQ(Samples.size(), 6u);
    const ko_test::SoakSample& rBase = Samples[0];
    for (const ko_test::SoakSample& r : Samples)
    {
        SCOPED_TRACE(testing::Message() << "frame " << r.uFrame);
        EXPECT_EQ(r.uDeviceRefs, rBase.uDeviceRefs);
        EXPECT_LE(r.dwHandles, rBase.dwHandles + 16);
        EXPECT_LE(r.uPrivateBytes, rBase.uPrivateBytes + ((SIZE_T)8 << 20));
    }
    printf("[ soak ] frame 100: %llu private bytes, %lu handles, %lu device refs; frame 600: %llu, %lu, %lu\n",
           (unsigned long long)rBase.uPrivateBytes, rBase.dwHandles, rBase.uDeviceRefs,
           (unsigned long long)Samples.back().uPrivateBytes, Samples.back().dwHandles, Samples.back().uDeviceRefs);
}
