// Texture stages, dynamic texture rewrites and render-target read-back on
// the real device: what a stage holds after SetTexture, what a rewrite puts
// into the texture, and the bytes SaveRenderTargetToImage writes.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include "fakes/FakeD3D11Device.h"
#include "harness/LogFiles.h"
#include "harness/ReadBack.h"
#include "harness/RefusalTable.h"
#include "fakes/FakePlatform.h"
#include "fakes/ForwardingD3D11Device.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"
#include "resources/TextureCreate.h"
#include "resources/TextureTestKit.h"

using namespace ko_graph_dx11;
using ko_test::EFakeCall;
using ko_test::CGuardedBuffer;
using ko_test::CStageSampler;

namespace
{

// Exercises the device's texture calls twice over: on a real Direct3D device, where results are
// read back as pixels and log lines, and on fakes, where the calls made and the bytes at a chosen
// row pitch can be compared exactly. Tests create textures under TEX_ID and the next few numbers,
// bind or rewrite them, or bind a cleared target and read it into a host image. Refusals are
// recognised by a counted log line that quotes the failed check. Real-device tests share one
// context, so the fixture clears its state after each of them.
const UINT TEX_ID = 80;

// Fixture for the tests on the real device. Textures made through m_Device are released by
// TearDown, whereas targets from BindClearedTarget belong to the test that asked for them.
class TextureAccess : public testing::Test
{
protected:
    void SetUp() override
    {
        KO_REQUIRE_D3D();
        m_pD3D     = ko_test::SharedD3DDevice();
        m_pContext = ko_test::SharedD3DContext();
    }
    void TearDown() override
    {
        // Covers TEX_ID to TEX_ID + 4, the highest ID these tests use; a test that needs more has
        // to widen the range. Releasing an ID that was not created does nothing, so no test has to
        // say which ones it used.
        for (UINT uId = TEX_ID; uId < TEX_ID + 5; ++uId)
            m_Device->ReleaseTexture(uId);
        // TearDown also runs when SetUp ended early, and then the context is still null. Otherwise
        // ClearState drops the views and targets this test left bound, which would stay alive on
        // the shared context and be seen by the next test.
        if (m_pContext)
            m_pContext->ClearState();
    }

    // A 4 x 4 "ARGB" texture from a host image, every texel dwRGBA.
    bool CreateImageTexture(UINT uId, DWORD dwRGBA, UINT uImageFormat = IMAGE_FORMAT_ARGB)
    {
        // The pixels live in this local vector and are gone when the function returns, so the
        // texture has to be filled within the create call.
        std::vector<BYTE> Data;
        ko_test::AppendSolidLevel(Data, uImageFormat, 4, 4, dwRGBA);
        CImageData Image = {};
        Image.nWidth     = 4;
        Image.nHeight    = 4;
        Image.nDataSize  = (int)Data.size();
        Image.nFormat    = uImageFormat;
        Image.nMipLevels = 1;
        Image.pPixels    = Data.data();
        return m_Device->CreateTextureByMem(uId, false, 0, 0, 0, 0, 0, 0, 0, &Image, false);
    }
    bool CreateDynamic(UINT uId, UINT uTextureFormat, UINT uWidth, UINT uHeight)
    {
        // The call takes the format and the level count by address. Both point at this function's
        // own copies, so the test's values cannot change.
        BYTE byLevels = 1;
        return m_Device->CreateTextureDynamic(uId, &uTextureFormat, uWidth, uHeight, &byLevels);
    }
    ID3D11ShaderResourceView* BoundAt(UINT uStage)
    {
        // PSGetShaderResources adds a reference to the view it returns, which has to be given back
        // at once or each check would leak one. The returned pointer is fit for comparison only,
        // as the caller holds no reference through it.
        ID3D11ShaderResourceView* pView = nullptr;
        m_pContext->PSGetShaderResources(uStage, 1, &pView);
        if (pView)
            pView->Release(); // the test only compares it
        return pView;
    }
    // A render target of eFormat cleared to afColor and bound at slot 0.
    ID3D11Texture2D* BindClearedTarget(DXGI_FORMAT eFormat, UINT uWidth, UINT uHeight, const float afColor[4],
                                       UINT uSamples = 1)
    {
        // The target is bindable for rendering only and has one mip level. uSamples above 1 makes
        // it multisampled, and the default view then follows the texture's dimension by itself.
        D3D11_TEXTURE2D_DESC    Desc = {uWidth, uHeight, 1, 1, eFormat, {uSamples, 0}, D3D11_USAGE_DEFAULT,
                                        D3D11_BIND_RENDER_TARGET, 0, 0};
        ID3D11Texture2D*        pTarget = nullptr;
        ID3D11RenderTargetView* pView   = nullptr;
        EXPECT_EQ(m_pD3D->CreateTexture2D(&Desc, nullptr, &pTarget), S_OK);
        if (!pTarget)
            return nullptr;
        EXPECT_EQ(m_pD3D->CreateRenderTargetView(pTarget, nullptr, &pView), S_OK);
        m_pContext->ClearRenderTargetView(pView, afColor);
        // Replaces what was in slot 0 and unbinds any depth buffer. The binding keeps the view,
        // and through it the texture, alive; the caller still has to release the returned creation
        // reference.
        m_pContext->OMSetRenderTargets(1, &pView, nullptr);
        pView->Release(); // the context keeps its own
        return pTarget;
    }

    ko_test::CTestDevice m_Device;
    ID3D11Device*        m_pD3D     = nullptr;
    ID3D11DeviceContext* m_pContext = nullptr;
};

// Reads the whole device log, which may already hold lines from earlier calls. The tests therefore
// take the number before the call under test and expect it to have grown by one.
size_t CountLines(const char* pszCheck, const char* pszOperation)
{
    return ko_test::CountDeviceChecks(ko_test::ReadDeviceLog(), pszCheck, pszOperation);
}

// Stage 15 is the last one accepted and 16 the first refused. After each refusal the test looks at
// stage 15 again, since a refused call must leave the existing binding alone.
TEST_F(TextureAccess, SetTextureBindsTheLastStageRefusesTheNextAndUnbindsWithIdZero)
{
    ASSERT_TRUE(CreateImageTexture(TEX_ID, 0xFFFF0000));
    ID3D11ShaderResourceView* pView = m_Device->_GetTexture(TEX_ID).pSRV;
    ko_test::CVerboseLog      Verbose;

    m_Device->SetTexture(15, TEX_ID);
    EXPECT_EQ(BoundAt(15), pView);

    // Taken after the successful bind and directly before the refused one, so the added line can
    // come from that call alone.
    size_t uBefore = CountLines("Stage < MAX_TMU", "SetTexture");
    m_Device->SetTexture(16, TEX_ID);
    EXPECT_EQ(CountLines("Stage < MAX_TMU", "SetTexture"), uBefore + 1);
    EXPECT_EQ(BoundAt(15), pView);

    uBefore = CountLines("!HWTex.IsNull()", "SetTexture");
    // TEX_ID + 1 was not created. An unknown ID is refused with a message, unlike ID 0 below,
    // which is the request to empty the stage.
    m_Device->SetTexture(15, TEX_ID + 1);
    EXPECT_EQ(CountLines("!HWTex.IsNull()", "SetTexture"), uBefore + 1);
    EXPECT_EQ(BoundAt(15), pView) << "an unknown ID leaves the stage as it was";

    m_Device->SetTexture(15, 0);
    EXPECT_EQ(BoundAt(15), nullptr);
}

TEST(TextureAccessWithoutContext, SetTextureChecksTheContext)
{
    // A device that was only constructed has no context yet. Even the unbinding call with ID 0
    // must stop at the context check, as it would otherwise call through a null pointer. No
    // Direct3D device is needed, hence no fixture.
    CRenderDeviceD3D11*  pDevice = new CRenderDeviceD3D11;
    ko_test::CVerboseLog Verbose;
    size_t               uBefore = CountLines("m_pD3DImmediateContext", "SetTexture");
    pDevice->SetTexture(0, 0);
    EXPECT_EQ(CountLines("m_pD3DImmediateContext", "SetTexture"), uBefore + 1);
    delete pDevice;
}

// A render target drawn through its multisampled twin: every bind resolves
// the twin into the single-sample texture, whose view is the one bound.
TEST_F(TextureAccess, SetTextureResolvesAMultisampledTwinOnEveryBind)
{
    // As a device running with four samples makes its targets.
    m_Device->m_nMsaaQualityLevels            = 1;
    // Both values have to be in place before the target is created, because the multisampled twin
    // is made at creation. Setting them later would leave pMultiTex null.
    m_Device->m_SwapChainDesc.SampleDesc.Count = 4;
    ASSERT_TRUE(m_Device->CreateTextureRenderTarget(TEX_ID, TEXTURE_FORMAT_R8G8B8A8, CStageSampler::SIZE,
                                                    CStageSampler::SIZE, true, false));
    HWTexView Tex = m_Device->_GetTexture(TEX_ID);
    ASSERT_NE(Tex.pMultiTex, nullptr);
    // The target view belongs to the twin and the shader view to the single-sample texture.
    // Clearing through pTwinView therefore changes nothing that a shader can see until SetTexture
    // resolves it.
    ID3D11RenderTargetView*   pTwinView = Tex.pRTV;
    ID3D11ShaderResourceView* pView     = Tex.pSRV;

    CStageSampler Sampler(m_pD3D, m_pContext);
    ASSERT_TRUE(Sampler.IsReady());
    const float afColors[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    const DWORD adwExpected[2] = {0xFFFF0000, 0xFF0000FF};
    // The second round uses another colour so that a resolve done on the first bind only is
    // caught: the stage would still show red, 0xFFFF0000, where blue, 0xFF0000FF, is expected.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(testing::Message() << "bind " << i);
        m_pContext->ClearRenderTargetView(pTwinView, afColors[i]);
        m_Device->SetTexture(0, TEX_ID);
        EXPECT_EQ(BoundAt(0), pView);
        // Draws with the texture at stage 0, so the target holds what a shader really samples.
        // Comparing the bound view alone would not show whether the resolve took place.
        Sampler.Draw2D(0);
        ko_test::CReadBack ReadBack(Sampler.Target());
        KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, CStageSampler::SIZE, CStageSampler::SIZE), adwExpected[i], 0);
    }
}

// 64 x 32 texels of 4 bytes: each row of the host's lands in its mapped row.
TEST_F(TextureAccess, UpdateDynamicTextureRewritesEveryRow)
{
    ASSERT_TRUE(CreateDynamic(TEX_ID, TEXTURE_FORMAT_R8G8B8A8, 64, 32));
    std::vector<DWORD> Texels(64 * 32);
    // Multiplying wraps around at 32 bits and scatters the values, so neighbouring texels and rows
    // differ. Texel 0 is 0xFF000000 and texel 1 is 0xFF9E3779, from 0x9E3779B1 shifted right by 8.
    // A row or column copied to the wrong place then shows as a mismatch.
    for (UINT i = 0; i < Texels.size(); ++i)
        Texels[i] = 0xFF000000 | (i * 2654435761u >> 8);
    ASSERT_TRUE(m_Device->UpdateDynamicTexture(TEX_ID, Texels.data()));

    ko_test::CReadBack ReadBack(m_Device->_GetTexture(TEX_ID).pTex);
    ASSERT_TRUE(ReadBack.Ok());
    // The host's rows are 64 texels apart without gaps, so texel (x, y) is at y * 64 + x: (5, 2)
    // is number 133. The conversion brings its R, G, B, A bytes into the order that Color()
    // returns.
    for (UINT y = 0; y < 32; ++y)
        for (UINT x = 0; x < 64; ++x)
            ASSERT_EQ(ReadBack.Color(x, y), ko_test::RgbaBytesToColor(Texels[y * 64 + x]))
                << "texel (" << x << ", " << y << ")";
}

TEST_F(TextureAccess, UpdateDynamicTextureRefusals)
{
    // Four textures for three outcomes: 8-byte texels are refused by the format check, 4-byte R32
    // floats are accepted, and the two made from images fail at mapping. TEX_ID + 3 is left out on
    // purpose and serves as the unknown ID.
    ASSERT_TRUE(CreateDynamic(TEX_ID, TEXTURE_FORMAT_R16G16B16A16F, 8, 8));
    ASSERT_TRUE(CreateDynamic(TEX_ID + 1, TEXTURE_FORMAT_R32F, 8, 8));
    ASSERT_TRUE(CreateImageTexture(TEX_ID + 2, 0xFF00FF00));
    ASSERT_TRUE(CreateImageTexture(TEX_ID + 4, 0xFF00FF00, IMAGE_FORMAT_DXT1));
    // The host's texels end at a page with no access: 8 x 8 x 4 bytes.
    CGuardedBuffer       Texels(8 * 8 * 4);
    ko_test::CVerboseLog Verbose;

    const char* pszTexelCheck = "HWTex.type != TEXKIND_DYNAMIC || _HasFourByteTexels(HWTex.format)";
    size_t      uBefore       = CountLines(pszTexelCheck, "UpdateDynamicTexture");
    EXPECT_FALSE(m_Device->UpdateDynamicTexture(TEX_ID, Texels.Data()));
    EXPECT_EQ(CountLines(pszTexelCheck, "UpdateDynamicTexture"), uBefore + 1);
    EXPECT_TRUE(m_Device->UpdateDynamicTexture(TEX_ID + 1, Texels.Data())) << "R32_FLOAT has 4-byte texels";

    // A texture made from a host image cannot be mapped, whatever its format.
    for (UINT uId : {TEX_ID + 2, TEX_ID + 4})
    {
        std::string sBefore = ko_test::ReadDeviceLog();
        EXPECT_FALSE(m_Device->UpdateDynamicTexture(uId, Texels.Data()));
        EXPECT_TRUE(ko_test::LogGained(sBefore, "LockRect error.")) << "an immutable texture cannot be mapped: " << uId;
    }
    // Still one more than at the start: neither the accepted R32 texture nor the two image
    // textures may have tripped the format check.
    EXPECT_EQ(CountLines(pszTexelCheck, "UpdateDynamicTexture"), uBefore + 1);

    // The complete log text is compared, not a count of one message, so a line of any kind from
    // these two calls would fail the test.
    std::string sBefore = ko_test::ReadDeviceLog();
    EXPECT_FALSE(m_Device->UpdateDynamicTexture(TEX_ID + 3, Texels.Data()));
    EXPECT_FALSE(m_Device->UpdateDynamicTexture(TEX_ID + 1, nullptr));
    EXPECT_EQ(ko_test::ReadDeviceLog(), sBefore) << "an unknown ID and null texels fail without a message";
}

// A host image of the target's size; nDataSize bytes that end at a page with no access.
struct CScreenshot
{
    // A size of zero or less still gets a buffer of one byte, so that images with a negative
    // nDataSize have a valid pointer and are refused for their size alone. The fill value shows
    // later which bytes were written.
    CScreenshot(int nWidth, int nHeight, int nDataSize, BYTE byFill = 0xEE)
        : m_Pixels(nDataSize > 0 ? nDataSize : 1, byFill)
    {
        memset(&m_Image, 0, sizeof(m_Image));
        m_Image.nWidth    = nWidth;
        m_Image.nHeight   = nHeight;
        m_Image.nDataSize = nDataSize;
        // Set as a marker: a read-back that reports a format changes it, and one that fails or has
        // no format to report leaves it.
        m_Image.nFormat   = IMAGE_FORMAT_UNKNOWN;
        m_Image.pPixels   = m_Pixels.Data();
    }
    DWORD Texel(UINT i) const
    {
        DWORD dw;
        // Goes through the image's pointer and not through m_Pixels, because a read-back may have
        // replaced the buffer. Copying the bytes also avoids any demand on the alignment of the
        // pixels.
        memcpy(&dw, (const BYTE*)m_Image.pPixels + i * 4, 4);
        return dw;
    }
    CImageData     m_Image;
    CGuardedBuffer m_Pixels;
};

// Clears a target of each format to a known colour, reads it back and compares every texel, the
// reported format included. Formats differ in byte order, in rounding and in whether the gamma
// flag has an effect.
TEST_F(TextureAccess, ReadBackConvertsEachTargetFormat)
{
    struct Case
    {
        DXGI_FORMAT eFormat;
        float       afColor[4];
        bool        bGamma;
        DWORD       dwExpected;
        UINT        nFormatAfter; // IMAGE_FORMAT_UNKNOWN: left as it was
    };
    float fThird = 0.3f;
    DWORD dwThird;
    // The R32 case expects the float's own bits and not a colour, so they are taken from a float
    // variable that holds the same value as the clear colour.
    memcpy(&dwThird, &fThird, 4);
    // The 8-bit target rounds when cleared: 0.5 becomes 0x80, and red ends up in the low byte.
    // Half floats are truncated and put red above green and blue: 0.5 x 255 = 127.5 gives 0x7F.
    // Gamma then works on that byte, so 127 becomes 185, 0xB9. One- and two-channel formats ignore
    // the gamma flag, clamp 2.0 to 0xFF and -1.0 to 0, and leave the upper bytes zero. The last
    // format succeeds without writing anything, so the fill stays.
    const Case aCases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, {1.0f, 0.5f, 0.25f, 0.0f}, false, 0x004080FF, IMAGE_FORMAT_ARGB},
        {DXGI_FORMAT_R8G8B8A8_UNORM, {0.0f, 1.0f, 0.25f, 0.5f}, true, 0x8088FF00, IMAGE_FORMAT_ARGB},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, {1.0f, 0.5f, 0.25f, 1.0f}, false, 0xFFFF7F3F, IMAGE_FORMAT_UNKNOWN},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, {1.0f, 0.5f, 0.25f, 1.0f}, true, 0xFFFFB987, IMAGE_FORMAT_UNKNOWN},
        {DXGI_FORMAT_R32_FLOAT, {0.3f, 0, 0, 0}, true, dwThird, IMAGE_FORMAT_R32F},
        {DXGI_FORMAT_R32G32_FLOAT, {0.5f, 2.0f, 0, 0}, true, 0x0000FF7F, IMAGE_FORMAT_UNKNOWN},
        {DXGI_FORMAT_R16G16_FLOAT, {-1.0f, 0.25f, 0, 0}, false, 0x00003F00, IMAGE_FORMAT_UNKNOWN},
        {DXGI_FORMAT_R16_FLOAT, {0.5f, 0, 0, 0}, true, 0x0000007F, IMAGE_FORMAT_UNKNOWN},
        {DXGI_FORMAT_R10G10B10A2_UNORM, {1, 1, 1, 1}, false, 0xEEEEEEEE, IMAGE_FORMAT_UNKNOWN},
    };
    for (const Case& rCase : aCases)
    {
        SCOPED_TRACE(testing::Message() << "format " << rCase.eFormat << (rCase.bGamma ? " with gamma" : ""));
        ID3D11Texture2D* pTarget = BindClearedTarget(rCase.eFormat, 8, 4, rCase.afColor);
        ASSERT_NE(pTarget, nullptr);
        // 8 x 4 texels of 4 bytes are 128, exactly what the target needs. A write past the last
        // texel would hit the page without access.
        CScreenshot Shot(8, 4, 8 * 4 * 4);
        EXPECT_TRUE(m_Device->SaveRenderTargetToImage(&Shot.m_Image, 0, rCase.bGamma));
        EXPECT_EQ(Shot.m_Image.nFormat, rCase.nFormatAfter);
        for (UINT i = 0; i < 32; ++i)
            ASSERT_EQ(Shot.Texel(i), rCase.dwExpected) << std::hex << "texel " << i;
        pTarget->Release();
    }
}

// Without d3dx10_43.dll half floats cannot be widened: the read-back fails
// rather than report texels it never converted.
TEST_F(TextureAccess, ReadBackOfHalfFloatsFailsWithoutTheirLibrary)
{
    const float      afColor[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    ID3D11Texture2D* pTarget    = BindClearedTarget(DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 4, afColor);
    ASSERT_NE(pTarget, nullptr);
    // Set up after the target is created and cleared, so the missing library can affect nothing
    // but the read-back. The same target and colour are read successfully in the conversion test.
    ko_test::CFakePlatform Platform;
    Platform.SetNoHalfFloats();
    CScreenshot          Shot(8, 4, 128);
    ko_test::CVerboseLog Verbose;
    size_t               uBefore = CountLines("bConverted", "SaveRenderTargetToImage");
    EXPECT_FALSE(m_Device->SaveRenderTargetToImage(&Shot.m_Image, 0, false));
    EXPECT_EQ(CountLines("bConverted", "SaveRenderTargetToImage"), uBefore + 1);
    pTarget->Release();
}

// Gamma: 0 and 255 stay, the top byte is never touched; the R8G8B8A8 bytes
// keep their memory order R, G, B, A.
TEST_F(TextureAccess, ReadBackGammaKeepsTheEndsAndTheTopByte)
{
    // One channel for each rule: red 0 and green 255 are the ends that gamma must not move, blue
    // 128 is a value it does change, and alpha 1 would visibly grow if gamma were applied to it.
    const float      afColor[4] = {0.0f, 1.0f, 128.0f / 255.0f, 1.0f / 255.0f};
    ID3D11Texture2D* pTarget    = BindClearedTarget(DXGI_FORMAT_R8G8B8A8_UNORM, 2, 2, afColor);
    ASSERT_NE(pTarget, nullptr);
    CScreenshot Shot(2, 2, 16);
    ASSERT_TRUE(m_Device->SaveRenderTargetToImage(&Shot.m_Image, 0, true));
    // 128 -> 255 x (128 / 255)^(1 / 2.2) = 186.0..., truncated.
    EXPECT_EQ(Shot.Texel(0), 0x01BAFF00u);
    pTarget->Release();
}

TEST_F(TextureAccess, ReadBackOfBorrowedPixelsWritesANewBuffer)
{
    const float      afColor[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ID3D11Texture2D* pTarget    = BindClearedTarget(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, afColor);
    ASSERT_NE(pTarget, nullptr);
    // The borrowed data is larger than the texels: the copy keeps all of it.
    CScreenshot Shot(4, 4, 80, 0x11);
    BYTE*       pbyBorrowed = (BYTE*)Shot.m_Image.pPixels;
    // Marks the pixels as not the image's own, so the device may read but not write them. It has
    // to replace pPixels with a buffer of its own and clear the flag, as the image then owns what
    // it points to.
    Shot.m_Image.bBorrowed  = 1;
    ASSERT_TRUE(m_Device->SaveRenderTargetToImage(&Shot.m_Image, 0, false));

    EXPECT_NE(Shot.m_Image.pPixels, (void*)pbyBorrowed);
    EXPECT_EQ(Shot.m_Image.bBorrowed, 0);
    // The borrowed bytes must all keep their fill of 0x11. m_Pixels still owns them, so the
    // pointer stays valid although the image no longer refers to it.
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(pbyBorrowed[i], 0x11) << "byte " << i << " of the borrowed data";
    for (UINT i = 0; i < 16; ++i)
        EXPECT_EQ(Shot.Texel(i), 0xFFFF0000u);
    EXPECT_EQ(((BYTE*)Shot.m_Image.pPixels)[79], 0x11) << "the bytes after the texels are copied";
    // The copy is the device's allocation: the host gives it back through the
    // module, whatever runtime the host was built with.
    FreeRenderDeviceMemoryDX(Shot.m_Image.pPixels);
    // A null pointer has to be accepted too, so that a host can pass on an image without pixels.
    FreeRenderDeviceMemoryDX(nullptr);
    pTarget->Release();
}

// A multisampled target is resolved, copied to a staging texture and read
// back in R, G, B, A byte order. Wine's CheckFormatSupport never reports a
// multisample resolve: on its own answer the read-back stops at that check
// and leaves the image; with a driver's answer it reads the resolved texels.
TEST_F(TextureAccess, ReadBackOfAMultisampledTargetResolvesIt)
{
    // In R, G, B, A byte order this is 00, FF, 00, 80, since 0.5 rounds to 128 when cleared. Read
    // as a DWORD it is 0x8000FF00, the value expected at the end.
    const float      afColor[4] = {0.0f, 1.0f, 0.0f, 0.5f};
    ID3D11Texture2D* pTarget    = BindClearedTarget(DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8, afColor, 4);
    ASSERT_NE(pTarget, nullptr);
    UINT uSupport = 0;
    ASSERT_EQ(m_pD3D->CheckFormatSupport(DXGI_FORMAT_R8G8B8A8_UNORM, &uSupport), S_OK);
    // The first half needs a device that does not report the resolve. On one that does, the test
    // stops here, because the refusal it expects would not happen.
    ASSERT_FALSE(uSupport & D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE) << "Wine learnt to answer: drop the stand-in";
    const char* pszCheck = "support & D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE";
    {
        CScreenshot          Shot(8, 8, 256);
        ko_test::CVerboseLog Verbose;
        size_t               uBefore = CountLines(pszCheck, "SaveRenderTargetToImage");
        EXPECT_FALSE(m_Device->SaveRenderTargetToImage(&Shot.m_Image, 0, false));
        EXPECT_EQ(CountLines(pszCheck, "SaveRenderTargetToImage"), uBefore + 1);
        // The fill is still in place and, below, the format is still the marker: the support check
        // comes before anything is written to the image.
        EXPECT_EQ(Shot.Texel(0), 0xEEEEEEEEu);
        EXPECT_EQ(Shot.m_Image.nFormat, (UINT)IMAGE_FORMAT_UNKNOWN);
    }

    ko_test::CForwardingD3D11Device* pForwarding = new ko_test::CForwardingD3D11Device(m_pD3D);
    // The device's real answer with a single bit added, so that just the outcome of the resolve
    // check changes. The resolve and the copy still run on the real context.
    pForwarding->SetFormatSupport(DXGI_FORMAT_R8G8B8A8_UNORM, uSupport | D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE);
    {
        // Lives in its own block so that this device is gone before the test releases its
        // reference to the forwarding device.
        ko_test::CTestDevice Device(pForwarding, m_pContext);
        m_pContext->OMSetRenderTargets(0, nullptr, nullptr);
        ID3D11RenderTargetView* pView = nullptr;
        // The view is made by the real device and bound by hand, so the read-back finds the
        // multisampled target in slot 0 exactly as in the first half.
        ASSERT_EQ(m_pD3D->CreateRenderTargetView(pTarget, nullptr, &pView), S_OK);
        m_pContext->OMSetRenderTargets(1, &pView, nullptr);
        pView->Release();
        CScreenshot Shot(8, 8, 256);
        EXPECT_TRUE(Device->SaveRenderTargetToImage(&Shot.m_Image, 0, false));
        EXPECT_EQ(Shot.m_Image.nFormat, (UINT)IMAGE_FORMAT_ARGB);
        for (UINT i = 0; i < 64; ++i)
            ASSERT_EQ(Shot.Texel(i), 0x8000FF00u) << "texel " << i;
    }
    pForwarding->Release();
    pTarget->Release();
}

// An image that does not fit the 8 x 4 target is refused before a byte is
// written; its pixels end at a page with no access.
TEST_F(TextureAccess, ReadBackRefusesImagesThatDoNotFitTheTarget)
{
    struct Case
    {
        // The text of the check that must fail, as it appears in the log. Counting it proves that
        // the image was refused for the intended reason and not by an earlier check.
        const char* pszCheck;
        int         nWidth, nHeight, nDataSize;
        bool        bNullPixels;
    };
    // Each row breaks a single condition. 7 x 4 needs 112 bytes and has 128, so the width alone is
    // wrong; 127 is one byte short of 8 x 4 x 4. The sign is tested before the cast because -1 as
    // a UINT64 is larger than any size and would pass as enough data.
    const Case aCases[] = {
        {"pImage->nWidth >= 0 && (UINT)pImage->nWidth == Desc.Width", 7, 4, 128, false},
        {"pImage->nWidth >= 0 && (UINT)pImage->nWidth == Desc.Width", 16, 4, 128, false},
        {"pImage->nWidth >= 0 && (UINT)pImage->nWidth == Desc.Width", -8, 4, 128, false},
        {"pImage->nHeight >= 0 && (UINT)pImage->nHeight == Desc.Height", 8, 8, 128, false},
        {"pImage->nHeight >= 0 && (UINT)pImage->nHeight == Desc.Height", 8, 3, 128, false},
        {"pImage->nDataSize >= 0 && (UINT64)pImage->nDataSize >= (UINT64)Desc.Width * Desc.Height * 4", 8, 4, 127, false},
        {"pImage->nDataSize >= 0 && (UINT64)pImage->nDataSize >= (UINT64)Desc.Width * Desc.Height * 4", 8, 4, -1, false},
        {"pImage->nDataSize >= 0 && (UINT64)pImage->nDataSize >= (UINT64)Desc.Width * Desc.Height * 4", 8, 4, INT_MIN, false},
        {"pImage->pPixels", 8, 4, 128, true},
    };
    const float      afColor[4] = {1, 1, 1, 1};
    ID3D11Texture2D* pTarget    = BindClearedTarget(DXGI_FORMAT_R8G8B8A8_UNORM, 8, 4, afColor);
    ASSERT_NE(pTarget, nullptr);
    ko_test::CVerboseLog Verbose;
    for (const Case& rCase : aCases)
    {
        // Both ownership states are tried, because a borrowed image gets a new buffer on success.
        // A refusal must come before that step, or the pointer and the flag would already have
        // changed.
        for (BYTE byBorrowed = 0; byBorrowed < 2; ++byBorrowed)
        {
            SCOPED_TRACE(testing::Message() << rCase.nWidth << " x " << rCase.nHeight << ", " << rCase.nDataSize
                                            << " bytes" << (byBorrowed ? ", borrowed" : ""));
            CScreenshot Shot(rCase.nWidth, rCase.nHeight, rCase.nDataSize);
            Shot.m_Image.bBorrowed = byBorrowed;
            if (rCase.bNullPixels)
                Shot.m_Image.pPixels = nullptr;
            // Taken after the null case has been applied, so the comparison below expects null to
            // stay null there.
            void*  pBefore = Shot.m_Image.pPixels;
            size_t uBefore = CountLines(rCase.pszCheck, "SaveRenderTargetToImage");
            EXPECT_FALSE(m_Device->SaveRenderTargetToImage(&Shot.m_Image, 0, true));
            EXPECT_EQ(CountLines(rCase.pszCheck, "SaveRenderTargetToImage"), uBefore + 1);
            EXPECT_EQ(Shot.m_Image.pPixels, pBefore);
            EXPECT_EQ(Shot.m_Image.bBorrowed, byBorrowed);
            EXPECT_EQ(Shot.m_Image.nFormat, (UINT)IMAGE_FORMAT_UNKNOWN);
            // Covers the guarded buffer itself and not the image's pointer, which is null in the
            // last case. For negative sizes this is the single byte that was allocated.
            for (size_t i = 0; i < Shot.m_Pixels.Size(); ++i)
                ASSERT_EQ(Shot.m_Pixels.Data()[i], 0xEE) << "byte " << i;
        }
    }

    // A null image is checked before any of its fields is read, so it has a message of its own.
    size_t uBefore = CountLines("pImage", "SaveRenderTargetToImage");
    EXPECT_FALSE(m_Device->SaveRenderTargetToImage(nullptr, 0, false));
    EXPECT_EQ(CountLines("pImage", "SaveRenderTargetToImage"), uBefore + 1);

    m_pContext->OMSetRenderTargets(0, nullptr, nullptr);
    // A fitting image this time, so the missing render target is the one reason left to refuse.
    CScreenshot Shot(8, 4, 128);
    uBefore = CountLines("pRenderTargetView", "SaveRenderTargetToImage");
    EXPECT_FALSE(m_Device->SaveRenderTargetToImage(&Shot.m_Image, 0, false));
    EXPECT_EQ(CountLines("pRenderTargetView", "SaveRenderTargetToImage"), uBefore + 1);
    pTarget->Release();
}

} // namespace

namespace
{

// A render-target record made of fakes: single-sample texture and view,
// multisampled twin with its view and the target view on it.
HWTex FakeTargetRecord(ko_test::CFakeD3D11Device* pFake)
{
    // The format is one that SetTexture has to pass on to the resolve, and unlike the usual 8-bit
    // one it would reveal a fixed format in that call.
    D3D11_TEXTURE2D_DESC Desc = {8, 8, 1, 1, DXGI_FORMAT_R16G16B16A16_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, 0, 0};
    HWTex Tex;
    Tex.type   = TEXKIND_RENDER_TARGET;
    Tex.format = Desc.Format;
    Tex.width = Tex.height = 8;
    pFake->CreateTexture2D(&Desc, nullptr, Tex.pTex.Put());
    pFake->CreateShaderResourceView(Tex.pTex.Get(), nullptr, Tex.pSRV.Put());
    // The same description serves for the twin; just the sample count changes. It must be raised
    // after the single-sample texture has been created.
    Desc.SampleDesc.Count = 4;
    pFake->CreateTexture2D(&Desc, nullptr, Tex.pMultiTex.Put());
    pFake->CreateShaderResourceView(Tex.pMultiTex.Get(), nullptr, Tex.pMultiSRV.Put());
    // The target view is put on the twin, as in a record made by the device: drawing goes to the
    // twin, sampling to the single-sample texture.
    pFake->CreateRenderTargetView(Tex.pMultiTex.Get(), nullptr, Tex.pRTV.Put());
    return Tex;
}

} // namespace

// What SetTexture asks of the context: one resolve per bind of a twin, in
// the record's format, then the single-sample view; nothing for a refusal.
TEST(TextureAccessCalls, SetTextureResolvesThenBindsAndRefusalsCallNothing)
{
    ko_test::CTestDevice       Device(ko_test::CTestDevice::Fake);
    ko_test::CFakeD3D11Device* pFake = Device.FakeDevice();
    HWTex                      Record = FakeTargetRecord(pFake);
    // Taken before the record is moved into the table, to keep the raw pointers for the expected
    // calls. They stay valid because the table now owns the objects.
    const HWTexView            Tex    = Record.View(); // the table's once stored
    ASSERT_TRUE(Tex.pTex && Tex.pSRV && Tex.pMultiTex && Tex.pMultiSRV && Tex.pRTV);
    ASSERT_TRUE(Device->_StoreTexture(TEX_ID, std::move(Record)));
    ko_test::CFakeCallJournal& rJournal = pFake->Context()->Journal();
    // Creating the record and storing it may already have left entries, and the journal is
    // compared as a whole.
    rJournal.Clear();

    Device->SetTexture(3, TEX_ID);
    // The same texture at the same stage again. A bind that was skipped as redundant would also
    // skip the resolve and leave the stage with outdated contents, so both calls must appear
    // twice.
    Device->SetTexture(3, TEX_ID);
    // Destination first, then source, both at subresource 0. The casts give the pointers the type
    // that ResolveSubresource takes, so that the expected text is built from the same arguments as
    // the recorded one.
    const std::string sResolve = ko_test::FakeCallText(EFakeCall::ResolveSubresource, (ID3D11Resource*)Tex.pTex, 0,
                                                       (ID3D11Resource*)Tex.pMultiTex, 0,
                                                       DXGI_FORMAT_R16G16B16A16_FLOAT);
    const std::string sBind    = ko_test::FakeCallText(EFakeCall::PSSetShaderResources, 3, 1, Tex.pSRV);
    KO_EXPECT_JOURNAL(rJournal, {sResolve, sBind, sResolve, sBind});

    rJournal.Clear();
    // A stage out of range and an ID that is not stored. The resolve must not be issued before
    // both have been checked, which an empty journal confirms.
    Device->SetTexture(16, TEX_ID);
    Device->SetTexture(3, TEX_ID + 1);
    KO_EXPECT_JOURNAL(rJournal, {});
    // Unbinding is still a call: one slot at stage 15 is set to a null view, and no resolve comes
    // with it.
    Device->SetTexture(15, 0);
    KO_EXPECT_JOURNAL(rJournal, {ko_test::FakeCallText(EFakeCall::PSSetShaderResources, 15, 1, nullptr)});
    Device->ReleaseTexture(TEX_ID);
}

// The fake maps every texture with rows of Width x 16 bytes: the device
// writes each host row at the mapped pitch and leaves the rest of the row as
// it was; read-back reads each staging row at its pitch, half floats of a
// row wider than the 1,024 texels converted at a time included.
TEST(TextureAccessCalls, RowsFollowTheMappedPitchesAndLeaveThePadding)
{
    ko_test::CTestDevice Device(ko_test::CTestDevice::Fake);
    UINT                 uCode  = TEXTURE_FORMAT_R8G8B8A8;
    BYTE                 byMips = 1;
    ASSERT_TRUE(Device->CreateTextureDynamic(TEX_ID, &uCode, 3, 2, &byMips));
    ko_test::CFakeTexture2D* pDynamic = ko_test::CFakeTexture2D::From(Device->_GetTexture(TEX_ID).pTex);
    ASSERT_NE(pDynamic, nullptr);
    // 3 texels at 16 bytes give a pitch of 48, of which a row uses the first 12. The two rows are
    // filled with 0xCD so that the 36 bytes behind each row's texels show any write.
    pDynamic->m_Memory.assign(3 * 16 * 2, 0xCD);
    const DWORD adwTexels[6] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666};
    ASSERT_TRUE(Device->UpdateDynamicTexture(TEX_ID, adwTexels));
    for (UINT y = 0; y < 2; ++y)
    {
        const BYTE* pbyRow = pDynamic->m_Memory.data() + y * 48;
        // Row 1 of the host starts at texel 3 but lands at byte 48 of the texture. Copying all 24
        // bytes in one piece would put it at byte 12 and fail here.
        EXPECT_EQ(memcmp(pbyRow, adwTexels + y * 3, 12), 0) << "row " << y;
        for (UINT i = 12; i < 48; ++i)
            ASSERT_EQ(pbyRow[i], 0xCD) << "padding byte " << i << " of row " << y;
    }

    // The narrow target checks the pitch alone. The wide one has rows of 1,100 half-float texels,
    // which are converted as 1,024 and then 76, so the second part must continue at the right
    // place in both source and destination.
    const struct
    {
        UINT uCode;
        UINT uWidth;
    } aTargets[] = {{TEXTURE_FORMAT_R8G8B8A8, 3}, {TEXTURE_FORMAT_R16G16B16A16F, 1100}};
    for (const auto& rTarget : aTargets)
    {
        SCOPED_TRACE(testing::Message() << "format code " << rTarget.uCode);
        // The pitch is wider than the texels need: 48 bytes for 12 in the first case, 17,600 for
        // 8,800 in the second. A reader that steps by the texel size would pick up padding from
        // the second row on.
        const UINT uWidth = rTarget.uWidth, uHeight = 2, uPitch = uWidth * 16;
        ASSERT_TRUE(Device->CreateTextureRenderTarget(TEX_ID + 1, rTarget.uCode, uWidth, uHeight, false, false));
        // The read-back takes whatever target is bound, so the texture has to be bound before its
        // contents are read. Its memory can be filled afterwards, since that happens behind the
        // device's back.
        ASSERT_TRUE(Device->SetRenderTarget(TEX_ID + 1, ko_graph_dx11::TARGET_NO_DEPTH, 0, 0, 0));
        ko_test::CFakeTexture2D* pTarget = ko_test::CFakeTexture2D::From(Device->_GetTexture(TEX_ID + 1).pTex);
        ASSERT_NE(pTarget, nullptr);
        pTarget->m_Memory.assign((size_t)uPitch * uHeight, 0xEE); // the padding reads as garbage
        std::vector<DWORD> Expected(uWidth * uHeight);
        for (UINT y = 0; y < uHeight; ++y)
            for (UINT x = 0; x < uWidth; ++x)
            {
                BYTE* pbyTexel = pTarget->m_Memory.data() + (size_t)y * uPitch;
                if (rTarget.uCode == TEXTURE_FORMAT_R8G8B8A8)
                {
                    // Puts the position into the texel: x = 2, y = 1 gives 0xFF010240. The 8-bit
                    // format is handed through unchanged, so the same number is expected in the
                    // image.
                    const DWORD dwTexel = 0xFF000000 | (y << 16) | (x << 8) | 0x40;
                    memcpy(pbyTexel + x * 4, &dwTexel, 4);
                    Expected[y * uWidth + x] = dwTexel;
                }
                else
                {
                    // Red tells the second chunk from the first, green the row.
                    const float afTexel[4] = {x >= 1024 ? 1.0f : 0.0f, y ? 0.5f : 0.0f, 0.25f, 1.0f};
                    // Four half floats of 2 bytes make a texel of 8, hence the steps x * 8 and c *
                    // 2.
                    for (UINT c = 0; c < 4; ++c)
                    {
                        const WORD wHalf = ko_graph_dx11::FloatToHalf(afTexel[c]);
                        memcpy(pbyTexel + x * 8 + c * 2, &wHalf, 2);
                    }
                    // The halves are truncated to bytes and arranged with red above green and
                    // blue. For x = 1030, y = 1 that is red 0xFF, green 0x7F from 0.5 and blue
                    // 0x3F from 0.25, together 0xFFFF7F3F.
                    Expected[y * uWidth + x] = 0xFF000000 | (x >= 1024 ? 0xFF0000u : 0u) | (y ? 0x7F00u : 0u) | 0x3F;
                }
            }
        std::vector<DWORD> Pixels(uWidth * uHeight, 0);
        CImageData         Image = {};
        Image.nWidth    = (INT)uWidth;
        Image.nHeight   = (INT)uHeight;
        // Exactly the texels without padding: the host image is packed, so the pitch must not be
        // carried over into it.
        Image.nDataSize = (INT)(Pixels.size() * 4);
        Image.pPixels   = Pixels.data();
        ASSERT_TRUE(Device->SaveRenderTargetToImage(&Image, 0, false));
        for (UINT i = 0; i < Pixels.size(); ++i)
            ASSERT_EQ(Pixels[i], Expected[i]) << "texel " << i % uWidth << ", " << i / uWidth;
        // Both rounds use the same ID, so the first target has to leave the table before the
        // second is created.
        Device->ReleaseTexture(TEX_ID + 1);
    }
    Device->ReleaseTexture(TEX_ID);
}

namespace
{

// A texture that will not answer for its own interface.
class CNoTextureInterface : public ko_test::CFakeTexture2D
{
public:
    using CFakeTexture2D::CFakeTexture2D;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppObject) override
    {
        // Only the question for ID3D11Texture2D is refused, with the out pointer set to null as
        // COM demands. Other interfaces are answered by the base class, so the object still works
        // as a resource that a view can be made on.
        if (riid == __uuidof(ID3D11Texture2D))
        {
            *ppObject = nullptr;
            return E_NOINTERFACE;
        }
        return CFakeTexture2D::QueryInterface(riid, ppObject);
    }
};

} // namespace

// The read-back's failed calls are traced under their own names.
TEST(TextureAccessCalls, ReadBackTracesNameTheirCalls)
{
    ko_test::CTestDevice       Device(ko_test::CTestDevice::Fake);
    ko_test::CFakeD3D11Device* pFake    = Device.FakeDevice();
    ko_test::CFakeD3D11Context* pContext = Device.FakeContext();
    D3D11_TEXTURE2D_DESC Desc = {8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D*        pPlain = nullptr;
    ID3D11Texture2D*        pMulti = nullptr;
    ID3D11RenderTargetView* pPlainView = nullptr;
    ID3D11RenderTargetView* pMultiView = nullptr;
    ID3D11RenderTargetView* pOpaqueView = nullptr;
    ASSERT_EQ(pFake->CreateTexture2D(&Desc, nullptr, &pPlain), S_OK);
    ASSERT_EQ(pFake->CreateRenderTargetView(pPlain, nullptr, &pPlainView), S_OK);
    // Created directly, as the fake device would return an ordinary texture. It starts with a
    // reference that the test owns and releases at the end with the others.
    CNoTextureInterface* pOpaque = new CNoTextureInterface(pFake, Desc);
    ASSERT_EQ(pFake->CreateRenderTargetView(pOpaque, nullptr, &pOpaqueView), S_OK);
    Desc.SampleDesc.Count = 4;
    ASSERT_EQ(pFake->CreateTexture2D(&Desc, nullptr, &pMulti), S_OK);
    D3D11_RENDER_TARGET_VIEW_DESC MultiDesc = {};
    MultiDesc.Format        = Desc.Format;
    // Names the multisampled dimension explicitly, in line with the sample count of 4 set above
    // for the texture.
    MultiDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
    ASSERT_EQ(pFake->CreateRenderTargetView(pMulti, &MultiDesc, &pMultiView), S_OK);

    std::vector<DWORD> Pixels(8 * 8, 0);
    CImageData         Image = {};
    Image.nWidth    = 8;
    Image.nHeight   = 8;
    Image.nDataSize = (INT)(Pixels.size() * 4);
    Image.pPixels   = Pixels.data();
    ko_test::CVerboseLog Verbose;
    const char* const    pszReadBack = "CRenderDeviceD3D11::SaveRenderTargetToImage";
    // Binds the given view and expects the read-back to fail. One image serves for all cases,
    // since none of them is meant to deliver texels.
    auto ReadBackFrom = [&](ID3D11RenderTargetView* pView) {
        pContext->OMSetRenderTargets(1, &pView, nullptr);
        EXPECT_FALSE(Device->SaveRenderTargetToImage(&Image, 0, false));
    };
    // Each case pairs the expected trace with the action that causes it. The three stop at
    // successive stages: asking the resource for its texture, asking whether the format can be
    // resolved, and mapping the copy. The plain target passes the first and does not need the
    // second, so it is the one that gets as far as Map.
    const ko_test::AnyLineCase aCases[] = {
        {ko_test::DXErrorAtAnyLine(E_NOINTERFACE, pszReadBack, "QueryInterface"), [&] { ReadBackFrom(pOpaqueView); }},
        // The fake reports no support for the format: the call fails.
        {ko_test::DXErrorAtAnyLine(E_FAIL, pszReadBack, "CheckFormatSupport"), [&] { ReadBackFrom(pMultiView); }},
        {ko_test::DXErrorAtAnyLine(E_OUTOFMEMORY, pszReadBack, "Map"),
         [&] {
             // The failure is switched on just around this read-back and off again afterwards, so
             // it cannot affect other calls on the fake.
             pFake->FailCall(EFakeCall::Map, E_OUTOFMEMORY, 1);
             ReadBackFrom(pPlainView);
             pFake->StopFailing(EFakeCall::Map);
         }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
    // Gives up the binding left by the last read-back before the test releases its own references,
    // the views first and then the textures they were made on.
    pContext->ClearState();
    for (ID3D11DeviceChild* pObject : std::initializer_list<ID3D11DeviceChild*>{
             pPlainView, pMultiView, pOpaqueView, pPlain, pMulti, pOpaque})
        pObject->Release();
}
