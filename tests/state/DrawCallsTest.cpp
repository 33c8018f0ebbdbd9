// What the draws ask of Direct3D, read from the fake context's journal: the
// counts and topologies of each primitive type, the order of the draw-time
// commits, the topology set only on change, the bindings made only when they
// change, and the viewport quad.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "diagnostics/ErrorTrace.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/LogFiles.h"
#include "harness/RefusalTable.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;
using ko_test::CTestDevice;
using ko_test::EFakeCall;
using ko_test::FakeCallText;

namespace
{

// Drives a render device whose Direct3D device and context are fakes, and compares the context's
// journal with the calls expected. CFakeDraws commits the default states and clears the journal
// first, so a test sees what its own calls cause. Tables of lambdas pair a draw with its journal
// entries or with the log line of its refusal, and longer tests clear the journal between steps.
// This list is the filter for tests concerned with topology and draw calls; comparisons without a
// filter look at the whole journal.
const std::initializer_list<EFakeCall> s_DrawCalls = {EFakeCall::IASetPrimitiveTopology, EFakeCall::Draw,
                                                       EFakeCall::DrawIndexed, EFakeCall::DrawInstanced,
                                                       EFakeCall::DrawIndexedInstanced};

// A render device on the fakes with the host's default states committed and
// an index buffer bound.
class CFakeDraws
{
public:
    enum
    {
        ID_IB = 900, // apart from the IDs the tests use
    };

    // The order matters: the default states are set, then committed, and only then is the journal
    // cleared, so none of this set-up appears in a test's expectations.
    CFakeDraws() : m_Device(CTestDevice::Fake)
    {
        const WORD awIndices[4] = {0, 1, 2, 3};
        m_Device->m_Caps.uMaxAnisotropy = 16;
        m_Device->_SetDefaultStates();
        // Flushes the pending default states without a draw. The undefined topology is 0, so the
        // first real draw still finds a change and sets its own.
        m_Device->_CommitDrawState(D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED);
        EXPECT_TRUE(m_Device->CreateIndexBuffer(sizeof(awIndices), 0, 0, 0, ID_IB, 0, awIndices));
        m_Device->SetIndices(ID_IB, 16);
        Journal().Clear();
    }
    // The destructor body runs before m_Device is destroyed, so the device still exists when its
    // buffer is released.
    ~CFakeDraws() { m_Device->ReleaseIndexBuffer(ID_IB); }

    // With these two operators *d and d-> reach the render device, while d. reaches this wrapper's
    // journal and fake. The tests use both forms side by side.
    CRenderDeviceD3D11&         operator*() { return *m_Device; }
    CRenderDeviceD3D11*         operator->() { return m_Device.Get(); }
    ko_test::CFakeD3D11Device*  Fake() { return m_Device.FakeDevice(); }
    ko_test::CFakeCallJournal&  Journal() { return m_Device.FakeContext()->Journal(); }

    // The names of the journal's entries, in order.
    std::vector<std::string> Names()
    {
        std::vector<std::string> Names;
        for (const ko_test::FakeCall& rCall : Journal().Entries())
            Names.push_back(ko_test::FakeCallName(rCall.eCall));
        return Names;
    }

private:
    CTestDevice m_Device;
};

struct DrawCase
{
    const char*                       pszCall;
    std::function<void(CRenderDeviceD3D11&)> Draw;
    std::vector<std::string>          Expected; // topology and draw calls
};

TEST(DrawCalls, EachTypeDrawsWithItsTopologyAndCount)
{
    typedef CRenderDeviceD3D11 D;
    const DrawCase aCases[] = {
        {"triangle list, 10 from vertex 6", [](D& d) { d.DrawPrimitive(PT_TRIANGLE_LIST, 6, 10); },
         {"IASetPrimitiveTopology(4)", "Draw(30,6)"}},
        {"line strip, 5", [](D& d) { d.DrawPrimitive(PT_LINE_STRIP, 0, 5); },
         {"IASetPrimitiveTopology(3)", "Draw(6,0)"}},
        {"points, 5", [](D& d) { d.DrawPrimitive(PT_POINT_LIST, 2, 5); }, {"IASetPrimitiveTopology(1)", "Draw(5,2)"}},
        {"line list, 4", [](D& d) { d.DrawPrimitive(PT_LINE_LIST, 1, 4); }, {"IASetPrimitiveTopology(2)", "Draw(8,1)"}},
        {"triangle strip, 8", [](D& d) { d.DrawPrimitive(PT_TRIANGLE_STRIP, 0, 8); },
         {"IASetPrimitiveTopology(5)", "Draw(10,0)"}},
        // Unsigned 32-bit arithmetic, unchecked: 3 * 0x60000000 wraps.
        {"triangle list, wrapping", [](D& d) { d.DrawPrimitive(PT_TRIANGLE_LIST, 0, 0x60000000u); },
         {"IASetPrimitiveTopology(4)", "Draw(536870912,0)"}},
        {"indexed triangle list, 100", [](D& d) { d.DrawIndexedPrimitive(PT_TRIANGLE_LIST, 0, 0, 100); },
         {"IASetPrimitiveTopology(4)", "DrawIndexed(300,0,0)"}},
        // The second argument is ignored: never a base vertex.
        {"indexed strip, 8 from index 12", [](D& d) { d.DrawIndexedPrimitive(PT_TRIANGLE_STRIP, 77, 12, 8); },
         {"IASetPrimitiveTopology(5)", "DrawIndexed(10,12,0)"}},
        {"indexed line list, 3", [](D& d) { d.DrawIndexedPrimitive(PT_LINE_LIST, 0xFFFFFFFF, 2, 3); },
         {"IASetPrimitiveTopology(2)", "DrawIndexed(6,2,0)"}},
        // The instanced draws pass their counts through.
        {"instanced points", [](D& d) { d.DrawPrimitiveInstanced(PT_POINT_LIST, 7, 3, 2, 1); },
         {"IASetPrimitiveTopology(1)", "DrawInstanced(7,3,2,1)"}},
        {"instanced line strip", [](D& d) { d.DrawPrimitiveInstanced(PT_LINE_STRIP, 4, 2, 0, 0); },
         {"IASetPrimitiveTopology(3)", "DrawInstanced(4,2,0,0)"}},
        {"indexed instanced strip", [](D& d) { d.DrawIndexedPrimitiveInstanced(PT_TRIANGLE_STRIP, 6, 2, 3, -5, 1); },
         {"IASetPrimitiveTopology(5)", "DrawIndexedInstanced(6,2,3,-5,1)"}},
        {"indexed instanced lines", [](D& d) { d.DrawIndexedPrimitiveInstanced(PT_LINE_LIST, 2, 9, 0, 4, 0); },
         {"IASetPrimitiveTopology(2)", "DrawIndexedInstanced(2,9,0,4,0)"}},
    };
    for (const DrawCase& rCase : aCases)
    {
        SCOPED_TRACE(rCase.pszCall);
        CFakeDraws d; // a new device: its first draw sets the topology
        rCase.Draw(*d);
        // The filter leaves out state and constant commits, so this test depends on topology and
        // draw calls alone.
        KO_EXPECT_JOURNAL(d.Journal(), rCase.Expected, s_DrawCalls);
    }
}

// A refused type commits the pending states all the same, then draws
// nothing and leaves the topology; each draw refuses at its own line.
TEST(DrawCalls, RefusedTypesCommitAndDrawNothing)
{
    typedef CRenderDeviceD3D11 D;
    // The indexed draws refuse more than the plain ones: point lists and line strips are turned
    // away there, although DrawPrimitive accepts both. The remaining rows use values that are no
    // primitive type.
    struct
    {
        const char*                              pszFunction;
        int                                      nLine;
        std::function<void(CRenderDeviceD3D11&)> Draw;
    } aCases[] = {
        {"DrawPrimitive", 2976, [](D& d) { d.DrawPrimitive(PT_COUNT, 0, 1); }},
        {"DrawPrimitive", 2976, [](D& d) { d.DrawPrimitive(0xFFFFFFFF, 0, 1); }},
        {"DrawIndexedPrimitive", 3006, [](D& d) { d.DrawIndexedPrimitive(PT_POINT_LIST, 0, 0, 1); }},
        {"DrawIndexedPrimitive", 3006, [](D& d) { d.DrawIndexedPrimitive(PT_LINE_STRIP, 0, 0, 1); }},
        {"DrawIndexedPrimitive", 3006, [](D& d) { d.DrawIndexedPrimitive(PT_COUNT, 0, 0, 1); }},
        {"DrawPrimitiveInstanced", 3043, [](D& d) { d.DrawPrimitiveInstanced(PT_COUNT, 3, 1, 0, 0); }},
        {"DrawIndexedPrimitiveInstanced", 3072, [](D& d) { d.DrawIndexedPrimitiveInstanced(PT_POINT_LIST, 3, 1, 0, 0, 0); }},
        {"DrawIndexedPrimitiveInstanced", 3072, [](D& d) { d.DrawIndexedPrimitiveInstanced(PT_LINE_STRIP, 3, 1, 0, 0, 0); }},
        {"DrawIndexedPrimitiveInstanced", 3072, [](D& d) { d.DrawIndexedPrimitiveInstanced(6, 3, 1, 0, 0, 0); }},
    };
    const float afRegister[4] = {1, 2, 3, 4};
    for (const auto& rCase : aCases)
    {
        SCOPED_TRACE(testing::Message() << rCase.pszFunction << " at " << rCase.nLine);
        CFakeDraws d;
        d->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1); // a topology to keep
        // This and the next three calls leave one item of each kind pending: the blend state,
        // sampler slot 3 and the constants of both stages.
        d->SetRenderState(RS_BLEND_ENABLE, 1);
        d->SetSamplerState(3, SS_ADDRESS_U, D3D11_TEXTURE_ADDRESS_WRAP);
        d->SetVertexShaderConstantF(0, afRegister, 1);
        d->SetPixelShaderConstantF(0, afRegister, 1);
        // Drops the first draw and the mapping of the constant buffers, so what follows comes from
        // the refused draw.
        d.Journal().Clear();
        ko_test::CVerboseLog Verbose;
        // The condition logged is the literal text "false"; the line number and function name tell
        // the four refusals apart.
        const std::string sLine = ko_test::ProcessErrorLine("false", rCase.nLine,
                                                            (std::string("CRenderDeviceD3D11::") + rCase.pszFunction).c_str());
        const ko_test::LoggedCase aLogged[] = {{sLine, [&] { rCase.Draw(*d); }}};
        ko_test::ExpectEachLoggedOnce(aLogged);
        // The constant buffers were mapped when the registers were set, before the journal was
        // cleared, so just their Unmap shows here. Neither a topology nor a draw call may follow.
        EXPECT_EQ(d.Names(), (std::vector<std::string>{"OMSetBlendState", "PSSetSamplers", "Unmap",
                                                       "VSSetConstantBuffers", "Unmap", "PSSetConstantBuffers"}));
        // The triangle list of the earlier draw is still remembered, so a refused type does not
        // disturb the next valid draw.
        EXPECT_EQ(d->m_uTopology, (UINT)D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        EXPECT_FALSE(d->m_uDirtyStates & ko_graph_dx11::DIRTY_BLEND);
        // A null mapping shows that the commit really closed the vertex constants and did not
        // leave them open for a later draw.
        EXPECT_EQ(d->m_ShaderConstants.m_pMapped[SHADER_STAGE_VERTEX], nullptr);
    }
}

// All kinds of draw share one remembered topology: the indexed and the instanced draw reuse what
// DrawPrimitive set. Of the five draws, the first, the third and the fourth change it.
TEST(DrawCalls, TheTopologyIsSetOnlyWhenItChanges)
{
    CFakeDraws d;
    d->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
    d->DrawIndexedPrimitive(PT_TRIANGLE_LIST, 0, 0, 1);
    d->DrawPrimitive(PT_POINT_LIST, 0, 1);
    d->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
    d->DrawPrimitiveInstanced(PT_TRIANGLE_LIST, 3, 2, 0, 0);
    KO_EXPECT_JOURNAL(d.Journal(),
                      {"IASetPrimitiveTopology(4)", "Draw(3,0)", "DrawIndexed(3,0,0)", "IASetPrimitiveTopology(1)",
                       "Draw(1,0)", "IASetPrimitiveTopology(4)", "Draw(3,0)", "DrawInstanced(3,2,0,0)"},
                      s_DrawCalls);

    // Once the context was cleared behind the device, the next draw sets it again.
    d.Journal().Clear();
    d->_ResetBindings();
    d->DrawPrimitive(PT_TRIANGLE_LIST, 0, 1);
    KO_EXPECT_JOURNAL(d.Journal(), {"IASetPrimitiveTopology(4)", "Draw(3,0)"}, s_DrawCalls);
}

// Before its Direct3D call a draw commits, in this order: blend, rasterizer,
// depth-stencil, the dirty sampler slots, the vertex then the pixel
// constants, the topology.
TEST(DrawCalls, CommitsRunInTheirOrderBeforeTheDraw)
{
    CFakeDraws d;
    // Eight floats are two registers of four, matching the count of 2 passed below.
    const float afRegisters[8] = {};
    d->SetRenderState(RS_DEPTH_FUNC, D3D11_COMPARISON_ALWAYS); // set first, committed third
    d->SetRenderState(RS_CULL_MODE, D3D11_CULL_NONE);
    d->SetRenderState(RS_SRC_BLEND, D3D11_BLEND_SRC_ALPHA);
    // Slot 9 is set before slot 2 and the pixel constants before the vertex constants, so a commit
    // that followed the order of the setters would fail.
    d->SetSamplerState(9, SS_ADDRESS_V, D3D11_TEXTURE_ADDRESS_WRAP);
    d->SetSamplerState(2, SS_ADDRESS_U, D3D11_TEXTURE_ADDRESS_WRAP);
    d->SetPixelShaderConstantF(0, afRegisters, 2);
    d->SetVertexShaderConstantF(4, afRegisters, 2);
    // The expected entries contain object addresses, so the buffers are fetched once setting the
    // constants has provided them.
    ID3D11Buffer* pVS = d->m_ShaderConstants.m_pBuffer[SHADER_STAGE_VERTEX];
    ID3D11Buffer* pPS = d->m_ShaderConstants.m_pBuffer[SHADER_STAGE_PIXEL];
    d.Journal().Clear();

    d->DrawIndexedPrimitive(PT_TRIANGLE_LIST, 0, 0, 1);
    // Entry 1 of a cache is the first state made after the default ones. For samplers, entry 1
    // belongs to slot 2 and entry 2 to slot 9, although slot 9 was set first: the objects are made
    // at commit time, in ascending slot order. Each slot gets its own PSSetSamplers call with a
    // count of 1.
    KO_EXPECT_JOURNAL(d.Journal(),
                      {FakeCallText(EFakeCall::OMSetBlendState, d->m_BlendGroup.m_Cache.m_pEntries[1].pObject,
                                    0xFFFFFFFFu),
                       FakeCallText(EFakeCall::RSSetState, d->m_RasterGroup.m_Cache.m_pEntries[1].pObject),
                       FakeCallText(EFakeCall::OMSetDepthStencilState, d->m_DepthGroup.m_Cache.m_pEntries[1].pObject,
                                    0u),
                       FakeCallText(EFakeCall::PSSetSamplers, 2u, 1u, d->m_SamplerGroup.m_Cache.m_pEntries[1].pObject),
                       FakeCallText(EFakeCall::PSSetSamplers, 9u, 1u, d->m_SamplerGroup.m_Cache.m_pEntries[2].pObject),
                       FakeCallText(EFakeCall::Unmap, pVS, 0u), FakeCallText(EFakeCall::VSSetConstantBuffers, 0u, 1u, pVS),
                       FakeCallText(EFakeCall::Unmap, pPS, 0u), FakeCallText(EFakeCall::PSSetConstantBuffers, 0u, 1u, pPS),
                       "IASetPrimitiveTopology(4)", "DrawIndexed(3,0,0)"});

    // Nothing changed: the draw alone.
    d.Journal().Clear();
    // A different start index is an argument of the draw itself and makes nothing dirty. The
    // comparison is unfiltered, so even one repeated commit would fail it.
    d->DrawIndexedPrimitive(PT_TRIANGLE_LIST, 0, 3, 1);
    KO_EXPECT_JOURNAL(d.Journal(), {"DrawIndexed(3,3,0)"});
}

// Before the Direct3D device exists nothing is committed or drawn, and the
// pending states wait for a context.
TEST(DrawCalls, DrawsWithoutAContextRefuseBeforeTheCommits)
{
    // Built directly and not through the fakes, so both its device and its context are missing.
    CRenderDeviceD3D11 d;
    d.m_Caps.uMaxAnisotropy = 16;
    d._SetDefaultStates();
    ko_test::CVerboseLog Verbose;
    using ko_test::ProcessErrorAtAnyLine;
    const ko_test::AnyLineCase aCases[] = {
        {ProcessErrorAtAnyLine("m_pD3DImmediateContext", "CRenderDeviceD3D11::DrawPrimitive"),
         [&] { d.DrawPrimitive(PT_TRIANGLE_LIST, 0, 1); }},
        {ProcessErrorAtAnyLine("m_pD3DImmediateContext", "CRenderDeviceD3D11::DrawIndexedPrimitive"),
         [&] { d.DrawIndexedPrimitive(PT_TRIANGLE_LIST, 0, 0, 1); }},
        {ProcessErrorAtAnyLine("m_pD3DImmediateContext", "CRenderDeviceD3D11::DrawPrimitiveInstanced"),
         [&] { d.DrawPrimitiveInstanced(PT_TRIANGLE_LIST, 3, 1, 0, 0); }},
        {ProcessErrorAtAnyLine("m_pD3DImmediateContext", "CRenderDeviceD3D11::DrawIndexedPrimitiveInstanced"),
         [&] { d.DrawIndexedPrimitiveInstanced(PT_TRIANGLE_LIST, 3, 1, 0, 0, 0); }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
    // The viewport quad checks the device before the context, so with both missing the log names
    // m_pD3DDevice.
    const ko_test::LoggedCase aFixed[] = {
        {ko_test::ProcessErrorLine("m_pD3DDevice", 3099, "CRenderDeviceD3D11::DrawViewportPrimitive"),
         [&] { d.DrawViewportPrimitive(); }},
    };
    ko_test::ExpectEachLoggedOnce(aFixed);
    // A commit would have cleared these bits, as the test of refused types shows for the blend
    // state. Still set, they leave the states to the first draw that has a context.
    EXPECT_TRUE(d.m_uDirtyStates & ko_graph_dx11::DIRTY_BLEND);
    EXPECT_TRUE(d.m_uDirtyStates & ko_graph_dx11::DirtySampler(0));
    EXPECT_EQ(d.m_uTopology, 0u);
    EXPECT_EQ(d.m_pViewportQuadVB, nullptr);
}

TEST(DrawCalls, ADeviceWithoutAContextDrawsNoViewportQuad)
{
    CFakeDraws d;
    // Takes the context away by hand while the device stays, which is the one way here to get past
    // the device check and reach the context check.
    ID3D11DeviceContext* pContext = d->m_pD3DImmediateContext;
    d->m_pD3DImmediateContext = nullptr;
    ko_test::CVerboseLog Verbose;
    const ko_test::LoggedCase aCases[] = {
        {ko_test::ProcessErrorLine("m_pD3DImmediateContext", 3100, "CRenderDeviceD3D11::DrawViewportPrimitive"),
         [&] { d->DrawViewportPrimitive(); }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
    // Put back before d goes out of scope, so that the clean-up finds the context again.
    d->m_pD3DImmediateContext = pContext;
    // The refusal comes before the buffer is created, not merely before it is drawn.
    EXPECT_EQ(d->m_pViewportQuadVB, nullptr);
    KO_EXPECT_JOURNAL(d.Journal(), {});
}

// The streams and the index buffer are bound only when they change; after
// the context was cleared behind the device they are bound again.
TEST(DrawCalls, BindingsAreMadeOnlyWhenTheyChange)
{
    CFakeDraws d;
    const float afData[16] = {};
    ASSERT_TRUE(d->CreateVertexBuffer(sizeof(afData), 0, 0, 1, 0, afData));
    ASSERT_TRUE(d->CreateVertexBuffer(sizeof(afData), 0, 0, 2, 0, afData));
    ASSERT_TRUE(d->CreateIndexBuffer(sizeof(afData), 0, 0, 0, 1, 0, afData));
    ID3D11Buffer* pVB1 = d->_GetVertexBuffer(1);
    ID3D11Buffer* pVB2 = d->_GetVertexBuffer(2);
    ID3D11Buffer* pIB  = d->_GetIndexBuffer(1);
    const UINT auIds[2] = {1, 2}, auStrides[2] = {16, 32}, auOffsets[2] = {0, 8}, auOther[2] = {16, 24};
    const std::initializer_list<EFakeCall> Binds = {EFakeCall::IASetVertexBuffers, EFakeCall::IASetIndexBuffer};

    // Five calls make three binds. The second call repeats the first, and the third names stream 1
    // with the values it already has. In the fourth the stride of stream 1 goes from 32 to 24, and
    // the whole range of two streams is bound again. The fifth puts the second buffer on stream 0.
    // The journal entry shows the start stream, the count and the first stream's buffer, stride
    // and offset.
    d->HwSetStreamSource(0, 2, auIds, auStrides, auOffsets);
    d->HwSetStreamSource(0, 2, auIds, auStrides, auOffsets); // the same again
    d->HwSetStreamSource(1, 1, &auIds[1], &auStrides[1], &auOffsets[1]); // a part of it
    d->HwSetStreamSource(0, 2, auIds, auOther, auOffsets); // a stride changes
    d->HwSetStreamSource(0, 1, &auIds[1], auOther, auOffsets); // a buffer changes
    // Three calls make two binds. The first replaces the index buffer CFakeDraws had bound, 8
    // selects the same R16 format as 16, and 32 changes the format to R32.
    d->SetIndices(1, 16);
    d->SetIndices(1, 8); // also 16 bits
    d->SetIndices(1, 32);
    KO_EXPECT_JOURNAL(d.Journal(),
                      {FakeCallText(EFakeCall::IASetVertexBuffers, 0u, 2u, pVB1, 16u, 0u),
                       FakeCallText(EFakeCall::IASetVertexBuffers, 0u, 2u, pVB1, 16u, 0u),
                       FakeCallText(EFakeCall::IASetVertexBuffers, 0u, 1u, pVB2, 16u, 0u),
                       FakeCallText(EFakeCall::IASetIndexBuffer, pIB, DXGI_FORMAT_R16_UINT, 0u),
                       FakeCallText(EFakeCall::IASetIndexBuffer, pIB, DXGI_FORMAT_R32_UINT, 0u)},
                      Binds);

    d.Journal().Clear();
    // The two calls after this repeat exactly what was bound last. They reach the context again
    // because the reset made the device forget its bindings.
    d->_ResetBindings();
    d->HwSetStreamSource(0, 1, &auIds[1], auOther, auOffsets);
    d->SetIndices(1, 32);
    KO_EXPECT_JOURNAL(d.Journal(),
                      {FakeCallText(EFakeCall::IASetVertexBuffers, 0u, 1u, pVB2, 16u, 0u),
                       FakeCallText(EFakeCall::IASetIndexBuffer, pIB, DXGI_FORMAT_R32_UINT, 0u)},
                      Binds);
    // The wrapper's destructor releases just its own index buffer, so the test gives back the
    // three it made.
    d->ReleaseVertexBuffer(1);
    d->ReleaseVertexBuffer(2);
    d->ReleaseIndexBuffer(1);
}

// The quad: a 96-byte dynamic buffer made once, rewritten by each call with
// discard, bound at stream 0 with stride 24 and drawn as a two-triangle strip.
TEST(DrawCalls, TheViewportQuad)
{
    CFakeDraws d;
    // Without this draw the journal below would also hold a topology call.
    d->DrawPrimitive(PT_TRIANGLE_STRIP, 0, 1); // the strip topology is set already
    d.Journal().Clear();
    d->DrawViewportPrimitive();
    ID3D11Buffer* pQuad = d->m_pViewportQuadVB;
    ASSERT_TRUE(pQuad != nullptr);
    // The vertices are written and unmapped before the buffer is bound and drawn. The creation is
    // missing from this list because it is a call on the device, not on the context; it is counted
    // further down.
    KO_EXPECT_JOURNAL(d.Journal(), {FakeCallText(EFakeCall::Map, pQuad, 0u, D3D11_MAP_WRITE_DISCARD, 0u),
                                    FakeCallText(EFakeCall::Unmap, pQuad, 0u),
                                    FakeCallText(EFakeCall::IASetVertexBuffers, 0u, 1u, pQuad, 24u, 0u),
                                    "Draw(4,0)"});
    ko_test::CFakeBuffer* pFake = ko_test::CFakeBuffer::From(pQuad);
    ASSERT_TRUE(pFake != nullptr);
    const D3D11_BUFFER_DESC& rDesc = pFake->Desc();
    // Four vertices of 24 bytes: a position of four floats (16 bytes) and a texture coordinate of
    // two (8 bytes).
    EXPECT_EQ(rDesc.ByteWidth, 96u);
    EXPECT_EQ(rDesc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(rDesc.BindFlags, (UINT)D3D11_BIND_VERTEX_BUFFER);
    EXPECT_EQ(rDesc.CPUAccessFlags, (UINT)D3D11_CPU_ACCESS_WRITE);
    // Both fields are unsigned, so their OR is 0 exactly when each of them is 0.
    EXPECT_EQ(rDesc.MiscFlags | rDesc.StructureByteStride, 0u);
    // The contents come from the map alone; the buffer is created empty.
    EXPECT_FALSE(pFake->m_bInitialData);
    // Clip-space corners and texture coordinates, in strip order.
    const float afExpected[24] = {-1, 1, 0, 1, 0, 0, -1, -1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, -1, 0, 1, 1, 1};
    // Stops the test on a wrong size, so that memcmp does not read past the end of the fake's
    // memory.
    ASSERT_EQ(pFake->m_Memory.size(), sizeof(afExpected));
    // The strip runs top left, bottom left, top right, bottom right. Clip-space y points up and
    // the texture's v points down, so y = 1 goes with v = 0: the first vertex is (-1, 1, 0, 1)
    // with (0, 0), the last (1, -1, 0, 1) with (1, 1).
    EXPECT_EQ(memcmp(pFake->m_Memory.data(), afExpected, sizeof(afExpected)), 0);

    // Again: the same buffer, no new creation, stream 0 already holds it.
    const UINT uBuffers = d.Fake()->Calls(EFakeCall::CreateBuffer);
    d.Journal().Clear();
    // The vertices are mapped and written anew although they are the same, but the binding is
    // skipped because stream 0 has not changed.
    d->DrawViewportPrimitive();
    EXPECT_EQ(d->m_pViewportQuadVB, pQuad);
    EXPECT_EQ(d.Fake()->Calls(EFakeCall::CreateBuffer), uBuffers);
    KO_EXPECT_JOURNAL(d.Journal(), {FakeCallText(EFakeCall::Map, pQuad, 0u, D3D11_MAP_WRITE_DISCARD, 0u),
                                    FakeCallText(EFakeCall::Unmap, pQuad, 0u), "Draw(4,0)"});
}

// A refused creation or map skips the quad and is traced; the next call tries again.
TEST(DrawCalls, AViewportQuadThatCannotBeWrittenIsSkipped)
{
    CFakeDraws d;
    ko_test::CVerboseLog Verbose;
    const ko_test::LoggedCase aCreate[] = {
        {ko_test::DXErrorLine(E_OUTOFMEMORY, "CRenderDeviceD3D11::DrawViewportPrimitive", 3122, "CreateBuffer"),
         [&] {
             // Only one creation is made to fail, so the next call can succeed in creating the
             // buffer.
             d.Fake()->FailCall(EFakeCall::CreateBuffer, E_OUTOFMEMORY, 1);
             d->DrawViewportPrimitive();
         }},
    };
    ko_test::ExpectEachLoggedOnce(aCreate);
    EXPECT_EQ(d->m_pViewportQuadVB, nullptr);
    // With no buffer there is nothing to map, bind or draw, so the context is not touched at all.
    KO_EXPECT_JOURNAL(d.Journal(), {});

    const ko_test::AnyLineCase aMap[] = {
        {ko_test::DXErrorAtAnyLine(E_OUTOFMEMORY, "CRenderDeviceD3D11::DrawViewportPrimitive", "Map"),
         [&] {
             // This call gets past the creation that failed before and is stopped one step later,
             // at the map.
             d.Fake()->FailCall(EFakeCall::Map, E_OUTOFMEMORY, 1);
             d->DrawViewportPrimitive();
         }},
    };
    ko_test::ExpectEachLoggedOnce(aMap);
    // The buffer survives the failed map and is kept for the next try.
    ASSERT_TRUE(d->m_pViewportQuadVB != nullptr);
    // Nothing follows the failed Map: no Unmap for a mapping that was never made, no binding and
    // no draw of unwritten vertices.
    KO_EXPECT_JOURNAL(d.Journal(),
                      {FakeCallText(EFakeCall::Map, d->m_pViewportQuadVB, 0u, D3D11_MAP_WRITE_DISCARD, 0u)});

    d.Journal().Clear();
    d->DrawViewportPrimitive();
    // Neither earlier failure is remembered: with both calls working again, the quad is drawn
    // once.
    EXPECT_EQ(d.Journal().Count(EFakeCall::Draw), 1u);
}

} // namespace
