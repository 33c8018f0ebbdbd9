// The dynamic, render-target, INTZ, random and depth-stencil textures, the
// host's format codes and the half floats of the random texture.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "fakes/FakeD3D11Device.h"
#include "fakes/FakeUnknown.h"
#include "harness/LogFiles.h"
#include "harness/ReadBack.h"
#include "harness/RefusalTable.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"
#include "resources/TextureCreate.h"

using namespace ko_graph_dx11;

namespace
{

float HalfToFloat(WORD wHalf)
{
    const int   nExponent = (wHalf >> 10) & 0x1F;
    const int   nFraction = wHalf & 0x3FF;
    const float fMagnitude =
        nExponent == 0 ? std::ldexp((float)nFraction, -24) : std::ldexp((float)(nFraction | 0x400), nExponent - 25);
    return (wHalf & 0x8000) ? -fMagnitude : fMagnitude;
}

ko_test::Texel HalfTexel(WORD wR, WORD wG, WORD wB, WORD wA)
{
    const ko_test::Texel Texel = {HalfToFloat(wR), HalfToFloat(wG), HalfToFloat(wB), HalfToFloat(wA)};
    return Texel;
}

bool SameRecord(const HWTexView& rA, const HWTexView& rB)
{
    return rA.type == rB.type && rA.pTex == rB.pTex && rA.pSRV == rB.pSRV && rA.pRTV == rB.pRTV &&
           rA.pDSV == rB.pDSV && rA.pMultiTex == rB.pMultiTex && rA.pMultiSRV == rB.pMultiSRV &&
           rA.format == rB.format && rA.width == rB.width && rA.height == rB.height;
}

} // namespace

// Truncated, not rounded; magnitudes up to 0.0001 are +0.
TEST(TextureCreate, FloatToHalfTruncates)
{
    const struct
    {
        float fValue;
        WORD  wHalf;
    } aCases[] = {
        {1.0f, 0x3C00},  {0.5f, 0x3800},  {-1.0f, 0xBC00}, {0.7f, 0x3999},   {0.00005f, 0x0000},
        {-0.00005f, 0x0000}, {0.0f, 0x0000}, {-2.0f, 0xC000}, {65504.0f, 0x7BFF}, {INFINITY, 0x7C00},
    };
    for (const auto& rCase : aCases)
        EXPECT_EQ(FloatToHalf(rCase.fValue), rCase.wHalf) << rCase.fValue;
}

// Codes 1, 2 and 4 are one format; the back buffer's sRGB twin maps back to 1.
TEST(TextureCreate, FormatCodesMapBothWays)
{
    const DXGI_FORMAT aeByCode[] = {
        DXGI_FORMAT_UNKNOWN,            DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_UNKNOWN,
        DXGI_FORMAT_R8G8B8A8_UNORM,     DXGI_FORMAT_UNKNOWN,        DXGI_FORMAT_UNKNOWN,        DXGI_FORMAT_UNKNOWN,
        DXGI_FORMAT_UNKNOWN,            DXGI_FORMAT_UNKNOWN,        DXGI_FORMAT_UNKNOWN,        DXGI_FORMAT_UNKNOWN,
        DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32_FLOAT,      DXGI_FORMAT_R16_FLOAT,      DXGI_FORMAT_R32G32_FLOAT,
        DXGI_FORMAT_R16G16_FLOAT,       DXGI_FORMAT_BC1_UNORM,      DXGI_FORMAT_BC2_UNORM,      DXGI_FORMAT_BC5_UNORM,
        DXGI_FORMAT_BC3_UNORM,          DXGI_FORMAT_UNKNOWN,
    };
    for (UINT uCode = 0; uCode < sizeof(aeByCode) / sizeof(aeByCode[0]); ++uCode)
    {
        EXPECT_EQ(TextureFormatToDXGI(uCode), aeByCode[uCode]) << "code " << uCode;
        if (aeByCode[uCode] != DXGI_FORMAT_UNKNOWN && uCode != 2 && uCode != 4)
        {
            EXPECT_EQ(DXGIToTextureFormat(aeByCode[uCode]), uCode) << "code " << uCode;
        }
    }
    EXPECT_EQ(TextureFormatToDXGI(0xFFFFFFFFu), DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(DXGIToTextureFormat(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB), 1u);
    EXPECT_EQ(DXGIToTextureFormat(DXGI_FORMAT_B8G8R8A8_UNORM), 0u);
    EXPECT_EQ(DXGIToTextureFormat(DXGI_FORMAT_UNKNOWN), 0u);
}

// Each creation stores its kind, views, format and size, on a texture made
// for its use.
TEST(TextureCreate, EachCreationStoresItsRecord)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    UINT uFormat = TEXTURE_FORMAT_R16G16B16A16F;
    BYTE byMips  = 1;
    const struct
    {
        const char*                                   pszName;
        std::function<bool(CRenderDeviceD3D11&, UINT)> Create;
        UINT                                          uType;
        bool                                          bSRV, bRTV, bDSV;
        DXGI_FORMAT                                   eFormat;     // in the record
        DXGI_FORMAT                                   eTexFormat;  // of the texture
        UINT                                          uWidth, uHeight;
        D3D11_USAGE                                   eUsage;
        UINT                                          uBindFlags;
    } aCases[] = {
        {"dynamic", [&](CRenderDeviceD3D11& r, UINT u) { return r.CreateTextureDynamic(u, &uFormat, 32, 16, &byMips); },
         TEXKIND_DYNAMIC, true, false, false, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, 32, 16,
         D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE},
        {"render target", [](CRenderDeviceD3D11& r, UINT u) { return r.CreateTextureRenderTarget(u, 13, 32, 16, true, true); },
         TEXKIND_RENDER_TARGET, true, true, false, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, 32, 16,
         D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS},
        {"render target, no unordered access",
         [](CRenderDeviceD3D11& r, UINT u) { return r.CreateTextureRenderTarget(u, 16, 8, 8, false, false); },
         TEXKIND_RENDER_TARGET, true, true, false, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, 8, 8,
         D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET},
        {"INTZ", [](CRenderDeviceD3D11& r, UINT u) { return r.CreateTextureINTZ(u, 32, 16); }, TEXKIND_INTZ, true,
         false, true, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R24G8_TYPELESS, 32, 16, D3D11_USAGE_DEFAULT,
         D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_DEPTH_STENCIL},
        {"random", [](CRenderDeviceD3D11& r, UINT u) { return r.CreateTextureRandom(u, 8, 2); }, TEXKIND_RANDOM, true,
         false, false, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 8, D3D11_USAGE_IMMUTABLE,
         D3D11_BIND_SHADER_RESOURCE},
        {"depth stencil", [](CRenderDeviceD3D11& r, UINT u) { return r.CreateTextureDepthStencil(u, 32, 16); },
         TEXKIND_DEPTH_STENCIL, false, false, true, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, 32, 16,
         D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL},
    };
    UINT uResId = 100;
    for (const auto& rCase : aCases)
    {
        SCOPED_TRACE(rCase.pszName);
        ASSERT_TRUE(rCase.Create(*Device, uResId));
        const HWTexView Tex = Device->_GetTexture(uResId);
        EXPECT_EQ(Tex.type, rCase.uType);
        ASSERT_NE(Tex.pTex, nullptr);
        EXPECT_EQ(Tex.pSRV != nullptr, rCase.bSRV);
        EXPECT_EQ(Tex.pRTV != nullptr, rCase.bRTV);
        EXPECT_EQ(Tex.pDSV != nullptr, rCase.bDSV);
        EXPECT_EQ(Tex.pMultiTex, nullptr); // no multisampling without a swap chain
        EXPECT_EQ(Tex.pMultiSRV, nullptr);
        EXPECT_EQ(Tex.format, (UINT)rCase.eFormat);
        EXPECT_EQ(Tex.width, rCase.uWidth);
        EXPECT_EQ(Tex.height, rCase.uHeight);
        D3D11_TEXTURE2D_DESC Desc;
        Tex.pTex->GetDesc(&Desc);
        EXPECT_EQ(Desc.Format, rCase.eTexFormat);
        EXPECT_EQ(Desc.Width, rCase.uWidth);
        EXPECT_EQ(Desc.Height, rCase.uHeight);
        EXPECT_EQ(Desc.Usage, rCase.eUsage);
        EXPECT_EQ(Desc.BindFlags, rCase.uBindFlags);
        EXPECT_EQ(Desc.SampleDesc.Count, 1u);
        Device->ReleaseTexture(uResId++);
    }
}

// Everything multisampled shares one description, four samples at quality
// 0, whatever levels each format reports (here 8 for R8G8B8A8_UNORM, 1 for
// R16_FLOAT); the twin is never bound for unordered access and INTZ's views
// are multisampled: the fake refuses the others, as Direct3D does.
TEST(TextureCreate, MultisampledObjectsShareOneDescription)
{
    ko_test::CTestDevice       Device(ko_test::CTestDevice::Fake);
    ko_test::CFakeD3D11Device* pFake = Device.FakeDevice();
    pFake->SetQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 8);
    pFake->SetQualityLevels(DXGI_FORMAT_R16_FLOAT, 4, 1);
    Device->m_nMsaaQualityLevels = 8; // as CreateDevice counts it for R8G8B8A8_UNORM
    UINT uResId = 10;
    for (UINT uCode : {1u, 12u, 13u, 14u, 15u, 16u})
    {
        SCOPED_TRACE(testing::Message() << "format code " << uCode);
        ASSERT_TRUE(Device->CreateTextureRenderTarget(uResId, uCode, 16, 16, true, true));
        const HWTexView Tex = Device->_GetTexture(uResId);
        ASSERT_NE(Tex.pMultiTex, nullptr);
        D3D11_TEXTURE2D_DESC Desc;
        Tex.pMultiTex->GetDesc(&Desc);
        EXPECT_EQ(Desc.SampleDesc.Count, 4u);
        EXPECT_EQ(Desc.SampleDesc.Quality, 0u);
        EXPECT_EQ(Desc.BindFlags, (UINT)(D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET));
        Tex.pTex->GetDesc(&Desc);
        EXPECT_EQ(Desc.SampleDesc.Count, 1u);
        EXPECT_NE(Desc.BindFlags & D3D11_BIND_UNORDERED_ACCESS, 0u);
        Device->ReleaseTexture(uResId++);
    }

    ASSERT_TRUE(Device->CreateTextureINTZ(uResId, 16, 16));
    const HWTexView      Intz = Device->_GetTexture(uResId);
    D3D11_TEXTURE2D_DESC Desc;
    Intz.pTex->GetDesc(&Desc);
    EXPECT_EQ(Desc.SampleDesc.Count, 4u);
    EXPECT_EQ(Desc.SampleDesc.Quality, 0u);
    D3D11_SHADER_RESOURCE_VIEW_DESC SrvDesc;
    Intz.pSRV->GetDesc(&SrvDesc);
    EXPECT_EQ(SrvDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2DMS);
    D3D11_DEPTH_STENCIL_VIEW_DESC DsvDesc;
    Intz.pDSV->GetDesc(&DsvDesc);
    EXPECT_EQ(DsvDesc.ViewDimension, D3D11_DSV_DIMENSION_TEXTURE2DMS);
    Device->ReleaseTexture(uResId);
}

// Direct3D 11 has no dynamic texture of several levels: whatever count the
// host asks for, the texture and its view have one, and the host's count
// reads 1 afterwards (a failed creation leaves it alone).
TEST(TextureCreate, DynamicTexturesHaveOneLevel)
{
    ko_test::CTestDevice Device(ko_test::CTestDevice::Fake);
    UINT                 uCode  = TEXTURE_FORMAT_R8G8B8A8;
    BYTE                 byMips = 7;
    ASSERT_TRUE(Device->CreateTextureDynamic(1, &uCode, 64, 64, &byMips));
    EXPECT_EQ(byMips, 1);
    const HWTexView      Tex = Device->_GetTexture(1);
    D3D11_TEXTURE2D_DESC Desc;
    Tex.pTex->GetDesc(&Desc);
    EXPECT_EQ(Desc.MipLevels, 1u);
    D3D11_SHADER_RESOURCE_VIEW_DESC SrvDesc;
    Tex.pSRV->GetDesc(&SrvDesc);
    EXPECT_EQ(SrvDesc.Texture2D.MipLevels, 1u);

    byMips = 7;
    Device.FakeDevice()->FailCall(ko_test::EFakeCall::CreateTexture2D, E_OUTOFMEMORY, 1);
    EXPECT_FALSE(Device->CreateTextureDynamic(2, &uCode, 64, 64, &byMips));
    EXPECT_EQ(byMips, 7);
    Device->ReleaseTexture(1);
}

// The first texel is made of the first three outputs of MT19937 seeded with
// 255; the generator starts afresh on every call.
TEST(TextureCreate, RandomTexturesRepeatTheirDirections)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice Device;
    ASSERT_TRUE(Device->CreateTextureRandom(1, 16, 1));
    ASSERT_TRUE(Device->CreateTextureRandom(2, 16, 4));
    ASSERT_TRUE(Device->CreateTextureRandom(3, 16, 1));
    {
        ko_test::CReadBack One(Device->_GetTexture(1).pTex);
        ko_test::CReadBack Four(Device->_GetTexture(2).pTex);
        ko_test::CReadBack Again(Device->_GetTexture(3).pTex);
        ASSERT_TRUE(One.Ok() && Four.Ok() && Again.Ok());
        KO_CHECK_RECT(One, ko_test::Rect(0, 0, 1, 1), HalfTexel(0xBBCB, 0x3330, 0x3570, 0x3323), 0.0f);
        KO_CHECK_RECT(Four, ko_test::Rect(0, 0, 1, 1), HalfTexel(0x39F7, 0x3953, 0x3570, 0x3323), 0.0f);
        for (UINT uY = 0; uY < 16; ++uY)
        {
            for (UINT uX = 0; uX < 16; ++uX)
            {
                const ko_test::Texel A = One.Read(uX, uY), B = Again.Read(uX, uY), C = Four.Read(uX, uY);
                ASSERT_TRUE(ko_test::TexelsMatch(A, B, 0.0f)) << uX << "," << uY;
                // Unit directions within 2 pi / numDir, scalars in 0 to 1.
                EXPECT_NEAR(C.fR * C.fR + C.fG * C.fG, 1.0f, 0.01f);
                EXPECT_GE(C.fR, -0.001f);
                EXPECT_GE(C.fG, -0.001f);
                EXPECT_TRUE(C.fB >= 0.0f && C.fB <= 1.0f && C.fA >= 0.0f && C.fA <= 1.0f);
            }
        }
    }
    for (UINT uResId : {1u, 2u, 3u})
        Device->ReleaseTexture(uResId);
}

// A creation that fails stores nothing, gives back what it made, and leaves
// the texture already under the ID usable.
TEST(TextureCreate, AFailedCreationKeepsTheOldTexture)
{
    KO_REQUIRE_D3D();
    {
        ko_test::CTestDevice Device;
        ASSERT_TRUE(Device->CreateTextureRenderTarget(5, TEXTURE_FORMAT_R8G8B8A8, 16, 16, false, false));
        const HWTexView Old    = Device->_GetTexture(5);
        UINT        uCode  = 3; // maps to no format
        BYTE        byMips = 1;
        const size_t uTraces = ko_test::CountOccurrences(ko_test::ReadDeviceLog(), ", CreateTexture2D\n");
        EXPECT_FALSE(Device->CreateTextureRenderTarget(5, 3, 16, 16, false, false));
        EXPECT_FALSE(Device->CreateTextureDynamic(5, &uCode, 16, 16, &byMips));
        EXPECT_EQ(ko_test::CountOccurrences(ko_test::ReadDeviceLog(), ", CreateTexture2D\n"), uTraces + 2);
        EXPECT_FALSE(Device->CreateTextureRandom(5, 0, 1));
        EXPECT_TRUE(SameRecord(Device->_GetTexture(5), Old));
        EXPECT_EQ(ko_test::RefCount(Old.pRTV), 1u);

        // A later success replaces it.
        ASSERT_TRUE(Device->CreateTextureDepthStencil(5, 16, 16));
        EXPECT_EQ(Device->_GetTexture(5).type, (UINT)TEXKIND_DEPTH_STENCIL);
        Device->ReleaseTexture(5);
    }

    // A failure after the texture was made gives back everything made so
    // far: with a twin, each of the five objects in turn.
    ko_test::CTestDevice Device(ko_test::CTestDevice::Fake);
    Device->m_nMsaaQualityLevels       = 1;
    Device->m_SwapChainDesc.SampleDesc = {4, 0};
    ASSERT_TRUE(Device->CreateTextureRenderTarget(7, TEXTURE_FORMAT_R8G8B8A8, 16, 16, true, false));
    const HWTexView Old    = Device->_GetTexture(7);
    const long   nAlive = ko_test::FakeObjectsAlive();
    const struct
    {
        ko_test::EFakeCall eCall;
        UINT               uNth;
    } aFailures[] = {
        {ko_test::EFakeCall::CreateTexture2D, 1},          {ko_test::EFakeCall::CreateTexture2D, 2},
        {ko_test::EFakeCall::CreateShaderResourceView, 1}, {ko_test::EFakeCall::CreateShaderResourceView, 2},
        {ko_test::EFakeCall::CreateRenderTargetView, 1},
    };
    for (const auto& rFailure : aFailures)
    {
        SCOPED_TRACE(std::string(ko_test::FakeCallName(rFailure.eCall)) + " " + std::to_string(rFailure.uNth));
        Device.FakeDevice()->FailCall(rFailure.eCall, E_OUTOFMEMORY, rFailure.uNth);
        EXPECT_FALSE(Device->CreateTextureRenderTarget(7, TEXTURE_FORMAT_R8G8B8A8, 16, 16, true, false));
        Device.FakeDevice()->StopFailing(rFailure.eCall);
        EXPECT_EQ(ko_test::FakeObjectsAlive(), nAlive);
        EXPECT_TRUE(SameRecord(Device->_GetTexture(7), Old));
    }
    Device->ReleaseTexture(7);
}

// Every refusal logs its condition: before the device exists, bad sizes or
// direction counts of the random texture (refused before any allocation),
// missing format and mip pointers.
TEST(TextureCreate, RefusalsLogTheirCondition)
{
    KO_REQUIRE_D3D();
    CRenderDeviceD3D11   NoDevice;
    ko_test::CTestDevice Device;
    ko_test::CVerboseLog Verbose;
    UINT                 uCode  = TEXTURE_FORMAT_R8G8B8A8;
    BYTE                 byMips = 1;
    struct Case
    {
        const char*           pszCheck;
        const char*           pszFunction;
        std::function<bool()> Call;
    };
    const Case aCases[] = {
        {"m_pD3DDevice", "CreateTextureDynamic", [&] { return NoDevice.CreateTextureDynamic(1, &uCode, 4, 4, &byMips); }},
        {"m_pD3DDevice", "CreateTextureRenderTarget", [&] { return NoDevice.CreateTextureRenderTarget(1, 1, 4, 4, false, false); }},
        {"m_pD3DDevice", "CreateTextureINTZ", [&] { return NoDevice.CreateTextureINTZ(1, 4, 4); }},
        {"m_pD3DDevice", "CreateTextureRandom", [&] { return NoDevice.CreateTextureRandom(1, 4, 1); }},
        {"m_pD3DDevice", "CreateTextureDepthStencil", [&] { return NoDevice.CreateTextureDepthStencil(1, 4, 4); }},
        {"puTextureFormat", "CreateTextureDynamic", [&] { return Device->CreateTextureDynamic(1, nullptr, 4, 4, &byMips); }},
        {"pbyMipCount", "CreateTextureDynamic", [&] { return Device->CreateTextureDynamic(1, &uCode, 4, 4, nullptr); }},
        {"w > 0", "CreateTextureRandom", [&] { return Device->CreateTextureRandom(1, 0, 0); }},
        {"w > 0", "CreateTextureRandom", [&] { return Device->CreateTextureRandom(1, INT_MIN, 1); }},
        {"numDir > 0", "CreateTextureRandom", [&] { return Device->CreateTextureRandom(1, 4, 0); }},
        {"w <= MAX_TEXTURE_EDGE", "CreateTextureRandom", [&] { return Device->CreateTextureRandom(1, 16385, 1); }},
        {"w <= MAX_TEXTURE_EDGE", "CreateTextureRandom", [&] { return Device->CreateTextureRandom(1, INT_MAX, 1); }},
    };
    // These checks report their source line: the text and the function are what is promised.
    for (const Case& rCase : aCases)
    {
        const std::string sPrefix = std::string("LOG_PROCESS_ERROR(") + rCase.pszCheck + ") at line ";
        const std::string sSuffix = std::string(" in ko_graph_dx11::CRenderDeviceD3D11::") + rCase.pszFunction + "\n";
        SCOPED_TRACE(sPrefix + sSuffix);
        const std::string sBefore = ko_test::ReadDeviceLog();
        EXPECT_FALSE(rCase.Call());
        const std::string sAdded = ko_test::ReadDeviceLog().substr(sBefore.size());
        const size_t      uAt    = sAdded.find(sPrefix);
        ASSERT_NE(uAt, std::string::npos) << sAdded;
        EXPECT_NE(sAdded.find(sSuffix, uAt), std::string::npos) << sAdded;
    }
    EXPECT_TRUE(Device->m_TextureMap.empty());
}
