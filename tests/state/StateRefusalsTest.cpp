// The fixed lines of the state commits, provoked on the fake device.
#include <gtest/gtest.h>

#include "fakes/FakeD3D11Device.h"
#include "harness/LogFiles.h"
#include "harness/TestDevice.h"
#include "harness/RefusalTable.h"

using ko_test::CTestDevice;
using ko_test::EFakeCall;
using ko_test::DXErrorLine;
using ko_test::LoggedCase;
using ko_test::ProcessErrorLine;

// 3394 is not listed: the pending record of a valid slot is never null.
TEST(StateRefusals, CommitsRefuseAtTheirFixedLines)
{
    CTestDevice          Device(CTestDevice::Fake);
    ko_test::CVerboseLog Verbose;
    ko_graph_dx11::CRenderDeviceD3D11& d = *Device;
    // The default states go in first, because the cases below commit the pending records that the
    // groups hold at that point.
    d._SetDefaultStates();

    // Runs rCall with the device's Direct3D device or context taken away.
    auto WithoutDevice = [&d](const std::function<void()>& rCall) {
        ID3D11Device* pDevice = d.m_pD3DDevice;
        d.m_pD3DDevice        = nullptr;
        rCall();
        // The cases share one device, so the pointer has to be back before the next case runs.
        // Otherwise a later case that expects the context or null-record line would stop at the
        // missing device.
        d.m_pD3DDevice = pDevice;
    };
    auto WithoutContext = [&d](const std::function<void()>& rCall) {
        ID3D11DeviceContext* pContext = d.m_pD3DImmediateContext;
        d.m_pD3DImmediateContext      = nullptr;
        rCall();
        d.m_pD3DImmediateContext = pContext;
    };
    // These commits pass a valid pending record, so the missing device or context is the only
    // thing left to refuse. The null-record cases in the table call the commit directly instead.
    auto Blend   = [&d] { EXPECT_FALSE(d._CommitBlendState(&d.m_BlendGroup.m_Pending)); };
    auto Raster  = [&d] { EXPECT_FALSE(d._CommitRasterState(&d.m_RasterGroup.m_Pending)); };
    auto Depth   = [&d] { EXPECT_FALSE(d._CommitDepthState(&d.m_DepthGroup.m_Pending, 0)); };
    // No result is checked here, so the logged line is the only evidence of a sampler refusal.
    // Slot 2 passes the Sampler < MAX_TMU check; the table uses MAX_TMU itself for that line, the
    // smallest index the check rejects.
    auto Sampler = [&d] { d._CommitSamplerSlot(2); };

    // Each entry pairs the exact line expected in the log with the call that should provoke it.
    // Building the table runs nothing: the lambdas capture by reference and are called later,
    // while the device and helpers are still in scope.
    const LoggedCase aCases[] = {
        {ProcessErrorLine("m_pD3DDevice", 3265, "CRenderDeviceD3D11::SetBlendState"), [&] { WithoutDevice(Blend); }},
        {ProcessErrorLine("m_pD3DImmediateContext", 3266, "CRenderDeviceD3D11::SetBlendState"),
         [&] { WithoutContext(Blend); }},
        {ProcessErrorLine("pNewState", 3267, "CRenderDeviceD3D11::SetBlendState"),
         [&] { EXPECT_FALSE(d._CommitBlendState(nullptr)); }},
        {ProcessErrorLine("m_pD3DDevice", 3305, "CRenderDeviceD3D11::SetRasterState"),
         [&] { WithoutDevice(Raster); }},
        {ProcessErrorLine("m_pD3DImmediateContext", 3306, "CRenderDeviceD3D11::SetRasterState"),
         [&] { WithoutContext(Raster); }},
        {ProcessErrorLine("pNewState", 3307, "CRenderDeviceD3D11::SetRasterState"),
         [&] { EXPECT_FALSE(d._CommitRasterState(nullptr)); }},
        {ProcessErrorLine("m_pD3DDevice", 3352, "CRenderDeviceD3D11::SetDepthState"), [&] { WithoutDevice(Depth); }},
        {ProcessErrorLine("m_pD3DImmediateContext", 3353, "CRenderDeviceD3D11::SetDepthState"),
         [&] { WithoutContext(Depth); }},
        {ProcessErrorLine("pNewState", 3354, "CRenderDeviceD3D11::SetDepthState"),
         [&] { EXPECT_FALSE(d._CommitDepthState(nullptr, 0)); }},
        {ProcessErrorLine("m_pD3DDevice", 3391, "CRenderDeviceD3D11::SetSamplerState"),
         [&] { WithoutDevice(Sampler); }},
        {ProcessErrorLine("m_pD3DImmediateContext", 3392, "CRenderDeviceD3D11::SetSamplerState"),
         [&] { WithoutContext(Sampler); }},
        {ProcessErrorLine("Sampler < MAX_TMU", 3393, "CRenderDeviceD3D11::SetSamplerState"),
         [&] { d._CommitSamplerSlot(ko_graph_dx11::MAX_TMU); }},
        {DXErrorLine(E_INVALIDARG, "CRenderDeviceD3D11::SetRasterState", 3330, "CreateRasterizerState"),
         [&] {
             // The failure is armed inside the case, just before the commit, so it cannot touch
             // earlier cases. The earlier raster cases stopped at their argument checks, so this
             // description has no cache entry yet and the commit still has to create the object.
             Device.FakeDevice()->FailCall(EFakeCall::CreateRasterizerState, E_INVALIDARG);
             EXPECT_FALSE(d._CommitRasterState(&d.m_RasterGroup.m_Pending));
         }},
        {DXErrorLine(E_INVALIDARG, "CRenderDeviceD3D11::SetDepthState", 3368, "CreateDepthStencilState"),
         [&] {
             Device.FakeDevice()->FailCall(EFakeCall::CreateDepthStencilState, E_INVALIDARG);
             EXPECT_FALSE(d._CommitDepthState(&d.m_DepthGroup.m_Pending, 0));
         }},
        {DXErrorLine(E_INVALIDARG, "CRenderDeviceD3D11::SetSamplerState", 3410, "CreateSamplerState"),
         [&] {
             // Slot 2 was used by the two cases without a device or context, but both stopped
             // before creation, so its pending description is still new to the cache here.
             Device.FakeDevice()->FailCall(EFakeCall::CreateSamplerState, E_INVALIDARG);
             d._CommitSamplerSlot(2);
         }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
    // Read after the cases have run, as the count covers the whole test.
    EXPECT_EQ(Device.FakeDevice()->Calls(EFakeCall::CreateBlendState), 0u); // every blend case stopped before the cache
}

// The shared commit keeps each group's own text for an entry whose creation
// was refused, when a later commit finds it (its line is not promised).
TEST(StateRefusals, AnEntryWithoutAnObjectIsReportedInItsGroupsWords)
{
    // A device of its own gives this test empty caches, so the first commit of each description
    // really attempts a creation.
    CTestDevice          Device(CTestDevice::Fake);
    ko_test::CVerboseLog Verbose;
    ko_graph_dx11::CRenderDeviceD3D11& d = *Device;
    ko_test::CFakeD3D11Device&         rFake = *Device.FakeDevice();
    d._SetDefaultStates();

    // The refused description is committed once to make its entry; the
    // case's commit then finds that entry.
    auto Refused = [&](EFakeCall eCall, const std::function<void()>& rCommit) {
        // The failure must be armed before the commit. The commit's result is left unchecked
        // because this step only prepares the entry; the case that follows checks the refusal.
        rFake.FailCall(eCall, E_INVALIDARG);
        rCommit();
    };
    // Only the text and the method name are matched, not the line number. Each text names its own
    // group's cache, so a shared commit that reported the wrong group would fail its case.
    const ko_test::AnyLineCase aCases[] = {
        {ko_test::ProcessErrorAtAnyLine("m_BlendGroup.m_Cache.m_pEntries[nEntry].pObject",
                                        "CRenderDeviceD3D11::SetBlendState"),
         [&] { EXPECT_FALSE(d._CommitBlendState(&d.m_BlendGroup.m_Pending)); }},
        {ko_test::ProcessErrorAtAnyLine("m_RasterGroup.m_Cache.m_pEntries[nEntry].pObject",
                                        "CRenderDeviceD3D11::SetRasterState"),
         [&] { EXPECT_FALSE(d._CommitRasterState(&d.m_RasterGroup.m_Pending)); }},
        {ko_test::ProcessErrorAtAnyLine("m_DepthGroup.m_Cache.m_pEntries[nEntry].pObject",
                                        "CRenderDeviceD3D11::SetDepthState"),
         [&] { EXPECT_FALSE(d._CommitDepthState(&d.m_DepthGroup.m_Pending, 0)); }},
        {ko_test::ProcessErrorAtAnyLine("m_SamplerGroup.m_Cache.m_pEntries[nEntry].pObject",
                                        "CRenderDeviceD3D11::SetSamplerState"),
         [&] { d._CommitSamplerSlot(2); }},
    };
    // These four run before the table's cases. Without them a case would be the first to commit
    // its description and would try to create the object instead of finding an entry without one.
    Refused(EFakeCall::CreateBlendState, [&] { d._CommitBlendState(&d.m_BlendGroup.m_Pending); });
    Refused(EFakeCall::CreateRasterizerState, [&] { d._CommitRasterState(&d.m_RasterGroup.m_Pending); });
    Refused(EFakeCall::CreateDepthStencilState, [&] { d._CommitDepthState(&d.m_DepthGroup.m_Pending, 0); });
    Refused(EFakeCall::CreateSamplerState, [&] { d._CommitSamplerSlot(2); });
    ko_test::ExpectEachLoggedOnce(aCases);
}
