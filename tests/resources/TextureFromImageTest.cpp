// Textures made from host images, sampled through pixel stage 0 and read
// back: texel order, block formats and their mip chains, skipped levels,
// cube faces, sRGB, generated mipmaps, and every malformed image refused.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "fakes/FakeD3D11Device.h"
#include "harness/TestShaders.h"
#include "harness/LogFiles.h"
#include "harness/ReadBack.h"
#include "harness/RefusalTable.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"
#include "resources/ImageFormats.h"
#include "resources/TextureTestKit.h"
#include "state/SamplerFilterRules.h"

using namespace ko_graph_dx11;
using ko_test::EFakeCall;
using ko_test::AppendBlockLevel;
using ko_test::AppendSolidLevel;
using ko_test::CGuardedBuffer;
using ko_test::CStageSampler;
using ko_test::DecodedBlockColor;

namespace
{

const UINT TEX_ID = 70;

// A host image whose pixel data ends right before a page with no access.
struct CHostImage
{
    CHostImage(UINT nFormat, int nWidth, int nHeight, int nLevels, const std::vector<BYTE>& rData, int nFaces = 1)
        : m_Pixels(rData.empty() ? 1 : rData.size())
    {
        memset(&m_Image, 0, sizeof(m_Image));
        memcpy(m_Pixels.Data(), rData.data(), rData.size());
        m_Image.nWidth     = nWidth;
        m_Image.nHeight    = nHeight;
        m_Image.nDataSize  = (int)rData.size();
        m_Image.nFormat    = nFormat;
        m_Image.nFaces     = (BYTE)nFaces;
        m_Image.nDepth     = 1;
        m_Image.nMipLevels = (BYTE)nLevels;
        m_Image.pPixels    = m_Pixels.Data() + m_Pixels.Size() - rData.size();
    }
    CImageData*    operator&() { return &m_Image; }
    CImageData     m_Image;
    CGuardedBuffer m_Pixels;
};

// Distinct solid colours (0xAARRGGBB), one per mip level or face.
const DWORD s_adwPalette[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                              0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFFFFFFFF,
                              0xFFC08040, 0xFF4080C0};

// Every level of a full chain, level i in s_adwPalette[i + uFirstColor].
std::vector<BYTE> SolidChain(UINT nFormat, UINT uWidth, UINT uHeight, UINT uLevels, UINT uFirstColor = 0)
{
    std::vector<BYTE> Data;
    for (UINT i = 0; i < uLevels; ++i)
        AppendSolidLevel(Data, nFormat, uWidth >> i ? uWidth >> i : 1, uHeight >> i ? uHeight >> i : 1,
                         s_adwPalette[(i + uFirstColor) % 10]);
    return Data;
}

// Every texel of the sampler's target against one 0xAARRGGBB colour.
#define CHECK_TARGET(sampler, colour, tolerance)                                                 \
    do                                                                                          \
    {                                                                                           \
        ko_test::CReadBack ReadBack_((sampler).Target());                                       \
        KO_CHECK_RECT(ReadBack_, ko_test::Rect(0, 0, CStageSampler::SIZE, CStageSampler::SIZE), \
                      (DWORD)(colour), (tolerance));                                            \
    } while (0)

class TextureFromImage : public testing::Test
{
protected:
    void SetUp() override
    {
        KO_REQUIRE_D3D();
        m_pSampler.reset(new CStageSampler(ko_test::SharedD3DDevice(), ko_test::SharedD3DContext()));
        ASSERT_TRUE(m_pSampler->IsReady());
    }
    void TearDown() override
    {
        m_Device->ReleaseTexture(TEX_ID);
        m_pSampler.reset();
    }

    bool Create(CHostImage& rImage, bool bSRGB = false, BYTE bySkip = 0, bool bGenerateMips = false)
    {
        return m_Device->CreateTextureByMem(TEX_ID, bSRGB, 0, 0, 0, 0, 0, bySkip, 0, &rImage, bGenerateMips);
    }
    // Binds the texture at stage 0 through the device and draws level fLevel.
    void Draw2D(float fLevel)
    {
        m_Device->SetTexture(0, TEX_ID);
        m_pSampler->Draw2D(fLevel);
    }
    D3D11_TEXTURE2D_DESC TextureDesc()
    {
        D3D11_TEXTURE2D_DESC Desc = {};
        HWTexView            Tex  = m_Device->_GetTexture(TEX_ID);
        if (Tex.pTex)
            Tex.pTex->GetDesc(&Desc);
        return Desc;
    }

    ko_test::CTestDevice           m_Device;
    std::unique_ptr<CStageSampler> m_pSampler;
};

TEST_F(TextureFromImage, ArgbTexelsReachTheShaderAsRedGreenBlueAlphaBytes)
{
    std::vector<BYTE> Data;
    for (UINT i = 0; i < 16; ++i)
    {
        const BYTE abyTexel[4] = {(BYTE)(i * 16), (BYTE)(255 - i * 16), (BYTE)(i * 8 + 64), (BYTE)(255 - i * 4)};
        Data.insert(Data.end(), abyTexel, abyTexel + 4);
    }
    CHostImage Image(IMAGE_FORMAT_ARGB, 4, 4, 1, Data);
    ASSERT_TRUE(Create(Image));

    HWTexView Tex = m_Device->_GetTexture(TEX_ID);
    EXPECT_EQ(Tex.type, (UINT)TEXKIND_MEMORY);
    EXPECT_EQ(Tex.format, (UINT)DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(Tex.width, 4u);
    EXPECT_EQ(Tex.height, 4u);
    EXPECT_NE(Tex.pSRV, nullptr);

    Draw2D(0);
    ko_test::CReadBack ReadBack(m_pSampler->Target());
    for (UINT i = 0; i < 16; ++i)
    {
        DWORD dwBytes;
        memcpy(&dwBytes, &Data[i * 4], 4);
        const LONG nX = (i % 4) * 16, nY = (i / 4) * 16;
        SCOPED_TRACE(testing::Message() << "texel " << i);
        KO_CHECK_RECT(ReadBack, ko_test::Rect(nX, nY, nX + 16, nY + 16), ko_test::RgbaBytesToColor(dwBytes), 0);
    }
}

// Each block format with a full chain of 16 x 16: every level is its own colour.
TEST_F(TextureFromImage, BlockFormatsShowEveryLevelOfTheirChain)
{
    const UINT anFormats[] = {IMAGE_FORMAT_DXT1, IMAGE_FORMAT_DXT3, IMAGE_FORMAT_DXT5, IMAGE_FORMAT_BC5};
    const DXGI_FORMAT aeDxgi[] = {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC3_UNORM,
                                  DXGI_FORMAT_BC5_UNORM};
    for (size_t f = 0; f < 4; ++f)
    {
        SCOPED_TRACE(ImageFormatInfo[anFormats[f]].pszName);
        CHostImage Image(anFormats[f], 16, 16, 5, SolidChain(anFormats[f], 16, 16, 5));
        ASSERT_TRUE(Create(Image));
        EXPECT_EQ(m_Device->_GetTexture(TEX_ID).format, (UINT)aeDxgi[f]);
        EXPECT_EQ(TextureDesc().MipLevels, 5u);
        for (UINT uLevel = 0; uLevel < 5; ++uLevel)
        {
            SCOPED_TRACE(testing::Message() << "level " << uLevel);
            Draw2D((float)uLevel);
            CHECK_TARGET(*m_pSampler, DecodedBlockColor(anFormats[f], s_adwPalette[uLevel]), 4);
        }
    }
}

// 256 x 256 "DXT1", 9 levels, skip 2: a 64 x 64 texture of 7 levels whose
// first level starts 32768 + 8192 bytes in, rows of 16 blocks (128 bytes).
// Level 2's blocks differ by column and row, so a wrong offset or pitch shows.
TEST_F(TextureFromImage, SkippedLevelsMoveTheTopToTheFirstKeptLevel)
{
    std::vector<BYTE> Data;
    AppendSolidLevel(Data, IMAGE_FORMAT_DXT1, 256, 256, s_adwPalette[0]);
    AppendSolidLevel(Data, IMAGE_FORMAT_DXT1, 128, 128, s_adwPalette[1]);
    ASSERT_EQ(Data.size(), 32768u + 8192u);
    auto Pattern = [](UINT bx, UINT by) { return (DWORD)(0xFF800000 | ((by * 16) << 8) | (bx * 16)); };
    AppendBlockLevel(Data, IMAGE_FORMAT_DXT1, 64, 64, Pattern);
    for (UINT i = 3; i < 9; ++i)
        AppendSolidLevel(Data, IMAGE_FORMAT_DXT1, 256 >> i, 256 >> i, s_adwPalette[i]);
    CHostImage Image(IMAGE_FORMAT_DXT1, 256, 256, 9, Data);
    ASSERT_TRUE(Create(Image, false, 2));

    HWTexView Tex = m_Device->_GetTexture(TEX_ID);
    EXPECT_EQ(Tex.width, 64u);
    EXPECT_EQ(Tex.height, 64u);
    EXPECT_EQ(TextureDesc().Width, 64u);
    EXPECT_EQ(TextureDesc().MipLevels, 7u);

    Draw2D(0);
    {
        ko_test::CReadBack ReadBack(m_pSampler->Target());
        for (LONG by = 0; by < 16; ++by)
            for (LONG bx = 0; bx < 16; ++bx)
                KO_CHECK_RECT(ReadBack, ko_test::Rect(bx * 4, by * 4, bx * 4 + 4, by * 4 + 4),
                              DecodedBlockColor(IMAGE_FORMAT_DXT1, Pattern(bx, by)), 4);
    }
    Draw2D(6);
    CHECK_TARGET(*m_pSampler, DecodedBlockColor(IMAGE_FORMAT_DXT1, s_adwPalette[8]), 4);
}

TEST_F(TextureFromImage, SkippingMoreLevelsThanStoredKeepsTheSmallest)
{
    CHostImage Image(IMAGE_FORMAT_ARGB, 16, 8, 3, SolidChain(IMAGE_FORMAT_ARGB, 16, 8, 3));
    ASSERT_TRUE(Create(Image, false, 5));
    HWTexView Tex = m_Device->_GetTexture(TEX_ID);
    EXPECT_EQ(Tex.width, 4u);
    EXPECT_EQ(Tex.height, 2u);
    EXPECT_EQ(TextureDesc().MipLevels, 1u);
    Draw2D(0);
    CHECK_TARGET(*m_pSampler, s_adwPalette[2], 0);
}

// Direct3D 11 makes block-compressed textures only with a top level of
// whole blocks: a skip stops where the top would be smaller (16 x 16 with
// skip 3 would leave 2 x 2: 4 x 4 is kept), and an image that does not start
// so is refused before the platform is asked.
TEST_F(TextureFromImage, BlockCompressedTopLevelsAreWholeBlocks)
{
    CHostImage Image(IMAGE_FORMAT_DXT1, 16, 16, 5, SolidChain(IMAGE_FORMAT_DXT1, 16, 16, 5));
    ASSERT_TRUE(Create(Image, false, 3));
    HWTexView Tex = m_Device->_GetTexture(TEX_ID);
    EXPECT_EQ(Tex.width, 4u);
    EXPECT_EQ(Tex.height, 4u);
    EXPECT_EQ(TextureDesc().MipLevels, 3u);
    Draw2D(0);
    CHECK_TARGET(*m_pSampler, DecodedBlockColor(IMAGE_FORMAT_DXT1, s_adwPalette[2]), 4);

    ko_test::CVerboseLog Verbose;
    for (const SIZE& rSide : {SIZE{6, 8}, SIZE{8, 2}})
    {
        std::vector<BYTE> Data;
        AppendSolidLevel(Data, IMAGE_FORMAT_DXT5, rSide.cx, rSide.cy, s_adwPalette[0]);
        CHostImage        Odd(IMAGE_FORMAT_DXT5, rSide.cx, rSide.cy, 1, Data);
        const char*       pszCheck = "uWidth % 4 == 0 && uHeight % 4 == 0";
        const std::string sBefore  = ko_test::ReadDeviceLog();
        EXPECT_FALSE(m_Device->CreateTextureByMem(TEX_ID, false, 0, 0, 0, 0, 0, 0, 0, &Odd, false));
        EXPECT_EQ(ko_test::CountDeviceChecks(ko_test::ReadDeviceLog(), pszCheck, "CreateTextureByMem"),
                  ko_test::CountDeviceChecks(sBefore, pszCheck, "CreateTextureByMem") + 1)
            << rSide.cx << " x " << rSide.cy;
        EXPECT_FALSE(ko_test::LogGained(sBefore, "CreateTexture2D")) << "refused before the platform is asked";
    }
}

// Cube "DXT5" 128 x 128, 8 levels, skip 1: each face 21872 bytes of which the
// skipped level takes 16384, so face 1's first kept level starts at 38256.
TEST_F(TextureFromImage, CubeFacesKeepTheirOwnLevelsAfterSkipping)
{
    std::vector<BYTE> Data;
    for (UINT uFace = 0; uFace < 6; ++uFace)
    {
        AppendSolidLevel(Data, IMAGE_FORMAT_DXT5, 128, 128, 0xFF000000); // skipped: black
        for (UINT i = 1; i < 8; ++i)
            AppendSolidLevel(Data, IMAGE_FORMAT_DXT5, 128 >> i, 128 >> i, s_adwPalette[(uFace + i - 1) % 10]);
        if (uFace == 0)
        {
            ASSERT_EQ(Data.size(), 21872u);
        }
    }
    EXPECT_EQ(ImageDataSize(128, 128, 1, 1, IMAGE_FORMAT_DXT5), 16384u);
    CHostImage Image(IMAGE_FORMAT_DXT5, 128, 128, 8, Data, 6);
    ASSERT_TRUE(Create(Image, false, 1));

    HWTexView Tex = m_Device->_GetTexture(TEX_ID);
    EXPECT_EQ(Tex.type, (UINT)TEXKIND_CUBE);
    EXPECT_EQ(Tex.width, 64u);
    D3D11_TEXTURE2D_DESC Desc = TextureDesc();
    EXPECT_EQ(Desc.ArraySize, 6u);
    EXPECT_EQ(Desc.MipLevels, 7u);
    EXPECT_EQ(Desc.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE, (UINT)D3D11_RESOURCE_MISC_TEXTURECUBE);

    m_Device->SetTexture(0, TEX_ID);
    for (UINT uFace = 0; uFace < 6; ++uFace)
    {
        SCOPED_TRACE(testing::Message() << "face " << uFace);
        m_pSampler->DrawCube(uFace, 0);
        CHECK_TARGET(*m_pSampler, DecodedBlockColor(IMAGE_FORMAT_DXT5, s_adwPalette[uFace]), 4);
        m_pSampler->DrawCube(uFace, 1);
        CHECK_TARGET(*m_pSampler, DecodedBlockColor(IMAGE_FORMAT_DXT5, s_adwPalette[uFace + 1]), 4);
    }
}

TEST_F(TextureFromImage, SrgbImagesAreDecodedWhenSampled)
{
    std::vector<BYTE> Data;
    AppendSolidLevel(Data, IMAGE_FORMAT_ARGB, 4, 4, 0x800037BC);
    CHostImage Image(IMAGE_FORMAT_ARGB, 4, 4, 1, Data);
    ASSERT_TRUE(Create(Image, true));
    EXPECT_EQ(m_Device->_GetTexture(TEX_ID).format, (UINT)DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    Draw2D(0);
    // sRGB 0x37 and 0xBC are linear 0.038 and 0.503; alpha is never converted.
    CHECK_TARGET(*m_pSampler, 0x80000A80, 2);
}

TEST_F(TextureFromImage, SrgbIsRefusedForBc5AndL8)
{
    const UINT anFormats[] = {IMAGE_FORMAT_BC5, IMAGE_FORMAT_L8};
    ko_test::CVerboseLog Verbose;
    for (UINT nFormat : anFormats)
    {
        char szLine[64];
        snprintf(szLine, sizeof(szLine), "Can't create tex %u\n", nFormat);
        CHostImage        Image(nFormat, 8, 8, 1, SolidChain(nFormat, 8, 8, 1));
        const std::string sBefore = ko_test::ReadDeviceLog();
        EXPECT_FALSE(Create(Image, true)) << nFormat;
        EXPECT_TRUE(ko_test::LogGained(sBefore, szLine)) << szLine;
        EXPECT_TRUE(m_Device->_GetTexture(TEX_ID).IsNull());
        EXPECT_TRUE(Create(Image, false)) << "the same image without sRGB";
        m_Device->ReleaseTexture(TEX_ID);
    }
}

// A single-level 32-bit image wider than 16 gets its chain on the GPU, by
// argument or by the device's automatic mipmaps; 16 texels do not.
TEST_F(TextureFromImage, GeneratedMipmapsForSingleLevelImagesWiderThanSixteen)
{
    // Left half red, right half blue: the 1 x 1 level is their mean.
    auto HalfAndHalf = [](UINT uSide) {
        std::vector<BYTE> Data;
        for (UINT y = 0; y < uSide; ++y)
            for (UINT x = 0; x < uSide; ++x)
            {
                const BYTE abyRed[4] = {255, 0, 0, 255}, abyBlue[4] = {0, 0, 255, 255};
                const BYTE* pby = x < uSide / 2 ? abyRed : abyBlue;
                Data.insert(Data.end(), pby, pby + 4);
            }
        return Data;
    };
    for (int nWay = 0; nWay < 2; ++nWay)
    {
        SCOPED_TRACE(nWay ? "by the device's flag" : "by argument");
        m_Device->m_bAutoGenMips = nWay == 1;
        CHostImage Image(IMAGE_FORMAT_ARGB, 32, 32, 1, HalfAndHalf(32));
        ASSERT_TRUE(Create(Image, false, 0, nWay == 0));
        D3D11_TEXTURE2D_DESC Desc = TextureDesc();
        EXPECT_EQ(Desc.MipLevels, 6u);
        EXPECT_EQ(Desc.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS, (UINT)D3D11_RESOURCE_MISC_GENERATE_MIPS);
        D3D11_SHADER_RESOURCE_VIEW_DESC ViewDesc = {};
        m_Device->_GetTexture(TEX_ID).pSRV->GetDesc(&ViewDesc);
        EXPECT_EQ(ViewDesc.Texture2D.MipLevels, 6u);
        Draw2D(5);
        CHECK_TARGET(*m_pSampler, 0xFF7F007F, 2);
    }

    CHostImage Small(IMAGE_FORMAT_ARGB, 16, 16, 1, HalfAndHalf(16));
    ASSERT_TRUE(Create(Small, false, 0, true));
    EXPECT_EQ(TextureDesc().MipLevels, 1u);
    EXPECT_EQ(TextureDesc().Usage, D3D11_USAGE_IMMUTABLE);
    m_Device->m_bAutoGenMips = false;
}

TEST_F(TextureFromImage, ANonSquareCubeIsRefusedSilently)
{
    std::vector<BYTE> Data;
    for (int f = 0; f < 6; ++f)
        AppendSolidLevel(Data, IMAGE_FORMAT_ARGB, 64, 32, s_adwPalette[f]);
    CHostImage           Image(IMAGE_FORMAT_ARGB, 64, 32, 1, Data, 6);
    ko_test::CVerboseLog Verbose;
    const std::string    sBefore = ko_test::ReadDeviceLog();
    EXPECT_FALSE(Create(Image));
    EXPECT_EQ(ko_test::ReadDeviceLog(), sBefore);
}

TEST_F(TextureFromImage, AFailedCreationLeavesTheStoredTexture)
{
    CHostImage First(IMAGE_FORMAT_ARGB, 4, 4, 1, SolidChain(IMAGE_FORMAT_ARGB, 4, 4, 1, 3));
    ASSERT_TRUE(Create(First));
    HWTexView Before = m_Device->_GetTexture(TEX_ID);
    CHostImage Bad(IMAGE_FORMAT_ARGB, 4, 4, 1, SolidChain(IMAGE_FORMAT_ARGB, 4, 2, 1));
    EXPECT_FALSE(Create(Bad));
    EXPECT_EQ(m_Device->_GetTexture(TEX_ID).pTex, Before.pTex);
    Draw2D(0);
    CHECK_TARGET(*m_pSampler, s_adwPalette[3], 0);
}

TEST(ImageLayout, SizesFollowTheHostsLayoutWithoutOverflow)
{
    EXPECT_EQ(ImageDataSize(256, 256, 1, 2, IMAGE_FORMAT_DXT1), 32768u + 8192u);
    EXPECT_EQ(ImageRowPitch(64, IMAGE_FORMAT_DXT1), 128u);
    EXPECT_EQ(ImageDataSize(128, 128, 1, 8, IMAGE_FORMAT_DXT5), 21872u);
    EXPECT_EQ(ImageRowPitch(5, IMAGE_FORMAT_DXT3), 32u);
    EXPECT_EQ(ImageRowPitch(5, IMAGE_FORMAT_RGB), 15u);
    EXPECT_EQ(ImageDataSize(4, 4, 0, 1, IMAGE_FORMAT_ARGB), 64u) << "a depth of 0 reads as 1";
    EXPECT_EQ(ImageDataSize(4, 4, 1, 10, IMAGE_FORMAT_ARGB), 64u + 16u + 4u) << "the walk stops at 1 x 1";
    EXPECT_EQ(ImageDataSize(4, 1, 4, 3, IMAGE_FORMAT_L8), 16u + 4u + 1u);
    // 16384 x 16384 x 8 bytes x 255 deep is far beyond 32 bits.
    EXPECT_EQ(ImageDataSize(16384, 16384, 255, 1, IMAGE_FORMAT_A16B16G16R16F), 16384ull * 16384 * 8 * 255);
    EXPECT_EQ(ImageDataSize(4, 4, 1, 1, IMAGE_FORMAT_COUNT), 0u);
}

// Every malformed image is refused before the device reads it: the pixel
// data ends at a page with no access, so a read past it faults the test.
TEST_F(TextureFromImage, MalformedImagesAreRefusedBeforeAnyRead)
{
    struct Case
    {
        const char* pszCheck;
        UINT        nFormat;
        int         nWidth, nHeight, nLevels, nFaces;
        int         nDataSize; // LAYOUT: the layout's own size plus nDataDelta
        int         nDataDelta;
        BYTE        bySkip;
    };
    const int  LAYOUT   = INT_MIN;
    const Case aCases[] = {
        {"pImage->nWidth > 0 && (UINT)pImage->nWidth <= MAX_IMAGE_SIDE", IMAGE_FORMAT_ARGB, 0, 4, 1, 1, 64, 0, 0},
        {"pImage->nWidth > 0 && (UINT)pImage->nWidth <= MAX_IMAGE_SIDE", IMAGE_FORMAT_ARGB, -4, 4, 1, 1, 64, 0, 0},
        {"pImage->nWidth > 0 && (UINT)pImage->nWidth <= MAX_IMAGE_SIDE", IMAGE_FORMAT_ARGB, 16385, 1, 1, 1, 65540, 0, 0},
        {"pImage->nHeight > 0 && (UINT)pImage->nHeight <= MAX_IMAGE_SIDE", IMAGE_FORMAT_ARGB, 4, 0, 1, 1, 64, 0, 0},
        {"pImage->nHeight > 0 && (UINT)pImage->nHeight <= MAX_IMAGE_SIDE", IMAGE_FORMAT_ARGB, 4, -1, 1, 1, 64, 0, 0},
        {"pImage->nHeight > 0 && (UINT)pImage->nHeight <= MAX_IMAGE_SIDE", IMAGE_FORMAT_ARGB, 1, 16385, 1, 1, 65540, 0, 0},
        {"uLevels <= MAX_IMAGE_LEVELS && uLevels <= _FullChainLevels(uWidth, uHeight)", IMAGE_FORMAT_ARGB, 8, 4, 5, 1, LAYOUT, 0, 0},
        {"uLevels <= MAX_IMAGE_LEVELS && uLevels <= _FullChainLevels(uWidth, uHeight)", IMAGE_FORMAT_ARGB, 16384, 1, 16, 1, LAYOUT, 0, 0},
        {"uLevels <= MAX_IMAGE_LEVELS && uLevels <= _FullChainLevels(uWidth, uHeight)", IMAGE_FORMAT_DXT1, 4, 4, 255, 6, LAYOUT, 0, 0},
        {"pImage->nFormat < IMAGE_FORMAT_COUNT", IMAGE_FORMAT_COUNT, 4, 4, 1, 1, 64, 0, 0},
        {"pImage->nFormat < IMAGE_FORMAT_COUNT", 0xFFFFFFFF, 4, 4, 1, 1, 64, 0, 0},
        {"_PlatformReadsInsideRows(pImage->nFormat, eFormat)", IMAGE_FORMAT_UNKNOWN, 4, 4, 1, 1, 64, 0, 0},
        {"_PlatformReadsInsideRows(pImage->nFormat, eFormat)", IMAGE_FORMAT_A1R5G5B5, 4, 4, 1, 1, LAYOUT, 0, 0},
        {"_PlatformReadsInsideRows(pImage->nFormat, eFormat)", IMAGE_FORMAT_A4R4G4B4, 4, 4, 1, 1, LAYOUT, 0, 0},
        {"_PlatformReadsInsideRows(pImage->nFormat, eFormat)", IMAGE_FORMAT_RGB, 4, 4, 1, 1, LAYOUT, 0, 0},
        {"_PlatformReadsInsideRows(pImage->nFormat, eFormat)", IMAGE_FORMAT_R5G6B5, 4, 4, 1, 1, LAYOUT, 0, 0},
        {"_PlatformReadsInsideRows(pImage->nFormat, eFormat)", IMAGE_FORMAT_X1R5G5B5, 4, 4, 1, 1, LAYOUT, 0, 0},
        {"_PlatformReadsInsideRows(pImage->nFormat, eFormat)", IMAGE_FORMAT_DXT2, 8, 8, 1, 1, LAYOUT, 0, 0},
        {"_PlatformReadsInsideRows(pImage->nFormat, eFormat)", IMAGE_FORMAT_DXT4, 8, 8, 1, 1, LAYOUT, 0, 0},
        {"_PlatformReadsInsideRows(pImage->nFormat, eFormat)", IMAGE_FORMAT_A8L8, 4, 4, 1, 1, LAYOUT, 0, 0},
        // One byte short of the layout: a 2D chain, a cube, skipped levels,
        // a negative size, and a depth that only the skipped bytes see.
        {"pImage->nDataSize >= 0 && uFaceBytes * uFaces <= (UINT64)pImage->nDataSize", IMAGE_FORMAT_ARGB, 8, 8, 4, 1, LAYOUT, -1, 0},
        {"pImage->nDataSize >= 0 && uFaceBytes * uFaces <= (UINT64)pImage->nDataSize", IMAGE_FORMAT_DXT5, 16, 16, 5, 6, LAYOUT, -1, 0},
        {"pImage->nDataSize >= 0 && uFaceBytes * uFaces <= (UINT64)pImage->nDataSize", IMAGE_FORMAT_DXT1, 16, 16, 3, 1, LAYOUT, -1, 2},
        {"pImage->nDataSize >= 0 && uFaceBytes * uFaces <= (UINT64)pImage->nDataSize", IMAGE_FORMAT_L8, 16, 16, 1, 1, -5, 0, 0},
        {"pImage->nDataSize >= 0 && uFaceBytes * uFaces <= (UINT64)pImage->nDataSize", IMAGE_FORMAT_ARGB, 16384, 16384, 1, 1, 64, 0, 0},
        {"pImage->nDataSize >= 0 && uFaceBytes * uFaces <= (UINT64)pImage->nDataSize", IMAGE_FORMAT_ARGB, 32, 32, 1, 1, 4095, 0, 0},
    };
    ko_test::CVerboseLog Verbose;
    for (const Case& rCase : aCases)
    {
        int nLevels = rCase.nLevels ? rCase.nLevels : 1;
        UINT64 uLayout = (UINT64)(rCase.nFaces == 6 ? 6 : 1) *
                         ImageDataSize(rCase.nWidth > 0 ? rCase.nWidth : 1, rCase.nHeight > 0 ? rCase.nHeight : 1, 1,
                                       nLevels > 15 ? 15 : nLevels, rCase.nFormat);
        int nDataSize = rCase.nDataSize != LAYOUT ? rCase.nDataSize : (int)uLayout + rCase.nDataDelta;
        SCOPED_TRACE(testing::Message() << rCase.pszCheck << ", format " << rCase.nFormat << ", " << rCase.nWidth
                                        << " x " << rCase.nHeight << ", data " << nDataSize);
        // The buffer holds exactly what nDataSize claims (at least one byte).
        CHostImage Image(rCase.nFormat, rCase.nWidth, rCase.nHeight, rCase.nLevels,
                         std::vector<BYTE>(nDataSize > 0 ? nDataSize : 1, 0x5A), rCase.nFaces);
        Image.m_Image.nDataSize = nDataSize;
        const std::string sBefore = ko_test::ReadDeviceLog();
        EXPECT_FALSE(Create(Image, false, rCase.bySkip));
        EXPECT_EQ(ko_test::CountDeviceChecks(ko_test::ReadDeviceLog(), rCase.pszCheck, "CreateTextureByMem"),
                  ko_test::CountDeviceChecks(sBefore, rCase.pszCheck, "CreateTextureByMem") + 1);
        EXPECT_TRUE(m_Device->_GetTexture(TEX_ID).IsNull());
    }

    // A depth above 1 enlarges only the skipped levels.
    CHostImage Deep(IMAGE_FORMAT_DXT1, 16, 16, 3, std::vector<BYTE>((size_t)ImageDataSize(16, 16, 1, 3, IMAGE_FORMAT_DXT1)));
    Deep.m_Image.nDepth = 2;
    EXPECT_FALSE(Create(Deep, false, 1));
    Deep.m_Image.nDepth = 1;
    EXPECT_TRUE(Create(Deep, false, 1));

    // Null pointers.
    CHostImage NoPixels(IMAGE_FORMAT_ARGB, 4, 4, 1, std::vector<BYTE>(64));
    NoPixels.m_Image.pPixels = nullptr;
    std::string sBefore = ko_test::ReadDeviceLog();
    EXPECT_FALSE(Create(NoPixels));
    EXPECT_EQ(ko_test::CountDeviceChecks(ko_test::ReadDeviceLog(), "pImage->pPixels", "CreateTextureByMem"),
              ko_test::CountDeviceChecks(sBefore, "pImage->pPixels", "CreateTextureByMem") + 1);
    sBefore = ko_test::ReadDeviceLog();
    EXPECT_FALSE(m_Device->CreateTextureByMem(TEX_ID, false, 0, 0, 0, 0, 0, 0, 0, nullptr, false));
    EXPECT_EQ(ko_test::CountDeviceChecks(ko_test::ReadDeviceLog(), "pImage", "CreateTextureByMem"),
              ko_test::CountDeviceChecks(sBefore, "pImage", "CreateTextureByMem") + 1);

    // Exactly the layout's bytes are enough, for each format it accepts.
    const UINT anAccepted[] = {IMAGE_FORMAT_ARGB, IMAGE_FORMAT_X8R8G8B8, IMAGE_FORMAT_R32F, IMAGE_FORMAT_G16R16F,
                               IMAGE_FORMAT_A16B16G16R16F, IMAGE_FORMAT_DXT1, IMAGE_FORMAT_DXT3,
                               IMAGE_FORMAT_BC5, IMAGE_FORMAT_DXT5, IMAGE_FORMAT_L8};
    for (UINT nFormat : anAccepted)
    {
        CHostImage Exact(nFormat, 16, 8, 4, std::vector<BYTE>((size_t)ImageDataSize(16, 8, 1, 4, nFormat), 0x33));
        EXPECT_TRUE(Create(Exact)) << ImageFormatInfo[nFormat].pszName;
        CHostImage Cube(nFormat, 8, 8, 4, std::vector<BYTE>((size_t)ImageDataSize(8, 8, 1, 4, nFormat) * 6, 0x33), 6);
        EXPECT_TRUE(Create(Cube)) << ImageFormatInfo[nFormat].pszName << " cube";
    }
}

TEST(TextureFromImageWithoutDevice, ChecksTheDeviceFirst)
{
    CRenderDeviceD3D11*  pDevice = new CRenderDeviceD3D11;
    std::vector<BYTE>    Data(64, 0);
    CHostImage           Image(IMAGE_FORMAT_ARGB, 4, 4, 1, Data);
    ko_test::CVerboseLog Verbose;
    const std::string    sBefore = ko_test::ReadDeviceLog();
    EXPECT_FALSE(pDevice->CreateTextureByMem(TEX_ID, false, 0, 0, 0, 0, 0, 0, 0, &Image, false));
    EXPECT_EQ(ko_test::CountDeviceChecks(ko_test::ReadDeviceLog(), "m_pD3DDevice", "CreateTextureByMem"),
              ko_test::CountDeviceChecks(sBefore, "m_pD3DDevice", "CreateTextureByMem") + 1);
    delete pDevice;
}

} // namespace

namespace
{

// A platform failure at each creation step: the trace, no record, and every
// object the call made given back (the fakes count themselves alive).
TEST(TextureFromImageCalls, EachFailedCreationIsTracedAndReleasesWhatItMade)
{
    ko_test::CTestDevice       Device(ko_test::CTestDevice::Fake);
    ko_test::CFakeD3D11Device* pFake = Device.FakeDevice();
    std::vector<BYTE>          Data;
    AppendSolidLevel(Data, IMAGE_FORMAT_ARGB, 32, 32, 0xFF102030);
    struct Case
    {
        EFakeCall   eCall;
        const char* pszTrace;
        bool        bGenerateMips;
    };
    const Case aCases[] = {
        {EFakeCall::CreateTexture2D, "CreateTexture2D", false},
        {EFakeCall::CreateShaderResourceView, "CreateShaderResourceView", false},
        {EFakeCall::CreateTexture2D, "CreateTexture2D", true},
        {EFakeCall::CreateShaderResourceView, "CreateShaderResourceView", true},
    };
    for (const Case& rCase : aCases)
    {
        SCOPED_TRACE(testing::Message() << rCase.pszTrace << (rCase.bGenerateMips ? ", generated mipmaps" : ""));
        CHostImage  Image(IMAGE_FORMAT_ARGB, 32, 32, 1, Data);
        const long  nAlive  = ko_test::FakeObjectsAlive();
        std::string sBefore = ko_test::ReadDeviceLog();
        pFake->FailCall(rCase.eCall, E_OUTOFMEMORY, 1);
        EXPECT_FALSE(Device->CreateTextureByMem(TEX_ID, false, 0, 0, 0, 0, 0, 0, 0, &Image, rCase.bGenerateMips));
        const ko_test::AnyLine Trace =
            ko_test::DXErrorAtAnyLine(E_OUTOFMEMORY, "CRenderDeviceD3D11::CreateTextureByMem", rCase.pszTrace);
        EXPECT_EQ(ko_test::CountAnyLine(ko_test::ReadDeviceLog(), Trace), ko_test::CountAnyLine(sBefore, Trace) + 1);
        EXPECT_TRUE(Device->_GetTexture(TEX_ID).IsNull());
        EXPECT_EQ(ko_test::FakeObjectsAlive(), nAlive);
        pFake->StopFailing(rCase.eCall);
    }

    // The generated chain: the image goes into level 0 at its own row pitch,
    // then the view over every level makes the rest.
    CHostImage Image(IMAGE_FORMAT_ARGB, 32, 32, 1, Data);
    pFake->Context()->Journal().Clear();
    ASSERT_TRUE(Device->CreateTextureByMem(TEX_ID, false, 0, 0, 0, 0, 0, 0, 0, &Image, true));
    HWTexView Tex = Device->_GetTexture(TEX_ID);
    KO_EXPECT_JOURNAL(pFake->Context()->Journal(),
                      {ko_test::FakeCallText(EFakeCall::UpdateSubresource, (ID3D11Resource*)Tex.pTex, 0, 128, 0),
                       ko_test::FakeCallText(EFakeCall::GenerateMips, Tex.pSRV)});
    Device->ReleaseTexture(TEX_ID);
}

} // namespace

namespace
{

// The host's whole path: an image made a texture, bound at stage 0, sampled
// with point filtering by the host's shaders over the viewport quad.
TEST(TextureFromImageDrawn, AHostImageShowsAsItIsStoredThroughTheDevicesDraw)
{
    KO_REQUIRE_D3D();
    const UINT           ID = 90;
    ko_test::CTestDevice Device;
    CRenderDeviceD3D11&  d        = *Device;
    ID3D11Device*        pD3D     = ko_test::SharedD3DDevice();
    ID3D11DeviceContext* pContext = ko_test::SharedD3DContext();
    d.m_Caps.uMaxAnisotropy       = 16;
    d._SetDefaultStates();
    d.SetRenderState(RS_CULL_MODE, D3D11_CULL_NONE);
    for (UINT uState : {SS_MIN_FILTER, SS_MAG_FILTER, SS_MIP_FILTER})
        d.SetSamplerState(0, uState, HOST_FILTER_POINT);

    ID3DBlob* pVS = ko_test::CompileRawHlsl(ko_test::g_pszQuadVS, "vs_4_0");
    ID3DBlob* pPS = ko_test::CompileRawHlsl(ko_test::g_pszSamplePS, "ps_4_0");
    ASSERT_TRUE(pVS && pPS);
    ASSERT_TRUE(d.CreateVertexShader(pVS->GetBufferPointer(), (UINT)pVS->GetBufferSize(), ID));
    ASSERT_TRUE(d.CreatePixelShader(pPS->GetBufferPointer(), (UINT)pPS->GetBufferSize(), ID));
    ASSERT_TRUE(d.CreateVertexDeclaration(pVS->GetBufferPointer(), (UINT)pVS->GetBufferSize(), 0x2 | 0x400, ID));
    pVS->Release();
    pPS->Release();

    // Four quadrants: red, green, blue and half-transparent white.
    const DWORD adwQuadrants[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF};
    std::vector<BYTE> Data;
    for (UINT y = 0; y < 2; ++y)
        for (UINT x = 0; x < 2; ++x)
            AppendSolidLevel(Data, IMAGE_FORMAT_ARGB, 1, 1, adwQuadrants[y * 2 + x]);
    CHostImage Image(IMAGE_FORMAT_ARGB, 2, 2, 1, Data);
    ASSERT_TRUE(d.CreateTextureByMem(ID, false, 0, 0, 0, 0, 0, 0, 0, &Image, false));

    ko_test::CRawTarget Target(pD3D);
    ASSERT_TRUE(Target.Ok());
    Target.ClearAndBind(pContext);
    ko_test::DrawTexturedViewportQuad(d, ID, ID);
    {
        ko_test::CReadBack ReadBack(Target.Texture());
        KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 0, 32, 32), adwQuadrants[0], 0);
        KO_CHECK_RECT(ReadBack, ko_test::Rect(32, 0, 64, 32), adwQuadrants[1], 0);
        KO_CHECK_RECT(ReadBack, ko_test::Rect(0, 32, 32, 64), adwQuadrants[2], 0);
        KO_CHECK_RECT(ReadBack, ko_test::Rect(32, 32, 64, 64), adwQuadrants[3], 0);
    }

    pContext->ClearState();
    d.ReleaseTexture(ID);
    d.ReleaseVertexShader(ID);
    d.ReleasePixelShader(ID);
    d.ReleaseVertexDeclaration(ID);
}

} // namespace
