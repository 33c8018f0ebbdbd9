// The reference NGX core under Wine: real pixels upscaled on the GPU, and the
// context left as the host had it.
#include <gtest/gtest.h>

#include <d3d11_1.h>

#include "diagnostics/ErrorTrace.h"
#include "dlss/DLSSTestKit.h"
#include "dlss/NGXParameters.h"
#include "dlss/NGXReferenceCore.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/LogFiles.h"
#include "harness/RawScene.h"
#include "harness/ReadBack.h"
#include "platform/Platform.h"
#include "RenderDeviceDXNames.h"

using ko_graph_dx11::CNGXReferenceCore;
using ko_graph_dx11::HWTex;
using ko_graph_dx11::HWTexView;
using ko_test::CDLSSDevice;
using ko_test::CLogSince;

namespace
{

// Quadrants of the 32x32 colour target, 0xAARRGGBB.
const DWORD s_adwQuadrants[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

// Swaps red and blue and keeps alpha and green, turning 0xAARRGGBB into the value whose bytes lie
// in memory as R, G, B, A on a little-endian machine. Red, 0xFFFF0000, becomes 0xFF0000FF.
DWORD ToRGBA(DWORD dwARGB)
{
    return (dwARGB & 0xFF00FF00) | ((dwARGB >> 16) & 0xFF) | ((dwARGB & 0xFF) << 16);
}

// A layout of one float4 position, for a shader that reads it.
ID3D11InputLayout* MakeInputLayout()
{
    // The shader is compiled just for its input signature, against which CreateInputLayout checks
    // the element; no shader object is made. The caller owns the returned layout. It is null when
    // compiling or creating fails, so the caller has to test it.
    ID3DBlob*          pCode   = ko_test::CompileRawHlsl(
        "float4 main(float4 vPosition : POSITION) : SV_Position { return vPosition; }", "vs_4_0");
    ID3D11InputLayout* pLayout = nullptr;
    const D3D11_INPUT_ELEMENT_DESC Element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
                                              D3D11_INPUT_PER_VERTEX_DATA, 0};
    if (pCode)
        ko_test::SharedD3DDevice()->CreateInputLayout(&Element, 1, pCode->GetBufferPointer(), pCode->GetBufferSize(),
                                                      &pLayout);
    KO_RELEASE(pCode);
    return pLayout;
}

// Texture 1 is the 32x32 colour input with four coloured quadrants, texture 2 the 64x64 output,
// and id 3 is free for a test's own texture. DLSS is not started here, so a test can set the
// core's capabilities first.
class ReferenceCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KO_REQUIRE_D3D();
        m_pDevice.reset(new CDLSSDevice(&m_Core));
        std::vector<DWORD> Pixels(32 * 32);
        // The index counts quadrants row by row: x = 20, y = 5 gives 0 * 2 + 1, green, and x = 5,
        // y = 20 gives 1 * 2 + 0, blue.
        for (UINT y = 0; y < 32; ++y)
            for (UINT x = 0; x < 32; ++x)
                Pixels[y * 32 + x] = ToRGBA(s_adwQuadrants[(y / 16) * 2 + x / 16]);
        ASSERT_TRUE(Device().CreateTextureRenderTarget(1, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 32, 32, false, false));
        ASSERT_TRUE(Device().CreateTextureRenderTarget(2, ko_graph_dx11::TEXTURE_FORMAT_R8G8B8A8, 64, 64, false, false));
        // As if the host had rendered its frame into the colour target.
        ko_test::SharedD3DContext()->UpdateSubresource(Texture(1), 0, nullptr, Pixels.data(), 32 * 4, 0);
    }
    void TearDown() override
    {
        if (!m_pDevice)
            return;
        // Id 3 is released even in tests that made no such texture, so ReleaseTexture has to
        // accept an unused id. This must come before the reset, as it needs the device.
        for (UINT uResId = 1; uResId <= 3; ++uResId)
            Device().ReleaseTexture(uResId);
        // Runs the destructor of CDLSSDevice, which releases DLSS through m_Core; the core is a
        // member and still exists here.
        m_pDevice.reset();
    }
    ko_graph_dx11::CRenderDeviceD3D11& Device() { return **m_pDevice; }
    ID3D11Texture2D* Texture(UINT uResId) { return Device()._GetTexture(uResId).pTex; }

    CNGXReferenceCore            m_Core;
    std::unique_ptr<CDLSSDevice> m_pDevice;
};

TEST_F(ReferenceCore, UpscalesTheColourTargetIntoTheOutput)
{
    CLogSince Log;
    ASSERT_TRUE(Device().IsDLSSAvailable());
    UINT uWidth = 0, uHeight = 0;
    ASSERT_TRUE(Device().QueryOptimalSettings(64, 64, &uWidth, &uHeight, 0, 0));
    ASSERT_EQ(32u, uWidth);
    ASSERT_TRUE(Device().CreateDLSSFeature(uWidth, uHeight, 64, 64, 0));
    EXPECT_NE(std::string::npos, Log.Text().find("not NVIDIA DLSS")) << Log.Text();

    // A half-float output too, as for a high dynamic range target.
    ASSERT_TRUE(Device().CreateTextureRenderTarget(3, ko_graph_dx11::TEXTURE_FORMAT_R16G16B16A16F, 64, 64, false,
                                                   false));
    // One feature serves the four evaluations, two outputs by two sharpness values, so a change of
    // output format between calls must work too.
    for (UINT uOutput : {2u, 3u})
        for (float fSharpness : {0.0f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << "output " << uOutput << ", sharpness " << fSharpness);
            ASSERT_TRUE(ko_test::EvaluateSimple(Device(), 1, uOutput, 32, 32, fSharpness));
            ko_test::CReadBack Output(Texture(uOutput));
            ASSERT_TRUE(Output.Ok());
            // Each quadrant doubled; only the texels next to a seam mix colours.
            KO_CHECK_RECT(Output, ko_test::Rect(0, 0, 30, 30), s_adwQuadrants[0], 2);
            // The seam lies at 32 in the output. The rectangles stop at 30 and start again at 34,
            // leaving two texels on either side where filtering and sharpening may mix colours.
            KO_CHECK_RECT(Output, ko_test::Rect(34, 0, 64, 30), s_adwQuadrants[1], 2);
            KO_CHECK_RECT(Output, ko_test::Rect(0, 34, 30, 64), s_adwQuadrants[2], 2);
            KO_CHECK_RECT(Output, ko_test::Rect(34, 34, 64, 64), s_adwQuadrants[3], 2);
            // Next to the red-green seam the filter mixes a quarter of green in;
            // sharpening pushes the texel back towards red.
            const DWORD dwSeam = Output.Color(31, 8);
            // Output texel 31 has its centre at 31.5 / 2 = 15.75 in the input, a quarter of the
            // way from the red centre 15.5 to the green one 16.5. That gives 0.75 * 255 = 191,
            // 0xBF, and 0.25 * 255 = 64, 0x40. The sharpened red must exceed 0xC8, 200, which the
            // plain result cannot reach within its tolerance of 2.
            if (fSharpness == 0.0f)
                KO_CHECK_COLOR(dwSeam, 0xFFBF4000, 2);
            else
                EXPECT_GT((dwSeam >> 16) & 0xFF, 0xC8u) << std::hex << dwSeam;
        }
}

TEST_F(ReferenceCore, ScalesOnlyTheRenderSubrect)
{
    ASSERT_TRUE(Device().IsDLSSAvailable());
    ASSERT_TRUE(Device().CreateDLSSFeature(32, 32, 64, 64, 2));
    // The top-left quadrant alone: red everywhere, nothing from beyond it.
    ASSERT_TRUE(ko_test::EvaluateSimple(Device(), 1, 2, 16, 16, 1.0f));
    ko_test::CReadBack Output(Texture(2));
    // Enlarges 16x16 to 64x64, a factor of 4. Output texel 63 falls at 63.5 / 4 = 15.875, beyond
    // the last red centre 15.5, so plain filtering would mix in 0.375 of the green or blue
    // neighbour. Full red up to the edge shows that filter and sharpening stay inside the subrect.
    KO_CHECK_RECT(Output, ko_test::Rect(0, 0, 64, 64), s_adwQuadrants[0], 2);
}

TEST_F(ReferenceCore, RefusesWhatItCannotScale)
{
    ASSERT_TRUE(Device().IsDLSSAvailable());
    CLogSince Log;
    EXPECT_FALSE(Device().CreateDLSSFeature(128, 128, 64, 64, 0)); // larger than the output
    EXPECT_TRUE(Log.HasOnce("ERROR", "Failed to CreateDLSSFeature, code = 0xbad00005, info: "
                                     "NVSDK_NGX_Result_FAIL_InvalidParameter."))
        << Log.Text();
    // Creation knows sizes but no textures, so 32 to 128 is accepted here and the mismatch can
    // first be seen at the evaluation.
    ASSERT_TRUE(Device().CreateDLSSFeature(32, 32, 128, 128, 0)); // the output target is only 64x64
    Log.Mark();
    EXPECT_FALSE(ko_test::EvaluateSimple(Device(), 1, 2, 32, 32));
    EXPECT_FALSE(ko_test::EvaluateSimple(Device(), 1, 1, 32, 32)); // colour and output the same texture
    // Both refusals log the same result, so the lines are counted; HasOnce would fail on two equal
    // ones.
    EXPECT_EQ(2u, ko_test::CountOccurrences(Log.Text(), "info: NVSDK_NGX_Result_FAIL_InvalidParameter\n"))
        << Log.Text();
}

TEST_F(ReferenceCore, ReportsTheCapabilitiesItIsGiven)
{
    ko_graph_dx11::NGXReferenceCapabilities Capabilities;
    Capabilities.nNeedsUpdatedDriver    = 1;
    Capabilities.uMinDriverVersionMajor = 520;
    Capabilities.uMinDriverVersionMinor = 4;
    // Has to be in place before IsDLSSAvailable, which starts NGX and reads the capability block.
    m_Core.SetCapabilities(Capabilities);
    CLogSince Log;
    EXPECT_FALSE(Device().IsDLSSAvailable());
    EXPECT_TRUE(Log.HasOnce("INFO ", "NVIDIA DLSS cannot be loaded due to outdated driver: Min Driver Version "
                                     "required : minDriverVersionMajor = 520. minDriverVersionMinor = 4."))
        << Log.Text();
    // Ends the running start, so the next question begins a new one and takes a block with the new
    // values.
    Device().ReleaseDLSS();

    // Back to the defaults first; with the driver flag still at 1 the driver message could come in
    // place of the denial.
    Capabilities = ko_graph_dx11::NGXReferenceCapabilities();
    Capabilities.nFeatureInitResult = 0;
    m_Core.SetCapabilities(Capabilities);
    Log.Mark();
    EXPECT_FALSE(Device().IsDLSSAvailable());
    EXPECT_TRUE(Log.HasOnce("ERROR", "NVIDIA DLSS is denied on for this application.")) << Log.Text();
}

// What the host and the device had bound stays bound.
TEST_F(ReferenceCore, LeavesTheContextAsItWas)
{
    ASSERT_TRUE(Device().IsDLSSAvailable());
    ASSERT_TRUE(Device().CreateDLSSFeature(32, 32, 64, 64, 0));
    ID3D11DeviceContext* pContext = ko_test::SharedD3DContext();
    HWTexView            Color    = Device()._GetTexture(1);
    HWTexView            Output   = Device()._GetTexture(2);
    ID3D11BlendState*    pBlend   = nullptr;
    D3D11_BLEND_DESC     BlendDesc = {};
    // The values bound here differ from the context's defaults, so a core that merely cleared the
    // state afterwards would fail the comparison.
    BlendDesc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_RED;
    ASSERT_EQ(S_OK, ko_test::SharedD3DDevice()->CreateBlendState(&BlendDesc, &pBlend));
    const float           afFactor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const D3D11_VIEWPORT  Viewport    = {1.0f, 2.0f, 13.0f, 14.0f, 0.0f, 1.0f};
    // Color is also what the evaluation reads. Direct3D 11 does not keep a texture bound as target
    // and as shader input at once, so the core has to unbind it for its pass and bind it back
    // afterwards.
    pContext->OMSetRenderTargets(1, &Color.pRTV, nullptr); // the host just drew its colour target
    pContext->OMSetBlendState(pBlend, afFactor, 0x0F);
    pContext->RSSetViewports(1, &Viewport);
    // The opposite conflict: the output is bound for reading while the core has to render into it.
    // Direct3D 11 clears such a slot when the texture is bound as target, so the core must have
    // saved the view before, and must take the output off the target slot before it binds the view
    // again.
    pContext->PSSetShaderResources(3, 1, &Output.pSRV);
    pContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP);
    // An input layout, and a window of a constant buffer at the pixel stage's
    // slot 0 as the device's constant ring binds one.
    ID3D11InputLayout* pLayout = MakeInputLayout();
    ASSERT_NE(nullptr, pLayout);
    pContext->IASetInputLayout(pLayout);
    ID3D11DeviceContext1* pContext1 = nullptr;
    // Windows into a constant buffer need the Direct3D 11.1 context interface. QueryInterface adds
    // a reference, which is released at the end.
    ASSERT_EQ(S_OK, pContext->QueryInterface(__uuidof(ID3D11DeviceContext1), (void**)&pContext1));
    ID3D11Buffer*     pRing      = nullptr;
    D3D11_BUFFER_DESC RingDesc   = {4096, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    // Counted in constants of 16 bytes, and both must be multiples of 16: the window begins at
    // byte 256 and is 512 bytes long, inside the 4096 of the buffer.
    const UINT        uFirst     = 16, uConstants = 32;
    ASSERT_EQ(S_OK, ko_test::SharedD3DDevice()->CreateBuffer(&RingDesc, nullptr, &pRing));
    // A save and restore through plain PSGetConstantBuffers and PSSetConstantBuffers would bring
    // the buffer back without its window; the checks of uFirst and uConstants below would catch
    // that.
    pContext1->PSSetConstantBuffers1(0, 1, &pRing, &uFirst, &uConstants);

    ASSERT_TRUE(ko_test::EvaluateSimple(Device(), 1, 2, 32, 32));

    ID3D11InputLayout* pBoundLayout = nullptr;
    ID3D11Buffer*      pBoundRing   = nullptr;
    UINT               uBoundFirst = 0, uBoundConstants = 0;
    // The getters add a reference to what they return, so the objects read back here are released
    // after their comparison.
    pContext->IAGetInputLayout(&pBoundLayout);
    pContext1->PSGetConstantBuffers1(0, 1, &pBoundRing, &uBoundFirst, &uBoundConstants);
    EXPECT_EQ(pLayout, pBoundLayout);
    EXPECT_EQ(pRing, pBoundRing);
    EXPECT_EQ(uFirst, uBoundFirst);
    EXPECT_EQ(uConstants, uBoundConstants);
    KO_RELEASE(pBoundLayout);
    KO_RELEASE(pBoundRing);

    ID3D11RenderTargetView*   pTarget  = nullptr;
    ID3D11BlendState*         pBound   = nullptr;
    ID3D11ShaderResourceView* apViews[4] = {};
    ID3D11PixelShader*        pShader  = nullptr;
    float                     afBoundFactor[4] = {};
    UINT                      uMask = 0, uViewports = 1;
    D3D11_VIEWPORT            BoundViewport = {};
    D3D11_PRIMITIVE_TOPOLOGY  eTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    pContext->OMGetRenderTargets(1, &pTarget, nullptr);
    pContext->OMGetBlendState(&pBound, afBoundFactor, &uMask);
    pContext->RSGetViewports(&uViewports, &BoundViewport);
    pContext->PSGetShaderResources(0, 4, apViews);
    pContext->PSGetShader(&pShader, nullptr, nullptr);
    pContext->IAGetPrimitiveTopology(&eTopology);
    EXPECT_EQ(Color.pRTV, pTarget);
    EXPECT_EQ(pBlend, pBound);
    EXPECT_EQ(0x0Fu, uMask);
    EXPECT_EQ(0.75f, afBoundFactor[2]);
    EXPECT_EQ(13.0f, BoundViewport.Width);
    // Slot 0 was empty before the evaluation, so a view the core bound there for its input must be
    // gone.
    EXPECT_EQ(nullptr, apViews[0]);
    EXPECT_EQ(Output.pSRV, apViews[3]);
    EXPECT_EQ(nullptr, pShader);
    EXPECT_EQ(D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP, eTopology);
    KO_RELEASE(pTarget);
    KO_RELEASE(pBound);
    for (ID3D11ShaderResourceView*& rpView : apViews)
        KO_RELEASE(rpView);
    KO_RELEASE(pShader);
    // The context is shared with the other tests, so it is emptied before the objects go and
    // nothing bound here reaches them.
    pContext->ClearState();
    KO_RELEASE(pBlend);
    KO_RELEASE(pLayout);
    KO_RELEASE(pRing);
    KO_RELEASE(pContext1);
}

// The host's own scene: a textured, tinted triangle drawn through a viewport
// with its own shaders, constants, texture and sampler bound on the context.
class CHostScene
{
public:
    // The texture view is borrowed and not released; the other objects are made and owned here. A
    // failure leaves its pointer null, and Ok() reports it before the scene is used.
    explicit CHostScene(ID3D11ShaderResourceView* pTexture)
        : m_pTexture(pTexture), m_Target(ko_test::SharedD3DDevice())
    {
        ID3D11Device* pD3D = ko_test::SharedD3DDevice();
        // Makes a quad from the vertex number, without a vertex buffer: as a strip, 0 to 3 give
        // (-0.75, 0.75), (0.75, 0.75), (-0.75, -0.75) and (0.75, -0.75).
        ID3DBlob*     pVS  = ko_test::CompileRawHlsl(
            "float4 main(uint uVertex : SV_VertexID) : SV_Position\n"
            "{\n"
            "    return float4((uVertex & 1) * 1.5 - 0.75, 0.75 - (uVertex & 2) * 0.75, 0.0, 1.0);\n"
            "}\n",
            "vs_4_0");
        // Samples by the position in the 64x64 target, as if the texture filled it: target texel
        // 16 reads at 16.5 / 64 = 0.258, input texel 8 of 32.
        ID3DBlob* pPS = ko_test::CompileRawHlsl("cbuffer Tint { float4 g_vTint; };\n"
                                                "Texture2D g_Texture;\n"
                                                "SamplerState g_Point;\n"
                                                "float4 main(float4 vPosition : SV_Position) : SV_Target\n"
                                                "{\n"
                                                "    return g_Texture.Sample(g_Point, vPosition.xy / 64.0) * g_vTint;\n"
                                                "}\n",
                                                "ps_4_0");
        if (pVS && pPS)
        {
            pD3D->CreateVertexShader(pVS->GetBufferPointer(), pVS->GetBufferSize(), nullptr, &m_pVS);
            pD3D->CreatePixelShader(pPS->GetBufferPointer(), pPS->GetBufferSize(), nullptr, &m_pPS);
        }
        KO_RELEASE(pVS);
        KO_RELEASE(pPS);
        // Halves red alone, so a lost constant buffer shows in the colour.
        const float            afTint[4] = {0.5f, 1.0f, 1.0f, 1.0f};
        D3D11_BUFFER_DESC      Buffer    = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA Data      = {afTint, 0, 0};
        pD3D->CreateBuffer(&Buffer, &Data, &m_pTint);
        D3D11_SAMPLER_DESC Sampler = {};
        Sampler.Filter   = D3D11_FILTER_MIN_MAG_MIP_POINT;
        Sampler.AddressU = Sampler.AddressV = Sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        Sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
        pD3D->CreateSamplerState(&Sampler, &m_pPoint);
    }
    ~CHostScene()
    {
        // Unbinds the scene's objects from the shared context before their references are given
        // back.
        ko_test::SharedD3DContext()->ClearState();
        KO_RELEASE(m_pVS);
        KO_RELEASE(m_pPS);
        KO_RELEASE(m_pTint);
        KO_RELEASE(m_pPoint);
    }
    bool Ok() const { return m_pVS && m_pPS && m_pTint && m_pPoint && m_Target.Ok(); }

    void Bind()
    {
        ID3D11DeviceContext*    pContext = ko_test::SharedD3DContext();
        ID3D11RenderTargetView* pView    = m_Target.View();
        // Covers 8 to 56 on each axis. The quad fills three quarters of it around the centre 32,
        // so it reaches from 14 to 50, and texel (4, 4) keeps the clear colour.
        const D3D11_VIEWPORT    Viewport = {8.0f, 8.0f, 48.0f, 48.0f, 0.0f, 1.0f};
        pContext->OMSetRenderTargets(1, &pView, nullptr);
        pContext->RSSetViewports(1, &Viewport);
        pContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        pContext->VSSetShader(m_pVS, nullptr, 0);
        pContext->PSSetShader(m_pPS, nullptr, 0);
        pContext->PSSetConstantBuffers(0, 1, &m_pTint);
        pContext->PSSetShaderResources(0, 1, &m_pTexture);
        pContext->PSSetSamplers(0, 1, &m_pPoint);
    }
    // Clears the target, draws with whatever is bound (nothing is bound
    // again: the evaluation must have left the scene's bindings) and reads
    // every texel.
    std::vector<DWORD> Draw()
    {
        const float afClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        ko_test::SharedD3DContext()->ClearRenderTargetView(m_Target.View(), afClear);
        ko_test::SharedD3DContext()->Draw(4, 0);
        ko_test::CReadBack ReadBack(m_Target.Texture());
        std::vector<DWORD> Texels;
        // Row by row, so texel (x, y) is found at y * 64 + x.
        for (UINT y = 0; y < 64; ++y)
            for (UINT x = 0; x < 64; ++x)
                Texels.push_back(ReadBack.Color(x, y));
        return Texels;
    }

private:
    ID3D11ShaderResourceView* m_pTexture = nullptr;
    ID3D11VertexShader*       m_pVS      = nullptr;
    ID3D11PixelShader*        m_pPS      = nullptr;
    ID3D11Buffer*             m_pTint    = nullptr;
    ID3D11SamplerState*       m_pPoint   = nullptr;
    ko_test::CRawTarget       m_Target;
};

TEST_F(ReferenceCore, ADrawAfterTheEvaluationRendersAsBefore)
{
    ASSERT_TRUE(Device().IsDLSSAvailable());
    ASSERT_TRUE(Device().CreateDLSSFeature(32, 32, 64, 64, 0));
    CHostScene Scene(Device()._GetTexture(1).pSRV);
    ASSERT_TRUE(Scene.Ok());
    Scene.Bind();
    const std::vector<DWORD> Before = Scene.Draw();
    // Index 16 * 64 + 16 is texel (16, 16), where the tint takes red from 255 to about 128, 0x80.
    ASSERT_TRUE(KO_CHECK_COLOR(Before[16 * 64 + 16], 0xFF800000u, 1)); // the red quadrant, tinted
    ASSERT_TRUE(KO_CHECK_COLOR(Before[40 * 64 + 16], 0xFF0000FFu, 1)); // the blue one
    ASSERT_EQ(0xFF000000u, Before[4 * 64 + 4]);                         // outside the viewport

    ASSERT_TRUE(ko_test::EvaluateSimple(Device(), 1, 2, 32, 32, 0.5f));
    const std::vector<DWORD> After = Scene.Draw();
    // Compared without tolerance, since the same draw on the same texture has to give the same
    // bits. The search stops at the first difference, which keeps a failure to one message.
    for (size_t i = 0; i < Before.size(); ++i)
        if (Before[i] != After[i])
        {
            ADD_FAILURE() << "texel (" << i % 64 << ", " << i / 64 << ") is 0x" << std::hex << After[i]
                          << ", before the evaluation 0x" << Before[i];
            break;
        }
}

// The device's own INTZ depth texture is typeless: the core reads it through
// its depth view format, the depth in red.
TEST_F(ReferenceCore, ReadsTheDevicesINTZDepth)
{
    ASSERT_TRUE(Device().IsDLSSAvailable());
    ASSERT_TRUE(Device().CreateTextureINTZ(3, 32, 32));
    HWTexView Depth = Device()._GetTexture(3);
    ASSERT_NE(nullptr, Depth.pDSV);
    // Depth 0.25 read as red gives 0.25 * 255 = 64, 0x40, while green and blue read 0 and alpha 1:
    // hence 0xFF400000 over the whole output.
    ko_test::SharedD3DContext()->ClearDepthStencilView(Depth.pDSV, D3D11_CLEAR_DEPTH, 0.25f, 0);
    ASSERT_TRUE(Device().CreateDLSSFeature(32, 32, 64, 64, 0));
    ASSERT_TRUE(ko_test::EvaluateSimple(Device(), 3, 2, 32, 32));
    ko_test::CReadBack Output(Texture(2));
    KO_CHECK_RECT(Output, ko_test::Rect(0, 0, 64, 64), 0xFF400000u, 2);
}

// The core on its own, given textures the device never makes: a typeless
// colour texture and output, an sRGB input (read decoded), and textures of
// another device, which it refuses before it makes a view of them.
TEST(ReferenceCoreInputs, TypelessAndSRGBTexturesThroughTypedViewsAndOnlyOfItsDevice)
{
    KO_REQUIRE_D3D();
    ID3D11Device*        pD3D     = ko_test::SharedD3DDevice();
    ID3D11DeviceContext* pContext = ko_test::SharedD3DContext();
    // Makes a texture of one level, with one reference for the caller. The row pitch of uSide * 4
    // holds for formats of four bytes per texel, which the uses below have.
    auto Make = [&](DXGI_FORMAT eFormat, UINT uBind, UINT uSide, const DWORD* pdwTexels) {
        D3D11_TEXTURE2D_DESC Desc = {};
        Desc.Width = Desc.Height = uSide;
        Desc.MipLevels = Desc.ArraySize = 1;
        Desc.Format           = eFormat;
        Desc.SampleDesc.Count = 1;
        Desc.BindFlags        = uBind;
        D3D11_SUBRESOURCE_DATA Data = {pdwTexels, uSide * 4, 0};
        ID3D11Texture2D*       pTexture = nullptr;
        EXPECT_EQ(S_OK, pD3D->CreateTexture2D(&Desc, pdwTexels ? &Data : nullptr, &pTexture));
        return pTexture;
    };
    std::vector<DWORD> Grey(16 * 16, 0xFF808080u);
    ID3D11Texture2D* pTypeless = Make(DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_BIND_SHADER_RESOURCE, 16, Grey.data());
    ID3D11Texture2D* pSRGB     = Make(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, D3D11_BIND_SHADER_RESOURCE, 16, Grey.data());
    ID3D11Texture2D* pOutput   = Make(DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_BIND_RENDER_TARGET, 32, nullptr);
    ID3D11Texture2D* pReadable = Make(DXGI_FORMAT_R8G8B8A8_UNORM, 0, 32, nullptr);
    ko_test::CFakeD3D11Device* pOther     = new ko_test::CFakeD3D11Device;
    ID3D11Texture2D*           pElsewhere = nullptr;
    D3D11_TEXTURE2D_DESC      OtherDesc  = {};
    // Takes the size of the output and adds both bind flags and a typed format, so the device it
    // belongs to is what stands against its use as colour or output.
    pOutput->GetDesc(&OtherDesc);
    OtherDesc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    OtherDesc.Format    = DXGI_FORMAT_R8G8B8A8_UNORM;
    ASSERT_EQ(S_OK, pOther->CreateTexture2D(&OtherDesc, nullptr, &pElsewhere));

    CNGXReferenceCore                 Core;
    ko_graph_dx11::CNGXParameterBlock Block;
    unsigned int                      uFeature = 0;
    // Called directly, without the layer and its checks, so the refusals below are the core's own.
    ASSERT_EQ(NVSDK_NGX_Result_Success, Core.Init(0, L".", pD3D, NVSDK_NGX_Version_API));
    Block.SetUI(NVSDK_NGX_Parameter_Width, 16);
    Block.SetUI(NVSDK_NGX_Parameter_Height, 16);
    Block.SetUI(NVSDK_NGX_Parameter_OutWidth, 32);
    Block.SetUI(NVSDK_NGX_Parameter_OutHeight, 32);
    ASSERT_EQ(NVSDK_NGX_Result_Success, Core.CreateFeature(pContext, NVSDK_NGX_Feature_SuperSampling, Block, &uFeature));
    struct Row
    {
        const char*      pszWhat;
        ID3D11Texture2D* pColor;
        ID3D11Texture2D* pOutput;
        NVSDK_NGX_Result eResult;
        DWORD            dwOutput;
    };
    // For the sRGB row, 0x80 is 128 / 255 = 0.502, which decodes to about 0.216, or 55 = 0x37, and
    // the output view does not encode it again. The 0 of the refused rows is not compared.
    const Row aRows[] = {
        {"typeless colour into a typeless output", pTypeless, pOutput, NVSDK_NGX_Result_Success, 0xFF808080u},
        {"sRGB colour, read decoded", pSRGB, pOutput, NVSDK_NGX_Result_Success, 0xFF373737u},
        {"colour of another device", pElsewhere, pOutput, NVSDK_NGX_Result_FAIL_InvalidParameter, 0},
        {"output of another device", pTypeless, pElsewhere, NVSDK_NGX_Result_FAIL_InvalidParameter, 0},
    };
    for (const Row& rRow : aRows)
    {
        SCOPED_TRACE(rRow.pszWhat);
        Block.SetResource(NVSDK_NGX_Parameter_Color, rRow.pColor);
        Block.SetResource(NVSDK_NGX_Parameter_Output, rRow.pOutput);
        // The views made on the other device are counted before and after, so a refusal that comes
        // after a view was made would be caught.
        const UINT uViews = pOther->Calls(ko_test::EFakeCall::CreateShaderResourceView) +
                            pOther->Calls(ko_test::EFakeCall::CreateRenderTargetView);
        EXPECT_EQ(rRow.eResult, Core.EvaluateFeature(pContext, uFeature, Block));
        EXPECT_EQ(uViews, pOther->Calls(ko_test::EFakeCall::CreateShaderResourceView) +
                              pOther->Calls(ko_test::EFakeCall::CreateRenderTargetView));
        if (rRow.eResult != NVSDK_NGX_Result_Success)
            continue;
        pContext->CopyResource(pReadable, rRow.pOutput); // the read-back takes typed formats only
        ko_test::CReadBack ReadBack(pReadable);
        ASSERT_TRUE(ReadBack.Ok());
        KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, 32, 32), rRow.dwOutput, 2);
    }
    EXPECT_EQ(NVSDK_NGX_Result_Success, Core.ReleaseFeature(uFeature));
    Core.Shutdown();
    // Drops the context's references to the textures before they are released below.
    pContext->ClearState();
    KO_RELEASE(pElsewhere);
    pOther->Release();
    KO_RELEASE(pReadable);
    KO_RELEASE(pOutput);
    KO_RELEASE(pSRGB);
    KO_RELEASE(pTypeless);
}

} // namespace
