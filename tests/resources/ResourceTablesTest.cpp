// The six ID tables with real Direct3D objects: what a lookup lends, what an
// insert keeps, what a release gives back, and that the tables are apart.
#include <gtest/gtest.h>

#include <string.h>

#include <utility>

#include "harness/RawScene.h"
#include "harness/TestDevice.h"

using ko_graph_dx11::CRenderDeviceD3D11;
using ko_graph_dx11::HWTex;
using ko_graph_dx11::HWTexView;
using ko_test::RefCount;

namespace
{

// Checks the device's lookup tables by watching the reference counts of real Direct3D objects. The
// fixture's helpers hand out objects with one creation reference, an insert or a texture store
// takes that reference over, and a CWatch adds one of its own so the object outlives the table. A
// watched object therefore counts 2 while a table holds it and 1 once the table has let go.
// InsertResource keeps the first object under an ID, while _StoreTexture replaces it. Watches and
// views of a record must be taken before the record is moved into the table, because the move
// empties it.
class ResourceTables : public testing::Test
{
protected:
    void SetUp() override
    {
        KO_REQUIRE_D3D();
        m_pD3D = ko_test::SharedD3DDevice();
    }

    // The caller owns the one creation reference and passes it on by inserting the buffer into a
    // table. A failed creation is reported through EXPECT, since ASSERT cannot be used in a
    // function that returns a value, and the result is then null.
    ID3D11Buffer* NewBuffer(UINT uBind)
    {
        D3D11_BUFFER_DESC Desc = {64, D3D11_USAGE_DEFAULT, uBind, 0, 0, 0};
        ID3D11Buffer* pBuffer = nullptr;
        EXPECT_EQ(m_pD3D->CreateBuffer(&Desc, nullptr, &pBuffer), S_OK);
        return pBuffer;
    }
    ID3D11Texture2D* NewTexture()
    {
        // One mip level and one sample, with both bind flags set, because NewTargetRecord makes a
        // shader view and a target view of the same texture.
        D3D11_TEXTURE2D_DESC Desc = {4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, 0, 0};
        ID3D11Texture2D* pTexture = nullptr;
        EXPECT_EQ(m_pD3D->CreateTexture2D(&Desc, nullptr, &pTexture), S_OK);
        return pTexture;
    }
    // A complete render-target record: texture, shader view, target view.
    HWTex NewTargetRecord()
    {
        HWTex Tex;
        Tex.type   = ko_graph_dx11::TEXKIND_RENDER_TARGET;
        // The CComRef adopts the creation reference without adding another. The tests depend on
        // this: with a second reference a released texture would still count 2 under its watch,
        // not 1.
        Tex.pTex   = ko_graph_dx11::CComRef<ID3D11Texture2D>(NewTexture());
        Tex.format = DXGI_FORMAT_R8G8B8A8_UNORM;
        Tex.width  = 4;
        Tex.height = 4;
        // Without a texture there is nothing to make views of, so the record comes back with empty
        // references and the failure already reported by NewTexture.
        if (Tex.pTex)
        {
            EXPECT_EQ(m_pD3D->CreateShaderResourceView(Tex.pTex.Get(), nullptr, Tex.pSRV.Put()), S_OK);
            EXPECT_EQ(m_pD3D->CreateRenderTargetView(Tex.pTex.Get(), nullptr, Tex.pRTV.Put()), S_OK);
        }
        return Tex;
    }

    ko_test::CTestDevice m_Device;
    ID3D11Device*        m_pD3D = nullptr;
};

// Extra references on an object so that a test can watch the count fall.
struct CWatch
{
    // The object must not be null. The added reference keeps it alive after the table gives up its
    // own, so Refs() can still be asked for and raw pointers to it can still be compared.
    explicit CWatch(IUnknown* pObject) : m_pObject(pObject) { m_pObject->AddRef(); }
    ~CWatch() { m_pObject->Release(); }
    ULONG Refs() const { return RefCount(m_pObject); }
    IUnknown* m_pObject;
};

} // namespace

TEST_F(ResourceTables, ADuplicateIdKeepsTheFirstObjectAndReleasesTheOffered)
{
    CRenderDeviceD3D11& d = *m_Device;
    ID3D11Buffer* pFirst  = NewBuffer(D3D11_BIND_VERTEX_BUFFER);
    ID3D11Buffer* pSecond = NewBuffer(D3D11_BIND_VERTEX_BUFFER);
    ASSERT_TRUE(pFirst && pSecond);
    // Each buffer now counts 2: its creation reference and the watch's. Inserting does not change
    // that for the first buffer, as the table takes over the creation reference, while the refused
    // second one drops to 1.
    CWatch First(pFirst), Second(pSecond);

    EXPECT_TRUE(ko_graph_dx11::InsertResource(d.m_VertexBufferMap, 7, pFirst));
    EXPECT_FALSE(ko_graph_dx11::InsertResource(d.m_VertexBufferMap, 7, pSecond));
    EXPECT_EQ(d._GetVertexBuffer(7), pFirst);
    EXPECT_EQ(Second.Refs(), 1u) << "the offered object was not released";
    EXPECT_EQ(First.Refs(), 2u) << "a lookup must lend without a reference";

    d.ReleaseVertexBuffer(7);
    EXPECT_EQ(First.Refs(), 1u);
    EXPECT_TRUE(d._GetVertexBuffer(7) == nullptr);
}

// Puts six kinds of object under ID 7 and releases them one table at a time, so a release that
// used the wrong table would show up in another object's count.
TEST_F(ResourceTables, TheSameNumberNamesOneObjectPerTable)
{
    CRenderDeviceD3D11& d = *m_Device;
    ID3DBlob* pVSCode = ko_test::CompileRawHlsl("float4 main(float4 p : POSITION) : SV_Position { return p; }", "vs_4_0");
    ID3DBlob* pPSCode = ko_test::CompileRawHlsl("float4 main() : SV_Target { return float4(1, 0, 0, 1); }", "ps_4_0");
    ASSERT_TRUE(pVSCode && pPSCode);
    ID3D11VertexShader* pVS = nullptr;
    ID3D11PixelShader*  pPS = nullptr;
    ID3D11InputLayout*  pLayout = nullptr;
    // Has to match the vertex shader's input, a float4 POSITION, because CreateInputLayout
    // validates the element against the signature in the shader's bytecode.
    const D3D11_INPUT_ELEMENT_DESC Element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
                                              D3D11_INPUT_PER_VERTEX_DATA, 0};
    ASSERT_EQ(m_pD3D->CreateVertexShader(pVSCode->GetBufferPointer(), pVSCode->GetBufferSize(), nullptr, &pVS), S_OK);
    ASSERT_EQ(m_pD3D->CreatePixelShader(pPSCode->GetBufferPointer(), pPSCode->GetBufferSize(), nullptr, &pPS), S_OK);
    ASSERT_EQ(m_pD3D->CreateInputLayout(&Element, 1, pVSCode->GetBufferPointer(), pVSCode->GetBufferSize(), &pLayout),
              S_OK);
    // The bytecode is needed until the input layout exists, so the blobs go here and not right
    // after the shaders are created.
    pVSCode->Release();
    pPSCode->Release();
    ID3D11Buffer* pVB = NewBuffer(D3D11_BIND_VERTEX_BUFFER);
    ID3D11Buffer* pIB = NewBuffer(D3D11_BIND_INDEX_BUFFER);
    HWTex Tex = NewTargetRecord();
    // Saved before the record is moved into the table, which leaves Tex.pTex null. The lookup
    // below is compared with this pointer.
    ID3D11Texture2D* pTex = Tex.pTex.Get();
    CWatch WatchVB(pVB), WatchIB(pIB), WatchVS(pVS), WatchPS(pPS), WatchLayout(pLayout), WatchTex(pTex);

    EXPECT_TRUE(ko_graph_dx11::InsertResource(d.m_VertexBufferMap, 7, pVB));
    EXPECT_TRUE(ko_graph_dx11::InsertResource(d.m_IndexBufferMap, 7, pIB));
    EXPECT_TRUE(ko_graph_dx11::InsertResource(d.m_VertexShaderMap, 7, pVS));
    EXPECT_TRUE(ko_graph_dx11::InsertResource(d.m_PixelShaderMap, 7, pPS));
    EXPECT_TRUE(ko_graph_dx11::InsertResource(d.m_VertexDeclMap, 7, pLayout));
    EXPECT_TRUE(d._StoreTexture(7, std::move(Tex)));

    EXPECT_EQ(d._GetVertexBuffer(7), pVB);
    EXPECT_EQ(d._GetIndexBuffer(7), pIB);
    EXPECT_EQ(d._GetVertexShader(7), pVS);
    EXPECT_EQ(d._GetPixelShader(7), pPS);
    EXPECT_EQ(d._GetVertexDecl(7), pLayout);
    EXPECT_EQ(d._GetTexture(7).pTex, pTex);

    // Each release touches its own table only; a second release does nothing.
    struct
    {
        void (CRenderDeviceD3D11::*pfnRelease)(UINT);
        CWatch* pWatch;
    } aReleases[] = {
        {&CRenderDeviceD3D11::ReleaseVertexBuffer, &WatchVB},   {&CRenderDeviceD3D11::ReleaseIndexBuffer, &WatchIB},
        {&CRenderDeviceD3D11::ReleaseVertexShader, &WatchVS},   {&CRenderDeviceD3D11::ReleasePixelShader, &WatchPS},
        {&CRenderDeviceD3D11::ReleaseVertexDeclaration, &WatchLayout}, {&CRenderDeviceD3D11::ReleaseTexture, &WatchTex},
    };
    for (size_t i = 0; i < sizeof(aReleases) / sizeof(aReleases[0]); ++i)
    {
        // Expected to be 2, the table's reference and the watch's. The release is called twice and
        // the count may fall by one only: a second drop would take the reference that belongs to
        // the watch.
        ULONG uBefore = aReleases[i].pWatch->Refs();
        (d.*aReleases[i].pfnRelease)(7);
        (d.*aReleases[i].pfnRelease)(7);
        EXPECT_EQ(aReleases[i].pWatch->Refs(), uBefore - 1) << "release " << i;
        // Tables later in the list have not been released yet, so their objects must still count
        // 2. Earlier ones are left out because they are already down to 1.
        for (size_t j = i + 1; j < sizeof(aReleases) / sizeof(aReleases[0]); ++j)
            EXPECT_EQ(aReleases[j].pWatch->Refs(), 2u) << "release " << i << " reached table " << j;
    }
    EXPECT_TRUE(d._GetVertexBuffer(7) == nullptr && d._GetIndexBuffer(7) == nullptr &&
                d._GetVertexShader(7) == nullptr && d._GetPixelShader(7) == nullptr &&
                d._GetVertexDecl(7) == nullptr && d._GetTexture(7).IsNull());
}

TEST_F(ResourceTables, UnknownIdsFindNothingAndReleaseNothing)
{
    CRenderDeviceD3D11& d = *m_Device;
    ID3D11Buffer* pVB = NewBuffer(D3D11_BIND_VERTEX_BUFFER);
    CWatch Watch(pVB);
    ASSERT_TRUE(ko_graph_dx11::InsertResource(d.m_VertexBufferMap, 0, pVB)); // 0 is an ID like any other
    // One ID next to the stored 0 and the largest UINT. The index buffer and texture tables are
    // empty here, so the same calls also cover a release from a table without entries.
    for (UINT uId : {1u, 0xFFFFFFFFu})
    {
        d.ReleaseVertexBuffer(uId);
        d.ReleaseIndexBuffer(uId);
        d.ReleaseTexture(uId);
        EXPECT_TRUE(d._GetVertexBuffer(uId) == nullptr);
        HWTexView Null = d._GetTexture(uId);
        EXPECT_TRUE(Null.IsNull());
        // Compares the whole record byte by byte, so a stale size, format or pointer would be
        // noticed even where IsNull() alone is satisfied.
        const HWTexView Expected;
        EXPECT_EQ(memcmp(&Null, &Expected, sizeof(Null)), 0) << "the null record is all zero";
    }
    EXPECT_EQ(d._GetVertexBuffer(0), pVB);
    // The table's reference and the watch's are both still there: none of the releases of other
    // IDs reached the buffer stored under 0.
    EXPECT_EQ(Watch.Refs(), 2u);
    d.ReleaseVertexBuffer(0);
}

TEST_F(ResourceTables, StoringATextureReleasesTheOldOneAndKeepsTheNew)
{
    CRenderDeviceD3D11& d = *m_Device;
    HWTex Old = NewTargetRecord();
    HWTex New = NewTargetRecord();
    // Both records describe 4 x 4 textures, so a width of 8 marks the new one. Finding 8 later
    // proves that the whole record was replaced and not just its pointers.
    New.width = 8; // only the record says so
    CWatch OldTex(Old.pTex.Get()), OldSRV(Old.pSRV.Get()), OldRTV(Old.pRTV.Get()), NewTex(New.pTex.Get());
    // View() copies out the raw pointers while New still has them; after the move below New is
    // empty.
    const HWTexView Expected = New.View();

    ASSERT_TRUE(d._StoreTexture(3, std::move(Old)));
    ASSERT_TRUE(d._StoreTexture(3, std::move(New)));
    // The replaced record must give back all three of its references, the two views as well as the
    // texture. Each object is left with its watch alone.
    EXPECT_EQ(OldTex.Refs(), 1u);
    EXPECT_EQ(OldSRV.Refs(), 1u);
    EXPECT_EQ(OldRTV.Refs(), 1u);
    HWTexView Found = d._GetTexture(3);
    EXPECT_EQ(Found.pTex, Expected.pTex);
    EXPECT_EQ(Found.pRTV, Expected.pRTV);
    EXPECT_EQ(Found.width, 8u);
    EXPECT_EQ(d.m_TextureMap.size(), 1u);

    d.ReleaseTexture(3);
    EXPECT_EQ(NewTex.Refs(), 1u);
}

TEST_F(ResourceTables, ARefusedStoreLeavesTheOldTexture)
{
    CRenderDeviceD3D11& d = *m_Device;
    HWTex Old = NewTargetRecord();
    ID3D11Texture2D* pOldTex = Old.pTex.Get();
    CWatch OldTex(pOldTex);
    ASSERT_TRUE(d._StoreTexture(5, std::move(Old)));

    // A record without a kind is no texture: refused, its references given back.
    HWTex Kindless = NewTargetRecord();
    // The record still has a valid texture and views, so it is the missing kind by itself that
    // makes the store refuse it.
    Kindless.type = ko_graph_dx11::TEXKIND_NULL;
    CWatch KindlessTex(Kindless.pTex.Get());
    EXPECT_FALSE(d._StoreTexture(5, std::move(Kindless)));
    EXPECT_EQ(KindlessTex.Refs(), 1u);
    EXPECT_EQ(d._GetTexture(5).pTex, pOldTex);
    // The refused store came after the old texture was stored under the same ID, yet the table's
    // reference is still counted. The old entry must not be dropped before the new record is
    // accepted.
    EXPECT_EQ(OldTex.Refs(), 2u);
    d.ReleaseTexture(5);
    EXPECT_EQ(OldTex.Refs(), 1u);
}

// The table owns its records, yet a device destroyed with textures left in it
// gives none of them back (the host releases them before; at process exit the
// platform may be gone). Here the test gives them back itself.
TEST_F(ResourceTables, DestroyingTheDeviceLeavesTheTexturesItStillHolds)
{
    HWTex Tex = NewTargetRecord();
    const HWTexView Left = Tex.View();
    ASSERT_TRUE(Left.pTex && Left.pSRV && Left.pRTV);
    CWatch LeftTex(Left.pTex), LeftSRV(Left.pSRV), LeftRTV(Left.pRTV);
    // Created with new, not taken from the fixture, so that the test decides when the device is
    // destroyed and can look at the counts afterwards.
    CRenderDeviceD3D11* pDevice = new CRenderDeviceD3D11;
    ASSERT_TRUE(pDevice->_StoreTexture(9, std::move(Tex)));
    EXPECT_TRUE(Tex.IsNull() && !Tex.pTex && !Tex.pSRV && !Tex.pRTV) << "a record handed over is the null record";
    delete pDevice;

    // 2 is the reference left by the table plus the watch's. These are ASSERTs because the
    // releases below are right only if the device kept its hands off: at a count of 1 they would
    // take the watch's reference.
    ASSERT_EQ(LeftTex.Refs(), 2u);
    ASSERT_EQ(LeftSRV.Refs(), 2u);
    ASSERT_EQ(LeftRTV.Refs(), 2u);
    Left.pRTV->Release();
    Left.pSRV->Release();
    Left.pTex->Release();
}
