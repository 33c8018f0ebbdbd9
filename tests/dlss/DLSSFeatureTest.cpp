// The super-sampling feature: creation, evaluation parameters, release.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dlss/DLSSTestKit.h"
#include "fakes/FakeD3D11Device.h"
#include "platform/Platform.h"
#include "RenderDeviceDXNames.h"

using ko_graph_dx11::HWTex;
using ko_graph_dx11::NGXParameterEntry;
using ko_graph_dx11::NGXValueKind;
using ko_test::CDLSSDevice;
using ko_test::CFakeNGXCore;
using ko_test::CLogSince;

namespace
{

// The first two messages tell apart two states of the device: a feature was requested but none is
// held, and no feature is requested at all. The tests below use them to see which state a failed
// evaluation found.
const char s_szWithoutFeature[]   = "Attempt to EvaluateDLSS without feature.";
const char s_szNotRequested[]     = "DLSS is not available - could not evaluate SuperSampling";
const char s_szReleaseWithFeature[] =
    "Attempt to release DLSS before features have been released!  Releasing now but should check your code.";

// Returns the first entry of that name, or null if there is none. The pointer leads into the
// caller's vector and is valid only while that vector is unchanged.
const NGXParameterEntry* FindEntry(const std::vector<NGXParameterEntry>& rEntries, const char* pszName)
{
    for (const NGXParameterEntry& rEntry : rEntries)
        if (strcmp(rEntry.szName, pszName) == 0)
            return &rEntry;
    return nullptr;
}

// Runs a device against a fake NGX core. m_Core is declared before m_pDevice and so is destroyed
// after it. Texture ids are the array index plus one: m_apTextures[0] is id 1, the colour input,
// and m_apTextures[4] is id 5.
class DLSSFeature : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KO_REQUIRE_D3D();
        m_pDevice.reset(new CDLSSDevice(&m_Core));
        ASSERT_TRUE((*m_pDevice)->IsDLSSAvailable());
        for (UINT i = 0; i < 5; ++i)
        {
            ASSERT_TRUE(Device().CreateTextureRenderTarget(i + 1, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 4, 4, false,
                                                           false));
            m_apTextures[i] = Device()._GetTexture(i + 1).pTex;
        }
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp stopped early, so the device may not have been
        // made.
        if (!m_pDevice)
            return;
        for (UINT i = 0; i < 5; ++i)
            Device().ReleaseTexture(i + 1);
        m_pDevice.reset();
    }
    ko_graph_dx11::CRenderDeviceD3D11& Device() { return **m_pDevice; }

    CFakeNGXCore                 m_Core;
    std::unique_ptr<CDLSSDevice> m_pDevice;
    ID3D11Texture2D*             m_apTextures[5] = {}; // colour, output, motion vectors, depth, exposure (lent)
};

// The first size is the one rendered at (Width, Height) and the second the one produced (OutWidth,
// OutHeight). The creation must also log nothing and hand the core the device's own immediate
// context.
TEST_F(DLSSFeature, CreationSendsTheSizesModeAndFlags)
{
    CLogSince Log;
    ASSERT_TRUE(Device().CreateDLSSFeature(1280, 720, 1920, 1080, 2));
    EXPECT_TRUE(Log.Empty()) << Log.Text();
    EXPECT_EQ(Device().m_pD3DImmediateContext, m_Core.m_pContext);
    EXPECT_EQ(NVSDK_NGX_Feature_SuperSampling, m_Core.m_eFeature);
    struct Expected
    {
        const char*  pszName;
        NGXValueKind eKind;
        unsigned int uValue;
    };
    const Expected aExpected[] = {
        {"Width", ko_graph_dx11::NGX_VALUE_UNSIGNED, 1280},   {"Height", ko_graph_dx11::NGX_VALUE_UNSIGNED, 720},
        {"OutWidth", ko_graph_dx11::NGX_VALUE_UNSIGNED, 1920}, {"OutHeight", ko_graph_dx11::NGX_VALUE_UNSIGNED, 1080},
        {"PerfQualityValue", ko_graph_dx11::NGX_VALUE_INT, 2}, {"DLSS.Feature.Create.Flags", ko_graph_dx11::NGX_VALUE_INT, 35},
        {"DLSS.Enable.Output.Subrects", ko_graph_dx11::NGX_VALUE_INT, 0},
    };
    const std::vector<NGXParameterEntry>& rBlock = m_Core.m_CreateParameters;
    // Guards the subtraction below: with fewer than seven entries the unsigned index would wrap
    // round.
    ASSERT_GE(rBlock.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        // Only the last seven entries are compared, since the block may hold others set earlier.
        // In a block of ten, i = 0 reads entry 3 and i = 6 reads entry 9.
        const NGXParameterEntry& rEntry = rBlock[rBlock.size() - 7 + i];
        EXPECT_STREQ(aExpected[i].pszName, rEntry.szName);
        EXPECT_EQ(aExpected[i].eKind, rEntry.eKind) << rEntry.szName;
        // Int entries are compared through uValue as well; the ints in the table, 2, 35 and 0, are
        // not negative and read the same either way.
        EXPECT_EQ(aExpected[i].uValue, rEntry.uValue) << rEntry.szName;
    }
}

// Shared by the two wrappers below, which count a read and pass it on to NGX unchanged, so the
// device gets the same answers as without them. A test has to zero it before it counts.
UINT s_uParameterReads = 0;
NVSDK_NGX_Result CountedGetI(NVSDK_NGX_Parameter* pParameters, const char* pszName, int* pnValue)
{
    ++s_uParameterReads;
    return NVSDK_NGX_Parameter_GetI(pParameters, pszName, pnValue);
}
NVSDK_NGX_Result CountedGetUI(NVSDK_NGX_Parameter* pParameters, const char* pszName, unsigned int* puValue)
{
    ++s_uParameterReads;
    return NVSDK_NGX_Parameter_GetUI(pParameters, pszName, puValue);
}

// Once a feature is requested the answer needs no question to NGX: no
// parameter is read and nothing is logged.
TEST_F(DLSSFeature, AfterACreationIsDLSSAvailableAnswersWithoutAskingNGX)
{
    ASSERT_TRUE(Device().CreateDLSSFeature(960, 540, 1920, 1080, 0));
    // A copy of the current table with two entries replaced keeps all other platform calls as they
    // were. It is installed after the creation, so the reads made while creating are not counted.
    ko_graph_dx11::PlatformFunctions Counted = ko_graph_dx11::Platform();
    Counted.pfnNGXParameterGetI              = CountedGetI;
    Counted.pfnNGXParameterGetUI             = CountedGetUI;
    ko_graph_dx11::CPlatformOverride Override(Counted);
    s_uParameterReads = 0;
    CLogSince Log;
    EXPECT_TRUE(Device().IsDLSSAvailable());
    EXPECT_EQ(0u, s_uParameterReads);
    EXPECT_TRUE(Log.Empty()) << Log.Text();
    // Releasing the feature also drops the request, so the next question goes back to NGX and
    // reads five parameters through the counting wrappers.
    Device().ReleaseDLSSFeature();
    EXPECT_TRUE(Device().IsDLSSAvailable()); // without the request it asks
    EXPECT_EQ(5u, s_uParameterReads);
}

TEST_F(DLSSFeature, SecondCreationReleasesTheFirst)
{
    ASSERT_TRUE(Device().CreateDLSSFeature(960, 540, 1920, 1080, 0));
    ASSERT_TRUE(Device().CreateDLSSFeature(1280, 720, 2560, 1440, 1));
    // The last three journal entries show the order: the held feature is released before the new
    // one is created, so two never exist at once.
    const std::vector<std::string> Tail(m_Core.m_Journal.end() - 3, m_Core.m_Journal.end());
    EXPECT_EQ((std::vector<std::string>{"CreateFeature", "ReleaseFeature", "CreateFeature"}), Tail);
    EXPECT_EQ(2560u, FindEntry(m_Core.m_CreateParameters, "OutWidth")->uValue);
    // The evaluation succeeds at the second creation's input size, which shows that the device
    // holds the new feature and not the released one.
    EXPECT_TRUE(ko_test::EvaluateSimple(Device(), 1, 2, 1280, 720));
}

// The request and the feature are separate states. When the core fails the creation, the request
// stays set while no feature is held, and only ReleaseDLSSFeature clears it.
TEST_F(DLSSFeature, FailedCreationLeavesTheRequestWithoutFeature)
{
    m_Core.m_eCreateResult = NVSDK_NGX_Result_FAIL_UnableToInitializeFeature;
    CLogSince Log;
    EXPECT_FALSE(Device().CreateDLSSFeature(960, 540, 1920, 1080, 0));
    EXPECT_TRUE(Log.HasOnce("ERROR", "Failed to CreateDLSSFeature, code = 0xbad0000b, info: "
                                     "NVSDK_NGX_Result_FAIL_UnableToInitializeFeature."))
        << Log.Text();

    // Taken after the failed creation. The count must not change up to the release below: the
    // evaluation is refused before it reaches the core, and with no feature held there is nothing
    // for the core to release.
    const size_t uCalls = m_Core.m_Journal.size();
    // Mark starts the log window anew, so the creation's error is not counted among the messages
    // that follow.
    Log.Mark();
    EXPECT_TRUE(Device().IsDLSSAvailable()); // answered from the request alone
    EXPECT_FALSE(ko_test::EvaluateSimple(Device(), 1, 2, 960, 540));
    EXPECT_TRUE(Log.HasOnce("ERROR", s_szWithoutFeature)) << Log.Text();
    Device().ReleaseDLSSFeature();
    EXPECT_EQ(uCalls, m_Core.m_Journal.size());

    // Back to no request: the evaluation refuses for that reason now.
    Log.Mark();
    EXPECT_FALSE(ko_test::EvaluateSimple(Device(), 1, 2, 960, 540));
    EXPECT_TRUE(Log.HasOnce("ERROR", s_szNotRequested)) << Log.Text();
}

TEST_F(DLSSFeature, CreationRefusedWhenSuperSamplingIsNotAvailable)
{
    struct Case
    {
        bool        bOmit;
        const char* pszMessage;
    };
    // Both cases refuse, but the logged code tells why. A capability that reads as 0 was read
    // successfully, hence code 1; one that is absent makes the read itself fail, hence 0xbad00010.
    const Case aCases[] = {
        {false, "NVIDIA DLAA not available on this hardware or platform, code = 0x00000001, info: "
                "NVSDK_NGX_Result_Success."},
        {true, "NVIDIA DLAA not available on this hardware or platform, code = 0xbad00010, info: "
               "NVSDK_NGX_Result_FAIL_UnsupportedParameter."},
    };
    for (const Case& rCase : aCases)
    {
        // NGX is shut down and started again around each change of the capability. CreateDLSS
        // still succeeds then: starting NGX does not depend on super sampling being available.
        Device().ReleaseDLSS();
        if (rCase.bOmit)
            m_Core.OmitCapability(NVSDK_NGX_Parameter_SuperSampling_Available);
        else
            m_Core.SetCapabilityI(NVSDK_NGX_Parameter_SuperSampling_Available, 0);
        ASSERT_TRUE(Device().CreateDLSS());
        CLogSince Log;
        EXPECT_FALSE(Device().CreateDLSSFeature(960, 540, 1920, 1080, 5));
        EXPECT_TRUE(Log.HasOnce("ERROR", rCase.pszMessage)) << Log.Text();
        // The refusal comes before the core is asked. Unlike a creation that the core fails, it
        // leaves no request behind, so the evaluation below is refused too.
        EXPECT_EQ(0u, m_Core.Count("CreateFeature"));
        EXPECT_FALSE(ko_test::EvaluateSimple(Device(), 1, 2, 960, 540)); // not requested
    }
}

// Releasing NGX with a feature still held is reported as an error but handled: the feature goes
// first, then the shutdown. The request is cleared as well, which the message of the last
// evaluation shows.
TEST_F(DLSSFeature, ReleaseOfNGXReleasesAHeldFeatureFirst)
{
    ASSERT_TRUE(Device().CreateDLSSFeature(960, 540, 1920, 1080, 0));
    CLogSince Log;
    Device().ReleaseDLSS();
    EXPECT_TRUE(Log.HasOnce("ERROR", s_szReleaseWithFeature)) << Log.Text();
    const std::vector<std::string> Tail(m_Core.m_Journal.end() - 2, m_Core.m_Journal.end());
    EXPECT_EQ((std::vector<std::string>{"ReleaseFeature", "Shutdown"}), Tail);
    Log.Mark();
    EXPECT_FALSE(ko_test::EvaluateSimple(Device(), 1, 2, 960, 540));
    EXPECT_TRUE(Log.HasOnce("ERROR", s_szNotRequested)) << Log.Text();
}

TEST_F(DLSSFeature, FailedReleaseStillForgetsTheFeature)
{
    ASSERT_TRUE(Device().CreateDLSSFeature(960, 540, 1920, 1080, 0));
    m_Core.m_eReleaseResult = NVSDK_NGX_Result_Fail;
    CLogSince Log;
    Device().ReleaseDLSSFeature();
    EXPECT_TRUE(Log.HasOnce("ERROR", "Failed to ReleaseDLSSFeature, code = 0xbad00000, info: NVSDK_NGX_Result_Fail."))
        << Log.Text();
    // The handle is dropped even though the core reported a failure. A second release is therefore
    // silent, ReleaseDLSS finds no held feature to complain about, and the core sees one
    // ReleaseFeature in all.
    Log.Mark();
    Device().ReleaseDLSSFeature();
    Device().ReleaseDLSS();
    EXPECT_TRUE(Log.Empty()) << Log.Text();
    EXPECT_EQ(1u, m_Core.Count("ReleaseFeature"));
}

TEST_F(DLSSFeature, EvaluationRefusals)
{
    ASSERT_TRUE(Device().CreateDLSSFeature(960, 540, 1920, 1080, 0));
    struct Case
    {
        UINT        uColor, uOutput;
        const char* pszMessage;
    };
    // Ids 1 to 5 exist, so 77 is unknown, and 0 counts as no texture. Each case spoils one input
    // and keeps the other valid, so the message must name the right one.
    const Case aCases[] = {
        {77, 2, "Attempt to EvaluateDLSS without color texture."},
        {0, 2, "Attempt to EvaluateDLSS without color texture."},
        {1, 77, "Attempt to EvaluateDLSS without output texture."},
    };
    for (const Case& rCase : aCases)
    {
        CLogSince Log;
        EXPECT_FALSE(ko_test::EvaluateSimple(Device(), rCase.uColor, rCase.uOutput, 960, 540));
        EXPECT_TRUE(Log.HasOnce("ERROR", rCase.pszMessage)) << Log.Text();
    }
    EXPECT_EQ(0u, m_Core.Count("EvaluateFeature"));

    // With both textures valid the call reaches the core, whose failure code must come back as
    // false and one logged error.
    m_Core.m_eEvaluateResult = NVSDK_NGX_Result_FAIL_UnsupportedInputFormat;
    CLogSince Log;
    EXPECT_FALSE(ko_test::EvaluateSimple(Device(), 1, 2, 960, 540));
    EXPECT_TRUE(Log.HasOnce("ERROR", "Failed to NVSDK_NGX_D3D11_EvaluateFeature for DLSS, code = 0xbad00008, info: "
                                     "NVSDK_NGX_Result_FAIL_UnsupportedInputFormat"))
        << Log.Text();
}

// The 56 evaluation parameters in their order, kinds and values.
TEST_F(DLSSFeature, EvaluationParameters)
{
    ASSERT_TRUE(Device().CreateDLSSFeature(960, 540, 1920, 1080, 0));
    using namespace ko_graph_dx11;
    // A double holds every unsigned, int and float value used here exactly, so one field serves
    // the three number kinds; it is cast back to the entry's kind when compared.
    struct Expected
    {
        const char*     pszName;
        NGXValueKind    eKind;
        double          dValue;    // numbers
        ID3D11Resource* pResource; // resources
    };
    // Evaluates once and checks the block the core received. The arguments up to fPreExposure are
    // passed to the device; the rest say what must arrive: the three optional resources, the reset
    // value and the pre-exposure.
    auto Run = [&](UINT uMotion, UINT uDepth, UINT uExposure, unsigned char byReset, float fPreExposure,
                   ID3D11Resource* pMotion, ID3D11Resource* pDepth, ID3D11Resource* pExposure, int nReset,
                   float fSentPreExposure) {
        bool bReset = false;
        // Assigning the byte to a bool would turn 2 into 1 before the call. Copying it keeps the
        // 2, so the device itself has to produce the 1 expected in Reset.
        memcpy(&bReset, &byReset, 1); // the byte as a host may pass it
        // The render size 900 x 500 is smaller than the 960 x 540 of the creation, so the subrect
        // dimensions checked below can only come from this call. A failed ASSERT leaves the
        // lambda, not the test.
        ASSERT_TRUE(Device().EvaluateDLSS(0x1234, 1, 2, uMotion, uDepth, uExposure, bReset, 0.25f, -0.5f, 0.75f, 900,
                                          500, fPreExposure));
        std::vector<Expected> Want = {
            {"Color", NGX_VALUE_RESOURCE, 0, m_apTextures[0]},
            {"Output", NGX_VALUE_RESOURCE, 0, m_apTextures[1]},
            {"Depth", NGX_VALUE_RESOURCE, 0, pDepth},
            {"MotionVectors", NGX_VALUE_RESOURCE, 0, pMotion},
            {"Jitter.Offset.X", NGX_VALUE_FLOAT, -0.5, nullptr},
            {"Jitter.Offset.Y", NGX_VALUE_FLOAT, 0.75, nullptr},
            {"Sharpness", NGX_VALUE_FLOAT, 0.25, nullptr},
            {"Reset", NGX_VALUE_INT, (double)nReset, nullptr},
            {"MV.Scale.X", NGX_VALUE_FLOAT, 1.0, nullptr},
            {"MV.Scale.Y", NGX_VALUE_FLOAT, 1.0, nullptr},
            {"TransparencyMask", NGX_VALUE_RESOURCE, 0, nullptr},
            {"ExposureTexture", NGX_VALUE_RESOURCE, 0, pExposure},
            {"DLSS.Input.Bias.Current.Color.Mask", NGX_VALUE_RESOURCE, 0, nullptr},
        };
        // Inputs the device does not supply are still sent, as null resources, and must arrive in
        // their place in the order.
        for (const char* pszName : {"GBuffer.Albedo", "GBuffer.Roughness", "GBuffer.Metallic", "GBuffer.Specular",
                                    "GBuffer.Subsurface", "GBuffer.Normals", "GBuffer.ShadingModelId",
                                    "GBuffer.MaterialId", "GBuffer.Attrib.8", "GBuffer.Attrib.9", "GBuffer.Attrib.10",
                                    "GBuffer.Attrib.11", "GBuffer.Attrib.12", "GBuffer.Attrib.13",
                                    "GBuffer.Attrib.14", "GBuffer.Attrib.15"})
            Want.push_back({pszName, NGX_VALUE_RESOURCE, 0, nullptr});
        Want.push_back({"TonemapperType", NGX_VALUE_UNSIGNED, 0, nullptr});
        for (const char* pszName :
             {"MotionVectors3D", "IsParticleMask", "AnimatedTextureMask", "DepthHighRes", "Position.ViewSpace"})
            Want.push_back({pszName, NGX_VALUE_RESOURCE, 0, nullptr});
        Want.push_back({"FrameTimeDeltaInMsec", NGX_VALUE_FLOAT, 0, nullptr});
        for (const char* pszName : {"RayTracingHitDistance", "MotionVectorsReflection"})
            Want.push_back({pszName, NGX_VALUE_RESOURCE, 0, nullptr});
        for (const char* pszName :
             {"DLSS.Input.Color.Subrect.Base.X", "DLSS.Input.Color.Subrect.Base.Y", "DLSS.Input.Depth.Subrect.Base.X",
              "DLSS.Input.Depth.Subrect.Base.Y", "DLSS.Input.MV.Subrect.Base.X", "DLSS.Input.MV.Subrect.Base.Y",
              "DLSS.Input.Translucency.Subrect.Base.X", "DLSS.Input.Translucency.Subrect.Base.Y",
              "DLSS.Input.Bias.Current.Color.Subrect.Base.X", "DLSS.Input.Bias.Current.Color.Subrect.Base.Y",
              "DLSS.Output.Subrect.Base.X", "DLSS.Output.Subrect.Base.Y"})
            Want.push_back({pszName, NGX_VALUE_UNSIGNED, 0, nullptr});
        Want.push_back({"DLSS.Render.Subrect.Dimensions.Width", NGX_VALUE_UNSIGNED, 900, nullptr});
        Want.push_back({"DLSS.Render.Subrect.Dimensions.Height", NGX_VALUE_UNSIGNED, 500, nullptr});
        Want.push_back({"DLSS.Pre.Exposure", NGX_VALUE_FLOAT, fSentPreExposure, nullptr});
        Want.push_back({"DLSS.Exposure.Scale", NGX_VALUE_FLOAT, 1.0, nullptr});
        Want.push_back({"DLSS.Indicator.Invert.X.Axis", NGX_VALUE_INT, 0, nullptr});
        Want.push_back({"DLSS.Indicator.Invert.Y.Axis", NGX_VALUE_INT, 0, nullptr});
        // Checks the table itself: 13 entries, 16 GBuffer ones, 1, 5, 1, 2, 12 subrect bases and
        // the last 6 make 56.
        ASSERT_EQ(56u, Want.size());

        const std::vector<NGXParameterEntry>& rBlock = m_Core.m_EvaluateParameters;
        ASSERT_GE(rBlock.size(), 56u);
        for (size_t i = 0; i < 56; ++i)
        {
            const NGXParameterEntry& rEntry = rBlock[rBlock.size() - 56 + i];
            const Expected&          rWant  = Want[i];
            SCOPED_TRACE(rWant.pszName);
            EXPECT_STREQ(rWant.pszName, rEntry.szName);
            // Fatal, because the kind decides which value member the switch may read.
            ASSERT_EQ(rWant.eKind, rEntry.eKind);
            switch (rEntry.eKind)
            {
            case NGX_VALUE_RESOURCE: EXPECT_EQ(rWant.pResource, rEntry.pResource); break;
            case NGX_VALUE_FLOAT:    EXPECT_EQ((float)rWant.dValue, rEntry.fValue); break;
            case NGX_VALUE_INT:      EXPECT_EQ((int)rWant.dValue, rEntry.nValue); break;
            default:                 EXPECT_EQ((unsigned)rWant.dValue, rEntry.uValue); break;
            }
        }
    };
    {
        SCOPED_TRACE("every input, pre-exposure 0.5, reset 1");
        Run(3, 4, 5, 1, 0.5f, m_apTextures[2], m_apTextures[3], m_apTextures[4], 1, 0.5f);
    }
    {
        SCOPED_TRACE("depth 0, unknown motion vectors and exposure, pre-exposure 0.0, reset 2");
        CLogSince Log;
        // Ids 77, 0 and 78 name no texture. For these three inputs that means a null resource and
        // a silent success, where colour and output would be refused. A pre-exposure of 0.0 is
        // sent as 1.0, while the 0.5 of the first run passes unchanged.
        Run(77, 0, 78, 2, 0.0f, nullptr, nullptr, nullptr, 1, 1.0f);
        EXPECT_TRUE(Log.Empty()) << Log.Text();
    }
    EXPECT_EQ(Device().m_pD3DImmediateContext, m_Core.m_pContext);
}

} // namespace

namespace
{

// A core that changes the context behind the device cannot make the next
// commit skip a bind: the evaluation forgets what the device believes bound.
TEST(DLSSEvaluation, TheNextCommitBindsAgainWhateverTheCoreDid)
{
    CFakeNGXCore Core;
    // Clearing the context inside the evaluation stands for a core that leaves other state bound
    // than the device remembers.
    Core.m_OnEvaluate = [](ID3D11DeviceContext* pContext) { pContext->ClearState(); };
    ko_graph_dx11::CNGXCoreOverride Override(&Core);
    ko_test::CTestDevice            Device(ko_test::CTestDevice::Fake);
    ko_test::CFakeD3D11Context*     pContext = Device.FakeContext();
    for (UINT uResId = 1; uResId <= 2; ++uResId)
        ASSERT_TRUE(Device->CreateTextureRenderTarget(uResId, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 4, 4, false, false));
    ASSERT_TRUE(Device->IsDLSSAvailable());
    ASSERT_TRUE(Device->CreateDLSSFeature(2, 2, 4, 4, 0));
    // The first commit makes the device remember these states as bound. Without it the later binds
    // would happen anyway and prove nothing.
    Device->_SetDefaultStates();
    Device->_CommitRenderStates();
    Device->_CommitSamplerStates();
    // Set by hand, as no draw is made here that would set it; the evaluation must reset it to 0.
    Device->m_uTopology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;

    ASSERT_TRUE(ko_test::EvaluateSimple(*Device, 1, 2, 2, 2));
    EXPECT_EQ(0u, Device->m_uTopology);
    // Cleared so that the counts cover the second commit only. It asks for the same default states
    // again, which a device trusting its memory would skip; instead each state object is bound
    // once and the samplers take 16 calls.
    pContext->Journal().Clear();
    Device->_SetDefaultStates();
    Device->_CommitRenderStates();
    Device->_CommitSamplerStates();
    EXPECT_EQ(1u, pContext->Journal().Count(ko_test::EFakeCall::OMSetBlendState));
    EXPECT_EQ(1u, pContext->Journal().Count(ko_test::EFakeCall::RSSetState));
    EXPECT_EQ(1u, pContext->Journal().Count(ko_test::EFakeCall::OMSetDepthStencilState));
    EXPECT_EQ(16u, pContext->Journal().Count(ko_test::EFakeCall::PSSetSamplers));
    // The object bound again is the cached one.
    EXPECT_TRUE(pContext->m_pBlendState == Device->m_BlendGroup.m_Cache.m_pEntries[0].pObject);

    // The feature goes before NGX, as the opposite order logs an error.
    Device->ReleaseDLSSFeature();
    Device->ReleaseDLSS();
    Device->ReleaseTexture(1);
    Device->ReleaseTexture(2);
}

// A graphics debugger shows the core's work inside an event of its own.
TEST(DLSSEvaluation, TheCoresWorkSitsInAnEventOfItsOwn)
{
    CFakeNGXCore Core;
    // The draw marks the core's work in the journal, so its place between the event's begin and
    // end can be checked.
    Core.m_OnEvaluate = [](ID3D11DeviceContext* pContext) { pContext->Draw(3, 0); };
    ko_graph_dx11::CNGXCoreOverride Override(&Core);
    ko_test::CFakeD3D11Device*      pFake = new ko_test::CFakeD3D11Device;
    // The annotation interface is offered before the device is made on this fake, and the inner
    // block ends the device's life before the test gives up its own reference to the fake.
    pFake->Context()->OfferAnnotation();
    {
        ko_test::CTestDevice Device(pFake);
        for (UINT uResId = 1; uResId <= 2; ++uResId)
            ASSERT_TRUE(
                Device->CreateTextureRenderTarget(uResId, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 4, 4, false, false));
        ASSERT_TRUE(Device->IsDLSSAvailable());
        ASSERT_TRUE(Device->CreateDLSSFeature(2, 2, 4, 4, 0));
        // Drops the calls made during setup. The comparison below also looks at just three kinds
        // of call, so other context calls of the evaluation do not matter.
        pFake->Context()->Journal().Clear();
        ASSERT_TRUE(ko_test::EvaluateSimple(*Device, 1, 2, 2, 2));
        KO_EXPECT_JOURNAL(pFake->Context()->Journal(), {"BeginEvent(\"DLSS evaluation\")", "Draw(3,0)", "EndEvent()"},
                          {ko_test::EFakeCall::BeginEvent, ko_test::EFakeCall::EndEvent, ko_test::EFakeCall::Draw});
        Device->ReleaseDLSSFeature();
        Device->ReleaseDLSS();
        Device->ReleaseTexture(1);
        Device->ReleaseTexture(2);
    }
    pFake->Release();
}

} // namespace
