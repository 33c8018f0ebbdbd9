// Shader objects made from bytecode, registered under IDs and bound by ID.
#include <gtest/gtest.h>

#include <string>

#include "ShaderTestKit.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/ReadBack.h"
#include "harness/TestDevice.h"

namespace
{

// The position is a constant, so drawing needs no vertex buffer or input layout, and the depth of
// 0.5 lies inside the 0 to 1 clip range.
const char* const s_pszVS =
    "float4 main() : SV_Position { return float4(0.0, 0.0, 0.5, 1.0); }\n";
const char* const s_pszRedPS  = "float4 main() : SV_Target { return float4(1.0, 0.0, 0.0, 1.0); }\n";
const char* const s_pszBluePS = "float4 main() : SV_Target { return float4(0.0, 0.0, 1.0, 1.0); }\n";

// VSGetShader adds a reference to the shader it hands out, which is dropped again here so that
// reference counts are unchanged. The returned pointer is therefore borrowed, and it is null when
// no vertex shader is bound.
ID3D11VertexShader* BoundVertexShader()
{
    ID3D11VertexShader* pShader = nullptr;
    ko_test::SharedD3DContext()->VSGetShader(&pShader, nullptr, nullptr);
    if (pShader)
        pShader->Release(); // only the address is compared
    return pShader;
}

ID3D11PixelShader* BoundPixelShader()
{
    ID3D11PixelShader* pShader = nullptr;
    ko_test::SharedD3DContext()->PSGetShader(&pShader, nullptr, nullptr);
    if (pShader)
        pShader->Release();
    return pShader;
}

// Answers both shader creations with success but no object.
class CNoShaderDevice : public ko_test::CFakeD3D11Device
{
public:
    // Success with a null object gets past a check of the HRESULT, so the caller is refused only
    // by its later check of the pointer itself.
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const void*, SIZE_T, ID3D11ClassLinkage*,
                                                 ID3D11VertexShader** ppShader) override
    {
        *ppShader = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const void*, SIZE_T, ID3D11ClassLinkage*,
                                                ID3D11PixelShader** ppShader) override
    {
        *ppShader = nullptr;
        return S_OK;
    }
};

} // namespace

// Follows two pixel shaders from bytecode to a rendered texel, then checks that failed lookups
// leave the pipeline as it was.
TEST(ShaderObjects, CreatedShadersDrawAndAnUnknownIdKeepsTheBinding)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice     Device;
    ko_test::CPixelTarget    Target;
    // The compiled shaders keep a reference to the device and use it in their destructors, so
    // Device has to be declared before them.
    ko_test::CCompiledShader VertexShader(*Device, s_pszVS, "vs_4_0");
    ko_test::CCompiledShader Red(*Device, s_pszRedPS, "ps_4_0");
    ko_test::CCompiledShader Blue(*Device, s_pszBluePS, "ps_4_0");
    ASSERT_TRUE(Target.Ok());
    ASSERT_TRUE(VertexShader.Ok() && Red.Ok() && Blue.Ok());

    ASSERT_TRUE(Device->CreateVertexShader(VertexShader.Code(), VertexShader.Size(), 0));
    ASSERT_TRUE(Device->CreatePixelShader(Red.Code(), Red.Size(), 7));
    ASSERT_TRUE(Device->CreatePixelShader(Blue.Code(), Blue.Size(), 8));
    // Zero is an ordinary ID. Vertex and pixel shaders are registered separately, so
    // SetPixelShader(0) further down finds nothing although vertex shader 0 exists.
    ASSERT_NE(Device->_GetVertexShader(0), nullptr);

    Device->SetVertexShader(0);
    Device->SetPixelShader(7);
    EXPECT_EQ(BoundVertexShader(), Device->_GetVertexShader(0));
    EXPECT_EQ(BoundPixelShader(), Device->_GetPixelShader(7));
    ko_test::DrawPoint();
    KO_CHECK_COLOR(Target.Pixel(), 0xFFFF0000u, 2);

    Device->SetPixelShader(8);
    // After the clear, a draw that produces nothing reads back as 0 instead of the red left by the
    // first draw.
    Target.Clear();
    ko_test::DrawPoint();
    KO_CHECK_COLOR(Target.Pixel(), 0xFF0000FFu, 2);

    // Unregistered IDs only produce the message; the bound shaders stay.
    Device->SetPixelShader(0);
    Device->SetPixelShader(99);
    Device->SetVertexShader(99);
    EXPECT_EQ(BoundPixelShader(), Device->_GetPixelShader(8));
    EXPECT_EQ(BoundVertexShader(), Device->_GetVertexShader(0));

    // Vertex shader 0 and pixel shader 8 are still bound here. The context holds its own
    // references to bound shaders, so releasing the IDs does not pull them out from under the
    // pipeline.
    Device->ReleaseVertexShader(0);
    Device->ReleasePixelShader(7);
    Device->ReleasePixelShader(8);
    EXPECT_EQ(Device->_GetPixelShader(7), nullptr);
}

TEST(ShaderObjects, TakenIdKeepsTheFirstShader)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice     Device;
    ko_test::CCompiledShader Red(*Device, s_pszRedPS, "ps_4_0");
    ko_test::CCompiledShader Blue(*Device, s_pszBluePS, "ps_4_0");
    ko_test::CCompiledShader VertexShader(*Device, s_pszVS, "vs_4_0");
    ASSERT_TRUE(Red.Ok() && Blue.Ok() && VertexShader.Ok());

    ASSERT_TRUE(Device->CreatePixelShader(Red.Code(), Red.Size(), 3));
    // Only the address is borrowed here. The count of 1 expected below shows that neither this
    // lookup nor the refused creation leaves a reference behind.
    ID3D11PixelShader* pFirst = Device->_GetPixelShader(3);
    EXPECT_FALSE(Device->CreatePixelShader(Blue.Code(), Blue.Size(), 3));
    EXPECT_EQ(Device->_GetPixelShader(3), pFirst);
    EXPECT_EQ(ko_test::RefCount(pFirst), 1u);
    EXPECT_EQ(Device->m_PixelShaderMap.size(), 1u);

    // ID 3 is already taken by a pixel shader, yet this succeeds because the two kinds of shader
    // do not share an ID space.
    ASSERT_TRUE(Device->CreateVertexShader(VertexShader.Code(), VertexShader.Size(), 3));
    ID3D11VertexShader* pFirstVertex = Device->_GetVertexShader(3);
    EXPECT_FALSE(Device->CreateVertexShader(VertexShader.Code(), VertexShader.Size(), 3));
    EXPECT_EQ(Device->_GetVertexShader(3), pFirstVertex);

    Device->ReleasePixelShader(3);
    Device->ReleaseVertexShader(3);
}

TEST(ShaderObjects, BadInputFails)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice     Device;
    ko_test::CCompiledShader Red(*Device, s_pszRedPS, "ps_4_0");
    ASSERT_TRUE(Red.Ok());
    // sizeof counts the terminating zero, so 23 bytes are passed. The pointer and size are valid,
    // which leaves the rejection to Direct3D's own check of the bytecode.
    const char szJunk[] = "certainly not bytecode";

    EXPECT_FALSE(Device->CreateVertexShader(nullptr, 16, 1));
    EXPECT_FALSE(Device->CreatePixelShader(nullptr, 16, 1));
    EXPECT_FALSE(Device->CreatePixelShader(szJunk, sizeof(szJunk), 1));
    EXPECT_FALSE(Device->CreateVertexShader(Red.Code(), Red.Size(), 1)); // a pixel shader's bytecode
    EXPECT_TRUE(Device->m_VertexShaderMap.empty());
    EXPECT_TRUE(Device->m_PixelShaderMap.empty());
    // The two messages looked for come from creations that Direct3D itself rejected: the junk
    // bytes for the pixel shader and the wrong shader type for the vertex shader. The expected
    // text contains source line numbers, so it has to follow when those checks move.
    const std::string strLog = ko_test::ReadDeviceLog();
    EXPECT_NE(strLog.find("@ ko_graph_dx11::CRenderDeviceD3D11::CreatePixelShader:3684, CreatePixelShader\n"),
              std::string::npos);
    EXPECT_NE(strLog.find("@ ko_graph_dx11::CRenderDeviceD3D11::CreateVertexShader:3661, CreateVertexShader\n"),
              std::string::npos);

    // Without a Direct3D device nothing is created and nothing is bound.
    ko_graph_dx11::CRenderDeviceD3D11 NoDevice;
    EXPECT_FALSE(NoDevice.CreateVertexShader(Red.Code(), Red.Size(), 1));
    EXPECT_FALSE(NoDevice.CreatePixelShader(Red.Code(), Red.Size(), 1));
    // The setters return nothing, so all that is tested here is that they come back without a
    // context to bind to.
    NoDevice.SetVertexShader(1);
    NoDevice.SetPixelShader(1);
}

TEST(ShaderObjects, RefusalsLogTheirConditionAndLine)
{
    KO_REQUIRE_D3D();
    ko_test::CTestDevice              Device;
    ko_graph_dx11::CRenderDeviceD3D11 NoDevice;
    // The reference that comes with new belongs to the test, which gives it up with the Release
    // call at the end.
    CNoShaderDevice*                  pNoShaderDevice = new CNoShaderDevice;
    ko_test::CTestDevice              NoShader(pNoShaderDevice);
    ko_test::CCompiledShader VertexShader(*Device, s_pszVS, "vs_4_0");
    ko_test::CCompiledShader Red(*Device, s_pszRedPS, "ps_4_0");
    ASSERT_TRUE(VertexShader.Ok() && Red.Ok());
    // ID 1 is now taken for both kinds and ID 2 stays free. Cases using 1 on this device run into
    // the duplicate check, while SetVertexShader(2) and SetPixelShader(2) run into the failed
    // lookup.
    ASSERT_TRUE(Device->CreateVertexShader(VertexShader.Code(), VertexShader.Size(), 1));
    ASSERT_TRUE(Device->CreatePixelShader(Red.Code(), Red.Size(), 1));
    const void* pVS = VertexShader.Code();
    const UINT  uVS = VertexShader.Size();
    const void* pPS = Red.Code();
    const UINT  uPS = Red.Size();

    ko_test::CVerboseLog Verbose;
    const ko_test::RefusalCase aCases[] = {
        {"m_pD3DDevice", 3657, "CreateVertexShader", [&] { EXPECT_FALSE(NoDevice.CreateVertexShader(pVS, uVS, 2)); }},
        {"pFunction", 3658, "CreateVertexShader", [&] { EXPECT_FALSE(Device->CreateVertexShader(nullptr, uVS, 2)); }},
        {"pShader", 3662, "CreateVertexShader", [&] { EXPECT_FALSE(NoShader->CreateVertexShader(pVS, uVS, 2)); }},
        {"pairRet.second", 3665, "CreateVertexShader", [&] { EXPECT_FALSE(Device->CreateVertexShader(pVS, uVS, 1)); }},
        {"m_pD3DDevice", 3680, "CreatePixelShader", [&] { EXPECT_FALSE(NoDevice.CreatePixelShader(pPS, uPS, 2)); }},
        {"pFunction", 3681, "CreatePixelShader", [&] { EXPECT_FALSE(Device->CreatePixelShader(nullptr, uPS, 2)); }},
        {"pShader", 3685, "CreatePixelShader", [&] { EXPECT_FALSE(NoShader->CreatePixelShader(pPS, uPS, 2)); }},
        {"pairRet.second", 3688, "CreatePixelShader", [&] { EXPECT_FALSE(Device->CreatePixelShader(pPS, uPS, 1)); }},
        {"m_pD3DImmediateContext", 3720, "SetVertexShader", [&] { NoDevice.SetVertexShader(1); }},
        {"pShader", 3723, "SetVertexShader", [&] { Device->SetVertexShader(2); }},
        {"m_pD3DImmediateContext", 3738, "SetPixelShader", [&] { NoDevice.SetPixelShader(1); }},
        {"pShader", 3741, "SetPixelShader", [&] { Device->SetPixelShader(2); }},
    };
    ko_test::ExpectEachRefusalLogged(aCases);
    // A refused duplicate must neither add an entry nor remove the existing one, and a null object
    // must never be stored under an ID.
    EXPECT_EQ(Device->m_VertexShaderMap.size(), 1u);
    EXPECT_EQ(Device->m_PixelShaderMap.size(), 1u);
    EXPECT_TRUE(NoShader->m_VertexShaderMap.empty() && NoShader->m_PixelShaderMap.empty());

    pNoShaderDevice->Release();
    Device->ReleaseVertexShader(1);
    Device->ReleasePixelShader(1);
}
