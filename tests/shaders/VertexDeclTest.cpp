// Vertex declarations: the component mask expanded into input elements,
// checked as handed to Direct3D and by what the real pipeline reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ShaderTestKit.h"
#include "fakes/FakeD3D11Device.h"
#include "harness/ReadBack.h"
#include "harness/TestDevice.h"

namespace
{

// Checks from two sides how the component mask given to CreateVertexDeclaration turns into
// Direct3D input elements. A recorder standing in for the device copies the descriptions it
// receives and refuses the layout, so the mask table can be compared without a matching shader.
// The fixture then creates layouts against compiled shaders, binds a vertex or instance buffer,
// draws a point and reads the pixel back, so that a wrong offset or slot shows as a wrong colour.
// Further tests cover ids that are taken or unknown, a missing device or bytecode, and the log
// lines of refusals.
struct Element
{
    std::string strSemantic;
    UINT        uIndex;
    DXGI_FORMAT eFormat;
    UINT        uSlot;
    UINT        uOffset;
};

// Lets EXPECT_EQ compare whole vectors of elements, where length and order count too. The slot
// class and step rate are not part of Element; the recorder judges them itself in m_bClassesRight.
bool operator==(const Element& a, const Element& b)
{
    return a.strSemantic == b.strSemantic && a.uIndex == b.uIndex && a.eFormat == b.eFormat && a.uSlot == b.uSlot &&
           a.uOffset == b.uOffset;
}

// gtest prints the elements of a failed comparison with this, for example "TEXCOORD0 fmt 16 slot 0
// @12". The format appears as its enum number.
std::ostream& operator<<(std::ostream& rOut, const Element& e)
{
    return rOut << e.strSemantic << e.uIndex << " fmt " << e.eFormat << " slot " << e.uSlot << " @" << e.uOffset;
}

// Records what CreateInputLayout is given and answers m_hrResult with no layout.
class CLayoutRecorder : public ko_test::CFakeD3D11Device
{
public:
    HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pElements, UINT uElements,
                                                const void* pBytecode, SIZE_T uBytecodeLength,
                                                ID3D11InputLayout** ppInputLayout) override
    {
        ++m_nCalls;
        // The record describes the latest call, while m_nCalls keeps adding up over the recorder's
        // life.
        m_Elements.clear();
        // Starts true and can only be cleared by a wrong element, so a call with no elements
        // counts as right.
        m_bClassesRight = true;
        for (UINT i = 0; i < uElements; ++i)
        {
            const D3D11_INPUT_ELEMENT_DESC& r = pElements[i];
            m_Elements.push_back({r.SemanticName, r.SemanticIndex, r.Format, r.InputSlot, r.AlignedByteOffset});
            // Slot 0 must advance per vertex with step rate 0, and any other slot per instance
            // with step rate 1. A mismatch in either value clears the flag.
            bool bInstance = r.InputSlot != 0;
            if (r.InputSlotClass != (bInstance ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA) ||
                r.InstanceDataStepRate != (bInstance ? 1u : 0u))
                m_bClassesRight = false;
        }
        // The address and length are noted and the contents are not read, which is why the tests
        // can pass bytes that are no complete shader.
        m_pBytecode = pBytecode;
        m_uBytecode = uBytecodeLength;
        // The output is nulled whatever m_hrResult says, so setting S_OK produces a success that
        // delivers no layout.
        if (ppInputLayout)
            *ppInputLayout = nullptr;
        return m_hrResult;
    }

    int                  m_nCalls        = 0;
    std::vector<Element> m_Elements;
    bool                 m_bClassesRight = false;
    const void*          m_pBytecode     = nullptr;
    SIZE_T               m_uBytecode     = 0;
    // Fails by default; a test that wants the success without a layout sets S_OK itself.
    HRESULT              m_hrResult      = E_INVALIDARG;
};

// A device object that talks to the recorder.
class CRecordingDevice
{
public:
    CRecordingDevice() : m_pRecorder(new CLayoutRecorder), m_Device(m_pRecorder) {}
    ~CRecordingDevice() { m_pRecorder->Release(); }
    // Must stay declared before m_Device: members are built in declaration order, and m_Device is
    // constructed from this pointer.
    CLayoutRecorder*     m_pRecorder;
    ko_test::CTestDevice m_Device;
};

// The sizes behind the expected offsets: F3 takes 12 bytes, F4 16, F2 8 and U4 4.
const DXGI_FORMAT F3 = DXGI_FORMAT_R32G32B32_FLOAT;
const DXGI_FORMAT F4 = DXGI_FORMAT_R32G32B32A32_FLOAT;
const DXGI_FORMAT F2 = DXGI_FORMAT_R32G32_FLOAT;
const DXGI_FORMAT U4 = DXGI_FORMAT_R8G8B8A8_UNORM;

// Four rows of 16 bytes make one 64-byte instance in slot 1. The offsets start at 0 whatever slot
// 0 holds.
const std::vector<Element> s_Transform = {
    {"mTransform", 0, F4, 1, 0}, {"mTransform", 1, F4, 1, 16}, {"mTransform", 2, F4, 1, 32}, {"mTransform", 3, F4, 1, 48}};

// The first vector is taken by value, so the append works on a copy and the shared s_Transform
// stays as it is for the other cases.
std::vector<Element> Join(std::vector<Element> a, const std::vector<Element>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The four letters are followed by 60 zero bytes. It is passed to the recorder or to a device
// object without a device, never to real Direct3D.
const BYTE s_abBytecode[64] = {'D', 'X', 'B', 'C'};

} // namespace

TEST(VertexDeclaration, MaskExpandsInTableOrderWithOffsetsPerSlot)
{
    // Elements follow the table's order, not the order of the bits: in the second case 0x80
    // (TANGENT) comes after 0x400 (TEXCOORD). Its offsets are running sums, 0, then 12 after the
    // F3, 16 after the U4 and 24 after the F2. The sum runs per slot, so 0x2 | 0x4000 has both
    // POSITION0 and mTransform0 at offset 0. The bits 0x4000, 0x8000 and 0x10000 each stand for
    // the same four rows, and 0x20000 beside 0x4000 adds none.
    struct
    {
        UINT                 uMask;
        std::vector<Element> Expected;
    } aCases[] = {
        {0x1 | 0x8 | 0x400, {{"POSITION", 0, F3, 0, 0}, {"NORMAL", 0, F3, 0, 12}, {"TEXCOORD", 0, F2, 0, 24}}},
        {0x1 | 0x20 | 0x400 | 0x80,
         {{"POSITION", 0, F3, 0, 0}, {"COLOR", 0, U4, 0, 12}, {"TEXCOORD", 0, F2, 0, 16}, {"TANGENT", 0, U4, 0, 24}}},
        {0x1 | 0x80 | 0x400, {{"POSITION", 0, F3, 0, 0}, {"TEXCOORD", 0, F2, 0, 12}, {"TANGENT", 0, U4, 0, 20}}},
        {0x2 | 0x4000, Join({{"POSITION", 0, F4, 0, 0}}, s_Transform)},
        {0x8000, s_Transform},
        {0x10000, s_Transform},
        {0x20000 | 0x4000, s_Transform},
        {0x200, {{"POSITION", 0, F4, 0, 0}}},
        {0x4 | 0x10 | 0x40 | 0x800 | 0x1000 | 0x2000 | 0x100,
         {{"BLENDINDICES", 0, U4, 0, 0}, {"NORMAL", 0, U4, 0, 4}, {"COLOR", 1, U4, 0, 8}, {"TEXCOORD", 1, F2, 0, 12},
          {"TEXCOORD", 2, F2, 0, 20}, {"TEXCOORD", 3, F2, 0, 28}, {"BLENDINDICES", 1, U4, 0, 36}}},
        // Bits 18 to 31 mean nothing.
        {0x1 | 0x8 | 0x400 | 0xFFFC0000u,
         {{"POSITION", 0, F3, 0, 0}, {"NORMAL", 0, F3, 0, 12}, {"TEXCOORD", 0, F2, 0, 24}}},
        {0xFFFC0000u, {}},
        {0, {}},
        // Two rows of one semantic are both passed on; Direct3D rejects them.
        {0x1 | 0x2, {{"POSITION", 0, F3, 0, 0}, {"POSITION", 0, F4, 0, 12}}},
    };

    for (const auto& rCase : aCases)
    {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << rCase.uMask);
        // A new recorder and device per case, so the call count must be exactly one and no earlier
        // declaration occupies id 1.
        CRecordingDevice Recording;
        // False is expected even for good masks, because the recorder answers E_INVALIDARG after
        // it has noted the elements.
        EXPECT_FALSE(Recording.m_Device->CreateVertexDeclaration(s_abBytecode, sizeof(s_abBytecode), rCase.uMask, 1));
        // Holds for mask 0 as well: an empty element list is still handed to Direct3D and not
        // turned away beforehand.
        ASSERT_EQ(Recording.m_pRecorder->m_nCalls, 1);
        EXPECT_EQ(Recording.m_pRecorder->m_Elements, rCase.Expected);
        EXPECT_TRUE(Recording.m_pRecorder->m_bClassesRight);
        EXPECT_EQ(Recording.m_pRecorder->m_pBytecode, s_abBytecode);
        EXPECT_EQ(Recording.m_pRecorder->m_uBytecode, sizeof(s_abBytecode));
        // A failed creation must leave no entry behind under the requested id.
        EXPECT_TRUE(Recording.m_Device->m_VertexDeclMap.empty());
    }
    // The failed creation is traced under the operation's own name.
    EXPECT_NE(ko_test::ReadDeviceLog().find(
                  "@ ko_graph_dx11::CRenderDeviceD3D11::CreateVertexDeclaration:2267, CreateVertexDeclaration\n"),
              std::string::npos);
}

// The HRESULT alone does not decide: S_OK with a null layout has to return false and store
// nothing, so the pointer is tested as well.
TEST(VertexDeclaration, NoLayoutWithoutFailureIsStillAFailure)
{
    CRecordingDevice Recording;
    Recording.m_pRecorder->m_hrResult = S_OK;
    EXPECT_FALSE(Recording.m_Device->CreateVertexDeclaration(s_abBytecode, sizeof(s_abBytecode), 0x1, 4));
    EXPECT_TRUE(Recording.m_Device->m_VertexDeclMap.empty());
}

TEST(VertexDeclaration, FailsWithoutDeviceOrBytecode)
{
    ko_graph_dx11::CRenderDeviceD3D11 NoDevice;
    EXPECT_FALSE(NoDevice.CreateVertexDeclaration(s_abBytecode, sizeof(s_abBytecode), 0x1, 1));
    // Has no result to check; the call must simply return although there is no context to bind on.
    NoDevice.SetVertexDeclaration(1);

    CRecordingDevice Recording;
    // A null bytecode pointer is refused before Direct3D is asked, hence the count of 0 below.
    EXPECT_FALSE(Recording.m_Device->CreateVertexDeclaration(nullptr, 0, 0x1, 1));
    EXPECT_EQ(Recording.m_pRecorder->m_nCalls, 0);
}

namespace
{

// Shaders whose input signatures match the masks drawn below.
const char* const s_pszTangentVS =
    "struct VIn { float3 vPos : POSITION0; float2 vUV : TEXCOORD0; float4 vTangent : TANGENT0; };\n"
    "struct VOut { float4 vPos : SV_Position; float4 vColor : COLOR0; };\n"
    "VOut main(VIn i)\n"
    "{\n"
    "    VOut o;\n"
    "    o.vPos   = float4(i.vPos, 1.0);\n"
    "    o.vColor = float4(i.vTangent.x, i.vTangent.y, i.vUV.x, i.vUV.y);\n"
    "    return o;\n"
    "}\n";

// Takes one component from each row, r0.x, r1.y, r2.z and r3.w, so a missing or swapped row
// changes the colour. The position is constant, so no vertex buffer is needed in slot 0.
const char* const s_pszInstanceVS =
    "struct VIn { float4 r0 : mTransform0; float4 r1 : mTransform1; float4 r2 : mTransform2; float4 r3 : mTransform3; };\n"
    "struct VOut { float4 vPos : SV_Position; float4 vColor : COLOR0; };\n"
    "VOut main(VIn i)\n"
    "{\n"
    "    VOut o;\n"
    "    o.vPos   = float4(0.0, 0.0, 0.5, 1.0);\n"
    "    o.vColor = float4(i.r0.x, i.r1.y, i.r2.z, i.r3.w);\n"
    "    return o;\n"
    "}\n";

// Has an empty input signature, which lets a layout be created from mask 0.
const char* const s_pszNoInputVS =
    "float4 main() : SV_Position { return float4(0.0, 0.0, 0.5, 1.0); }\n";

// IAGetInputLayout adds a reference to the layout it returns, and that reference is dropped again
// here. The caller therefore owns nothing, and null means that no layout is bound.
ID3D11InputLayout* BoundLayout()
{
    ID3D11InputLayout* pLayout = nullptr;
    ko_test::SharedD3DContext()->IAGetInputLayout(&pLayout);
    if (pLayout)
        pLayout->Release(); // only the address is compared
    return pLayout;
}

class VertexDeclarationDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KO_REQUIRE_D3D();
        ASSERT_TRUE(m_Target.Ok());
        ko_test::CCompiledShader PixelShader(*m_Device, ko_test::g_pszPassColorPS, "ps_4_0");
        ASSERT_TRUE(PixelShader.Ok()) << PixelShader.Errors();
        ASSERT_TRUE(m_Device->CreatePixelShader(PixelShader.Code(), PixelShader.Size(), 1));
        m_Device->SetPixelShader(1);
    }
    // Done in the destructor so that it also runs when SetUp stops early. The loop covers the ids
    // the tests use; a given test leaves most of them empty, so releasing an unused id has to be
    // harmless.
    ~VertexDeclarationDraw() override
    {
        m_Device->ReleasePixelShader(1);
        m_Device->ReleaseVertexShader(1);
        for (UINT uId = 0; uId < 8; ++uId)
            m_Device->ReleaseVertexDeclaration(uId);
    }

    bool UseVertexShader(const ko_test::CCompiledShader& rShader)
    {
        // Frees id 1 before the new shader is created under it.
        m_Device->ReleaseVertexShader(1);
        if (!m_Device->CreateVertexShader(rShader.Code(), rShader.Size(), 1))
            return false;
        m_Device->SetVertexShader(1);
        return true;
    }

    // Binds on the shared context directly and not through m_Device. It returns void because
    // ASSERT_NE needs that; a failure there leaves this helper, not the calling test.
    void BindBuffer(UINT uSlot, const void* pData, UINT uBytes, UINT uStride)
    {
        ID3D11Buffer* pBuffer = ko_test::MakeBuffer(D3D11_BIND_VERTEX_BUFFER, pData, uBytes);
        ASSERT_NE(pBuffer, nullptr);
        UINT uOffset = 0;
        ko_test::SharedD3DContext()->IASetVertexBuffers(uSlot, 1, &pBuffer, &uStride, &uOffset);
        pBuffer->Release(); // the context keeps it while bound
    }

    ko_test::CTestDevice  m_Device;
    ko_test::CPixelTarget m_Target;
};

} // namespace

TEST_F(VertexDeclarationDraw, TangentIsReadAfterTheTextureCoordinates)
{
    ko_test::CCompiledShader VertexShader(*m_Device, s_pszTangentVS, "vs_3_0");
    ASSERT_TRUE(VertexShader.Ok()) << VertexShader.Errors();
    ASSERT_TRUE(UseVertexShader(VertexShader));
    ASSERT_TRUE(m_Device->CreateVertexDeclaration(VertexShader.Code(), VertexShader.Size(), 0x1 | 0x80 | 0x400, 2));
    m_Device->SetVertexDeclaration(2);
    EXPECT_EQ(BoundLayout(), m_Device->_GetVertexDecl(2));

    // POSITION0 at 0, TEXCOORD0 at 12, TANGENT0 at 20: stride 24.
    BYTE abVertex[24] = {};
    const float afPosUV[5] = {0.0f, 0.0f, 0.5f, 0.25f, 0.75f};
    memcpy(abVertex, afPosUV, sizeof(afPosUV));
    // Read as UNORM, 255 becomes 1.0 and 128 about 0.502.
    const BYTE abTangent[4] = {255, 128, 0, 255};
    memcpy(abVertex + 20, abTangent, 4);
    BindBuffer(0, abVertex, sizeof(abVertex), sizeof(abVertex));

    ko_test::DrawPoint();
    // The shader puts tangent x and y in red and green, and the texture coordinates in blue and
    // alpha. Alpha 0.75 gives BF, red 1.0 FF, green 128 gives 80 and blue 0.25 gives 40. If the
    // tangent were read from offset 12, these values would not come out.
    KO_CHECK_COLOR(m_Target.Pixel(), 0xBFFF8040u, 2);
}

TEST_F(VertexDeclarationDraw, TransformRowsComeFromSlot1PerInstance)
{
    ko_test::CCompiledShader VertexShader(*m_Device, s_pszInstanceVS, "vs_4_0");
    ASSERT_TRUE(VertexShader.Ok()) << VertexShader.Errors();
    ASSERT_TRUE(UseVertexShader(VertexShader));
    ASSERT_TRUE(m_Device->CreateVertexDeclaration(VertexShader.Code(), VertexShader.Size(), 0x8000, 3));
    m_Device->SetVertexDeclaration(3);

    // Instance 0 is black; instance 1 has its rows' diagonal set.
    float afInstances[2][16] = {};
    // Indices 0, 5, 10 and 15 are row * 4 + row, exactly the components the shader reads.
    afInstances[1][0]  = 1.0f;
    afInstances[1][5]  = 0.5f;
    afInstances[1][10] = 0.25f;
    afInstances[1][15] = 1.0f;
    BindBuffer(1, afInstances, sizeof(afInstances), 64);

    ko_test::DrawPoint(1, true);
    // Instance 1 yields red 1.0, green 0.5, blue 0.25 and alpha 1.0, hence FF, 80, 40 and FF.
    // Reading instance 0 instead would give black.
    KO_CHECK_COLOR(m_Target.Pixel(), 0xFFFF8040u, 2);
    // Removes the first colour, so that the second check cannot pass or fail on what the earlier
    // draw left.
    m_Target.Clear();
    ko_test::DrawPoint(0, true);
    KO_CHECK_COLOR(m_Target.Pixel(), 0x00000000u, 2);
}

TEST_F(VertexDeclarationDraw, TakenIdKeepsTheFirstLayoutAndUnknownIdKeepsTheBinding)
{
    ko_test::CCompiledShader Tangent(*m_Device, s_pszTangentVS, "vs_4_0");
    ko_test::CCompiledShader NoInput(*m_Device, s_pszNoInputVS, "vs_4_0");
    ASSERT_TRUE(Tangent.Ok() && NoInput.Ok());

    ASSERT_TRUE(m_Device->CreateVertexDeclaration(Tangent.Code(), Tangent.Size(), 0x1 | 0x80 | 0x400, 0));
    ID3D11InputLayout* pFirst = m_Device->_GetVertexDecl(0);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_FALSE(m_Device->CreateVertexDeclaration(Tangent.Code(), Tangent.Size(), 0x1 | 0x80 | 0x400, 0));
    EXPECT_EQ(m_Device->_GetVertexDecl(0), pFirst);
    // Taken before the layout is bound: the one reference is the device object's own, so the
    // refused second creation added none.
    EXPECT_EQ(ko_test::RefCount(pFirst), 1u);

    // A shader without inputs takes a layout without elements.
    EXPECT_TRUE(m_Device->CreateVertexDeclaration(NoInput.Code(), NoInput.Size(), 0, 5));

    m_Device->SetVertexDeclaration(0);
    EXPECT_EQ(BoundLayout(), pFirst);
    // Id 6 was never created. The call must leave layout 0 bound and not unbind it.
    m_Device->SetVertexDeclaration(6);
    EXPECT_EQ(BoundLayout(), pFirst);
    m_Device->SetVertexDeclaration(5);
    EXPECT_EQ(BoundLayout(), m_Device->_GetVertexDecl(5));

    m_Device->ReleaseVertexDeclaration(5);
    EXPECT_EQ(m_Device->_GetVertexDecl(5), nullptr);
    // The id is already empty, so this second release must do nothing.
    m_Device->ReleaseVertexDeclaration(5);
}

TEST_F(VertexDeclarationDraw, SignatureTheMaskDoesNotProvideFails)
{
    ko_test::CCompiledShader Tangent(*m_Device, s_pszTangentVS, "vs_4_0");
    ASSERT_TRUE(Tangent.Ok());
    // No TANGENT0 for the shader. (Wine's runtime, unlike Windows', accepts
    // the duplicate POSITION0 of 0x1 | 0x2, so that case is checked above
    // only as far as the elements handed over.)
    EXPECT_FALSE(m_Device->CreateVertexDeclaration(Tangent.Code(), Tangent.Size(), 0x1 | 0x400, 1));
    // The shader wants POSITION0, TEXCOORD0 and TANGENT0 and the mask supplies the first two, so
    // creation fails and the id stays empty.
    EXPECT_EQ(m_Device->_GetVertexDecl(1), nullptr);
}

TEST_F(VertexDeclarationDraw, RefusalsLogTheirConditionAndLine)
{
    ko_test::CCompiledShader NoInput(*m_Device, s_pszNoInputVS, "vs_4_0");
    ASSERT_TRUE(NoInput.Ok());
    ASSERT_TRUE(m_Device->CreateVertexDeclaration(NoInput.Code(), NoInput.Size(), 0, 1));
    ko_graph_dx11::CRenderDeviceD3D11 NoDevice;
    CRecordingDevice                  NoLayout;
    NoLayout.m_pRecorder->m_hrResult = S_OK;

    ko_test::CVerboseLog Verbose;
    // Each row arranges for one particular check to fail: a recorder that succeeds without a
    // layout, id 1 already taken by the declaration above, a device object without a context, and
    // id 2, which m_Device never stored.
    const ko_test::RefusalCase aCases[] = {
        {"pVertexDecl", 2268, "CreateVertexDeclaration",
         [&] { EXPECT_FALSE(NoLayout.m_Device->CreateVertexDeclaration(s_abBytecode, sizeof(s_abBytecode), 0, 2)); }},
        {"pairRet.second", 2271, "CreateVertexDeclaration",
         [&] { EXPECT_FALSE(m_Device->CreateVertexDeclaration(NoInput.Code(), NoInput.Size(), 0, 1)); }},
        {"m_pD3DImmediateContext", 3143, "SetVertexDeclaration", [&] { NoDevice.SetVertexDeclaration(1); }},
        {"pVertexDecl", 3146, "SetVertexDeclaration", [&] { m_Device->SetVertexDeclaration(2); }},
    };
    ko_test::ExpectEachRefusalLogged(aCases);
    // Just the declaration made at the start remains; the refused calls neither added to the map
    // nor removed from it.
    EXPECT_EQ(m_Device->m_VertexDeclMap.size(), 1u);
}
