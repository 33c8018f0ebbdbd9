// Commits of the pending states: against the real device what the host's
// states describe is what ends up bound; against the fake device, how many
// objects are made and how many binding calls are issued.
#include <gtest/gtest.h>

#include <d3dcompiler.h>

#include <string.h>

#include <string>
#include <vector>

#include "diagnostics/ErrorTrace.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/LogFiles.h"
#include "harness/RawScene.h"
#include "harness/ReadBack.h"
#include "harness/RecordingNotify.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"
#include "state/SamplerFilterRules.h"

using ko_graph_dx11::CRenderDeviceD3D11;
using namespace ko_graph_dx11; // the host's state numbers
using ko_test::CTestDevice;
using ko_test::EFakeCall;

namespace
{

// SetRenderState and SetSamplerState change pending descriptions; these two calls turn them into
// bound objects. The first covers the blend, rasterizer and depth-stencil groups, the second the
// sampler slots. A test that needs a commit's result calls that group's commit itself.
void CommitAll(CRenderDeviceD3D11& rDevice)
{
    rDevice._CommitRenderStates();
    rDevice._CommitSamplerStates();
}

// The real device under Wine.
class StateCache : public testing::Test
{
protected:
    void SetUp() override
    {
        KO_REQUIRE_D3D();
        m_pContext = ko_test::SharedD3DContext();
        // The context is shared between tests, and the Bound helpers below read it, so nothing
        // from an earlier test may stay bound.
        m_pContext->ClearState();
        // Set before the defaults are made, since the limit ends up in the sampler descriptions; a
        // test below expects the 16 there.
        m_Device->m_Caps.uMaxAnisotropy = 16;
        m_Device->_SetDefaultStates();
    }
    void TearDown() override
    {
        // googletest calls TearDown even when SetUp left early, and m_pContext is then possibly
        // still null.
        if (!ko_test::SharedD3DDevice())
            return;
        m_pContext->ClearState(); // the context's references on the state objects
        m_Device->_ReleaseStateObjects();
    }

    // Asks the context and not the device's records, so a test sees what is really bound.
    // OMGetBlendState adds a reference, which is given back once the description is copied. With
    // nothing bound the check fails and a zeroed description comes back. Callers may pass null for
    // the outputs they do not need.
    D3D11_BLEND_DESC BoundBlend(UINT* puSampleMask = nullptr, FLOAT* pfFactor = nullptr)
    {
        D3D11_BLEND_DESC Desc = {};
        ID3D11BlendState* pState = nullptr;
        FLOAT fFactor[4];
        UINT uMask = 0;
        m_pContext->OMGetBlendState(&pState, fFactor, &uMask);
        EXPECT_TRUE(pState != nullptr);
        if (pState)
            pState->GetDesc(&Desc), pState->Release();
        if (puSampleMask)
            *puSampleMask = uMask;
        if (pfFactor)
            memcpy(pfFactor, fFactor, sizeof(fFactor));
        return Desc;
    }
    D3D11_RASTERIZER_DESC BoundRaster()
    {
        D3D11_RASTERIZER_DESC Desc = {};
        ID3D11RasterizerState* pState = nullptr;
        m_pContext->RSGetState(&pState);
        EXPECT_TRUE(pState != nullptr);
        if (pState)
            pState->GetDesc(&Desc), pState->Release();
        return Desc;
    }
    D3D11_DEPTH_STENCIL_DESC BoundDepth(UINT* puStencilRef = nullptr)
    {
        D3D11_DEPTH_STENCIL_DESC Desc = {};
        ID3D11DepthStencilState* pState = nullptr;
        // No test sets this value, so it cannot pass for a reference read from the context.
        UINT uRef = 0xFFFF;
        m_pContext->OMGetDepthStencilState(&pState, &uRef);
        EXPECT_TRUE(pState != nullptr);
        if (pState)
            pState->GetDesc(&Desc), pState->Release();
        if (puStencilRef)
            *puStencilRef = uRef;
        return Desc;
    }
    D3D11_SAMPLER_DESC BoundSampler(UINT uSlot)
    {
        D3D11_SAMPLER_DESC Desc = {};
        ID3D11SamplerState* pState = nullptr;
        m_pContext->PSGetSamplers(uSlot, 1, &pState);
        EXPECT_TRUE(pState != nullptr) << "slot " << uSlot;
        if (pState)
            pState->GetDesc(&Desc), pState->Release();
        return Desc;
    }
    // Takes over the reference that a Get call added: it is released here, and afterwards the
    // pointers are compared but not followed. A null pExpected asks whether nothing is bound.
    template <typename T>
    static bool IsBound(T* pBound, T* pExpected)
    {
        if (pBound)
            pBound->Release();
        return pBound == pExpected;
    }
    // Binds nothing behind the device's back: a commit that does not bind
    // leaves it so.
    void UnbindEverything()
    {
        m_pContext->ClearState();
    }
    bool NothingBound()
    {
        ID3D11BlendState* pBlend = nullptr;
        ID3D11RasterizerState* pRaster = nullptr;
        ID3D11DepthStencilState* pDepth = nullptr;
        ID3D11SamplerState* apSamplers[ko_graph_dx11::MAX_TMU] = {};
        m_pContext->OMGetBlendState(&pBlend, nullptr, nullptr);
        m_pContext->RSGetState(&pRaster);
        m_pContext->OMGetDepthStencilState(&pDepth, nullptr);
        m_pContext->PSGetSamplers(0, ko_graph_dx11::MAX_TMU, apSamplers);
        // The single & evaluates every operand, so each reference is released. With && the first
        // mismatch would end the chain and the remaining references would leak.
        bool bNone = IsBound<ID3D11BlendState>(pBlend, nullptr) & IsBound<ID3D11RasterizerState>(pRaster, nullptr) &
                     IsBound<ID3D11DepthStencilState>(pDepth, nullptr);
        for (ID3D11SamplerState* pSampler : apSamplers)
            bNone &= IsBound<ID3D11SamplerState>(pSampler, nullptr);
        return bNone;
    }

    ko_test::CTestDevice m_Device;
    ID3D11DeviceContext* m_pContext = nullptr;
};

} // namespace

TEST_F(StateCache, TheBoundObjectsCarryWhatTheHostSet)
{
    CRenderDeviceD3D11& d = *m_Device;
    // Pairs of state and value. The values follow the Direct3D 11 enumerations: source blend 5
    // reads back as SRC_ALPHA, cull mode 2 as FRONT and depth function 7 as GREATER_EQUAL.
    const UINT auRenderStates[][2] = {
        {RS_BLEND_ENABLE, 1}, {RS_SRC_BLEND, 5}, {RS_DEST_BLEND, 6}, {RS_BLEND_OP, 2}, {RS_SRC_BLEND_ALPHA, 5}, {RS_DEST_BLEND_ALPHA, 8}, {RS_BLEND_OP_ALPHA, 5}, {RS_COLOR_WRITE_MASK, 7},   // blend
        {RS_CULL_MODE, 2}, {RS_FILL_MODE, 2}, {RS_DEPTH_BIAS, 5},                                                 // rasterizer
        {RS_DEPTH_ENABLE, 1}, {RS_DEPTH_WRITE, 0}, {RS_DEPTH_FUNC, 7}, {RS_STENCIL_ENABLE, 1}, {RS_STENCIL_FUNC, 3}, {RS_STENCIL_REF, 0x42}, {RS_STENCIL_PASS_OP, 3},           // depth-stencil
    };
    for (const auto& rState : auRenderStates)
        d.SetRenderState(rState[0], rState[1]);
    d.SetSamplerState(3, SS_ADDRESS_U, 1);
    d.SetSamplerState(3, SS_ADDRESS_V, 2);
    d.SetSamplerState(3, SS_ADDRESS_W, 4);
    // The top byte is alpha, then come red, green and blue. Direct3D wants red first and floats,
    // so 0x80FF4020 reads back as 255, 64, 32 and 128, each over 255.
    d.SetSamplerState(3, SS_BORDER_COLOR, 0x80FF4020);
    d.SetSamplerState(3, SS_MAG_FILTER, HOST_FILTER_POINT);
    // The bias travels as the bits of a float: 0x3F000000 is 0.5.
    d.SetSamplerState(3, SS_MIP_LOD_BIAS, 0x3F000000);
    CommitAll(d);

    UINT uSampleMask = 0;
    FLOAT fFactor[4] = {};
    D3D11_BLEND_DESC Blend = BoundBlend(&uSampleMask, fFactor);
    const D3D11_RENDER_TARGET_BLEND_DESC RT0 = {TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA,
                                                D3D11_BLEND_OP_SUBTRACT, D3D11_BLEND_SRC_ALPHA,
                                                D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_OP_MAX, 7};
    EXPECT_EQ(memcmp(&Blend.RenderTarget[0], &RT0, sizeof(RT0)), 0);
    EXPECT_EQ(uSampleMask, 0xFFFFFFFFu);
    // The commit passes no blend factor, and Direct3D then uses 1 in each channel.
    for (FLOAT f : fFactor)
        EXPECT_EQ(f, 1.0f);

    D3D11_RASTERIZER_DESC Raster = BoundRaster();
    EXPECT_EQ(Raster.FillMode, D3D11_FILL_WIREFRAME);
    EXPECT_EQ(Raster.CullMode, D3D11_CULL_FRONT);
    EXPECT_EQ(Raster.DepthBias, 5);
    EXPECT_EQ(Raster.DepthClipEnable, TRUE);
    EXPECT_EQ(Raster.MultisampleEnable, FALSE);

    UINT uStencilRef = 0;
    D3D11_DEPTH_STENCIL_DESC Depth = BoundDepth(&uStencilRef);
    EXPECT_EQ(uStencilRef, 0x42u);
    EXPECT_EQ(Depth.DepthEnable, TRUE);
    EXPECT_EQ(Depth.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
    EXPECT_EQ(Depth.DepthFunc, D3D11_COMPARISON_GREATER_EQUAL);
    EXPECT_EQ(Depth.StencilEnable, TRUE);
    // The host has one set of stencil states here, and it has to reach the front and the back face
    // alike.
    for (const D3D11_DEPTH_STENCILOP_DESC& rFace : {Depth.FrontFace, Depth.BackFace})
    {
        EXPECT_EQ(rFace.StencilFunc, D3D11_COMPARISON_EQUAL);
        EXPECT_EQ(rFace.StencilPassOp, D3D11_STENCIL_OP_REPLACE);
        EXPECT_EQ(rFace.StencilFailOp, D3D11_STENCIL_OP_KEEP);
    }

    D3D11_SAMPLER_DESC Sampler = BoundSampler(3);
    // Just the magnification filter was set to point; minification and mip keep the linear
    // default.
    EXPECT_EQ(Sampler.Filter, D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR);
    EXPECT_EQ(Sampler.AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
    EXPECT_EQ(Sampler.AddressV, D3D11_TEXTURE_ADDRESS_MIRROR);
    EXPECT_EQ(Sampler.AddressW, D3D11_TEXTURE_ADDRESS_BORDER);
    EXPECT_EQ(Sampler.BorderColor[0], 1.0f);
    EXPECT_EQ(Sampler.BorderColor[1], 64.0f / 255.0f);
    EXPECT_EQ(Sampler.BorderColor[2], 32.0f / 255.0f);
    EXPECT_EQ(Sampler.BorderColor[3], 128.0f / 255.0f);
    EXPECT_EQ(Sampler.MipLODBias, 0.5f);
    // Read from the cache and not from the bound object: m_nBound[3] is the index of the entry
    // bound to slot 3.
    EXPECT_EQ(d.m_SamplerGroup.m_Cache.m_pEntries[d.m_SamplerGroup.m_nBound[3]].Desc.MaxAnisotropy, 16u);
    // Slots that were not set are bound as well, with the default sampler.
    for (UINT uSlot : {0u, 2u, 15u})
        EXPECT_EQ(BoundSampler(uSlot).Filter, D3D11_FILTER_MIN_MAG_MIP_LINEAR) << uSlot;

    EXPECT_EQ(d.m_BlendGroup.m_Cache.m_uCount, 1u);
    EXPECT_EQ(d.m_RasterGroup.m_Cache.m_uCount, 1u);
    EXPECT_EQ(d.m_DepthGroup.m_Cache.m_uCount, 1u);
    EXPECT_EQ(d.m_SamplerGroup.m_Cache.m_uCount, 2u); // the defaults' and slot 3's
    EXPECT_FALSE(d.m_uDirtyStates & ko_graph_dx11::DIRTY_RENDER_STATES);
}

TEST_F(StateCache, ANewValueSetBackBeforeTheCommitMakesNoObjectAndNoBind)
{
    CRenderDeviceD3D11& d = *m_Device;
    CommitAll(d);
    // The device still records its objects as bound. If the commit below took the states for
    // changed, its bind would show on the emptied context.
    UnbindEverything();
    // Each row holds a state, a passing value and the default it goes back to.
    const UINT auFlips[][3] = {{RS_BLEND_ENABLE, 1, 0}, {RS_CULL_MODE, 1, 3}, {RS_DEPTH_FUNC, 8, 2}, {RS_STENCIL_REF, 5, 0}};
    for (const auto& rFlip : auFlips)
    {
        d.SetRenderState(rFlip[0], rFlip[1]);
        d.SetRenderState(rFlip[0], rFlip[2]);
    }
    d.SetSamplerState(6, SS_ADDRESS_U, 1);
    d.SetSamplerState(6, SS_ADDRESS_U, 3);
    // Going back does not lower the flags, so the commit does run. It has to compare the
    // descriptions with what is bound and find nothing to do.
    EXPECT_EQ(d.m_uDirtyStates & ko_graph_dx11::DIRTY_RENDER_STATES, (UINT)ko_graph_dx11::DIRTY_RENDER_STATES);
    CommitAll(d);

    EXPECT_TRUE(NothingBound()) << "a commit bound although nothing changed";
    EXPECT_EQ(d.m_BlendGroup.m_Cache.m_uCount, 1u);
    EXPECT_EQ(d.m_RasterGroup.m_Cache.m_uCount, 1u);
    EXPECT_EQ(d.m_DepthGroup.m_Cache.m_uCount, 1u);
    EXPECT_EQ(d.m_SamplerGroup.m_Cache.m_uCount, 1u);
    EXPECT_FALSE(d.m_uDirtyStates & ko_graph_dx11::DIRTY_RENDER_STATES);
}

TEST_F(StateCache, TheStencilReferenceAloneRebindsTheSameObject)
{
    CRenderDeviceD3D11& d = *m_Device;
    CommitAll(d);
    // The object of the default description, which the first commit put into entry 0.
    ID3D11DepthStencilState* pFirst = d.m_DepthGroup.m_Cache.m_pEntries[0].pObject;

    d.SetRenderState(RS_STENCIL_REF, 9);
    CommitAll(d);
    UINT uRef = 0;
    ID3D11DepthStencilState* pBound = nullptr;
    m_pContext->OMGetDepthStencilState(&pBound, &uRef);
    // The stencil reference is an argument of the bind and not part of the object, so a new value
    // calls for another bind but no new entry.
    EXPECT_TRUE(IsBound(pBound, pFirst));
    EXPECT_EQ(uRef, 9u);
    EXPECT_EQ(d.m_DepthGroup.m_Cache.m_uCount, 1u);

    // The same reference again is no change.
    m_pContext->OMSetDepthStencilState(nullptr, 0);
    d.SetRenderState(RS_STENCIL_REF, 9);
    CommitAll(d);
    // The null set behind the device's back is still there: object and reference match the
    // records, so the commit did not bind.
    m_pContext->OMGetDepthStencilState(&pBound, &uRef);
    EXPECT_TRUE(IsBound<ID3D11DepthStencilState>(pBound, nullptr));
}

TEST_F(StateCache, AMultisampledBackBufferForcesMultisampleRasterization)
{
    CRenderDeviceD3D11& d = *m_Device;
    // This is no render state. The commit reads it and turns MultisampleEnable on in what it
    // creates and binds, while the pending description keeps the host's FALSE.
    d.m_nMsaaQualityLevels = 1;
    CommitAll(d);
    EXPECT_EQ(BoundRaster().MultisampleEnable, TRUE);
    EXPECT_EQ(d.m_RasterGroup.m_Pending.Desc.MultisampleEnable, FALSE); // the host's value stays

    d.m_nMsaaQualityLevels = 0;
    // 3 is already the pending cull mode. Setting it still raises the rasterizer flag, and without
    // a raised flag the commit would not notice the new quality level.
    d.SetRenderState(RS_CULL_MODE, 3);
    CommitAll(d);
    EXPECT_EQ(BoundRaster().MultisampleEnable, FALSE);
    // MultisampleEnable is part of the description, so on and off have an entry each.
    EXPECT_EQ(d.m_RasterGroup.m_Cache.m_uCount, 2u);
}

TEST_F(StateCache, AfterReleasingTheNextCommitCreatesAndBindsAgain)
{
    CRenderDeviceD3D11& d = *m_Device;
    ko_test::CRecordingNotify Notify;
    UINT uEntriesLeft = 0xFFFFFFFF; // what the caches held when the host was told they are gone
    // Runs inside the notification, so the sum is what the caches hold at that moment. The device
    // must have emptied them before it tells the host.
    Notify.OnEachCall([&](const std::string&) {
        uEntriesLeft = d.m_BlendGroup.m_Cache.m_uCount + d.m_RasterGroup.m_Cache.m_uCount +
                       d.m_DepthGroup.m_Cache.m_uCount + d.m_SamplerGroup.m_Cache.m_uCount;
    });
    d.m_notify = &Notify;
    CommitAll(d);
    d._ReleaseStateObjects();
    // Notify is a local and is destroyed before the fixture's device, so the device must not keep
    // the pointer.
    d.m_notify = nullptr;

    EXPECT_EQ(Notify.Calls(), std::vector<std::string>{"OnDeviceDestroyed"});
    EXPECT_EQ(uEntriesLeft, 0u);
    // The arrays are freed along with the entries, which is why the capacity is 0 too. In the
    // records below, -1 stands for nothing bound.
    EXPECT_TRUE(d.m_BlendGroup.m_Cache.m_pEntries == nullptr);
    EXPECT_EQ(d.m_SamplerGroup.m_Cache.m_uCapacity, 0u);
    EXPECT_EQ(d.m_BlendGroup.m_nBound, -1);
    EXPECT_EQ(d.m_DepthGroup.m_nBound, -1);
    EXPECT_EQ(d.m_SamplerGroup.m_nBound[15], -1);

    // A binding left from before could pass for a new one, so the context is emptied first.
    // Setting the defaults then gives the commit something pending.
    UnbindEverything();
    d._SetDefaultStates();
    CommitAll(d);
    ID3D11BlendState* pBlend = nullptr;
    ID3D11RasterizerState* pRaster = nullptr;
    ID3D11DepthStencilState* pDepth = nullptr;
    ID3D11SamplerState* pSampler = nullptr;
    m_pContext->OMGetBlendState(&pBlend, nullptr, nullptr);
    m_pContext->RSGetState(&pRaster);
    m_pContext->OMGetDepthStencilState(&pDepth, nullptr);
    m_pContext->PSGetSamplers(15, 1, &pSampler);
    // An assertion, because the lines after it read entry 0, and an empty cache has no array to
    // read from.
    ASSERT_EQ(d.m_BlendGroup.m_Cache.m_uCount, 1u);
    EXPECT_TRUE(IsBound(pBlend, d.m_BlendGroup.m_Cache.m_pEntries[0].pObject));
    EXPECT_TRUE(IsBound(pRaster, d.m_RasterGroup.m_Cache.m_pEntries[0].pObject));
    EXPECT_TRUE(IsBound(pDepth, d.m_DepthGroup.m_Cache.m_pEntries[0].pObject));
    EXPECT_TRUE(IsBound(pSampler, d.m_SamplerGroup.m_Cache.m_pEntries[0].pObject));
    EXPECT_TRUE(d.m_BlendGroup.m_Cache.m_pEntries[0].pObject != nullptr);
}

// Draws a white triangle over a 64x64 target with whatever the device
// committed last, and reads the centre back.
class CTriangleScene
{
public:
    // A failed compile or creation leaves its member null and is not reported here, so Ready has
    // to be asked before the first draw.
    explicit CTriangleScene(ID3D11Device* pD3D) : m_Target(pD3D)
    {
        ID3DBlob* pVS = ko_test::CompileRawHlsl("float4 main(float4 p : POSITION) : SV_Position { return p; }", "vs_4_0");
        ID3DBlob* pPS = ko_test::CompileRawHlsl("float4 main() : SV_Target { return float4(1, 1, 1, 1); }", "ps_4_0");
        if (pVS && pPS)
        {
            const D3D11_INPUT_ELEMENT_DESC Element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
                                                      D3D11_INPUT_PER_VERTEX_DATA, 0};
            pD3D->CreateVertexShader(pVS->GetBufferPointer(), pVS->GetBufferSize(), nullptr, &m_pVS);
            pD3D->CreatePixelShader(pPS->GetBufferPointer(), pPS->GetBufferSize(), nullptr, &m_pPS);
            pD3D->CreateInputLayout(&Element, 1, pVS->GetBufferPointer(), pVS->GetBufferSize(), &m_pLayout);
        }
        KO_RELEASE(pVS);
        KO_RELEASE(pPS);
        // Clockwise on screen, so a front face under the default winding.
        const float afVertices[] = {-1, -1, 0, 1, -1, 3, 0, 1, 3, -1, 0, 1};
        D3D11_BUFFER_DESC BufferDesc = {sizeof(afVertices), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA Data = {afVertices, 0, 0};
        pD3D->CreateBuffer(&BufferDesc, &Data, &m_pVB);
    }
    ~CTriangleScene()
    {
        KO_RELEASE(m_pVB);
        KO_RELEASE(m_pLayout);
        KO_RELEASE(m_pPS);
        KO_RELEASE(m_pVS);
    }
    bool Ready() const { return m_Target.Ok() && m_pVS && m_pPS && m_pLayout && m_pVB; }

    // Sets the target, vertex buffer, layout, topology and shaders but makes no call for blend,
    // rasterizer or depth-stencil state. The texel returned therefore shows what was committed
    // before. The target is cleared on each call, so results do not add up.
    DWORD DrawAndRead(ID3D11DeviceContext* pContext)
    {
        m_Target.ClearAndBind(pContext);
        UINT uStride = 16, uOffset = 0;
        pContext->IASetVertexBuffers(0, 1, &m_pVB, &uStride, &uOffset);
        pContext->IASetInputLayout(m_pLayout);
        pContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        pContext->VSSetShader(m_pVS, nullptr, 0);
        pContext->PSSetShader(m_pPS, nullptr, 0);
        // The triangle reaches to 3 on both axes, which covers the whole target, so the centre is
        // inside it unless a state removes it.
        pContext->Draw(3, 0);
        return ko_test::CReadBack(m_Target.Texture()).Color(32, 32);
    }

private:
    ko_test::CRawTarget m_Target;
    ID3D11VertexShader* m_pVS     = nullptr;
    ID3D11PixelShader*  m_pPS     = nullptr;
    ID3D11InputLayout*  m_pLayout = nullptr;
    ID3D11Buffer*       m_pVB     = nullptr;
};

TEST_F(StateCache, CommittedStatesShapeWhatIsDrawn)
{
    CRenderDeviceD3D11& d = *m_Device;
    CTriangleScene Scene(ko_test::SharedD3DDevice());
    ASSERT_TRUE(Scene.Ready());

    CommitAll(d);
    KO_CHECK_COLOR(Scene.DrawAndRead(m_pContext), 0xFFFFFFFF, 1);

    // White with green and blue masked out leaves red and alpha, 0xFFFF0000.
    d.SetRenderState(RS_COLOR_WRITE_MASK, D3D11_COLOR_WRITE_ENABLE_RED | D3D11_COLOR_WRITE_ENABLE_ALPHA);
    CommitAll(d);
    KO_CHECK_COLOR(Scene.DrawAndRead(m_pContext), 0xFFFF0000, 1);

    d.SetRenderState(RS_CULL_MODE, 2); // cull front faces: the triangle goes
    CommitAll(d);
    KO_CHECK_COLOR(Scene.DrawAndRead(m_pContext), 0x00000000, 1);

    d.SetRenderState(RS_CULL_MODE, 1); // cull nothing, write everything, but blend the source away
    d.SetRenderState(RS_COLOR_WRITE_MASK, D3D11_COLOR_WRITE_ENABLE_ALL);
    d.SetRenderState(RS_BLEND_ENABLE, 1);
    d.SetRenderState(RS_SRC_BLEND, D3D11_BLEND_ZERO);
    d.SetRenderState(RS_DEST_BLEND, D3D11_BLEND_ONE);
    CommitAll(d);
    // Colour: source times zero plus destination; alpha keeps its defaults (source one, destination zero).
    KO_CHECK_COLOR(Scene.DrawAndRead(m_pContext), 0xFF000000, 1);
    // Scene is destroyed when the test body ends, before TearDown, so the context lets go of its
    // shaders, buffer and target here.
    m_pContext->ClearState();
}

// Wine refuses an address mode of 0.
TEST_F(StateCache, ARefusedSamplerKeepsItsEntryWithoutAnObject)
{
    CRenderDeviceD3D11& d = *m_Device;
    CommitAll(d);
    // LogGained gets this earlier copy to compare with, so that lines already in the log do not
    // count.
    std::string sBefore = ko_test::ReadDeviceLog();
    d.SetSamplerState(1, SS_ADDRESS_U, 0);
    CommitAll(d);
    EXPECT_TRUE(ko_test::LogGained(sBefore, "CRenderDeviceD3D11::SetSamplerState:3410, CreateSamplerState\n"));
    // The refused description keeps an entry with a null object, so that a later lookup finds it
    // and does not try again. The slot's record stays on entry 0, and its flag is lowered although
    // nothing was bound.
    ASSERT_EQ(d.m_SamplerGroup.m_Cache.m_uCount, 2u);
    EXPECT_TRUE(d.m_SamplerGroup.m_Cache.m_pEntries[1].pObject == nullptr);
    EXPECT_EQ(d.m_SamplerGroup.m_nBound[1], 0); // still the default object
    EXPECT_FALSE(d.m_uDirtyStates & ko_graph_dx11::DirtySampler(1));

    // Away and back again: the default is found as entry 0, and then the refused description is
    // looked up a second time. No third entry may appear.
    d.SetSamplerState(1, SS_ADDRESS_U, 3);
    CommitAll(d);
    d.SetSamplerState(1, SS_ADDRESS_U, 0);
    sBefore = ko_test::ReadDeviceLog();
    CommitAll(d);
    EXPECT_FALSE(ko_test::LogGained(sBefore, "CreateSamplerState")) << "the refused description was tried again";
    EXPECT_EQ(d.m_SamplerGroup.m_Cache.m_uCount, 2u);
    // The empty entry is never bound: the slot keeps its last good sampler.
    EXPECT_EQ(d.m_SamplerGroup.m_nBound[1], 0);
    ID3D11SamplerState* pBound = nullptr;
    m_pContext->PSGetSamplers(1, 1, &pBound);
    EXPECT_TRUE(IsBound<ID3D11SamplerState>(pBound, d.m_SamplerGroup.m_Cache.m_pEntries[0].pObject));
}

// Descriptions whose keys collide still get objects of their own.
TEST_F(StateCache, DescriptionsWithEqualKeysGetTheirOwnObjects)
{
    CRenderDeviceD3D11& d = *m_Device;
    // Border colours differing only in green, blue or alpha (Wine ignores the
    // border colour unless an address mode uses it).
    const UINT auBorders[] = {0x00000000, 0x0000FF00, 0x000000FF, 0xFF000000};
    for (UINT i = 0; i < 4; ++i)
    {
        // Counts on the U, V and W address states being numbered in a row.
        for (UINT uState = SS_ADDRESS_U; uState <= SS_ADDRESS_W; ++uState)
            d.SetSamplerState(i, uState, D3D11_TEXTURE_ADDRESS_BORDER);
        d.SetSamplerState(i, SS_BORDER_COLOR, auBorders[i]);
    }
    CommitAll(d);
    for (UINT i = 0; i < 4; ++i)
    {
        // The entries share both keys, so a cache that trusted the keys would give all four slots
        // the first border colour. It has to compare the whole description.
        const ko_graph_dx11::SamplerState& rEntry = d.m_SamplerGroup.m_Cache.m_pEntries[d.m_SamplerGroup.m_nBound[i]];
        EXPECT_EQ(rEntry.uKey1, d.m_SamplerGroup.m_Cache.m_pEntries[d.m_SamplerGroup.m_nBound[0]].uKey1);
        EXPECT_EQ(rEntry.uKey2, d.m_SamplerGroup.m_Cache.m_pEntries[d.m_SamplerGroup.m_nBound[0]].uKey2);
        D3D11_SAMPLER_DESC Bound = BoundSampler(i);
        EXPECT_EQ(Bound.BorderColor[1], (FLOAT)((auBorders[i] >> 8) & 0xFF) / 255.0f) << i;
        EXPECT_EQ(Bound.BorderColor[2], (FLOAT)(auBorders[i] & 0xFF) / 255.0f) << i;
        EXPECT_EQ(Bound.BorderColor[3], (FLOAT)(auBorders[i] >> 24) / 255.0f) << i;
    }

    // Depth biases differing only above the low 23 bits.
    d.SetRenderState(RS_DEPTH_BIAS, 1);
    CommitAll(d);
    // 1 and 8388609 have the same low 23 bits, which is the part the key tells apart.
    d.SetRenderState(RS_DEPTH_BIAS, 1 + (1 << 23));
    CommitAll(d);
    // Entry 0 is the default, entries 1 and 2 the two biases. The assertion protects the indexing
    // in the next line.
    ASSERT_EQ(d.m_RasterGroup.m_Cache.m_uCount, 3u);
    EXPECT_EQ(d.m_RasterGroup.m_Cache.m_pEntries[1].uKey1, d.m_RasterGroup.m_Cache.m_pEntries[2].uKey1);
    EXPECT_EQ(BoundRaster().DepthBias, 1 + (1 << 23));
    // Entries 1 and 2 answer to the same key, and the lookup has to settle on the one whose bias
    // is 1.
    d.SetRenderState(RS_DEPTH_BIAS, 1);
    CommitAll(d);
    EXPECT_EQ(BoundRaster().DepthBias, 1);
    EXPECT_EQ(d.m_RasterGroup.m_nBound, 1);

    // Booleans wider than one bit: stencil enabled by 2 looks like disabled
    // to the key (its bit lands on the read mask's), blending enabled by 0x20
    // like disabled (its bit lands on the source factor's).
    d.SetRenderState(RS_STENCIL_ENABLE, 0);
    CommitAll(d);
    d.SetRenderState(RS_STENCIL_ENABLE, 2);
    CommitAll(d);
    // Stencil disabled is the default, already entry 0, so the value 2 makes the second entry. The
    // bound object is asked for a non-zero value and not for exactly 2.
    ASSERT_EQ(d.m_DepthGroup.m_Cache.m_uCount, 2u);
    EXPECT_EQ(d.m_DepthGroup.m_Cache.m_pEntries[0].uKey, d.m_DepthGroup.m_Cache.m_pEntries[1].uKey);
    EXPECT_NE(BoundDepth().StencilEnable, FALSE);

    d.SetRenderState(RS_BLEND_ENABLE, 0);
    CommitAll(d);
    d.SetRenderState(RS_BLEND_ENABLE, 0x20);
    CommitAll(d);
    ASSERT_EQ(d.m_BlendGroup.m_Cache.m_uCount, 2u);
    EXPECT_EQ(d.m_BlendGroup.m_Cache.m_pEntries[0].uKey, d.m_BlendGroup.m_Cache.m_pEntries[1].uKey);
    EXPECT_NE(BoundBlend().RenderTarget[0].BlendEnable, FALSE);
}

// --- against the fake device ----------------------------------------------------

namespace
{

// SetUp commits the defaults and then clears the counters, so a test begins with entry 0 of each
// cache bound and counts its own calls alone. Creations are counted by the fake device, binds by
// the journal of the fake context.
class StateCacheFake : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device->m_Caps.uMaxAnisotropy = 16;
        m_Device->_SetDefaultStates();
        CommitAll(*m_Device);
        m_Device.FakeDevice()->ResetCounts();
        m_Device.FakeContext()->Journal().Clear();
    }
    // Counts attempts, so a creation the fake was told to refuse is included.
    UINT Creations()
    {
        ko_test::CFakeD3D11Device* p = m_Device.FakeDevice();
        return p->Calls(EFakeCall::CreateBlendState) + p->Calls(EFakeCall::CreateRasterizerState) +
               p->Calls(EFakeCall::CreateDepthStencilState) + p->Calls(EFakeCall::CreateSamplerState);
    }
    // Samplers are bound with one call per slot, so a change in three slots counts as three binds.
    UINT Binds()
    {
        const ko_test::CFakeCallJournal& r = m_Device.FakeContext()->Journal();
        return r.Count(EFakeCall::OMSetBlendState) + r.Count(EFakeCall::RSSetState) +
               r.Count(EFakeCall::OMSetDepthStencilState) + r.Count(EFakeCall::PSSetSamplers);
    }

    CTestDevice m_Device{CTestDevice::Fake};
};

} // namespace

TEST_F(StateCacheFake, TheFirstCommitCreatesOnceAndBindsEveryGroupAndSlot)
{
    // A device of its own, because the fixture's device already had its first commit in SetUp.
    CTestDevice Fresh(CTestDevice::Fake);
    Fresh->m_Caps.uMaxAnisotropy = 16;
    Fresh->_SetDefaultStates();
    CommitAll(*Fresh);
    EXPECT_EQ(Fresh.FakeDevice()->Calls(EFakeCall::CreateBlendState), 1u);
    // All sixteen slots start from the same description and share one object, but each slot still
    // takes a bind of its own.
    EXPECT_EQ(Fresh.FakeDevice()->Calls(EFakeCall::CreateSamplerState), 1u);
    EXPECT_EQ(Fresh.FakeContext()->Journal().Count(EFakeCall::OMSetBlendState), 1u);
    EXPECT_EQ(Fresh.FakeContext()->Journal().Count(EFakeCall::RSSetState), 1u);
    EXPECT_EQ(Fresh.FakeContext()->Journal().Count(EFakeCall::OMSetDepthStencilState), 1u);
    EXPECT_EQ(Fresh.FakeContext()->Journal().Count(EFakeCall::PSSetSamplers), 16u);
    EXPECT_FALSE(Fresh.FakeContext()->m_bBlendFactorGiven);
    EXPECT_EQ(Fresh.FakeContext()->m_uSampleMask, 0xFFFFFFFFu);

    // Nothing dirty: nothing happens.
    CommitAll(*Fresh);
    EXPECT_EQ(Fresh.FakeContext()->Journal().Count(EFakeCall::PSSetSamplers), 16u);
    EXPECT_EQ(Fresh.FakeContext()->Journal().Count(EFakeCall::OMSetBlendState), 1u);
}

TEST_F(StateCacheFake, SettingAndResettingBeforeTheCommitCostsNothing)
{
    m_Device->SetRenderState(RS_SRC_BLEND, 5);
    // 2 is the default source blend. The pairs that follow also end on their defaults: bias 0,
    // depth enabled and linear filtering.
    m_Device->SetRenderState(RS_SRC_BLEND, 2);
    m_Device->SetRenderState(RS_DEPTH_BIAS, 7);
    m_Device->SetRenderState(RS_DEPTH_BIAS, 0);
    m_Device->SetRenderState(RS_DEPTH_ENABLE, 0);
    m_Device->SetRenderState(RS_DEPTH_ENABLE, 1);
    m_Device->SetSamplerState(9, SS_MAG_FILTER, HOST_FILTER_POINT);
    m_Device->SetSamplerState(9, SS_MAG_FILTER, HOST_FILTER_LINEAR);
    CommitAll(*m_Device);
    EXPECT_EQ(Creations(), 0u);
    EXPECT_EQ(Binds(), 0u);

    // A real change of one slot binds that slot only.
    m_Device->SetSamplerState(9, SS_ADDRESS_U, 1);
    CommitAll(*m_Device);
    // One new description, used by slot 9 alone: it becomes entry 1, while slot 8 goes on with
    // entry 0.
    EXPECT_EQ(Creations(), 1u);
    EXPECT_EQ(Binds(), 1u);
    EXPECT_TRUE(m_Device.FakeContext()->m_apPSSamplers[9] == m_Device->m_SamplerGroup.m_Cache.m_pEntries[1].pObject);
    EXPECT_TRUE(m_Device.FakeContext()->m_apPSSamplers[8] == m_Device->m_SamplerGroup.m_Cache.m_pEntries[0].pObject);
}

TEST_F(StateCacheFake, AFailedCreationStaysAnEntryAndLaterBindsNoObject)
{
    ko_test::CFakeD3D11Device* pFake = m_Device.FakeDevice();
    ko_test::CFakeD3D11Context* pContext = m_Device.FakeContext();
    std::string sBefore = ko_test::ReadDeviceLog();

    pFake->FailCall(EFakeCall::CreateBlendState, E_INVALIDARG); // as a write mask above 15 would be refused
    m_Device->SetRenderState(RS_COLOR_WRITE_MASK, 0x1F);
    // Called directly and not through CommitAll, to see that a refused creation is reported as
    // false.
    EXPECT_FALSE(m_Device->_CommitBlendState(&m_Device->m_BlendGroup.m_Pending));
    EXPECT_TRUE(ko_test::LogGained(sBefore, "CRenderDeviceD3D11::SetBlendState:3281, CreateBlendState\n"));
    // The refused description becomes entry 1 without an object, while the record stays on entry 0
    // and no bind is issued.
    ASSERT_EQ(m_Device->m_BlendGroup.m_Cache.m_uCount, 2u);
    EXPECT_TRUE(m_Device->m_BlendGroup.m_Cache.m_pEntries[1].pObject == nullptr);
    EXPECT_EQ(m_Device->m_BlendGroup.m_nBound, 0);
    EXPECT_EQ(pContext->Journal().Count(EFakeCall::OMSetBlendState), 0u);
    // From here on a creation would succeed, so a second attempt at 0x1F would raise the count and
    // bind a new object. The checks below rule out both.
    pFake->StopFailing(EFakeCall::CreateBlendState);

    m_Device->SetRenderState(RS_COLOR_WRITE_MASK, 0x3);
    CommitAll(*m_Device);
    EXPECT_TRUE(pContext->m_pBlendState == m_Device->m_BlendGroup.m_Cache.m_pEntries[2].pObject);

    // Found again, the empty entry is never bound: the last good state stays.
    m_Device->SetRenderState(RS_COLOR_WRITE_MASK, 0x1F);
    CommitAll(*m_Device);
    // One attempt for the refused 0x1F and one for 0x3, which became entry 2. The single bind
    // counted below belongs to 0x3.
    EXPECT_EQ(pFake->Calls(EFakeCall::CreateBlendState), 2u) << "the refused description was tried again";
    EXPECT_EQ(m_Device->m_BlendGroup.m_nBound, 2);
    EXPECT_TRUE(pContext->m_pBlendState == m_Device->m_BlendGroup.m_Cache.m_pEntries[2].pObject);
    EXPECT_EQ(pContext->Journal().Count(EFakeCall::OMSetBlendState), 1u);
}

TEST_F(StateCacheFake, EveryGroupSurvivesARefusedCreation)
{
    ko_test::CFakeD3D11Device* pFake = m_Device.FakeDevice();
    // All three refusals fall into one commit, so a failure in one group must not keep the next
    // from being handled.
    pFake->FailCall(EFakeCall::CreateRasterizerState, E_INVALIDARG);
    pFake->FailCall(EFakeCall::CreateDepthStencilState, E_INVALIDARG);
    pFake->FailCall(EFakeCall::CreateSamplerState, E_INVALIDARG);
    m_Device->SetRenderState(RS_CULL_MODE, 1);
    m_Device->SetRenderState(RS_DEPTH_FUNC, 8);
    m_Device->SetSamplerState(0, SS_ADDRESS_U, 1);
    m_Device->SetSamplerState(1, SS_ADDRESS_U, 1); // the same description: found, not created again
    CommitAll(*m_Device);
    EXPECT_EQ(pFake->Calls(EFakeCall::CreateRasterizerState), 1u);
    EXPECT_EQ(pFake->Calls(EFakeCall::CreateDepthStencilState), 1u);
    // Slot 0 makes the attempt and leaves an empty entry, which slot 1 then finds within the same
    // commit.
    EXPECT_EQ(pFake->Calls(EFakeCall::CreateSamplerState), 1u);
    EXPECT_EQ(m_Device->m_RasterGroup.m_nBound, 0);
    EXPECT_EQ(m_Device->m_DepthGroup.m_nBound, 0);
    EXPECT_EQ(m_Device->m_SamplerGroup.m_nBound[0], 0);
    EXPECT_EQ(m_Device->m_SamplerGroup.m_nBound[1], 0); // found the empty entry: slot 1 keeps its sampler
    EXPECT_TRUE(m_Device.FakeContext()->m_apPSSamplers[1] == m_Device->m_SamplerGroup.m_Cache.m_pEntries[0].pObject);
    // A failure lowers the flags as well, so a refused state is not committed again until
    // something is set.
    EXPECT_FALSE(m_Device->m_uDirtyStates & (ko_graph_dx11::DIRTY_RASTER | ko_graph_dx11::DIRTY_DEPTH));
}

TEST_F(StateCacheFake, WithoutADeviceTheCommitsFailAndLowerTheirFlags)
{
    // Kept aside and put back below, before the null descriptions are tried and before the fixture
    // is destroyed.
    ID3D11DeviceContext* pContext = m_Device->m_pD3DImmediateContext;
    m_Device->m_pD3DImmediateContext = nullptr;
    m_Device->SetRenderState(RS_BLEND_ENABLE, 1);
    m_Device->SetRenderState(RS_CULL_MODE, 1);
    m_Device->SetRenderState(RS_STENCIL_REF, 1);
    m_Device->SetSamplerState(4, SS_ADDRESS_U, 1);
    // A copy for the last check: a failed commit must leave the host's pending values as they
    // were.
    const ko_graph_dx11::BlendState Pending = m_Device->m_BlendGroup.m_Pending;
    CommitAll(*m_Device);
    EXPECT_FALSE(m_Device->_CommitRasterState(&m_Device->m_RasterGroup.m_Pending));
    m_Device->m_pD3DImmediateContext = pContext;
    // The context is back, so the null description alone has to make these two fail.
    EXPECT_FALSE(m_Device->_CommitBlendState(nullptr));
    EXPECT_FALSE(m_Device->_CommitDepthState(nullptr, 0));

    EXPECT_EQ(Creations(), 0u);
    EXPECT_EQ(Binds(), 0u);
    // The values stay pending but are no longer flagged. A later commit passes over them until the
    // host sets a state of that group or slot again.
    EXPECT_FALSE(m_Device->m_uDirtyStates & (ko_graph_dx11::DIRTY_RENDER_STATES | ko_graph_dx11::DirtySampler(4)));
    EXPECT_EQ(memcmp(&Pending, &m_Device->m_BlendGroup.m_Pending, sizeof(Pending)), 0);
}

TEST_F(StateCacheFake, CachesGrowByHalfAndTenAndKeepTheirEntries)
{
    std::vector<UINT> Capacities;
    // Each bias is a new description and adds one entry per commit: 60 of them on top of the
    // default make 61.
    for (UINT u = 1; u <= 60; ++u)
    {
        m_Device->SetRenderState(RS_DEPTH_BIAS, u);
        CommitAll(*m_Device);
        UINT uCapacity = m_Device->m_RasterGroup.m_Cache.m_uCapacity;
        // Notes a capacity when it changes, which leaves one number per growth step.
        if (Capacities.empty() || Capacities.back() != uCapacity)
            Capacities.push_back(uCapacity);
    }
    // When an entry does not fit, the capacity becomes the needed count plus half of it plus ten.
    // The 1st entry gives 1 + 0 + 10 = 11, the 12th 12 + 6 + 10 = 28, the 29th 29 + 14 + 10 = 53
    // and the 54th 54 + 27 + 10 = 91.
    EXPECT_EQ(Capacities, (std::vector<UINT>{11, 28, 53, 91}));
    ASSERT_EQ(m_Device->m_RasterGroup.m_Cache.m_uCount, 61u);
    for (UINT i = 0; i < 61; ++i)
    {
        const ko_graph_dx11::RasterState& rEntry = m_Device->m_RasterGroup.m_Cache.m_pEntries[i];
        // The default has bias 0, so entry number and bias agree. An entry lost or moved out of
        // place while the array grew would break that.
        EXPECT_EQ(static_cast<ko_test::CFakeRasterizerState*>(rEntry.pObject)->Desc().DepthBias, (INT)i);
    }
    // The first ones are still found after the moves.
    m_Device->SetRenderState(RS_DEPTH_BIAS, 0);
    CommitAll(*m_Device);
    EXPECT_EQ(m_Device->m_RasterGroup.m_nBound, 0);
    // 60 for the new biases; going back to bias 0 found entry 0 and created nothing.
    EXPECT_EQ(m_Device.FakeDevice()->Calls(EFakeCall::CreateRasterizerState), 60u);
}

TEST_F(StateCacheFake, BooleansAreServedTheirOwnValues)
{
    m_Device->SetRenderState(RS_DEPTH_ENABLE, 3); // DepthEnable 3 shares its key with 1 while the write mask is on
    CommitAll(*m_Device);
    ASSERT_EQ(m_Device->m_DepthGroup.m_Cache.m_uCount, 2u);
    EXPECT_EQ(m_Device->m_DepthGroup.m_Cache.m_pEntries[0].uKey, m_Device->m_DepthGroup.m_Cache.m_pEntries[1].uKey);
    auto* pBound = static_cast<ko_test::CFakeDepthStencilState*>(m_Device.FakeContext()->m_pDepthStencilState);
    // The fake returns the description it was created with, so the exact 3 can be checked. Had the
    // shared key been trusted, the entry for 1 would have been served.
    EXPECT_EQ(pBound->Desc().DepthEnable, 3);
}

TEST(StateCacheLifetime, DestructionFreesTheCachesButReleasesNoObject)
{
    ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
    CRenderDeviceD3D11* pDevice = new CRenderDeviceD3D11;
    pDevice->m_pD3DDevice = pFake; // lent: cleared again before the destructor
    pDevice->m_pD3DImmediateContext = pFake->Context();
    pDevice->_SetDefaultStates();
    CommitAll(*pDevice);
    pFake->Context()->ClearState(); // the caches hold the only references now

    // Copied out before the delete, because the arrays these pointers come from are freed with the
    // device.
    std::vector<IUnknown*> Objects = {pDevice->m_BlendGroup.m_Cache.m_pEntries[0].pObject,
                                      pDevice->m_RasterGroup.m_Cache.m_pEntries[0].pObject,
                                      pDevice->m_DepthGroup.m_Cache.m_pEntries[0].pObject,
                                      pDevice->m_SamplerGroup.m_Cache.m_pEntries[0].pObject};
    // The test still owns the fake, so the destructor must find neither pointer.
    pDevice->m_pD3DDevice = nullptr;
    pDevice->m_pD3DImmediateContext = nullptr;
    delete pDevice;

    for (IUnknown* pObject : Objects)
    {
        // The one reference left is the one the cache held. The destructor freed the arrays
        // without releasing it, so the test gives it back itself in the next line.
        EXPECT_EQ(ko_test::RefCount(pObject), 1u) << "the destructor released a state object";
        pObject->Release();
    }
    pFake->Release();
}

// A host that drew without ever making the window side: UnInit gives the
// cached states back before the Direct3D device, without a notification.
TEST(StateCacheLifetime, UnInitWithoutASwapChainReleasesTheStateObjects)
{
    ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
    // Taken with the fake device already alive, so that whatever is counted above this number was
    // made later, by the commit.
    const long                 nAlive = ko_test::FakeObjectsAlive();
    ko_test::CRecordingNotify  Notify;
    CRenderDeviceD3D11         Device;
    Device.m_pD3DDevice = pFake;
    pFake->AddRef(); // UnInit releases the device's own references
    Device.m_pD3DImmediateContext = pFake->Context();
    pFake->Context()->AddRef();
    Device.SetNotify(&Notify);
    Device._SetDefaultStates();
    CommitAll(Device);
    // Makes sure the commit did create objects; otherwise the comparison after UnInit would prove
    // nothing.
    ASSERT_GT(ko_test::FakeObjectsAlive(), nAlive);

    Device.UnInit();
    EXPECT_EQ(ko_test::FakeObjectsAlive(), nAlive) << "state objects outlived UnInit";
    EXPECT_EQ(Device.m_BlendGroup.m_Cache.m_uCount, 0u);
    EXPECT_TRUE(Notify.Calls().empty()) << "a device never created was reported destroyed";
    Device.SetNotify(nullptr);
    // Gives back the test's own reference from new; the one added for the device went with UnInit.
    pFake->Release();
}

// The device's records of what is bound are what lets a commit skip a bind:
// once the context is cleared they must be forgotten too.
TEST_F(StateCacheFake, AfterTheContextIsClearedTheNextCommitBindsAgain)
{
    ko_test::CFakeD3D11Context* pContext = m_Device.FakeContext();

    // Cleared behind the device: the records still say bound, nothing is bound.
    pContext->ClearState();
    m_Device->_SetDefaultStates();
    CommitAll(*m_Device);
    // The defaults match what the records name as bound, so the commit skips the binds although
    // the context is empty.
    EXPECT_EQ(Binds(), 0u);
    EXPECT_TRUE(pContext->m_pBlendState == nullptr);

    // A value other than 0, so that the reset can be seen.
    m_Device->m_uTopology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    // Forgets what is bound but keeps the cached objects. The commit then binds three groups and
    // sixteen slots again and creates nothing.
    m_Device->_ResetBindings();
    EXPECT_EQ(m_Device->m_uTopology, 0u);
    m_Device->_SetDefaultStates();
    CommitAll(*m_Device);
    EXPECT_EQ(Creations(), 0u); // the cached objects serve again
    EXPECT_EQ(pContext->Journal().Count(EFakeCall::OMSetBlendState), 1u);
    EXPECT_EQ(pContext->Journal().Count(EFakeCall::RSSetState), 1u);
    EXPECT_EQ(pContext->Journal().Count(EFakeCall::OMSetDepthStencilState), 1u);
    EXPECT_EQ(pContext->Journal().Count(EFakeCall::PSSetSamplers), 16u);
    EXPECT_TRUE(pContext->m_pBlendState == m_Device->m_BlendGroup.m_Cache.m_pEntries[0].pObject);
    EXPECT_TRUE(pContext->m_pRasterizerState == m_Device->m_RasterGroup.m_Cache.m_pEntries[0].pObject);
    EXPECT_TRUE(pContext->m_pDepthStencilState == m_Device->m_DepthGroup.m_Cache.m_pEntries[0].pObject);
    EXPECT_TRUE(pContext->m_apPSSamplers[15] == m_Device->m_SamplerGroup.m_Cache.m_pEntries[0].pObject);

    // UnInit clears the context and forgets with it.
    m_Device->UnInit(); // gives back the references the fixture lent
    EXPECT_TRUE(pContext->m_pBlendState == nullptr);
    // With the records at -1, a commit after UnInit cannot mistake a state for one that is still
    // bound.
    EXPECT_EQ(m_Device->m_BlendGroup.m_nBound, -1);
    EXPECT_EQ(m_Device->m_RasterGroup.m_nBound, -1);
    EXPECT_EQ(m_Device->m_DepthGroup.m_nBound, -1);
    for (INT nBound : m_Device->m_SamplerGroup.m_nBound)
        EXPECT_EQ(nBound, -1);
}
