// A host that keeps making distinct states, past the 4,096 distinct objects
// of each kind Direct3D 11 allows: every refused creation is logged once,
// the draws go on with the last good state, and no cache entry without an
// object is ever bound.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes/FakeD3D11Device.h"
#include "harness/LogFiles.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;
using ko_test::EFakeCall;

namespace
{

const UINT s_uLimit = 4096;
const UINT s_uPast  = 25; // distinct states asked for past the limit

struct StateKind
{
    const char* pszCall;
    int         nLine;
    EFakeCall   eCall;
    // Makes the host's pending state of this kind the i-th distinct one.
    std::function<void(CRenderDeviceD3D11&, UINT)> Set;
    // The bound entry (-1: none) and the cache's entry count and objects.
    std::function<INT(CRenderDeviceD3D11&)>              Bound;
    std::function<void*(CRenderDeviceD3D11&, INT)>       Object;
    std::function<void*(ko_test::CFakeD3D11Context&)>    OnContext;
};

} // namespace

TEST(StateObjectLimit, PastTheLimitEachRefusalIsLoggedOnceAndDrawsKeepTheLastGoodState)
{
    typedef CRenderDeviceD3D11 D;
    const StateKind aKinds[] = {
        {"CreateBlendState", 3281, EFakeCall::CreateBlendState,
         [](D& d, UINT i) {
             d.SetRenderState(RS_COLOR_WRITE_MASK, i & 0xF);
             for (UINT uTarget = 1; uTarget < 4; ++uTarget)
                 d.m_BlendGroup.m_Pending.Desc.RenderTarget[uTarget].RenderTargetWriteMask = (UINT8)((i >> (4 * uTarget)) & 0xF);
             d.m_BlendGroup.m_Pending.Desc.RenderTarget[4].RenderTargetWriteMask = 0x7; // never the defaults
         },
         [](D& d) { return d.m_BlendGroup.m_nBound; },
         [](D& d, INT n) -> void* { return d.m_BlendGroup.m_Cache.m_pEntries[n].pObject; },
         [](ko_test::CFakeD3D11Context& c) -> void* { return c.m_pBlendState; }},
        {"CreateRasterizerState", 3330, EFakeCall::CreateRasterizerState,
         [](D& d, UINT i) { d.SetRenderState(RS_DEPTH_BIAS, 1000 + i); },
         [](D& d) { return d.m_RasterGroup.m_nBound; },
         [](D& d, INT n) -> void* { return d.m_RasterGroup.m_Cache.m_pEntries[n].pObject; },
         [](ko_test::CFakeD3D11Context& c) -> void* { return c.m_pRasterizerState; }},
        // The host's numbers reach too few blend and depth descriptions: the
        // fields it cannot set make the rest.
        {"CreateDepthStencilState", 3368, EFakeCall::CreateDepthStencilState,
         [](D& d, UINT i) {
             d.m_DepthGroup.m_Pending.Desc.StencilReadMask  = (UINT8)(i & 0xFF);
             d.m_DepthGroup.m_Pending.Desc.StencilWriteMask = (UINT8)(i >> 8);
             d.SetRenderState(RS_STENCIL_ENABLE, 1);
         },
         [](D& d) { return d.m_DepthGroup.m_nBound; },
         [](D& d, INT n) -> void* { return d.m_DepthGroup.m_Cache.m_pEntries[n].pObject; },
         [](ko_test::CFakeD3D11Context& c) -> void* { return c.m_pDepthStencilState; }},
        {"CreateSamplerState", 3410, EFakeCall::CreateSamplerState,
         [](D& d, UINT i) { d.SetSamplerState(3, SS_BORDER_COLOR, 0x01000000u + i); },
         [](D& d) { return d.m_SamplerGroup.m_nBound[3]; },
         [](D& d, INT n) -> void* { return d.m_SamplerGroup.m_Cache.m_pEntries[n].pObject; },
         [](ko_test::CFakeD3D11Context& c) -> void* { return c.m_apPSSamplers[3]; }},
    };

    for (const StateKind& rKind : aKinds)
    {
        SCOPED_TRACE(rKind.pszCall);
        ko_test::CTestDevice Device(ko_test::CTestDevice::Fake);
        ko_test::CFakeD3D11Device&  rFake    = *Device.FakeDevice();
        ko_test::CFakeD3D11Context& rContext = *Device.FakeContext();
        rFake.SetStateObjectLimit(s_uLimit);
        Device->m_Caps.uMaxAnisotropy = 16;
        Device->_SetDefaultStates();
        Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
        rFake.ResetCounts();
        const UINT        uMadeBefore = (UINT)rKind.Bound(*Device) + 1; // the defaults' object of this kind
        const std::string sLogBefore  = ko_test::ReadDeviceLog();

        void* pLastGood   = nullptr;
        UINT  uBadBinds   = 0;
        UINT  uWrongState = 0;
        UINT  uDraws      = 0;
        const UINT uAsked = s_uLimit - uMadeBefore + s_uPast;
        for (UINT i = 0; i < uAsked; ++i)
        {
            rKind.Set(*Device, i);
            const UINT uDrawsBefore = rContext.Journal().Count(EFakeCall::Draw);
            Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
            uDraws += rContext.Journal().Count(EFakeCall::Draw) - uDrawsBefore;
            const INT nBound = rKind.Bound(*Device);
            if (nBound >= 0 && !rKind.Object(*Device, nBound))
                ++uBadBinds;
            if (i < uAsked - s_uPast)
                pLastGood = rKind.OnContext(rContext);
            else if (rKind.OnContext(rContext) != pLastGood)
                ++uWrongState;
            rContext.Journal().Clear();
        }
        EXPECT_EQ(uDraws, uAsked);
        EXPECT_EQ(uBadBinds, 0u) << "entries without an object were bound";
        EXPECT_NE(pLastGood, nullptr);
        EXPECT_EQ(uWrongState, 0u) << "draws past the limit lost the last good state";
        EXPECT_EQ(rFake.Calls(rKind.eCall), uAsked);

        // Asked again, a refused description is found: no new creation, no
        // new line, and still the last good state.
        rKind.Set(*Device, uAsked - 1);
        rKind.Set(*Device, uAsked - 2);
        Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
        EXPECT_EQ(rFake.Calls(rKind.eCall), uAsked);
        EXPECT_EQ(rKind.OnContext(rContext), pLastGood);
        // A description made before the limit binds its object again.
        rKind.Set(*Device, 0);
        Device->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
        EXPECT_NE(rKind.OnContext(rContext), pLastGood);
        EXPECT_NE(rKind.OnContext(rContext), nullptr);

        const std::string sLog    = ko_test::ReadDeviceLog();
        const std::string sGained = sLog.substr(sLogBefore.size() <= sLog.size() ? sLogBefore.size() : 0);
        const std::string sLine   = std::string("DXErr: D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS(There are too many "
                                                "unique instances of a particular type of state object.) @ "
                                                "ko_graph_dx11::CRenderDeviceD3D11::") +
                                  (rKind.eCall == EFakeCall::CreateBlendState        ? "SetBlendState"
                                   : rKind.eCall == EFakeCall::CreateRasterizerState ? "SetRasterState"
                                   : rKind.eCall == EFakeCall::CreateDepthStencilState ? "SetDepthState"
                                                                                       : "SetSamplerState") +
                                  ":" + std::to_string(rKind.nLine) + ", " + rKind.pszCall + "\n";
        EXPECT_EQ(ko_test::CountOccurrences(sGained, sLine), s_uPast) << sLine;
    }
}
