// The on-screen overlay on Wine's swap chain: its glyphs and graph in the
// top-left corner only when asked, the host's pixels elsewhere untouched, and
// the host's next draw as it would be without it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "WindowTestKit.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeDXGI.h"
#include "fakes/FakePlatform.h"
#include "harness/ReadBack.h"
#include "harness/TestShaders.h"
#include "RenderDeviceDXNames.h"

using ko_test::CWindowDevice;

namespace
{

const UINT  WIDTH      = 256;
const UINT  HEIGHT     = 160;
const DWORD HOST_CLEAR = 0xFF0000FFu; // blue
const DWORD HOST_QUAD  = 0x80FF0000u; // the host's shader: red, alpha one half
const DWORD GLYPH      = 0xFFFFFFFFu;
const DWORD GRAPH_BAR  = 0xFF40E040u;
const DWORD SLOW_BAR   = 0xFFF04030u; // a frame slower than 33 ms (a loaded machine)

const char s_szHalfRedPS[] =
    "float4 main(float4 vPos : SV_Position, float2 vUV : TEXCOORD0) : SV_Target { return float4(1.0, 0.0, 0.0, 0.5); "
    "}\n";

// A host scene: the back buffer cleared blue, a viewport quad in red over its
// left 100x50 pixels, with the host's own shaders and declaration.
class COverlayScene
{
public:
    explicit COverlayScene(CWindowDevice& rDevice) : m_rDevice(rDevice)
    {
        ko_graph_dx11::CRenderDeviceD3D11& d = *rDevice.operator->();
        ID3D10Blob* apBlobs[2]  = {};
        const void* apCode[2]   = {};
        UINT        auSize[2]   = {};
        char        szErrors[512];
        const char* apszSource[2] = {ko_test::g_pszQuadVS, s_szHalfRedPS};
        const char* apszProfile[2] = {"vs_4_0", "ps_4_0"};
        bool bCompiled = true;
        for (int i = 0; i < 2; ++i)
            bCompiled = d.CompileShader(apszSource[i], (UINT)strlen(apszSource[i]), nullptr, nullptr, "main",
                                        apszProfile[i], 0, &apBlobs[i], &apCode[i], &auSize[i], nullptr, szErrors,
                                        sizeof(szErrors)) &&
                        bCompiled;
        m_bOk = bCompiled && d.CreateVertexShader(apCode[0], auSize[0], 1) &&
                d.CreateVertexDeclaration(apCode[0], auSize[0], 0x2 | 0x400, 1) &&
                d.CreatePixelShader(apCode[1], auSize[1], 1);
        for (ID3D10Blob* pBlob : apBlobs)
            if (pBlob)
                d.ReleaseShaderBlob(pBlob);
        d.SetVertexShader(1);
        d.SetPixelShader(1);
        d.SetVertexDeclaration(1);
        d.SetRenderState(ko_graph_dx11::RS_CULL_MODE, D3D11_CULL_NONE);
        d.SetRenderState(ko_graph_dx11::RS_DEPTH_ENABLE, 0);
    }
    ~COverlayScene()
    {
        m_rDevice->ReleaseVertexShader(1);
        m_rDevice->ReleasePixelShader(1);
        m_rDevice->ReleaseVertexDeclaration(1);
    }

    // One frame of the host; only the first binds its target and viewport.
    void Frame(bool bBind)
    {
        EXPECT_TRUE(m_rDevice->BeginFrame(0));
        if (bBind)
        {
            EXPECT_TRUE(m_rDevice->SetRenderTarget(ko_graph_dx11::TARGET_DEFAULT, ko_graph_dx11::TARGET_DEFAULT, 0, 0, 0));
            m_rDevice->SetViewport(0, 0, 100, 50, 0.0f, 1.0f);
        }
        m_rDevice->Clear(1, HOST_CLEAR, 1.0f, 0);
        m_rDevice->DrawViewportPrimitive();
        m_rDevice->EndFrame();
    }

    static DWORD HostPixel(UINT uX, UINT uY) { return uX < 100 && uY < 50 ? HOST_QUAD : HOST_CLEAR; }

    bool m_bOk = false;

private:
    CWindowDevice& m_rDevice;
};

// The back buffer as Present gets it.
struct Presented
{
    std::vector<DWORD> Pixels;
    DWORD At(UINT uX, UINT uY) const { return Pixels[uY * WIDTH + uX]; }
};

void CaptureEachPresent(ko_test::CFakeDXGISwapChain* pSwapChain, CWindowDevice& rDevice, Presented& rOut)
{
    pSwapChain->m_Inject = [&rDevice, &rOut](const char* pszCall) {
        if (strcmp(pszCall, "Present") != 0)
            return S_OK;
        ID3D11Texture2D*   pBackBuffer = rDevice.BackBuffer();
        ko_test::CReadBack ReadBack(pBackBuffer);
        pBackBuffer->Release();
        rOut.Pixels.assign(WIDTH * HEIGHT, 0);
        if (ReadBack.Ok())
            for (UINT y = 0; y < HEIGHT; ++y)
                for (UINT x = 0; x < WIDTH; ++x)
                    rOut.Pixels[y * WIDTH + x] = ReadBack.Color(x, y);
        return S_OK;
    };
}

bool Inside(const RECT& rRect, UINT uX, UINT uY)
{
    return (LONG)uX >= rRect.left && (LONG)uX < rRect.right && (LONG)uY >= rRect.top && (LONG)uY < rRect.bottom;
}

} // namespace

TEST(Overlay, ItsGlyphsAndGraphSitInTheCornerAndTheHostsPixelsAndStatesStay)
{
    KO_REQUIRE_D3D();
    ko_test::CFakePlatform Platform;
    Platform.SetEnvironment("KO_DX11_HUD", "1");
    Platform.WrapSwapChains();
    CWindowDevice Device(WIDTH, HEIGHT);
    ASSERT_TRUE(Device.Create());
    COverlayScene Scene(Device);
    ASSERT_TRUE(Scene.m_bOk);
    Presented Shown;
    CaptureEachPresent(Platform.LastSwapChain(), Device, Shown);

    Scene.Frame(true); // the first present only tests: no overlay
    const RECT Empty = {};
    EXPECT_EQ(memcmp(&Device->m_Overlay.m_LastPanel, &Empty, sizeof(RECT)), 0);
    for (int nFrame = 0; nFrame < 2; ++nFrame)
    {
        SCOPED_TRACE(nFrame ? "the frame after: nothing bound again" : "the first frame shown");
        Scene.Frame(nFrame == 0);
        ASSERT_EQ(Shown.Pixels.size(), (size_t)WIDTH * HEIGHT);
        const RECT Panel = Device->m_Overlay.m_LastPanel;
        EXPECT_EQ(Panel.left, 4);
        EXPECT_EQ(Panel.top, 4);
        EXPECT_GT(Panel.right, 120);
        EXPECT_GT(Panel.bottom, 5 * 10 + 32);
        EXPECT_LT(Panel.right, (LONG)WIDTH);
        EXPECT_LT(Panel.bottom, (LONG)HEIGHT);

        UINT uGlyph = 0, uBar = 0, uChanged = 0;
        for (UINT y = 0; y < HEIGHT; ++y)
            for (UINT x = 0; x < WIDTH; ++x)
            {
                const DWORD dwPixel = Shown.At(x, y);
                if (!Inside(Panel, x, y))
                {
                    if (dwPixel != COverlayScene::HostPixel(x, y) && uChanged++ < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is 0x" << std::hex << dwPixel;
                    continue;
                }
                uGlyph += dwPixel == GLYPH;
                uBar += dwPixel == GRAPH_BAR || dwPixel == SLOW_BAR;
            }
        EXPECT_EQ(uChanged, 0u);
        EXPECT_GT(uGlyph, 200u); // five lines of text
        EXPECT_GE(uBar, (UINT)(nFrame + 1)); // a column per frame shown so far
        // The panel is drawn over the host's pixels, darker than them.
        EXPECT_NE(Shown.At(Panel.right - 2, Panel.top + 1), HOST_CLEAR);

        // What the host bound is bound again.
        EXPECT_EQ(Device.BoundTargets(1)[0], Device->m_pRenderTargetView);
        EXPECT_EQ(Device.BoundDepth(), Device->m_pDepthStencilView);
        const D3D11_VIEWPORT Viewport = Device.BoundViewport();
        EXPECT_EQ(Viewport.Width, 100.0f);
        EXPECT_EQ(Viewport.Height, 50.0f);
    }
}

TEST(Overlay, IsOffByDefault)
{
    KO_REQUIRE_D3D();
    ko_test::CFakePlatform Platform;
    Platform.SetEnvironment("KO_DX11_HUD", nullptr);
    Platform.WrapSwapChains();
    CWindowDevice Device(WIDTH, HEIGHT);
    ASSERT_TRUE(Device.Create());
    COverlayScene Scene(Device);
    ASSERT_TRUE(Scene.m_bOk);
    Presented Shown;
    CaptureEachPresent(Platform.LastSwapChain(), Device, Shown);
    Scene.Frame(true);
    Scene.Frame(false);
    ASSERT_EQ(Shown.Pixels.size(), (size_t)WIDTH * HEIGHT);
    UINT uChanged = 0;
    for (UINT y = 0; y < HEIGHT; ++y)
        for (UINT x = 0; x < WIDTH; ++x)
            uChanged += Shown.At(x, y) != COverlayScene::HostPixel(x, y);
    EXPECT_EQ(uChanged, 0u);
    EXPECT_EQ(Device->m_Overlay.m_LastPanel.right, 0);
}

// The overlay's own pass is an event of its own, inside the host's frame.
TEST(Overlay, DrawsInAnEventOfItsOwn)
{
    KO_REQUIRE_D3D();
    ko_test::CFakePlatform Platform;
    Platform.SetEnvironment("KO_DX11_HUD", "fps");
    Platform.WrapSwapChains();
    CWindowDevice Device(WIDTH, HEIGHT);
    ASSERT_TRUE(Device.Create());
    Device->EndFrame(); // the test present
    // Wine's annotation does nothing visible: a fake one stands in.
    ko_test::CFakeD3D11Device* pFake       = new ko_test::CFakeD3D11Device;
    ko_test::CFakeAnnotation*  pAnnotation = pFake->Context()->OfferAnnotation();
    ID3DUserDefinedAnnotation* pWine       = Device->m_pAnnotation;
    Device->m_pAnnotation                  = pAnnotation;
    Device->EndFrame();
    Device->m_pAnnotation = pWine;
    KO_EXPECT_JOURNAL(pFake->Context()->Journal(), {"BeginEvent(\"Overlay\")", "EndEvent()"});
    EXPECT_GT(Device->m_Overlay.m_LastPanel.right, 0);
    pFake->Release();
}
