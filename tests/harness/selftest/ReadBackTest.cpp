// The read-back against textures made with known data, and what the
// rectangle check reports.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "diagnostics/ErrorTrace.h"
#include "harness/ReadBack.h"
#include "harness/TestDevice.h"

using ko_test::CReadBack;
using ko_test::Texel;

namespace
{

// A uWidth x uHeight texture holding the texel's bytes at (uX, uY) and zeros elsewhere.
ID3D11Texture2D* MakeTexture(DXGI_FORMAT eFormat, UINT uWidth, UINT uHeight, const BYTE* pbyTexel, UINT uBytes,
                             UINT uX, UINT uY)
{
    // Rows are packed tight, with no padding, so the same figure serves as the offset step here
    // and as the source pitch given to Direct3D. For a 5x3 texture of 4-byte texels it is 20, and
    // texel (3, 2) starts at 2 * 20 + 3 * 4 = 52 of 60 bytes.
    const UINT uPitch = uWidth * uBytes;
    std::string Data(uPitch * uHeight, '\0');
    // (uX, uY) has to lie inside the texture: nothing checks it before this copy into the string.
    memcpy(&Data[uY * uPitch + uX * uBytes], pbyTexel, uBytes);
    D3D11_TEXTURE2D_DESC Desc = {uWidth, uHeight, 1, 1, eFormat, {1, 0}, D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_SHADER_RESOURCE, 0, 0};
    // CreateTexture2D copies the initial data before it returns, so Data may go out of scope with
    // this function. The last field, the slice pitch, matters to 3D textures alone.
    D3D11_SUBRESOURCE_DATA Init = {Data.data(), uPitch, 0};
    ID3D11Texture2D* pTexture = nullptr;
    // A failed creation is recorded here and comes back as null, so the caller asserts on the
    // pointer before using it and releases it afterwards.
    EXPECT_EQ(ko_test::SharedD3DDevice()->CreateTexture2D(&Desc, &Init, &pTexture), S_OK) << eFormat;
    return pTexture;
}

// Gives the caller a square target to release, or null if it can't be created. Just the last mip
// level is cleared, so that is the level a test may compare with pfClear.
ID3D11Texture2D* MakeTarget(DXGI_FORMAT eFormat, UINT uSize, UINT uSamples, UINT uMips, const float* pfClear)
{
    D3D11_TEXTURE2D_DESC Desc = {uSize, uSize, uMips, 1, eFormat, {uSamples, 0}, D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D*        pTexture = nullptr;
    ID3D11RenderTargetView* pView    = nullptr;
    if (FAILED(ko_test::SharedD3DDevice()->CreateTexture2D(&Desc, nullptr, &pTexture)))
        return nullptr;
    D3D11_RENDER_TARGET_VIEW_DESC ViewDesc = {};
    ViewDesc.Format        = eFormat;
    ViewDesc.ViewDimension = uSamples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
    // The view description is a union. A multisampled view has no mip field, and the multisampled
    // cases have one level, so this writes 0 there.
    ViewDesc.Texture2D.MipSlice = uMips - 1; // the last level
    if (SUCCEEDED(ko_test::SharedD3DDevice()->CreateRenderTargetView(pTexture, &ViewDesc, &pView)))
    {
        // The clear sets all samples of a texel to one value, so resolving a multisampled target
        // gives the clear colour back.
        ko_test::SharedD3DContext()->ClearRenderTargetView(pView, pfClear);
        pView->Release();
    }
    return pTexture;
}

// One row of the format table: the raw bytes put into a texel and what both forms of reading must
// make of them.
struct FormatCase
{
    DXGI_FORMAT eFormat;
    UINT        uChannelBytes;
    UINT        uBytes;
    // Sixteen bytes hold the widest texel in the table, four 32-bit channels. Bytes past uBytes
    // stay zero.
    BYTE        abyTexel[16];
    Texel       Expected;
    DWORD       dwColor; // 0xAARRGGBB as Color gives it
};

// T is the type of one stored channel and is named at the call, since the literals alone would not
// say whether 0x80 is one byte or four.
template <typename T>
FormatCase Case(DXGI_FORMAT eFormat, std::initializer_list<T> Values, Texel Expected, DWORD dwColor)
{
    FormatCase Result = {eFormat, sizeof(T), 0, {}, Expected, dwColor};
    for (T Value : Values)
    {
        // uBytes is both the write offset and the running size. For R16G16 with {0xBC00, 0x4900}
        // the first half goes to offset 0, the second to 2, and uBytes ends at 4.
        memcpy(Result.abyTexel + Result.uBytes, &Value, sizeof(T));
        Result.uBytes += sizeof(T);
    }
    return Result;
}

} // namespace

TEST(ReadBack, EachFormatFamilyReadsTheTexelItWasGiven)
{
    KO_REQUIRE_D3D();
    // 2^-24 is a power of two, so the float holds it exactly and can be compared with no
    // tolerance.
    const float fSub = 1.0f / 16777216.0f;
    // The colours follow from the floats by clamping to 0..1 and rounding to 8 bits: in the last
    // case 0.1 gives 25.5, so 0x1A, 0.2 gives 0x33, -0.3 gives 0 and 4.0 gives 0xFF. The sRGB
    // cases expect the same values as their plain twins, so no gamma curve is applied.
    const FormatCase aCases[] = {
        Case<BYTE>(DXGI_FORMAT_R8_UNORM, {0x80}, {128 / 255.0f, 0, 0, 1}, 0xFF800000),
        Case<BYTE>(DXGI_FORMAT_R8G8_UNORM, {0x40, 0xC0}, {64 / 255.0f, 192 / 255.0f, 0, 1}, 0xFF40C000),
        Case<BYTE>(DXGI_FORMAT_R8G8B8A8_UNORM, {0x10, 0x20, 0x30, 0x40},
                   {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 64 / 255.0f}, 0x40102030),
        Case<BYTE>(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {0x10, 0x20, 0x30, 0x40},
                   {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 64 / 255.0f}, 0x40102030),
        Case<BYTE>(DXGI_FORMAT_B8G8R8A8_UNORM, {0x10, 0x20, 0x30, 0x40},
                   {48 / 255.0f, 32 / 255.0f, 16 / 255.0f, 64 / 255.0f}, 0x40302010),
        Case<BYTE>(DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, {0x10, 0x20, 0x30, 0x40},
                   {48 / 255.0f, 32 / 255.0f, 16 / 255.0f, 64 / 255.0f}, 0x40302010),
        // Halves: 1.5, -1, 10, 0.5, -2.5, the largest (65504) and the smallest subnormal (2^-24).
        Case<WORD>(DXGI_FORMAT_R16_FLOAT, {0x3E00}, {1.5f, 0, 0, 1}, 0xFFFF0000),
        Case<WORD>(DXGI_FORMAT_R16G16_FLOAT, {0xBC00, 0x4900}, {-1.0f, 10.0f, 0, 1}, 0xFF00FF00),
        Case<WORD>(DXGI_FORMAT_R16G16B16A16_FLOAT, {0x3800, 0xC100, 0x7BFF, 0x0001}, {0.5f, -2.5f, 65504.0f, fSub},
                   0x008000FF),
        Case<float>(DXGI_FORMAT_R32_FLOAT, {3.25f}, {3.25f, 0, 0, 1}, 0xFFFF0000),
        Case<float>(DXGI_FORMAT_R32G32_FLOAT, {-1.5f, 1e10f}, {-1.5f, 1e10f, 0, 1}, 0xFF00FF00),
        Case<float>(DXGI_FORMAT_R32G32B32A32_FLOAT, {0.1f, 0.2f, -0.3f, 4.0f}, {0.1f, 0.2f, -0.3f, 4.0f},
                    0xFF1A3300),
    };
    for (const FormatCase& rCase : aCases)
    {
        SCOPED_TRACE(testing::Message() << "format " << rCase.eFormat);
        // An odd width and a texel off the first row and column: the row pitch and the texel size both count.
        ID3D11Texture2D* pTexture = MakeTexture(rCase.eFormat, 5, 3, rCase.abyTexel, rCase.uBytes, 3, 2);
        ASSERT_NE(pTexture, nullptr);
        {
            CReadBack ReadBack(pTexture);
            ASSERT_TRUE(ReadBack.Ok());
            EXPECT_EQ(ReadBack.Width(), 5u);
            EXPECT_EQ(ReadBack.Height(), 3u);
            // Right and bottom are exclusive, so this rectangle is the single texel (3, 2).
            KO_CHECK_RECT(ReadBack, ko_test::Rect(3, 2, 4, 3), rCase.Expected, 0.0f);
            KO_CHECK_COLOR(ReadBack.Color(3, 2), rCase.dwColor, 0);
            // Channels a format lacks read as 0, a missing alpha as 1.
            const bool  bAlpha = rCase.uBytes / rCase.uChannelBytes == 4;
            const Texel Zero   = {0, 0, 0, bAlpha ? 0.0f : 1.0f};
            // These three rectangles cover the other 14 texels (10 + 3 + 1), so bytes that turn up
            // in a wrong place are noticed too.
            KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, 5, 2), Zero, 0.0f);
            KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 2, 3, 3), Zero, 0.0f);
            KO_CHECK_RECT(ReadBack, ko_test::Rect(4, 2, 5, 3), Zero, 0.0f);
        }
        pTexture->Release();
    }
}

// Render targets, multisampled ones resolved first, and a mip level of its own size.
TEST(ReadBack, RenderTargetsAreReadResolvedAndByMipLevel)
{
    KO_REQUIRE_D3D();
    // Red, green and blue differ, so swapped channels would show in the B8G8R8A8 case.
    const float afClear[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    struct
    {
        DXGI_FORMAT eFormat;
        UINT        uSamples;
        UINT        uMips;
    } aCases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 1, 1},      {DXGI_FORMAT_R8G8B8A8_UNORM, 4, 1},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 4, 1},  {DXGI_FORMAT_R32_FLOAT, 4, 1},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 1, 3},
    };
    for (const auto& rCase : aCases)
    {
        SCOPED_TRACE(testing::Message() << "format " << rCase.eFormat << ", " << rCase.uSamples << " samples");
        ID3D11Texture2D* pTarget = MakeTarget(rCase.eFormat, 16, rCase.uSamples, rCase.uMips, afClear);
        ASSERT_NE(pTarget, nullptr);
        {
            CReadBack ReadBack(pTarget, rCase.uMips - 1);
            // Each level halves the side: with three levels the last is 16 >> 2 = 4 texels wide.
            const UINT uSize = 16 >> (rCase.uMips - 1);
            ASSERT_EQ(ReadBack.Width(), uSize);
            const Texel Expected = rCase.eFormat == DXGI_FORMAT_R32_FLOAT ? Texel{1.0f, 0.0f, 0.0f, 1.0f}
                                                                          : Texel{1.0f, 0.5f, 0.25f, 1.0f};
            // 0.5 and 0.25 have no exact 8-bit value: 0.25 is stored as 64 / 255, about 0.001 off.
            // One 8-bit step of tolerance covers the rounding.
            KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, uSize, uSize), Expected, 1.0f / 255);
        }
        pTarget->Release();
    }
}

namespace
{

// The failures a check reports, caught instead of failing this test.
class CCaughtFailures
{
public:
    CCaughtFailures()
        : m_Reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &m_Results)
    {
    }
    int         Count() const { return m_Results.size(); }
    int         Line(int i) const { return m_Results.GetTestPartResult(i).line_number(); }
    std::string Message(int i) const { return m_Results.GetTestPartResult(i).message(); }

private:
    // Must stay declared before m_Reporter, which is given its address: members are built in this
    // order and destroyed in reverse, so the array outlives the reporter that writes to it.
    testing::TestPartResultArray           m_Results;
    testing::ScopedFakeTestPartResultReporter m_Reporter;
};

} // namespace

TEST(ReadBack, TheRectangleCheckReportsTheFirstTexelThatDiffers)
{
    KO_REQUIRE_D3D();
    // Green everywhere but (2, 1), blue, and (3, 3), 3 off in red: row by row, (2, 1) comes first.
    DWORD adwTexels[4 * 4];
    for (DWORD& rdwTexel : adwTexels)
        rdwTexel = 0xFF00FF00; // R8G8B8A8 in memory: r, g, b, a
    // The index is row * 4 + column. In memory these bytes are 00 00 FF FF, so blue is full, and
    // Color's order turns that into 0xFF0000FF. The next one has 03 in its first byte, red, and
    // reads as 0xFF03FF00.
    adwTexels[1 * 4 + 2] = 0xFFFF0000;
    adwTexels[3 * 4 + 3] = 0xFF00FF03;
    D3D11_TEXTURE2D_DESC Desc = {4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_SHADER_RESOURCE, 0, 0};
    D3D11_SUBRESOURCE_DATA Init = {adwTexels, 16, 0};
    ID3D11Texture2D* pTexture = nullptr;
    ASSERT_EQ(ko_test::SharedD3DDevice()->CreateTexture2D(&Desc, &Init, &pTexture), S_OK);
    CReadBack ReadBack(pTexture);
    pTexture->Release(); // the copy is all the read-back needs

    int nLine = 0;
    bool bMatched = true;
    {
        CCaughtFailures Failures;
        // Both halves stay on one source line so that __LINE__ equals the line the macro reports.
        // Splitting the statement would make the two differ.
        nLine = __LINE__, bMatched = KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, 4, 4), 0xFF00FF00u, 2);
        // Two texels are out of tolerance here, yet the check stops at one report.
        ASSERT_EQ(Failures.Count(), 1);
        EXPECT_EQ(Failures.Line(0), nLine);
        EXPECT_NE(Failures.Message(0).find("texel (2, 1) is 0xFF0000FF, expected 0xFF00FF00 (tolerance 2)"),
                  std::string::npos)
            << Failures.Message(0);
    }
    EXPECT_FALSE(bMatched);

    // Within the tolerance (3 in red) the other texel matches; one less and it does not.
    EXPECT_TRUE(KO_CHECK_RECT(ReadBack, ko_test::Rect(3, 2, 4, 4), 0xFF00FF00u, 3));
    {
        CCaughtFailures Failures;
        EXPECT_FALSE(KO_CHECK_RECT(ReadBack, ko_test::Rect(3, 2, 4, 4), 0xFF00FF00u, 2));
        ASSERT_EQ(Failures.Count(), 1);
        EXPECT_NE(Failures.Message(0).find("texel (3, 3) is 0xFF03FF00"), std::string::npos) << Failures.Message(0);
    }
    // A rectangle beyond the texture is the test's mistake, said as such.
    {
        CCaughtFailures Failures;
        // With a tolerance of 255 no 8-bit colour could differ, so the bounds alone can make this
        // check fail: column 4 is not in a texture 4 wide.
        EXPECT_FALSE(KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, 5, 4), 0xFF00FF00u, 255));
        ASSERT_EQ(Failures.Count(), 1);
        EXPECT_NE(Failures.Message(0).find("outside the 4x4 texture"), std::string::npos) << Failures.Message(0);
    }
    // The float form, per channel.
    {
        CCaughtFailures Failures;
        // The parentheses keep the commas inside the braces from being taken as separators between
        // macro arguments.
        EXPECT_FALSE(KO_CHECK_RECT(ReadBack, ko_test::Rect(2, 1, 3, 2), (Texel{1, 0, 0, 0.5f}), 0.01f));
        ASSERT_EQ(Failures.Count(), 1);
        EXPECT_NE(Failures.Message(0).find("texel (2, 1) is (1, 0, 0, 1), expected (1, 0, 0, 0.5)"),
                  std::string::npos)
            << Failures.Message(0);
    }
}
