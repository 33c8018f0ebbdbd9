// Render and sampler states as the host sets them: what lands in the pending
// descriptors, which dirty flag rises, what is logged.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "device/RenderDeviceD3D11.h"
#include "diagnostics/Log.h"
#include "harness/LogFiles.h"
#include "state/BlendTranslation.h"
#include "state/StateKeys.h"

using ko_graph_dx11::CRenderDeviceD3D11;

namespace
{

// The render-state group whose dirty flag a table row expects to rise, while the flags of the
// other two stay down.
enum EGroup
{
    GROUP_NONE,
    GROUP_BLEND,
    GROUP_RASTER,
    GROUP_DEPTH,
};

// GoogleTest builds a new fixture object per test, so each test gets a fresh device. The helpers
// work on the device's members directly, which lets a test see a pending value before any Direct3D
// object is made from it.
class StateSetters : public testing::Test
{
protected:
    StateSetters() : m_pDevice(new CRenderDeviceD3D11) {}

    // Zeroes the whole mask, sampler flags included. Call it after _SetDefaultStates, which raises
    // the flags, or a later check would see those instead of the setter's own.
    void ClearFlags()
    {
        m_pDevice->m_uDirtyStates = 0;
    }

    bool Dirty(UINT uBits) const { return (m_pDevice->m_uDirtyStates & uBits) != 0; }

    int CountSamplerFlags() const
    {
        int nCount = 0;
        for (UINT i = 0; i < ko_graph_dx11::MAX_TMU; ++i)
            nCount += (m_pDevice->m_uDirtyStates & ko_graph_dx11::DirtySampler(i)) != 0;
        return nCount;
    }

    std::unique_ptr<CRenderDeviceD3D11> m_pDevice;
};

typedef UINT (*FieldFn)(CRenderDeviceD3D11& rDevice);

// The cast brings enum, BOOL, INT and UINT8 fields to one type for the table. A signed field keeps
// its bits: a DepthBias of -1 reads as 0xFFFFFFFF.
#define KO_FIELD(expr) [](CRenderDeviceD3D11& d) -> UINT { return (UINT)(d.expr); }
#define KO_RT0(field) KO_FIELD(m_BlendGroup.m_Pending.Desc.RenderTarget[0].field)
#define KO_RAST(field) KO_FIELD(m_RasterGroup.m_Pending.Desc.field)
#define KO_DEPTH(field) KO_FIELD(m_DepthGroup.m_Pending.Desc.field)
// Both faces in one value: front in the low byte, back above it.
#define KO_FACES(field)                                                                     \
    [](CRenderDeviceD3D11& d) -> UINT {                                                     \
        return (UINT)d.m_DepthGroup.m_Pending.Desc.FrontFace.field |                        \
               ((UINT)d.m_DepthGroup.m_Pending.Desc.BackFace.field << 8);                   \
    }
// The value KO_FACES gives when both faces hold v, which must fit in a byte.
// D3D11_COMPARISON_ALWAYS is 8 and becomes 0x0808; a front face left at 1 would read 0x0801 and
// fail.
#define KO_BOTH(v) ((v) | ((v) << 8))

} // namespace

TEST_F(StateSetters, ConstructionLeavesEverythingCleanAndUncommitted)
{
    CRenderDeviceD3D11& d = *m_pDevice;
    EXPECT_EQ(d.m_BlendGroup.m_nBound, -1);
    EXPECT_EQ(d.m_RasterGroup.m_nBound, -1);
    EXPECT_EQ(d.m_DepthGroup.m_nBound, -1);
    EXPECT_FALSE(d.m_uDirtyStates & ko_graph_dx11::DIRTY_RENDER_STATES);
    EXPECT_EQ(CountSamplerFlags(), 0);
    EXPECT_EQ(d.m_DepthGroup.m_byStencilRef, 0);
    EXPECT_EQ(d.m_RasterGroup.m_Pending.Desc.FillMode, D3D11_FILL_SOLID);
    EXPECT_EQ(d.m_RasterGroup.m_Pending.Desc.DepthClipEnable, TRUE);

    // Solid fill and depth clip are the two raster values checked by name above. With them zeroed
    // in a copy, one comparison with an all-zero state shows that the constructor left the rest at
    // zero.
    ko_graph_dx11::RasterState Raster = d.m_RasterGroup.m_Pending;
    Raster.Desc.FillMode        = (D3D11_FILL_MODE)0;
    Raster.Desc.DepthClipEnable = FALSE;
    const ko_graph_dx11::BlendState Blend = {};
    const ko_graph_dx11::DepthState Depth = {};
    const ko_graph_dx11::RasterState Zero = {};
    EXPECT_EQ(memcmp(&Raster, &Zero, sizeof(Zero)), 0);
    EXPECT_EQ(memcmp(&d.m_BlendGroup.m_Pending, &Blend, sizeof(Blend)), 0);
    EXPECT_EQ(memcmp(&d.m_DepthGroup.m_Pending, &Depth, sizeof(Depth)), 0);
    for (int i = 0; i < ko_graph_dx11::MAX_TMU; ++i)
    {
        const ko_graph_dx11::SamplerState Sampler = {};
        EXPECT_EQ(memcmp(&d.m_SamplerGroup.m_Pending[i], &Sampler, sizeof(Sampler)), 0) << i;
        EXPECT_EQ(d.m_SamplerGroup.m_nBound[i], -1) << i;
    }
    EXPECT_EQ(d.m_BlendGroup.m_Cache.m_uCount + d.m_RasterGroup.m_Cache.m_uCount + d.m_DepthGroup.m_Cache.m_uCount +
                  d.m_SamplerGroup.m_Cache.m_uCount,
              0u);
}

// The translation tables give the host's state numbers as the host sends
// them, not by their names in RenderDeviceDXNames.h: a wrong name there
// changes the device and would change the test along with it.
TEST_F(StateSetters, RenderStatesLandInTheirFieldAndRaiseTheirGroup)
{
    // Several states get both valid and out-of-range numbers, and the latter take the field's
    // fallback: cull mode 9 becomes BACK, depth function 9 becomes LESS, stencil function 0
    // becomes ALWAYS. Enable fields keep the number given, so 7 stays 7, while DepthWriteMask
    // turns 7 into ALL. Byte-sized targets keep the low byte: 0x1F3 gives 0xF3, and 300, which is
    // 0x12C, gives 0x2C or 44. States 9 and 39 both write BlendEnable.
    struct
    {
        UINT    uState;
        UINT    uValue;
        FieldFn pfnField;
        UINT    uExpected;
        EGroup  eGroup;
    } aCases[] = {
        {0, 7, KO_DEPTH(DepthEnable), 7, GROUP_DEPTH},
        {0, 0, KO_DEPTH(DepthEnable), 0, GROUP_DEPTH},
        {1, 7, KO_DEPTH(DepthWriteMask), D3D11_DEPTH_WRITE_MASK_ALL, GROUP_DEPTH},
        {1, 0, KO_DEPTH(DepthWriteMask), D3D11_DEPTH_WRITE_MASK_ZERO, GROUP_DEPTH},
        {2, 0, KO_DEPTH(DepthFunc), D3D11_COMPARISON_LESS, GROUP_DEPTH},
        {2, 9, KO_DEPTH(DepthFunc), D3D11_COMPARISON_LESS, GROUP_DEPTH},
        {2, 8, KO_DEPTH(DepthFunc), D3D11_COMPARISON_ALWAYS, GROUP_DEPTH},
        {2, 1, KO_DEPTH(DepthFunc), D3D11_COMPARISON_NEVER, GROUP_DEPTH},
        {6, 1, KO_RAST(CullMode), D3D11_CULL_NONE, GROUP_RASTER},
        {6, 2, KO_RAST(CullMode), D3D11_CULL_FRONT, GROUP_RASTER},
        {6, 3, KO_RAST(CullMode), D3D11_CULL_BACK, GROUP_RASTER},
        {6, 0, KO_RAST(CullMode), D3D11_CULL_BACK, GROUP_RASTER},
        {6, 9, KO_RAST(CullMode), D3D11_CULL_BACK, GROUP_RASTER},
        {9, 1, KO_RT0(BlendEnable), 1, GROUP_BLEND},
        {9, 5, KO_RT0(BlendEnable), 5, GROUP_BLEND},
        {39, 1, KO_RT0(BlendEnable), 1, GROUP_BLEND},
        {39, 0, KO_RT0(BlendEnable), 0, GROUP_BLEND},
        {10, 12, KO_RT0(SrcBlend), D3D11_BLEND_ZERO, GROUP_BLEND},
        {10, 5, KO_RT0(SrcBlend), D3D11_BLEND_SRC_ALPHA, GROUP_BLEND},
        {10, 0xFFFFFFFF, KO_RT0(SrcBlend), D3D11_BLEND_ZERO, GROUP_BLEND},
        {11, 6, KO_RT0(DestBlend), D3D11_BLEND_INV_SRC_ALPHA, GROUP_BLEND},
        {11, 13, KO_RT0(DestBlend), D3D11_BLEND_ZERO, GROUP_BLEND},
        {13, 2, KO_RAST(FillMode), D3D11_FILL_WIREFRAME, GROUP_RASTER},
        {13, 1, KO_RAST(FillMode), D3D11_FILL_SOLID, GROUP_RASTER},
        {13, 3, KO_RAST(FillMode), D3D11_FILL_SOLID, GROUP_RASTER},
        {19, 0, KO_RT0(BlendOp), D3D11_BLEND_OP_ADD, GROUP_BLEND},
        {19, 5, KO_RT0(BlendOp), D3D11_BLEND_OP_MAX, GROUP_BLEND},
        {19, 6, KO_RT0(BlendOp), D3D11_BLEND_OP_ADD, GROUP_BLEND},
        {30, 2, KO_DEPTH(StencilEnable), 2, GROUP_DEPTH},
        {35, 0x1F3, KO_RT0(RenderTargetWriteMask), 0xF3, GROUP_BLEND},
        {38, 0xFFFFFFFF, KO_RAST(DepthBias), 0xFFFFFFFF, GROUP_RASTER},
        {38, 0x12345678, KO_RAST(DepthBias), 0x12345678, GROUP_RASTER},
        {40, 4, KO_RT0(DestBlendAlpha), D3D11_BLEND_INV_SRC_COLOR, GROUP_BLEND},
        {40, 16, KO_RT0(DestBlendAlpha), D3D11_BLEND_ZERO, GROUP_BLEND},
        {41, 3, KO_RT0(BlendOpAlpha), D3D11_BLEND_OP_REV_SUBTRACT, GROUP_BLEND},
        {41, 9, KO_RT0(BlendOpAlpha), D3D11_BLEND_OP_ADD, GROUP_BLEND},
        {42, 14, KO_RT0(SrcBlendAlpha), D3D11_BLEND_BLEND_FACTOR, GROUP_BLEND},
        {42, 1, KO_RT0(SrcBlendAlpha), D3D11_BLEND_ZERO, GROUP_BLEND},
        {43, 8, KO_FACES(StencilFunc), KO_BOTH(D3D11_COMPARISON_ALWAYS), GROUP_DEPTH},
        {43, 0, KO_FACES(StencilFunc), KO_BOTH(D3D11_COMPARISON_ALWAYS), GROUP_DEPTH},
        {43, 7, KO_FACES(StencilFunc), KO_BOTH(D3D11_COMPARISON_GREATER_EQUAL), GROUP_DEPTH},
        {43, 1, KO_FACES(StencilFunc), KO_BOTH(D3D11_COMPARISON_NEVER), GROUP_DEPTH},
        {44, 300, KO_FIELD(m_DepthGroup.m_byStencilRef), 44, GROUP_DEPTH},
        {45, 1, KO_FACES(StencilPassOp), KO_BOTH(D3D11_STENCIL_OP_KEEP), GROUP_DEPTH},
        {45, 9, KO_FACES(StencilPassOp), KO_BOTH(D3D11_STENCIL_OP_KEEP), GROUP_DEPTH},
        {45, 2, KO_FACES(StencilPassOp), KO_BOTH(D3D11_STENCIL_OP_ZERO), GROUP_DEPTH},
        {45, 8, KO_FACES(StencilPassOp), KO_BOTH(D3D11_STENCIL_OP_DECR), GROUP_DEPTH},
    };
    m_pDevice->_SetDefaultStates();
    for (const auto& rCase : aCases)
    {
        // Needed on each pass: flags left up by the defaults or by the previous row would make the
        // group checks below fail.
        ClearFlags();
        m_pDevice->SetRenderState(rCase.uState, 0xDEAD); // a different value first
        m_pDevice->SetRenderState(rCase.uState, rCase.uValue);
        EXPECT_EQ(rCase.pfnField(*m_pDevice), rCase.uExpected) << "state " << rCase.uState << " value " << rCase.uValue;
        // Comparing two bools checks both directions: the row's group must be dirty and the other
        // two must not. A GROUP_BLEND row expects true here, then false and false.
        EXPECT_EQ(Dirty(ko_graph_dx11::DIRTY_BLEND), rCase.eGroup == GROUP_BLEND) << "state " << rCase.uState;
        EXPECT_EQ(Dirty(ko_graph_dx11::DIRTY_RASTER), rCase.eGroup == GROUP_RASTER) << "state " << rCase.uState;
        EXPECT_EQ(Dirty(ko_graph_dx11::DIRTY_DEPTH), rCase.eGroup == GROUP_DEPTH) << "state " << rCase.uState;
        EXPECT_EQ(CountSamplerFlags(), 0);
    }
}

// Direct3D 11 takes the stencil reference as an argument of OMSetDepthStencilState, not as part of
// the descriptor. It is kept beside the pending descriptor, yet has to raise the depth flag,
// because the same call binds both.
TEST_F(StateSetters, StencilReferenceLeavesTheDescriptorAlone)
{
    m_pDevice->_SetDefaultStates();
    const ko_graph_dx11::DepthState Before = m_pDevice->m_DepthGroup.m_Pending;
    ClearFlags();
    // 300 is 0x12C, and its low byte 0x2C is 44. That equals the state number passed here, but it
    // comes from the value.
    m_pDevice->SetRenderState(44, 300);
    EXPECT_EQ(m_pDevice->m_DepthGroup.m_byStencilRef, 44);
    EXPECT_TRUE(m_pDevice->m_uDirtyStates & ko_graph_dx11::DIRTY_DEPTH);
    EXPECT_EQ(memcmp(&Before, &m_pDevice->m_DepthGroup.m_Pending, sizeof(Before)), 0);
}

TEST_F(StateSetters, BlendFactorsAndOperationsFallBackOutsideDirect3DRange)
{
    for (INT n = -2; n <= 20; ++n)
    {
        // Direct3D 11 has no factors 12 and 13, and its second-source factors, 16 to 19, fall back
        // as well. Leaving out 1 changes nothing, since D3D11_BLEND_ZERO is itself 1.
        bool bKept = (n >= 2 && n <= 11) || n == 14 || n == 15;
        EXPECT_EQ(CRenderDeviceD3D11::ToD3D11Blend(n), bKept ? (D3D11_BLEND)n : D3D11_BLEND_ZERO) << n;
    }
    for (UINT u = 0; u <= 8; ++u)
    {
        // 1 is D3D11_BLEND_OP_ADD, the fallback itself, so 2 to 5 are the values that show whether
        // the number is passed through.
        bool bKept = u >= 2 && u <= 5;
        EXPECT_EQ(CRenderDeviceD3D11::ToD3D11BlendOp(u), bKept ? (D3D11_BLEND_OP)u : D3D11_BLEND_OP_ADD) << u;
    }
    // The far end of the unsigned range has to fall back too; read as a signed -1 it would slip
    // under an upper bound.
    EXPECT_EQ(CRenderDeviceD3D11::ToD3D11BlendOp(0xFFFFFFFF), D3D11_BLEND_OP_ADD);
}

TEST_F(StateSetters, IgnoredAndUnknownRenderStatesChangeNothing)
{
    m_pDevice->_SetDefaultStates();
    ClearFlags();
    const ko_graph_dx11::BlendState  Blend  = m_pDevice->m_BlendGroup.m_Pending;
    const ko_graph_dx11::RasterState Raster = m_pDevice->m_RasterGroup.m_Pending;
    const ko_graph_dx11::DepthState  Depth  = m_pDevice->m_DepthGroup.m_Pending;

    // Together with the states in the table above and the four accepted ones below, these cover
    // every number from 0 to 46. A state that gains a meaning has to leave this list.
    const UINT auUnknown[] = {7, 12, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                              31, 32, 33, 34, 36, 37, 46, 1000, 0xFFFFFFFF};
    for (UINT uState : auUnknown)
    {
        std::string sBefore = ko_test::ReadDeviceLog();
        m_pDevice->SetRenderState(uState, 4000000000u);
        char szLine[96];
        // The log prints the state as signed and the value as unsigned: 0xFFFFFFFF appears as -1,
        // while 4000000000 would read -294967296 if it were signed.
        snprintf(szLine, sizeof(szLine), "Unknown render state %d and value 4000000000.\n", (int)uState);
        EXPECT_TRUE(ko_test::LogGained(sBefore, szLine)) << szLine;
    }
    std::string sBefore = ko_test::ReadDeviceLog();
    // Accepted without a message and without effect. The flags are not cleared after the first
    // loop, so the checks below cover both kinds.
    for (UINT uState : {3u, 4u, 5u, 8u})
        m_pDevice->SetRenderState(uState, 1);
    EXPECT_FALSE(ko_test::LogGained(sBefore, "Unknown render state"));

    EXPECT_FALSE(m_pDevice->m_uDirtyStates & ko_graph_dx11::DIRTY_RENDER_STATES);
    EXPECT_EQ(memcmp(&Blend, &m_pDevice->m_BlendGroup.m_Pending, sizeof(Blend)), 0);
    EXPECT_EQ(memcmp(&Raster, &m_pDevice->m_RasterGroup.m_Pending, sizeof(Raster)), 0);
    EXPECT_EQ(memcmp(&Depth, &m_pDevice->m_DepthGroup.m_Pending, sizeof(Depth)), 0);
}

TEST_F(StateSetters, SamplerStatesLandInTheirSlotOnly)
{
    typedef UINT (*SamplerFieldFn)(const D3D11_SAMPLER_DESC& rDesc);
    struct
    {
        UINT           uState;
        UINT           uValue;
        // Returns the field itself for the address modes. For MipLODBias it returns 1 when the
        // float matches, since the state value carries the float's bits: 0x3F800000 is 1.0f and
        // 0xBF000000 is -0.5f.
        SamplerFieldFn pfnField;
        UINT           uExpected;
    } aCases[] = {
        {0, 4, [](const D3D11_SAMPLER_DESC& r) -> UINT { return r.AddressU; }, 4},
        {1, 5, [](const D3D11_SAMPLER_DESC& r) -> UINT { return r.AddressV; }, 5},
        {2, 9, [](const D3D11_SAMPLER_DESC& r) -> UINT { return r.AddressW; }, 9}, // stored as given
        {7, 0x3F800000, [](const D3D11_SAMPLER_DESC& r) -> UINT { return r.MipLODBias == 1.0f; }, 1},
        {7, 0xBF000000, [](const D3D11_SAMPLER_DESC& r) -> UINT { return r.MipLODBias == -0.5f; }, 1},
    };
    m_pDevice->_SetDefaultStates();
    for (const auto& rCase : aCases)
    {
        ClearFlags();
        const ko_graph_dx11::SamplerState Slot4 = m_pDevice->m_SamplerGroup.m_Pending[4];
        m_pDevice->SetSamplerState(5, rCase.uState, rCase.uValue);
        EXPECT_EQ(rCase.pfnField(m_pDevice->m_SamplerGroup.m_Pending[5].Desc), rCase.uExpected)
            << "state " << rCase.uState;
        EXPECT_TRUE(m_pDevice->m_uDirtyStates & ko_graph_dx11::DirtySampler(5));
        // With the flag of slot 5 known to be up, a count of 1 means no other slot was marked.
        EXPECT_EQ(CountSamplerFlags(), 1);
        EXPECT_EQ(memcmp(&Slot4, &m_pDevice->m_SamplerGroup.m_Pending[4], sizeof(Slot4)), 0);
    }

    // Slot 15 is the highest one accepted. The colour is packed as alpha, red, green, blue from
    // the top byte, and BorderColor wants red first: 0x80FF0000 gives 1, 0, 0 and 128/255.
    m_pDevice->SetSamplerState(15, 3, 0x80FF0000);
    const FLOAT* pfBorder = m_pDevice->m_SamplerGroup.m_Pending[15].Desc.BorderColor;
    EXPECT_EQ(pfBorder[0], 1.0f);
    EXPECT_EQ(pfBorder[1], 0.0f);
    EXPECT_EQ(pfBorder[2], 0.0f);
    EXPECT_EQ(pfBorder[3], 128.0f / 255.0f);
    // Four different bytes tell the channels apart; in the colour above green and blue were both
    // 0, so a swap of those two would not show.
    m_pDevice->SetSamplerState(15, 3, 0x11223344);
    EXPECT_EQ(pfBorder[0], (FLOAT)0x22 / 255.0f);
    EXPECT_EQ(pfBorder[1], (FLOAT)0x33 / 255.0f);
    EXPECT_EQ(pfBorder[2], (FLOAT)0x44 / 255.0f);
    EXPECT_EQ(pfBorder[3], (FLOAT)0x11 / 255.0f);
}

TEST_F(StateSetters, UnknownSamplerStatesAndSlotsChangeNothing)
{
    m_pDevice->_SetDefaultStates();
    ClearFlags();
    ko_graph_dx11::SamplerState aBefore[ko_graph_dx11::MAX_TMU];
    memcpy(aBefore, m_pDevice->m_SamplerGroup.m_Pending, sizeof(aBefore));

    for (UINT uState : {8u, 9u, 11u, 200u})
    {
        std::string sBefore = ko_test::ReadDeviceLog();
        m_pDevice->SetSamplerState(0, uState, 77);
        char szLine[96];
        snprintf(szLine, sizeof(szLine), "Unknown sampler 0 state %d and value 77.\n", (int)uState);
        EXPECT_TRUE(ko_test::LogGained(sBefore, szLine)) << szLine;
    }

    std::string sBefore = ko_test::ReadDeviceLog();
    m_pDevice->SetSamplerState(3, 10, 5); // accepted, nothing to do
    EXPECT_FALSE(ko_test::LogGained(sBefore, "Unknown sampler"));

    // The mask has a bit per level, and 255 adds bit 7 to the 127 put back below.
    LogSetLevelMask(255); // the refusal is a level-7 line
    sBefore = ko_test::ReadDeviceLog();
    // 16 is the first slot past the end, and 0xFFFFFFFF would pass the limit check if it were
    // compared as a signed number. States 0 to 7 are valid ones, so the slot alone is the reason
    // for the refusal.
    for (UINT uSampler : {16u, 17u, 0xFFFFFFFFu})
        for (UINT uState = 0; uState <= 7; ++uState)
            m_pDevice->SetSamplerState(uSampler, uState, 1);
    EXPECT_TRUE(ko_test::LogGained(
        sBefore, ko_test::ProcessErrorLine("Sampler < MAX_TMU", 2606, "CRenderDeviceD3D11::SetSamplerState")));
    // The mask is not part of the fixture, so it has to be put back for tests that run later. The
    // check above is an EXPECT, not an ASSERT, so its failure still reaches this line.
    LogSetLevelMask(127);

    EXPECT_EQ(CountSamplerFlags(), 0);
    EXPECT_EQ(memcmp(aBefore, m_pDevice->m_SamplerGroup.m_Pending, sizeof(aBefore)), 0);
}

// Each step sets one filter type; the result depends on the other two as
// they stood before the step.
TEST_F(StateSetters, FilterRulesCombineTheThreeFilterTypes)
{
    struct Step
    {
        UINT uState; // 4 magnification, 5 minification, 6 mip
        UINT uValue;
        // A D3D11_FILTER number: bit 0 is linear mip, bit 2 linear magnification, bit 4 linear
        // minification, and 0x55 is anisotropic. So 0x11 is point magnification with the other two
        // linear.
        UINT uFilter;
    };
    // A magnification or minification step rebuilds the filter with linear mip, whatever mip type
    // is remembered: after 0x00, {4, 2} gives 0x05 and not 0x04. Minification 3 alone gives 0x55,
    // but a later magnification of 1 or 2 counts that 3 as linear. A mip step of 1 clears bit 0
    // only while the other two are 1 or 2, so with magnification 0 the filter stays 0x05. Mip 3
    // leaves the filter as it is, while mip 0 or 7 brings bit 0 back.
    struct
    {
        const char* pszName;
        // Shorter sequences end at the first zero-filled step; the longest fills all ten and ends
        // with the array.
        Step        aSteps[10];
    } aSequences[] = {
        {"point steps, then mip point lost", {{4, 1, 0x11}, {5, 1, 0x01}, {6, 1, 0x00}, {4, 2, 0x05}, {6, 2, 0x05}}},
        {"anisotropic", {{5, 3, 0x55}, {4, 3, 0x55}, {6, 1, 0x55}, {6, 3, 0x55}, {4, 2, 0x15}, {6, 3, 0x15}}},
        {"other values count as linear", {{5, 1, 0x05}, {4, 0, 0x05}, {6, 1, 0x05}, {4, 7, 0x05}, {5, 9, 0x15}}},
        {"mip over every point/linear pair",
         {{6, 1, 0x14}, {6, 3, 0x14}, {6, 7, 0x15}, {4, 1, 0x11}, {6, 1, 0x10}, {5, 1, 0x01}, {6, 1, 0x00},
          {4, 2, 0x05}, {6, 1, 0x04}, {6, 0, 0x05}}},
        {"anisotropic minification alone", {{5, 3, 0x55}, {4, 1, 0x11}, {6, 1, 0x11}, {5, 1, 0x01}}},
    };
    for (const auto& rSequence : aSequences)
    {
        // Each sequence starts from the all-linear 0x15 with the remembered types at 2, the values
        // auLast begins with.
        m_pDevice->_SetDefaultStates();
        const ko_graph_dx11::SamplerState& rSlot = m_pDevice->m_SamplerGroup.m_Pending[2];
        UINT auLast[3] = {2, 2, 2}; // mag, min, mip
        for (const Step& rStep : rSequence.aSteps)
        {
            if (!rStep.uState)
                break;
            ClearFlags();
            m_pDevice->SetSamplerState(2, rStep.uState, rStep.uValue);
            // States 4, 5 and 6 become indexes 0, 1 and 2, the order mag, min, mip.
            auLast[rStep.uState - 4] = rStep.uValue;
            EXPECT_EQ((UINT)rSlot.Desc.Filter, rStep.uFilter)
                << rSequence.pszName << ": state " << rStep.uState << " value " << rStep.uValue;
            EXPECT_TRUE(m_pDevice->m_uDirtyStates & ko_graph_dx11::DirtySampler(2));
            // The numbers are remembered as given, even where the filter treats them as linear:
            // after {4, 7} the slot holds 7, not 2.
            EXPECT_EQ(rSlot.uMagFilter, auLast[0]);
            EXPECT_EQ(rSlot.uMinFilter, auLast[1]);
            EXPECT_EQ(rSlot.uMipFilter, auLast[2]);
        }
    }
}

TEST_F(StateSetters, DefaultsRestoreEveryPendingFieldAndRaiseAllFlags)
{
    CRenderDeviceD3D11& d = *m_pDevice;
    // Scribble over everything the defaults write, and over what they keep.
    memset(&d.m_BlendGroup.m_Pending.Desc, 0xAB, sizeof(d.m_BlendGroup.m_Pending.Desc));
    memset(&d.m_RasterGroup.m_Pending.Desc, 0xAB, sizeof(d.m_RasterGroup.m_Pending.Desc));
    memset(&d.m_DepthGroup.m_Pending.Desc, 0xAB, sizeof(d.m_DepthGroup.m_Pending.Desc));
    for (ko_graph_dx11::SamplerState& rSlot : d.m_SamplerGroup.m_Pending)
        memset(&rSlot.Desc, 0xAB, sizeof(rSlot.Desc)), rSlot.uMinFilter = rSlot.uMagFilter = rSlot.uMipFilter = 9;
    d.m_DepthGroup.m_byStencilRef = 77;
    d.m_BlendGroup.m_nBound       = 3;
    d.m_SamplerGroup.m_nBound[7]  = 5;
    // The defaults put this limit into MaxAnisotropy of the slots, where the descriptor below
    // expects 16.
    d.m_Caps.uMaxAnisotropy       = 16;

    d._SetDefaultStates();

    EXPECT_EQ(d.m_uDirtyStates & ko_graph_dx11::DIRTY_RENDER_STATES, (UINT)ko_graph_dx11::DIRTY_RENDER_STATES);
    EXPECT_EQ(CountSamplerFlags(), ko_graph_dx11::MAX_TMU);
    EXPECT_EQ(d.m_DepthGroup.m_byStencilRef, 77);
    // The defaults change what is pending, not what is recorded as bound, so both indexes have to
    // survive.
    EXPECT_EQ(d.m_BlendGroup.m_nBound, 3);
    EXPECT_EQ(d.m_SamplerGroup.m_nBound[7], 5);

    const D3D11_BLEND_DESC& rBlend = d.m_BlendGroup.m_Pending.Desc;
    EXPECT_EQ(rBlend.AlphaToCoverageEnable, FALSE);
    EXPECT_EQ(rBlend.IndependentBlendEnable, FALSE);
    const D3D11_RENDER_TARGET_BLEND_DESC RT0 = {FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                                                D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                                                D3D11_COLOR_WRITE_ENABLE_ALL};
    // SameDesc and not memcmp, because the descriptor ends in a UINT8 mask and the padding behind
    // it can still hold 0xAB. The depth descriptor's two UINT8 masks leave padding as well.
    EXPECT_TRUE(ko_graph_dx11::SameDesc(rBlend.RenderTarget[0], RT0));
    EXPECT_EQ(rBlend.RenderTarget[1].RenderTargetWriteMask, 0xAB); // entries 1 to 7 are not the defaults' business

    const D3D11_RASTERIZER_DESC Raster = {D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0.0f, 0.0f,
                                          TRUE, FALSE, FALSE, FALSE};
    // This descriptor has four-byte members throughout and no padding, so comparing bytes is
    // exact.
    EXPECT_EQ(memcmp(&d.m_RasterGroup.m_Pending.Desc, &Raster, sizeof(Raster)), 0);

    const D3D11_DEPTH_STENCILOP_DESC Face = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                             D3D11_COMPARISON_ALWAYS};
    const D3D11_DEPTH_STENCIL_DESC Depth = {TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, FALSE, 0xFF, 0xFF,
                                            Face, Face};
    EXPECT_TRUE(ko_graph_dx11::SameDesc(d.m_DepthGroup.m_Pending.Desc, Depth));

    for (const ko_graph_dx11::SamplerState& rSlot : d.m_SamplerGroup.m_Pending)
    {
        const D3D11_SAMPLER_DESC Sampler = {D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP,
                                            D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
                                            0.0f, 16, D3D11_COMPARISON_NEVER, {0.0f, 0.0f, 0.0f, 0.0f},
                                            -D3D11_FLOAT32_MAX, D3D11_FLOAT32_MAX};
        EXPECT_EQ(memcmp(&rSlot.Desc, &Sampler, sizeof(Sampler)), 0);
        EXPECT_EQ(rSlot.uMinFilter, 2u);
        EXPECT_EQ(rSlot.uMagFilter, 2u);
        EXPECT_EQ(rSlot.uMipFilter, 2u);
    }
    // 0x7F7FFFFF is the bit pattern of the largest finite float. Comparing bits pins MaxLOD to
    // exactly that number, independently of the header's constant.
    UINT uMaxLodBits;
    memcpy(&uMaxLodBits, &d.m_SamplerGroup.m_Pending[0].Desc.MaxLOD, 4);
    EXPECT_EQ(uMaxLodBits, 0x7F7FFFFFu);
}
