// The NGX layer on its own: the typed parameter block, the refusals of its
// entry points, and the result names.
#include <gtest/gtest.h>

#include <string>

#include "dlss/NGX.h"
#include "dlss/NGXParameters.h"
#include "dlss/NGXResultNames.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeNGXCore.h"
#include "harness/TestDevice.h"

using ko_graph_dx11::CNGXCoreOverride;
using ko_graph_dx11::CNGXParameterBlock;
using ko_test::CFakeNGXCore;

namespace
{

TEST(NGXParameterBlock, TypedValuesConvertBetweenNumbersOnly)
{
    CNGXParameterBlock Block;
    // A made-up address: the block may store and return the pointer but must not follow it.
    ID3D11Resource*    pResource = reinterpret_cast<ID3D11Resource*>(0x1000);
    Block.SetF("f", 2.75f);
    Block.SetI("i", -3);
    Block.SetUI("u", 4000000000u);
    Block.SetD("d", 0.5);
    Block.SetResource("r", pResource);

    int          nValue = 0;
    unsigned int uValue = 0;
    float        fValue = 0;
    double       dValue = 0;
    // A float read as an int loses its fraction towards zero: 2.75 gives 2, where rounding would
    // give 3. The reads after it convert without loss, so they compare exactly.
    EXPECT_EQ(NVSDK_NGX_Result_Success, Block.GetI("f", &nValue));
    EXPECT_EQ(2, nValue);
    EXPECT_EQ(NVSDK_NGX_Result_Success, Block.GetD("i", &dValue));
    EXPECT_EQ(-3.0, dValue);
    EXPECT_EQ(NVSDK_NGX_Result_Success, Block.GetUI("u", &uValue));
    EXPECT_EQ(4000000000u, uValue);
    EXPECT_EQ(NVSDK_NGX_Result_Success, Block.GetF("d", &fValue));
    EXPECT_EQ(0.5f, fValue);
    ID3D11Resource* pRead = nullptr;
    EXPECT_EQ(NVSDK_NGX_Result_Success, Block.GetResource("r", &pRead));
    EXPECT_EQ(pResource, pRead);

    // A name holding the other kind of value is an invalid parameter, as are a null name and a
    // null output, while a name that was not set is unsupported.
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter, Block.GetI("r", &nValue));
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter, Block.GetResource("i", &pRead));
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_UnsupportedParameter, Block.GetI("missing", &nValue));
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter, Block.GetI(nullptr, &nValue));
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter, Block.GetI("i", nullptr));

    // A name set again keeps its place and takes the new kind.
    Block.SetResource("f", nullptr);
    // Five names were set, so a count of 6 would mean the second set of "f" was appended. Its
    // entry stays at 0, and a null resource still counts as a resource value.
    EXPECT_EQ(5u, Block.GetCount());
    EXPECT_STREQ("f", Block.GetEntry(0).szName);
    EXPECT_EQ(ko_graph_dx11::NGX_VALUE_RESOURCE, Block.GetEntry(0).eKind);
}

TEST(NGXParameterBlock, FullBlockAndLongNamesDropTheSet)
{
    CNGXParameterBlock Block;
    // Offers five names more than fit. The first ones stay and the last five are dropped, which
    // shows in the count.
    for (unsigned int i = 0; i < ko_graph_dx11::NGX_MAX_PARAMETERS + 5; ++i)
        Block.SetUI(("p" + std::to_string(i)).c_str(), i);
    EXPECT_EQ((unsigned)ko_graph_dx11::NGX_MAX_PARAMETERS, Block.GetCount());
    unsigned int uValue = 0;
    EXPECT_EQ(NVSDK_NGX_Result_Success, Block.GetUI("p0", &uValue)); // existing names still change
    // The block is full here, yet this must replace the value in place, since it needs no new
    // entry.
    Block.SetUI("p0", 77);
    EXPECT_EQ(NVSDK_NGX_Result_Success, Block.GetUI("p0", &uValue));
    EXPECT_EQ(77u, uValue);

    CNGXParameterBlock Other;
    // One character too long: strLong has NGX_MAX_PARAMETER_NAME characters, and substr(1) gives
    // the longest name that is still taken, one shorter. The long name is dropped whole and not
    // cut to fit.
    const std::string  strLong(ko_graph_dx11::NGX_MAX_PARAMETER_NAME, 'x');
    Other.SetUI(strLong.c_str(), 1);
    Other.SetUI(strLong.substr(1).c_str(), 2);
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_UnsupportedParameter, Other.GetUI(strLong.c_str(), &uValue));
    EXPECT_EQ(NVSDK_NGX_Result_Success, Other.GetUI(strLong.substr(1).c_str(), &uValue));
}

TEST(NGXLayer, WithoutCoreNoStart)
{
    KO_REQUIRE_D3D();
    CNGXCoreOverride      NoCore(nullptr);
    NVSDK_NGX_Parameter*  pBlock = nullptr;
    // The device passed is valid, so the refusal comes from the missing core. The failed start
    // leaves the layer uninitialised, and pBlock must stay null.
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_PlatformError,
              NVSDK_NGX_D3D11_Init(0, L".", ko_test::SharedD3DDevice(), nullptr, NVSDK_NGX_Version_API));
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_NotInitialized, NVSDK_NGX_D3D11_GetCapabilityParameters(&pBlock));
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_NotInitialized, NVSDK_NGX_D3D11_Shutdown());
    EXPECT_EQ(nullptr, pBlock);
}

// Blocks and handles the layer does not hold are refused, never passed on.
TEST(NGXLayer, RefusesWhatItDoesNotHold)
{
    KO_REQUIRE_D3D();
    CFakeNGXCore         Core;
    CNGXCoreOverride     Override(&Core);
    ID3D11DeviceContext* pContext = ko_test::SharedD3DContext();
    NVSDK_NGX_Parameter* pBlock   = nullptr;
    NVSDK_NGX_Handle*    pHandle  = nullptr;
    // A handle written by the test and not given out by CreateFeature; the layer must look it up
    // before it uses it.
    NVSDK_NGX_Handle     Forged   = {1};
    int                  nValue   = 0;

    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter,
              NVSDK_NGX_D3D11_Init(0, L".", nullptr, nullptr, NVSDK_NGX_Version_API));
    ASSERT_EQ(NVSDK_NGX_Result_Success,
              NVSDK_NGX_D3D11_Init(0, L".", ko_test::SharedD3DDevice(), nullptr, NVSDK_NGX_Version_API));
    ASSERT_EQ(NVSDK_NGX_Result_Success, NVSDK_NGX_D3D11_GetCapabilityParameters(&pBlock));
    EXPECT_EQ(NVSDK_NGX_Result_Success,
              NVSDK_NGX_Parameter_GetI(pBlock, NVSDK_NGX_Parameter_SuperSampling_Available, &nValue));
    EXPECT_EQ(1, nValue);

    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter,
              NVSDK_NGX_D3D11_CreateFeature(nullptr, NVSDK_NGX_Feature_SuperSampling, pBlock, &pHandle));
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_FeatureNotFound,
              NVSDK_NGX_D3D11_EvaluateFeature_C(pContext, &Forged, pBlock, nullptr));
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_FeatureNotFound, NVSDK_NGX_D3D11_ReleaseFeature(nullptr));
    ASSERT_EQ(NVSDK_NGX_Result_Success,
              NVSDK_NGX_D3D11_CreateFeature(pContext, NVSDK_NGX_Feature_SuperSampling, pBlock, &pHandle));
    EXPECT_EQ(NVSDK_NGX_Result_Success, NVSDK_NGX_D3D11_EvaluateFeature_C(pContext, pHandle, pBlock, nullptr));
    // A context of another device never reaches the core.
    ko_test::CFakeD3D11Device* pOther   = new ko_test::CFakeD3D11Device;
    NVSDK_NGX_Handle*          pRefused = nullptr;
    // Taken after a good creation and evaluation. The calls with the foreign context must leave
    // the journal at this length, and pRefused null.
    const size_t               uCalls   = Core.m_Journal.size();
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter,
              NVSDK_NGX_D3D11_CreateFeature(pOther->Context(), NVSDK_NGX_Feature_SuperSampling, pBlock, &pRefused));
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter,
              NVSDK_NGX_D3D11_EvaluateFeature_C(pOther->Context(), pHandle, pBlock, nullptr));
    EXPECT_EQ(nullptr, pRefused);
    EXPECT_EQ(uCalls, Core.m_Journal.size());
    pOther->Release();
    EXPECT_EQ(NVSDK_NGX_Result_Success, NVSDK_NGX_D3D11_ReleaseFeature(pHandle));
    // The same handle a second time: the release above removed it from what the layer holds, so it
    // is refused like a forged one.
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_FeatureNotFound, NVSDK_NGX_D3D11_ReleaseFeature(pHandle));

    EXPECT_EQ(NVSDK_NGX_Result_Success, NVSDK_NGX_D3D11_DestroyParameters(pBlock));
    // pBlock still has its old address, but the layer no longer holds that block. Destroying,
    // setting, getting and creating with it must be recognised by the address and refused.
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter, NVSDK_NGX_D3D11_DestroyParameters(pBlock));
    NVSDK_NGX_Parameter_SetI(pBlock, "x", 1); // ignored
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter, NVSDK_NGX_Parameter_GetI(pBlock, "x", &nValue));
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter,
              NVSDK_NGX_D3D11_CreateFeature(pContext, NVSDK_NGX_Feature_SuperSampling, pBlock, &pHandle));

    // Shutdown gives back what is still held.
    ASSERT_EQ(NVSDK_NGX_Result_Success, NVSDK_NGX_D3D11_GetCapabilityParameters(&pBlock));
    ASSERT_EQ(NVSDK_NGX_Result_Success,
              NVSDK_NGX_D3D11_CreateFeature(pContext, NVSDK_NGX_Feature_SuperSampling, pBlock, &pHandle));
    // Counted before the shutdown, so that the difference of 1 is the feature left open here. The
    // last journal entry then shows that this release came before the core's own Shutdown.
    const size_t uReleases = Core.Count("ReleaseFeature");
    EXPECT_EQ(NVSDK_NGX_Result_Success, NVSDK_NGX_D3D11_Shutdown());
    EXPECT_EQ(uReleases + 1, Core.Count("ReleaseFeature"));
    EXPECT_EQ("Shutdown", Core.m_Journal.back());
    // The handle is gone as well, but the answer is NotInitialized and not FeatureNotFound, so the
    // start is checked before the handle.
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_NotInitialized,
              NVSDK_NGX_D3D11_EvaluateFeature_C(pContext, pHandle, pBlock, nullptr));
    // The shutdown took the block back too, so the caller must not destroy it afterwards.
    EXPECT_EQ(NVSDK_NGX_Result_FAIL_InvalidParameter, NVSDK_NGX_D3D11_DestroyParameters(pBlock));
}

TEST(NGXResultToString, NamesEveryResultAndNothingElse)
{
    struct Case
    {
        unsigned int   uResult;
        const wchar_t* pszText;
    };
    // The rows after 0xBAD00010 have no name. 0xBAD10002 and 0x7AD00002 end in the same digits as
    // PlatformError, so the lookup must compare the full value and not just its low part.
    const Case aCases[] = {
        {0x00000001, L"NVSDK_NGX_Result_Success"},
        {0xBAD00000, L"NVSDK_NGX_Result_Fail"},
        {0xBAD00002, L"NVSDK_NGX_Result_FAIL_PlatformError"},
        {0xBAD0000A, L"NVSDK_NGX_Result_FAIL_MissingInput"},
        {0xBAD00010, L"NVSDK_NGX_Result_FAIL_UnsupportedParameter"},
        {0xBAD00011, L"unknown NVSDK_NGX_Result value"},
        {0x00000000, L"unknown NVSDK_NGX_Result value"},
        {0xBAD10002, L"unknown NVSDK_NGX_Result value"},
        {0x7AD00002, L"unknown NVSDK_NGX_Result value"},
    };
    for (const Case& rCase : aCases)
        EXPECT_STREQ(rCase.pszText, ko_graph_dx11::NGXResultToString((NVSDK_NGX_Result)rCase.uResult))
            << std::hex << rCase.uResult;
    // The test for failure goes by the leading 0xBAD: 0xBAD10002 keeps it, 0xBAE00000 does not.
    EXPECT_TRUE(NVSDK_NGX_FAILED(0xBAD10002u)); // failed, though it has no name
    EXPECT_FALSE(NVSDK_NGX_FAILED(0xBAE00000u));
}

} // namespace
