// Starting NGX, the capability questions, the render size, the shutdown.
#include <gtest/gtest.h>

#include "dlss/DLSSTestKit.h"
#include "fakes/FakeD3D11Device.h"
#include "RenderDeviceDXNames.h"

using ko_graph_dx11::CRenderDeviceD3D11;
using ko_test::CDLSSDevice;
using ko_test::CFakeNGXCore;
using ko_test::CLogSince;

namespace
{

// HasOnce compares the whole text after the level and ">: ", so the punctuation is part of the
// match. 0xbad00002 is the result the NGX start gives when no core is installed.
const char s_szNotAvailable[] = "NVIDIA NGX not available on this hardware or platform., error code = 0xbad00002, "
                                "info: NVSDK_NGX_Result_FAIL_PlatformError";
const char s_szQueryBeforeStart[] = "Attempt to QueryOptimalSettings without DLSS being initialized.";
const char s_szReleaseWithFeatureHeld[] =
    "Attempt to release DLSS before features have been released!  Releasing now but should check your code.";
const char s_szDriverReported[] =
    "NVIDIA DLSS Minimum driver version was reported as: minDriverVersionMajor = 0. minDriverVersionMinor = 0.";

TEST(DLSSWithoutCore, ReportsUnavailableAndRefusesEverything)
{
    KO_REQUIRE_D3D();
    CDLSSDevice Device(nullptr);
    CLogSince   Log;
    // Marker values: a refused query must leave the caller's sizes as they were, so 7 and 9 have
    // to come back.
    UINT        uWidth = 7, uHeight = 9;

    EXPECT_FALSE(Device->IsDLSSAvailable());
    EXPECT_TRUE(Log.HasOnce("INFO ", s_szNotAvailable)) << Log.Text();
    EXPECT_FALSE(Device->CreateDLSS());

    // From here HasOnce counts afresh; lines from the failed starts above would otherwise stay in
    // the text it searches.
    Log.Mark();
    EXPECT_FALSE(Device->QueryOptimalSettings(3840, 2160, &uWidth, &uHeight, 0, 0));
    EXPECT_EQ(7u, uWidth);
    EXPECT_EQ(9u, uHeight);
    EXPECT_TRUE(Log.HasOnce("ERROR", s_szQueryBeforeStart)) << Log.Text();
    EXPECT_FALSE(Device->QueryOptimalSettings(3840, 2160, nullptr, &uHeight, 0, 0));
    EXPECT_FALSE(Device->QueryOptimalSettings(3840, 2160, &uWidth, nullptr, 0, 0));
    // Searched for as a substring because both null-pointer calls above may have logged it, and
    // HasOnce fails on two equal lines.
    EXPECT_TRUE(Log.Text().find("QueryOptimalSettings parameters error.\n") != std::string::npos);

    Log.Mark();
    EXPECT_FALSE(Device->CreateDLSSFeature(960, 540, 1920, 1080, 0));
    EXPECT_FALSE(ko_test::EvaluateSimple(*Device, 1, 2, 960, 540));
    EXPECT_TRUE(Log.HasOnce("ERROR", "Attempt to CreateDLSSFeature without DLSS being initialized.")) << Log.Text();
    EXPECT_TRUE(Log.HasOnce("ERROR", "DLSS is not available - could not evaluate SuperSampling")) << Log.Text();

    Log.Mark();
    // Releasing without a start is silent, even when repeated. The destructor of CDLSSDevice
    // depends on this, as it releases again after tests that have already released.
    Device->ReleaseDLSSFeature();
    Device->ReleaseDLSS();
    Device->ReleaseDLSS();
    EXPECT_TRUE(Log.Empty()) << Log.Text();
}

TEST(DLSSWithoutCore, WithoutDirect3DDeviceNothingStarts)
{
    // Declared before the override and the device, so it is destroyed after them and the installed
    // pointer stays valid for as long as it can be used.
    CFakeNGXCore                   Core;
    ko_graph_dx11::CNGXCoreOverride Override(&Core);
    CRenderDeviceD3D11             Device; // never pre-initialised
    CLogSince                      Log;

    EXPECT_FALSE(Device.IsDLSSAvailable());
    EXPECT_TRUE(Log.HasOnce("ERROR", "Attempt to CreateDLSS without device.")) << Log.Text();
    // The missing Direct3D device is noticed before the core is called at all, so not even an Init
    // is recorded.
    EXPECT_TRUE(Core.m_Journal.empty());
}

TEST(DLSSStart, StartsOnTheDeviceWithTheBuildSettingsOnce)
{
    KO_REQUIRE_D3D();
    CFakeNGXCore Core;
    CDLSSDevice  Device(&Core);
    CLogSince    Log;

    EXPECT_TRUE(Device->IsDLSSAvailable());
    EXPECT_TRUE(Log.HasOnce("INFO ", s_szDriverReported)) << Log.Text();
    // The fake core keeps the arguments of its Init, which shows what the render device passed:
    // its own Direct3D device, the current directory as data path and the API version.
    EXPECT_EQ(Device->m_pD3DDevice, Core.m_pInitDevice);
    EXPECT_EQ(L".", Core.m_strDataPath);
    EXPECT_EQ(0x14u, (unsigned)Core.m_eSDKVersion);

    // Already started on this device: neither a second start nor a lost block.
    EXPECT_TRUE(Device->CreateDLSS());
    EXPECT_TRUE(Device->IsDLSSAvailable());
    // IsDLSSAvailable, CreateDLSS and IsDLSSAvailable again have run by now, and one start with
    // one capability block has to serve the three.
    EXPECT_EQ(1u, Core.Count("Init"));
    EXPECT_EQ(1u, Core.Count("GetCapabilities"));

    Device->ReleaseDLSS();
    EXPECT_EQ(1u, Core.Count("Shutdown"));
    EXPECT_FALSE(Device->QueryOptimalSettings(1920, 1080, nullptr, nullptr, 0, 0));
}

// Each capability answer that keeps DLSS off, asked twice: NGX starts once,
// stays started, and the message comes each time.
TEST(DLSSStart, CapabilitiesThatKeepDLSSOff)
{
    KO_REQUIRE_D3D();
    // With bOmit the capability is missing from the block and nValue goes unused; otherwise nValue
    // is set as its answer.
    struct Case
    {
        const char* pszName;
        bool        bOmit;
        int         nValue;
        const char* pszLevel;
        const char* pszMessage;
    };
    // The driver flag refuses with 1, the other flags refuse with 0. Available is tried both as 0
    // and as missing, and the two must give the same message.
    const Case aCases[] = {
        {NVSDK_NGX_Parameter_SuperSampling_NeedsUpdatedDriver, false, 1, "INFO ",
         "NVIDIA DLSS cannot be loaded due to outdated driver: Min Driver Version required : minDriverVersionMajor = "
         "470. minDriverVersionMinor = 5."},
        {NVSDK_NGX_Parameter_SuperSampling_MinDriverVersionMinor, true, 0, "ERROR",
         "NVIDIA DLSS Minimum driver version was not reported."},
        {NVSDK_NGX_Parameter_SuperSampling_Available, false, 0, "ERROR",
         "NVIDIA DLSS not available on this hardward/platform."},
        {NVSDK_NGX_Parameter_SuperSampling_Available, true, 0, "ERROR",
         "NVIDIA DLSS not available on this hardward/platform."},
        {NVSDK_NGX_Parameter_SuperSampling_FeatureInitResult, false, 0, "ERROR",
         "NVIDIA DLSS is denied on for this application."},
    };
    for (const Case& rCase : aCases)
    {
        SCOPED_TRACE(std::string(rCase.pszName) + (rCase.bOmit ? " left out" : " set"));
        CFakeNGXCore Core;
        // Set before the row's own change: the first row prints 470 and 5 in its message, and the
        // second row has to be able to take the minor version away again.
        Core.SetCapabilityUI(NVSDK_NGX_Parameter_SuperSampling_MinDriverVersionMajor, 470);
        Core.SetCapabilityUI(NVSDK_NGX_Parameter_SuperSampling_MinDriverVersionMinor, 5);
        if (rCase.bOmit)
            Core.OmitCapability(rCase.pszName);
        else
            Core.SetCapabilityI(rCase.pszName, rCase.nValue);
        // Made after Core in the loop body and so destroyed first; its destructor still calls into
        // the core to shut NGX down.
        CDLSSDevice Device(&Core);
        for (int nCall = 0; nCall < 2; ++nCall)
        {
            CLogSince Log;
            EXPECT_FALSE(Device->IsDLSSAvailable());
            EXPECT_TRUE(Log.HasOnce(rCase.pszLevel, rCase.pszMessage)) << Log.Text();
        }
        EXPECT_EQ(1u, Core.Count("Init"));
        // A refusing capability does not end the start. The shutdown comes with the destructor of
        // Device, after this check.
        EXPECT_EQ(0u, Core.Count("Shutdown"));
    }
}

// Covers the choice of message by the result of Init: FeatureNotSupported shares the "not
// available" text with PlatformError from the test without a core, while the other failures here
// give "Failed to initialize DLSS".
TEST(DLSSStart, FailedStartsAndTheirMessages)
{
    KO_REQUIRE_D3D();
    struct Case
    {
        NVSDK_NGX_Result eInit;
        const char*      pszMessage;
    };
    // The last row uses a failure value that has no name, so the code must still be printed in hex
    // and the name replaced by the fallback text.
    const Case aCases[] = {
        {NVSDK_NGX_Result_FAIL_FeatureNotSupported,
         "NVIDIA NGX not available on this hardware or platform., error code = 0xbad00001, info: "
         "NVSDK_NGX_Result_FAIL_FeatureNotSupported"},
        {NVSDK_NGX_Result_FAIL_OutOfDate,
         "Failed to initialize DLSS, error code = 0xbad0000c, info: NVSDK_NGX_Result_FAIL_OutOfDate"},
        {(NVSDK_NGX_Result)0xBAD000FF,
         "Failed to initialize DLSS, error code = 0xbad000ff, info: unknown NVSDK_NGX_Result value"},
    };
    for (const Case& rCase : aCases)
    {
        CFakeNGXCore Core;
        Core.m_eInitResult = rCase.eInit;
        CDLSSDevice Device(&Core);
        CLogSince   Log;
        EXPECT_FALSE(Device->CreateDLSS());
        EXPECT_TRUE(Log.HasOnce("INFO ", rCase.pszMessage)) << Log.Text();
        EXPECT_EQ(0u, Core.Count("Shutdown"));
    }
}

TEST(DLSSQuery, RenderSizeForEachMode)
{
    KO_REQUIRE_D3D();
    CFakeNGXCore Core;
    CDLSSDevice  Device(&Core);
    ASSERT_TRUE(Device->CreateDLSS());
    struct Case
    {
        UINT uOutWidth, uOutHeight;
        INT  nMode;
        UINT uWidth, uHeight;
    };
    // Mode 0 halves each side and mode 2 takes two thirds: 3840x2160 gives 1920x1080 and
    // 2560x1440. Mode 1 is about 0.588 of each side, so 1920x1080 gives 1129x635 in whole texels.
    // Mode 7 must give the same size as mode 2.
    const Case aCases[] = {
        {3840, 2160, 0, 1920, 1080}, {3840, 2160, 1, 2258, 1270}, {3840, 2160, 2, 2560, 1440},
        {3840, 2160, 7, 2560, 1440}, {1920, 1080, 0, 960, 540},   {1920, 1080, 1, 1129, 635},
        {1920, 1080, 2, 1280, 720},  {1920, 1080, 7, 1280, 720},
    };
    for (const Case& rCase : aCases)
    {
        UINT uWidth = 0, uHeight = 0;
        EXPECT_TRUE(Device->QueryOptimalSettings(rCase.uOutWidth, rCase.uOutHeight, &uWidth, &uHeight, 0,
                                                 rCase.nMode));
        EXPECT_EQ(rCase.uWidth, uWidth) << rCase.uOutWidth << " mode " << rCase.nMode;
        EXPECT_EQ(rCase.uHeight, uHeight) << rCase.uOutHeight << " mode " << rCase.nMode;
    }
    // The two journal entries are Init and GetCapabilities from the start above.
    EXPECT_TRUE(Core.Count("CreateFeature") == 0 && Core.m_Journal.size() == 2); // NGX is not asked
}

} // namespace

namespace
{

// A device un-initialised with NGX running on its Direct3D device takes DLSS
// down with it, so a later device finds nothing made on a released device.
TEST(DLSSLifetime, UnInitReleasesDLSSStartedOnItsDevice)
{
    KO_REQUIRE_D3D();
    CFakeNGXCore                    Core;
    ko_graph_dx11::CNGXCoreOverride Override(&Core);
    {
        // The inner scope ends the first device before the second is made, while the core and its
        // override live on across both.
        ko_test::CTestDevice First;
        ASSERT_TRUE(First->IsDLSSAvailable());
        ASSERT_TRUE(First->CreateDLSSFeature(960, 540, 1920, 1080, 0));
        CLogSince Log;
        First->UnInit();
        EXPECT_TRUE(Log.HasOnce("ERROR", "Attempt to release the device before DLSS has been released!  Releasing "
                                         "DLSS now but should check your code."))
            << Log.Text();
        EXPECT_TRUE(Log.HasOnce("ERROR", s_szReleaseWithFeatureHeld)) << Log.Text();
        // The last two calls show the order: the feature has to go before NGX shuts down. Start
        // and creation have succeeded, so the journal is long enough for end() - 2.
        const std::vector<std::string> Tail(Core.m_Journal.end() - 2, Core.m_Journal.end());
        EXPECT_EQ((std::vector<std::string>{"ReleaseFeature", "Shutdown"}), Tail);
        Log.Mark();
        First->UnInit();
        EXPECT_TRUE(Log.Empty()) << Log.Text();
    }
    ko_test::CTestDevice Second;
    CLogSince            Log;
    UINT                 uWidth = 0, uHeight = 0;
    // Second has not started DLSS itself. As the state is shared by the devices, these refusals
    // prove that the first UnInit cleared it.
    EXPECT_FALSE(ko_test::EvaluateSimple(*Second, 1, 2, 960, 540));
    EXPECT_FALSE(Second->QueryOptimalSettings(1920, 1080, &uWidth, &uHeight, 0, 0));
    EXPECT_TRUE(Log.HasOnce("ERROR", "DLSS is not available - could not evaluate SuperSampling")) << Log.Text();
    EXPECT_TRUE(Log.HasOnce("ERROR", s_szQueryBeforeStart)) << Log.Text();
}

// A device without a Direct3D device of its own leaves another's DLSS alone.
TEST(DLSSLifetime, OtherDevicesLeaveDLSSRunning)
{
    KO_REQUIRE_D3D();
    CFakeNGXCore Core;
    CDLSSDevice  Device(&Core);
    ASSERT_TRUE(Device->CreateDLSS());
    // Holds no Direct3D device, since it was never initialised. Its UnInit must not mistake the
    // running start for its own.
    CRenderDeviceD3D11 Bare;
    Bare.UnInit();
    EXPECT_EQ(0u, Core.Count("Shutdown"));
    UINT uWidth = 0, uHeight = 0;
    EXPECT_TRUE(Bare.QueryOptimalSettings(1920, 1080, &uWidth, &uHeight, 0, 0)); // the state is module-wide
}

} // namespace

namespace
{

// Started on one Direct3D device, a start on another ends the first start
// (its feature and parameter block) instead of losing it.
TEST(DLSSLifetime, StartOnAnotherDeviceEndsTheFirst)
{
    KO_REQUIRE_D3D();
    CFakeNGXCore                    Core;
    ko_graph_dx11::CNGXCoreOverride Override(&Core);
    ko_test::CTestDevice            First;
    // Built on the fake Direct3D device while First uses the shared one, so the two starts are on
    // different devices.
    ko_test::CTestDevice            Second(ko_test::CTestDevice::Fake);
    ASSERT_TRUE(First->CreateDLSS());
    ASSERT_TRUE(First->CreateDLSSFeature(960, 540, 1920, 1080, 0));
    Core.m_Journal.clear();

    CLogSince Log;
    EXPECT_TRUE(Second->CreateDLSS());
    EXPECT_TRUE(Log.HasOnce("ERROR", "Attempt to CreateDLSS while DLSS runs on another device!  Releasing it first."))
        << Log.Text();
    EXPECT_TRUE(Log.HasOnce("ERROR", s_szReleaseWithFeatureHeld)) << Log.Text();
    // The old start must be taken down in full before the new one begins; Init first would leave
    // two starts alive on one core.
    EXPECT_EQ((std::vector<std::string>{"ReleaseFeature", "Shutdown", "Init", "GetCapabilities"}), Core.m_Journal);
    EXPECT_EQ(Second->m_pD3DDevice, Core.m_pInitDevice);

    First->UnInit(); // NGX no longer runs on its device
    // Still the one shutdown from the change of device: the running start no longer belongs to
    // First, whose UnInit must leave it alone.
    EXPECT_EQ(1u, Core.Count("Shutdown"));
    Second->ReleaseDLSS();
    EXPECT_EQ(2u, Core.Count("Shutdown"));
}

} // namespace

namespace
{

// A failed creation leaves a request without a feature; the UnInit that takes
// DLSS down takes the request too, so the next device asks NGX again.
TEST(DLSSLifetime, UnInitAfterAFailedCreationLeavesNoRequest)
{
    KO_REQUIRE_D3D();
    CFakeNGXCore                    Core;
    ko_graph_dx11::CNGXCoreOverride Override(&Core);
    // Makes creations fail while Init and the capabilities still succeed, which is why
    // IsDLSSAvailable is true below.
    Core.m_eCreateResult = NVSDK_NGX_Result_FAIL_UnableToInitializeFeature;
    {
        ko_test::CTestDevice First;
        ASSERT_TRUE(First->IsDLSSAvailable());
        ASSERT_FALSE(First->CreateDLSSFeature(960, 540, 1920, 1080, 0));
        First->UnInit();
        EXPECT_EQ(1u, Core.Count("Shutdown"));
    }
    ko_test::CTestDevice Second;
    CLogSince            Log;
    // The driver line in the log and the second Init show that this answer comes from a new start
    // and not from state the first device left.
    EXPECT_TRUE(Second->IsDLSSAvailable());
    EXPECT_EQ(2u, Core.Count("Init"));
    EXPECT_TRUE(Log.HasOnce("INFO ", s_szDriverReported)) << Log.Text();
    EXPECT_FALSE(ko_test::EvaluateSimple(*Second, 1, 2, 960, 540));
    EXPECT_TRUE(Log.HasOnce("ERROR", "DLSS is not available - could not evaluate SuperSampling")) << Log.Text();
    Second->ReleaseDLSS();
}

// NGX started on one device object's Direct3D device: another device object's
// creation and evaluation never reach the core (the layer refuses its context),
// and its IsDLSSAvailable starts NGX again on its own device.
TEST(DLSSLifetime, ASecondDeviceObjectNeverDrivesNGXStartedOnAnother)
{
    KO_REQUIRE_D3D();
    CFakeNGXCore                    Core;
    ko_graph_dx11::CNGXCoreOverride Override(&Core);
    ko_test::CTestDevice            First;
    ko_test::CTestDevice            Second(ko_test::CTestDevice::Fake);
    // Both devices get textures under ids 1 and 2, so the refusals below come from the foreign
    // context and not from missing textures.
    for (CRenderDeviceD3D11* pDevice : {First.Get(), Second.Get()})
        for (UINT uResId = 1; uResId <= 2; ++uResId)
            ASSERT_TRUE(pDevice->CreateTextureRenderTarget(uResId, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 4, 4, false,
                                                           false));
    ASSERT_TRUE(First->IsDLSSAvailable());
    ASSERT_TRUE(First->CreateDLSSFeature(2, 2, 4, 4, 0));
    Core.m_Journal.clear();

    CLogSince Log;
    // Tries the feature of First through the context of Second. The NGX layer refuses it, so the
    // fake core records no evaluation.
    EXPECT_FALSE(ko_test::EvaluateSimple(*Second, 1, 2, 2, 2));
    EXPECT_TRUE(Log.HasOnce("ERROR", "Failed to NVSDK_NGX_D3D11_EvaluateFeature for DLSS, code = 0xbad00005, info: "
                                     "NVSDK_NGX_Result_FAIL_InvalidParameter"))
        << Log.Text();
    EXPECT_FALSE(Second->CreateDLSSFeature(2, 2, 4, 4, 0)); // releases the first's feature, then is refused
    EXPECT_TRUE(Log.HasOnce("ERROR", "Failed to CreateDLSSFeature, code = 0xbad00005, info: "
                                     "NVSDK_NGX_Result_FAIL_InvalidParameter."))
        << Log.Text();
    EXPECT_EQ((std::vector<std::string>{"ReleaseFeature"}), Core.m_Journal);

    // Its own start: the request the refused creation left goes with the old one.
    Log.Mark();
    EXPECT_TRUE(Second->IsDLSSAvailable());
    EXPECT_TRUE(Log.HasOnce("ERROR", "Attempt to CreateDLSS while DLSS runs on another device!  Releasing it first."))
        << Log.Text();
    EXPECT_TRUE(Log.HasOnce("INFO ", s_szDriverReported)) << Log.Text();
    // The journal was not cleared in between, so the first entry is the release from the refused
    // creation. No second release appears, because that creation left a request but no feature.
    EXPECT_EQ((std::vector<std::string>{"ReleaseFeature", "Shutdown", "Init", "GetCapabilities"}), Core.m_Journal);
    EXPECT_EQ(Second->m_pD3DDevice, Core.m_pInitDevice);
    ASSERT_TRUE(Second->CreateDLSSFeature(2, 2, 4, 4, 0));
    EXPECT_TRUE(ko_test::EvaluateSimple(*Second, 1, 2, 2, 2));
    EXPECT_EQ(Second->m_pD3DImmediateContext, Core.m_pContext);

    // And back: the first device object starts NGX on its own device again.
    EXPECT_TRUE(First->IsDLSSAvailable());
    EXPECT_EQ(First->m_pD3DDevice, Core.m_pInitDevice);
    EXPECT_EQ(2u, Core.Count("Init")); // since the journal was cleared
    First->ReleaseDLSS();
    for (CRenderDeviceD3D11* pDevice : {First.Get(), Second.Get()})
        for (UINT uResId = 1; uResId <= 2; ++uResId)
            pDevice->ReleaseTexture(uResId);
}

} // namespace
