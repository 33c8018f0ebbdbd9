// Debug names: every object the device makes carries one, read back here with
// GetPrivateData as a graphics debugger reads it; set once at creation, and
// a refused name never fails the creation.
#include <gtest/gtest.h>

#include <d3d11.h>

#include <string>
#include <vector>

#include "diagnostics/DebugName.h"
#include "fakes/FakeD3D11Device.h"
#include "fakes/ForwardingD3D11Device.h"
#include "harness/DebugNames.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"
#include "resources/ResourceTables.h"

using ko_graph_dx11::CRenderDeviceD3D11;
using ko_graph_dx11::HWTex;
using ko_graph_dx11::HWTexView;
using ko_test::CTestDevice;
using ko_test::DebugName;
using ko_test::EFakeCall;

namespace
{

// Checks that the Direct3D objects made by the render device carry the expected debug names. Tests
// build a table of NamedObject rows, and ExpectNames reads each name back and compares it. The
// DebugNames fixture makes its objects with CreateEverything, after which Expected looks them up
// in the device's caches and tables, so it must run second and before ReleaseEverything. The fake
// device counts naming calls and can refuse them, while the tests on the real device use a smaller
// set. The last tests cover the naming function itself, the public texture creations and the
// copies made by a read-back.
struct NamedObject
{
    // Only labels the row in a failure message; it is not part of the comparison.
    const char*        pszWhat;
    // Borrowed: the row takes no reference, so the object must outlive the table.
    ID3D11DeviceChild* pObject;
    std::string        strName;
};

void ExpectNames(const std::vector<NamedObject>& rTable)
{
    // EXPECT and not ASSERT, so one wrong name does not hide the rows after it.
    for (const NamedObject& r : rTable)
        EXPECT_EQ(DebugName(r.pObject), r.strName) << r.pszWhat;
}

// A texture record as a creation hands it to _StoreTexture, its objects made
// on pDevice: bViews picks SRV, RTV, DSV, the multisampled twin and its SRV.
HWTex MakeTexture(ID3D11Device* pDevice, UINT uType, DXGI_FORMAT eFormat, UINT uWidth, UINT uHeight, bool bSRV,
                  bool bRTV, bool bDSV, bool bMulti)
{
    HWTex Tex;
    Tex.type   = uType;
    // The record keeps the format that was asked for even where the texture below is made with
    // another one; the name is built from the record.
    Tex.format = eFormat;
    Tex.width  = uWidth;
    Tex.height = uHeight;
    D3D11_TEXTURE2D_DESC Desc = {};
    Desc.Width            = uWidth;
    Desc.Height           = uHeight;
    Desc.MipLevels        = 1;
    Desc.ArraySize        = 1;
    // A typeless format cannot have a view without a description, and a value above 115 is used as
    // one the name table lacks, so both are made as R8G8B8A8_UNORM. With (DXGI_FORMAT)200 the
    // texture is thus a plain RGBA one, while its record still says 200 and its name "unknown
    // format".
    Desc.Format           = eFormat == DXGI_FORMAT_R24G8_TYPELESS || (UINT)eFormat > 115 ? DXGI_FORMAT_R8G8B8A8_UNORM
                                                                                          : eFormat;
    Desc.SampleDesc.Count = 1;
    Desc.Usage            = D3D11_USAGE_DEFAULT;
    // Direct3D refuses a view whose bind flag the texture lacks, so the flags follow the views
    // made below.
    Desc.BindFlags        = (bSRV ? D3D11_BIND_SHADER_RESOURCE : 0) | (bRTV ? D3D11_BIND_RENDER_TARGET : 0);
    // A depth view needs a depth texture: typeless, so that shaders may read it.
    D3D11_SHADER_RESOURCE_VIEW_DESC DepthSrv = {};
    D3D11_DEPTH_STENCIL_VIEW_DESC   DepthDsv = {};
    if (bDSV)
    {
        // Overrides the substitute format chosen above: the texture is typeless, and each view
        // then picks its own reading of the same bits, depth alone for shaders and depth with
        // stencil for the output merger.
        Desc.Format = DXGI_FORMAT_R24G8_TYPELESS;
        Desc.BindFlags |= D3D11_BIND_DEPTH_STENCIL;
        DepthSrv.Format              = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
        DepthSrv.ViewDimension       = D3D11_SRV_DIMENSION_TEXTURE2D;
        // Must be set by hand: the description starts zeroed, and a view of 0 mip levels is
        // invalid.
        DepthSrv.Texture2D.MipLevels = 1;
        DepthDsv.Format              = DXGI_FORMAT_D24_UNORM_S8_UINT;
        DepthDsv.ViewDimension       = D3D11_DSV_DIMENSION_TEXTURE2D;
    }
    // The ASSERT macros return without a value and so cannot be used in a function that returns a
    // texture; a failure is recorded and the function runs on.
    EXPECT_EQ(pDevice->CreateTexture2D(&Desc, nullptr, Tex.pTex.Put()), S_OK);
    if (bSRV)
    {
        // A null description takes the texture's own format, which works for typed textures only;
        // the typeless depth texture needs DepthSrv.
        EXPECT_EQ(pDevice->CreateShaderResourceView(Tex.pTex.Get(), bDSV ? &DepthSrv : nullptr, Tex.pSRV.Put()), S_OK);
    }
    if (bRTV)
    {
        EXPECT_EQ(pDevice->CreateRenderTargetView(Tex.pTex.Get(), nullptr, Tex.pRTV.Put()), S_OK);
    }
    if (bDSV)
    {
        EXPECT_EQ(pDevice->CreateDepthStencilView(Tex.pTex.Get(), &DepthDsv, Tex.pDSV.Put()), S_OK);
    }
    if (bMulti)
    {
        // The twin is made from the same description with one sample: only its place in the record
        // matters for the name. Its view has no description, so bMulti goes with bSRV and without
        // bDSV.
        EXPECT_EQ(pDevice->CreateTexture2D(&Desc, nullptr, Tex.pMultiTex.Put()), S_OK);
        EXPECT_EQ(pDevice->CreateShaderResourceView(Tex.pMultiTex.Get(), nullptr, Tex.pMultiSRV.Put()), S_OK);
    }
    return Tex;
}

// Makes one object of every kind the device makes without a window: the
// default states and one more blend state, both stages' constant buffers, a
// shader of each stage, a vertex declaration, a vertex and an index buffer,
// the viewport quad and three textures.
class DebugNames : public testing::Test
{
protected:
    void CreateEverything(CRenderDeviceD3D11& rDevice)
    {
        // Just the four letters of a shader container's start and zeros, 16 bytes in all. The fake
        // device takes it, but a real one would refuse it, so this function is used with the fake
        // only.
        static const BYTE s_abyBytecode[16] = {'D', 'X', 'B', 'C'};
        const float afRegister[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        ID3D11Device* pD3DDevice = rDevice.m_pD3DDevice;

        rDevice.m_Caps.uMaxAnisotropy = 16;
        rDevice._SetDefaultStates();
        // The first commit fills entry 0 of the state caches. Turning blending on and committing
        // again adds blend entry 1, so the order of these steps decides the numbers #0 and #1 in
        // the expected names.
        Commit(rDevice);
        rDevice.SetRenderState(ko_graph_dx11::RS_BLEND_ENABLE, 1);
        Commit(rDevice);
        // Both stages are written before the commit, since the table expects a constant buffer for
        // each.
        rDevice.SetVertexShaderConstantF(0, afRegister, 1);
        rDevice.SetPixelShaderConstantF(0, afRegister, 1);
        Commit(rDevice);
        // Ids belong to a kind of object: 17 is both a vertex shader and a vertex buffer here, 18
        // both a pixel shader and an index buffer, and the pairs live side by side.
        m_bVertexShader = rDevice.CreateVertexShader(s_abyBytecode, sizeof(s_abyBytecode), 17);
        m_bPixelShader  = rDevice.CreatePixelShader(s_abyBytecode, sizeof(s_abyBytecode), 18);
        m_bLayout       = rDevice.CreateVertexDeclaration(s_abyBytecode, sizeof(s_abyBytecode), 0x402, 5);
        m_bBuffers[0]   = rDevice.CreateVertexBuffer(4096, ko_graph_dx11::USAGE_DYNAMIC, 0, 17, 0, nullptr);
        // The size is that of the array, which gives the "16 bytes" in the expected name; usage 0
        // gives "static".
        m_bBuffers[1]   = rDevice.CreateIndexBuffer(sizeof(s_abyBytecode), 0, 0, 0, 18, 0, s_abyBytecode);
        // The quad's vertex buffer is made by drawing it, not by a creation call. This is the one
        // draw the fixture issues, and the journal count in the first test includes it.
        rDevice.DrawViewportPrimitive();
        m_bTextures[0]  = rDevice._StoreTexture(1204, MakeTexture(pD3DDevice, ko_graph_dx11::TEXKIND_RENDER_TARGET,
                                                                  DXGI_FORMAT_R16G16B16A16_FLOAT, 1280, 720, true,
                                                                  true, false, true));
        // The depth record has no render target view and no twin, so its names end in SRV and DSV
        // only.
        m_bTextures[1]  = rDevice._StoreTexture(7, MakeTexture(pD3DDevice, ko_graph_dx11::TEXKIND_INTZ,
                                                               DXGI_FORMAT_R24G8_TYPELESS, 64, 32, true, false,
                                                               true, false));
        // A format past the name table still gives a name.
        m_bTextures[2]  = rDevice._StoreTexture(9, MakeTexture(pD3DDevice, ko_graph_dx11::TEXKIND_MEMORY,
                                                               (DXGI_FORMAT)200, 16, 16, true, false, false, false));
    }
    static void Commit(CRenderDeviceD3D11& rDevice)
    {
        // Commits by hand what a draw would need, so that the states and constant buffers exist
        // without adding a draw to the fake context's journal.
        rDevice._CommitRenderStates();
        rDevice._CommitSamplerStates();
        rDevice._CommitShaderConstants();
    }
    static std::vector<NamedObject> Expected(CRenderDeviceD3D11& rDevice)
    {
        // The objects are looked up by the ids used in CreateEverything. Entries are read without
        // a check, so the second blend state must already exist.
        const HWTexView Target = rDevice._GetTexture(1204);
        const HWTexView Depth  = rDevice._GetTexture(7);
        const HWTexView Image  = rDevice._GetTexture(9);
        // A texture name is built from its id, kind, format without the DXGI_FORMAT_ prefix, and
        // size; the views and the twin add a suffix to the same text, as in "texture 1204 (...)
        // MSAA SRV".
        const std::string strTarget = "texture 1204 (render target, R16G16B16A16_FLOAT, 1280x720)";
        const std::string strDepth  = "texture 7 (INTZ depth, R24G8_TYPELESS, 64x32)";
        return {
            {"first blend state", rDevice.m_BlendGroup.m_Cache.m_pEntries[0].pObject, "blend state #0"},
            {"second blend state", rDevice.m_BlendGroup.m_Cache.m_pEntries[1].pObject, "blend state #1"},
            {"rasterizer state", rDevice.m_RasterGroup.m_Cache.m_pEntries[0].pObject, "rasterizer state #0"},
            {"depth-stencil state", rDevice.m_DepthGroup.m_Cache.m_pEntries[0].pObject, "depth-stencil state #0"},
            {"sampler state", rDevice.m_SamplerGroup.m_Cache.m_pEntries[0].pObject, "sampler state #0"},
            {"vertex constants", rDevice.m_ShaderConstants.m_pBuffer[0], "vertex constants"},
            {"pixel constants", rDevice.m_ShaderConstants.m_pBuffer[1], "pixel constants"},
            {"vertex shader", rDevice._GetVertexShader(17), "vertex shader 17"},
            {"pixel shader", rDevice._GetPixelShader(18), "pixel shader 18"},
            {"vertex declaration", rDevice._GetVertexDecl(5), "vertex declaration 5 (mask 0x402)"},
            {"vertex buffer", rDevice._GetVertexBuffer(17), "vertex buffer 17 (dynamic, 4096 bytes)"},
            {"index buffer", rDevice._GetIndexBuffer(18), "index buffer 18 (static, 16 bytes)"},
            {"viewport quad", rDevice.m_pViewportQuadVB, "viewport quad"},
            {"render target", Target.pTex, strTarget},
            {"render target SRV", Target.pSRV, strTarget + " SRV"},
            {"render target RTV", Target.pRTV, strTarget + " RTV"},
            {"multisampled twin", Target.pMultiTex, strTarget + " MSAA"},
            {"multisampled twin SRV", Target.pMultiSRV, strTarget + " MSAA SRV"},
            {"INTZ depth", Depth.pTex, strDepth},
            {"INTZ SRV", Depth.pSRV, strDepth + " SRV"},
            {"INTZ DSV", Depth.pDSV, strDepth + " DSV"},
            {"image", Image.pTex, "texture 9 (image, unknown format, 16x16)"},
        };
    }
    void ExpectCreated()
    {
        EXPECT_TRUE(m_bVertexShader);
        EXPECT_TRUE(m_bPixelShader);
        EXPECT_TRUE(m_bLayout);
        // Void, so a caller goes on after a failure here; the null checks and name checks that
        // follow still report their own rows.
        for (bool bMade : m_bBuffers)
            EXPECT_TRUE(bMade);
        for (bool bStored : m_bTextures)
            EXPECT_TRUE(bStored);
    }
    static void ReleaseEverything(CRenderDeviceD3D11& rDevice)
    {
        // Gives back the objects that have an id. The cached states, the constant buffers and the
        // viewport quad have none and are not touched.
        rDevice.ReleaseVertexShader(17);
        rDevice.ReleasePixelShader(18);
        rDevice.ReleaseVertexDeclaration(5);
        rDevice.ReleaseVertexBuffer(17);
        rDevice.ReleaseIndexBuffer(18);
        for (UINT uResId : {1204u, 7u, 9u})
            rDevice.ReleaseTexture(uResId);
    }

    // The results start as false, so a creation step that is left out fails ExpectCreated as a
    // refused one does.
    bool m_bVertexShader = false;
    bool m_bPixelShader  = false;
    bool m_bLayout       = false;
    bool m_bTextures[3]  = {};
    bool m_bBuffers[2]   = {};
};

} // namespace

TEST_F(DebugNames, EveryObjectMadeIsNamedOnceAndDrawsAddNoNames)
{
    CTestDevice Device(CTestDevice::Fake);
    CreateEverything(*Device);
    ExpectCreated();
    // Must hold before Expected is called, because that reads blend entry 1.
    ASSERT_EQ(Device->m_BlendGroup.m_Cache.m_uCount, 2u);
    ExpectNames(Expected(*Device));

    // Draws that rebind cached states, write constants and reuse the quad
    // name nothing.
    const UINT uNames = Device.FakeDevice()->Calls(EFakeCall::SetPrivateData);
    const float afRegister[4] = {};
    for (UINT i = 0; i < 4; ++i)
    {
        // i & 1 gives 0, 1, 0, 1: the two blend states already cached are bound in turn, and no
        // third may appear.
        Device->SetRenderState(ko_graph_dx11::RS_BLEND_ENABLE, i & 1);
        Device->SetVertexShaderConstantF(1, afRegister, 1);
        Device->DrawPrimitive(ko_graph_dx11::PT_TRIANGLE_LIST, 0, 1);
        Device->DrawViewportPrimitive();
    }
    // Four rounds of two draws and the quad drawn in CreateEverything make 9. This shows that the
    // draws really ran, without which an unchanged name count would prove nothing.
    EXPECT_EQ(Device.FakeContext()->Journal().Count(EFakeCall::Draw), 4u * 2 + 1);
    EXPECT_EQ(Device.FakeDevice()->Calls(EFakeCall::SetPrivateData), uNames);
    EXPECT_EQ(Device->m_BlendGroup.m_Cache.m_uCount, 2u);
    ReleaseEverything(*Device);
}

TEST_F(DebugNames, ARefusedNameFailsNoCreation)
{
    CTestDevice Device(CTestDevice::Fake);
    // Set before anything is made, so that the refusal meets the first object as well.
    Device.FakeDevice()->FailCall(EFakeCall::SetPrivateData, E_OUTOFMEMORY);
    CreateEverything(*Device);
    ExpectCreated();
    // The table has 22 rows, each needing at least one attempt. It is a lower bound because
    // objects outside the table are named too, such as the view of texture 9.
    EXPECT_GE(Device.FakeDevice()->Calls(EFakeCall::SetPrivateData), 22u);
    for (const NamedObject& r : Expected(*Device))
    {
        // Without this check a row whose creation failed could be mistaken for an object that
        // merely lost its name.
        EXPECT_TRUE(r.pObject != nullptr) << r.pszWhat;
        EXPECT_EQ(DebugName(r.pObject), "<no name>") << r.pszWhat;
    }
    // The states are bound as without names.
    EXPECT_EQ(Device->m_BlendGroup.m_nBound, 1);
    // The bound numbers are cache indexes: blend entry 1 is the state committed last, with
    // blending on, and sampler slot 15 uses entry 0, the first sampler state.
    EXPECT_EQ(Device->m_SamplerGroup.m_nBound[15], 0);
    ReleaseEverything(*Device);
}

// Wine keeps names as Direct3D does: on the real device the same table holds.
TEST_F(DebugNames, TheRealDeviceKeepsTheNames)
{
    KO_REQUIRE_D3D();
    // The context is shared with other tests, so bindings left by them are dropped first, and this
    // test's own are dropped at its end.
    ko_test::SharedD3DContext()->ClearState();
    CTestDevice Device;
    Device->m_Caps.uMaxAnisotropy = 16;
    Device->_SetDefaultStates();
    Commit(*Device);
    const float afRegister[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    Device->SetPixelShaderConstantF(0, afRegister, 1);
    Commit(*Device);
    ASSERT_TRUE(Device->_StoreTexture(1204, MakeTexture(Device->m_pD3DDevice, ko_graph_dx11::TEXKIND_RENDER_TARGET,
                                                        DXGI_FORMAT_R16G16B16A16_FLOAT, 64, 64, true, true, false,
                                                        false)));
    const HWTexView Target = Device->_GetTexture(1204);
    const std::string strTarget = "texture 1204 (render target, R16G16B16A16_FLOAT, 64x64)";
    const ko_graph_dx11::CShaderConstantGroup& rConstants = Device->m_ShaderConstants;
    // Where m_pContext1 is set the constants live in one ring buffer, otherwise in a buffer for
    // each stage. Which case applies depends on the device at run time, so the row is picked here;
    // only the pixel stage was written, hence m_pBuffer[1].
    ExpectNames({
        {"blend state", Device->m_BlendGroup.m_Cache.m_pEntries[0].pObject, "blend state #0"},
        {"sampler state", Device->m_SamplerGroup.m_Cache.m_pEntries[0].pObject, "sampler state #0"},
        rConstants.m_Ring.m_pContext1 ? NamedObject{"constant ring", rConstants.m_Ring.m_pBuffer, "constant ring"}
                                      : NamedObject{"pixel constants", rConstants.m_pBuffer[1], "pixel constants"},
        {"render target", Target.pTex, strTarget},
        {"render target RTV", Target.pRTV, strTarget + " RTV"},
    });
    Device->ReleaseTexture(1204);
    ko_test::SharedD3DContext()->ClearState();
}

TEST(DebugName, ALongNameIsCutAndANullObjectIgnored)
{
    // Reference counted and made with one reference, so it ends with Release below and not with
    // delete.
    ko_test::CFakeD3D11Device* pFake = new ko_test::CFakeD3D11Device;
    D3D11_BLEND_DESC Desc = {};
    Desc.RenderTarget[0].RenderTargetWriteMask = 0xF;
    ID3D11BlendState* pState = nullptr;
    ASSERT_EQ(pFake->CreateBlendState(&Desc, &pState), S_OK);

    // The full text would be 300 letters and " #1", 303 characters. The expected result is
    // DEBUG_NAME_MAX letters alone: the cut drops the end, number included, and the name is still
    // set.
    ko_graph_dx11::SetDebugName(pState, "%s #%d", std::string(300, 'x').c_str(), 1);
    EXPECT_EQ(DebugName(pState), std::string(ko_graph_dx11::DEBUG_NAME_MAX, 'x'));
    ko_graph_dx11::SetDebugName(static_cast<ID3D11DeviceChild*>(nullptr), "nothing");
    // One call for the long name and none for the null object.
    EXPECT_EQ(pFake->Calls(EFakeCall::SetPrivateData), 1u);

    pState->Release();
    pFake->Release();
}

// The creation slots name through the record they store: kind, the format
// the record reports and the size.
TEST(DebugName, TheTextureCreationsNameEveryObjectTheyMake)
{
    CTestDevice Device(CTestDevice::Fake);
    Device->m_nMsaaQualityLevels = 1; // render targets get their multisampled twin
    UINT uDynamicFormat = ko_graph_dx11::TEXTURE_FORMAT_BC1;
    BYTE byMips         = 1;
    ASSERT_TRUE(Device->CreateTextureDynamic(1, &uDynamicFormat, 256, 128, &byMips));
    ASSERT_TRUE(Device->CreateTextureRenderTarget(1204, ko_graph_dx11::TEXTURE_FORMAT_R16G16B16A16F, 1280, 720, true,
                                                  false));
    // The name tells the format held in the record: this creation records R32_FLOAT, while the
    // fixture's handmade INTZ record says R24G8_TYPELESS.
    ASSERT_TRUE(Device->CreateTextureINTZ(3, 64, 32));
    ASSERT_TRUE(Device->CreateTextureDepthStencil(4, 64, 32));
    ASSERT_TRUE(Device->CreateTextureRandom(5, 4, 8));
    // 4 x 4 pixels of 4 bytes, 64 bytes, which is also the nDataSize given to the device.
    BYTE       abyPixels[4 * 4 * 4] = {};
    CImageData Image                = {};
    Image.nWidth     = 4;
    Image.nHeight    = 4;
    Image.nDataSize  = sizeof(abyPixels);
    // The host's pixel format, not the texture's: the name expected below says R8G8B8A8_UNORM.
    Image.nFormat    = ko_graph_dx11::IMAGE_FORMAT_ARGB;
    Image.nMipLevels = 1;
    Image.pPixels    = abyPixels;
    ASSERT_TRUE(Device->CreateTextureByMem(6, false, 0, 0, 0, 0, 0, 0, 0, &Image, false));

    const std::string strTarget = "texture 1204 (render target, R16G16B16A16_FLOAT, 1280x720)";
    const HWTexView   Target    = Device->_GetTexture(1204);
    ExpectNames({
        {"dynamic", Device->_GetTexture(1).pTex, "texture 1 (dynamic, BC1_UNORM, 256x128)"},
        {"dynamic SRV", Device->_GetTexture(1).pSRV, "texture 1 (dynamic, BC1_UNORM, 256x128) SRV"},
        {"render target", Target.pTex, strTarget},
        {"render target SRV", Target.pSRV, strTarget + " SRV"},
        {"render target RTV", Target.pRTV, strTarget + " RTV"},
        {"multisampled twin", Target.pMultiTex, strTarget + " MSAA"},
        {"multisampled SRV", Target.pMultiSRV, strTarget + " MSAA SRV"},
        {"INTZ", Device->_GetTexture(3).pTex, "texture 3 (INTZ depth, R32_FLOAT, 64x32)"},
        {"INTZ DSV", Device->_GetTexture(3).pDSV, "texture 3 (INTZ depth, R32_FLOAT, 64x32) DSV"},
        {"depth-stencil DSV", Device->_GetTexture(4).pDSV, "texture 4 (depth-stencil, D16_UNORM, 64x32) DSV"},
        {"random", Device->_GetTexture(5).pTex, "texture 5 (random directions, R16G16B16A16_FLOAT, 4x4)"},
        {"host image", Device->_GetTexture(6).pTex, "texture 6 (image, R8G8B8A8_UNORM, 4x4)"},
        {"host image SRV", Device->_GetTexture(6).pSRV, "texture 6 (image, R8G8B8A8_UNORM, 4x4) SRV"},
    });
    for (UINT uResId : {1u, 1204u, 3u, 4u, 5u, 6u})
        Device->ReleaseTexture(uResId);
}

namespace
{

// Keeps every 2D texture the real device makes alive while it lives, so the
// read-back's passing copies can be read after the call.
class CKeepingDevice : public ko_test::CForwardingD3D11Device
{
public:
    using CForwardingD3D11Device::CForwardingD3D11Device;

    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture2D** ppTexture2D) override
    {
        HRESULT hr = CForwardingD3D11Device::CreateTexture2D(pDesc, pInitialData, ppTexture2D);
        // Direct3D allows a null ppTexture2D to test a description only and then answers S_FALSE,
        // which SUCCEEDED accepts, so the pointer needs its own check.
        if (SUCCEEDED(hr) && ppTexture2D && *ppTexture2D)
        {
            (*ppTexture2D)->AddRef();
            // Kept in order of creation, which the read-back test relies on when it takes entry 0
            // as the resolved copy and entry 1 as the staging copy.
            m_Made.push_back(*ppTexture2D);
        }
        return hr;
    }

    // Holds one reference for each entry, given back in the destructor.
    std::vector<ID3D11Texture2D*> m_Made;

protected:
    // Protected, because the object ends through its last Release and must not be deleted or put
    // on the stack.
    ~CKeepingDevice() override
    {
        for (ID3D11Texture2D* pTexture : m_Made)
            pTexture->Release();
    }
};

} // namespace

// A multisampled target read back: the resolved and the staging copy are
// named, and counted as made and given back in the same frame.
TEST(DebugName, TheReadBackNamesAndCountsItsCopies)
{
    KO_REQUIRE_D3D();
    ID3D11Device*        pD3D     = ko_test::SharedD3DDevice();
    ID3D11DeviceContext* pContext = ko_test::SharedD3DContext();
    // 8 x 4 texels, one mip level, one slice, 4 samples: a staging copy cannot be taken straight
    // from a multisampled texture, so the read-back needs a resolved copy in between.
    D3D11_TEXTURE2D_DESC Desc     = {8, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {4, 0}, D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D*        pTarget = nullptr;
    ID3D11RenderTargetView* pView   = nullptr;
    ASSERT_EQ(pD3D->CreateTexture2D(&Desc, nullptr, &pTarget), S_OK);
    ASSERT_EQ(pD3D->CreateRenderTargetView(pTarget, nullptr, &pView), S_OK);
    pContext->OMSetRenderTargets(1, &pView, nullptr);
    // The binding holds its own reference to the view, so this one can go at once; the target
    // stays bound for the read-back.
    pView->Release();

    CKeepingDevice* pKeeping = new CKeepingDevice(pD3D);
    UINT uSupport = 0;
    pD3D->CheckFormatSupport(DXGI_FORMAT_R8G8B8A8_UNORM, &uSupport);
    // Keeps the bits the real device reports and adds the resolve bit, so that a format query
    // through the wrapper reports resolving as supported whatever the real device says.
    pKeeping->SetFormatSupport(DXGI_FORMAT_R8G8B8A8_UNORM, uSupport | D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE);
    {
        // The inner scope ends the render device before the wrapper it works on is released.
        CTestDevice Device(pKeeping, pContext);
        // 8 x 4 pixels of 4 bytes, 128 bytes, owned by the vector; the image only points into it.
        std::vector<BYTE> Pixels(8 * 4 * 4);
        CImageData Image = {};
        Image.nWidth     = 8;
        Image.nHeight    = 4;
        Image.nDataSize  = (INT)Pixels.size();
        Image.pPixels    = Pixels.data();
        ASSERT_TRUE(Device->BeginFrame(0));
        EXPECT_TRUE(Device->SaveRenderTargetToImage(&Image, 0, false));
        // Stops the test before the two entries are read. The target itself was made on the real
        // device directly, so it is not among them.
        ASSERT_EQ(pKeeping->m_Made.size(), 2u);
        EXPECT_EQ(DebugName(pKeeping->m_Made[0]), "read-back resolve (R8G8B8A8_UNORM, 8x4)");
        EXPECT_EQ(DebugName(pKeeping->m_Made[1]), "read-back staging (R8G8B8A8_UNORM, 8x4)");
        // Starting the next frame closes the one with the read-back; the statistics asked for
        // below are those of that finished frame.
        ASSERT_TRUE(Device->BeginFrame(0));
        RenderDeviceStatsDX Stats = {};
        // The caller states the size of its structure before the call.
        Stats.uSize = sizeof(Stats);
        ASSERT_TRUE(GetRenderDeviceStatsDX(Device.Get(), &Stats));
        // The resolved and the staging copy. The references held by the wrapper keep both textures
        // alive but do not change the counts, which follow what the render device makes and gives
        // back.
        EXPECT_EQ(Stats.uTexturesCreated, 2u);
        EXPECT_EQ(Stats.uTexturesReleased, 2u);
    }
    pKeeping->Release();
    // Unbinds the view, which still refers to the target, before the test drops its own reference
    // to it.
    pContext->ClearState();
    pTarget->Release();
}
