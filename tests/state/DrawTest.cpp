// Draws through the slots on the real device: buffers made, locked and bound
// through the interface, drawn into a 64x64 target and read back.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <vector>

#include "diagnostics/ErrorTrace.h"
#include "harness/TestShaders.h"
#include "harness/LogFiles.h"
#include "harness/RawScene.h"
#include "harness/ReadBack.h"
#include "harness/RefusalTable.h"
#include "harness/TestDevice.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;
using ko_test::CReadBack;
using ko_test::Rect;

namespace
{

// Side of the square target in texels. At divides by half of it as an integer, so it must stay
// even, and the probe coordinates below are written for 64.
const UINT  TARGET = 64;
// Colours are packed with alpha in the top byte, then red, green and blue. The vertices hold red
// in the lowest byte, so At repacks them.
const DWORD GREEN  = 0xFF00FF00;
const DWORD RED    = 0xFFFF0000;
const DWORD BLACK  = 0x00000000; // the cleared target

// Position and colour: vertex component mask 0x2 | 0x20.
const UINT MASK_COLOR = 0x2 | 0x20;
// The layout has to agree with the declaration made from MASK_COLOR: 16 bytes of position, then 4
// of colour. The streams use sizeof(Vertex), 20, as their stride.
struct Vertex
{
    float x, y, z, w;
    UINT  uRGBA; // R8G8B8A8_UNORM, red in the lowest byte
};

// The centre of texel (nX, nY), and the corner at its top left, in clip space.
Vertex At(float fX, float fY, DWORD dwColor)
{
    // Texel units become clip space: x runs from -1 at 0 to 1 at 64, and y is turned over because
    // clip space points up. At(16, 16) gives 16 / 32 - 1 = -0.5 and 1 - 16 / 32 = 0.5. With w at 1
    // the position is not scaled.
    Vertex V = {fX / (TARGET / 2) - 1.0f, 1.0f - fY / (TARGET / 2), 0.5f, 1.0f, 0};
    // Alpha and green keep their bytes while red and blue change places: RED, 0xFFFF0000, becomes
    // 0xFF0000FF.
    V.uRGBA = (dwColor & 0xFF00FF00) | ((dwColor >> 16) & 0xFF) | ((dwColor & 0xFF) << 16);
    return V;
}
Vertex Texel(int nX, int nY, DWORD dwColor = GREEN)
{
    // Half a texel further puts points and line ends on a sampling position, so which texel they
    // light does not hang on rounding: Texel(8, 8) lies at (8.5, 8.5).
    return At((float)nX + 0.5f, (float)nY + 0.5f, dwColor);
}
Vertex Corner(int nX, int nY, DWORD dwColor = GREEN)
{
    // Corners lie between the sampling positions, so an edge along them takes whole rows or
    // columns: edges at 16 and 48 cover texels 16 to 47.
    return At((float)nX, (float)nY, dwColor);
}
// Two triangles covering texels [nLeft, nRight) x [nTop, nBottom), as a list.
void AppendQuad(std::vector<Vertex>& rVertices, int nLeft, int nTop, int nRight, int nBottom, DWORD dwColor)
{
    Vertex a = Corner(nLeft, nTop, dwColor), b = Corner(nRight, nTop, dwColor);
    Vertex c = Corner(nLeft, nBottom, dwColor), d = Corner(nRight, nBottom, dwColor);
    // The triangles a, b, c and c, b, d share the diagonal from b to c, and both turn clockwise on
    // screen. A quad takes six vertices and two list primitives.
    const Vertex aQuad[6] = {a, b, c, c, b, d};
    rVertices.insert(rVertices.end(), aQuad, aQuad + 6);
}

// The position goes out unchanged, so the vertices must already be in clip space, as At makes
// them.
const char* const s_pszColorVS =
    "struct VOut { float4 vPos : SV_Position; float4 vColor : COLOR0; };\n"
    "VOut main(float4 vPos : POSITION, float4 vColor : COLOR0)\n"
    "{ VOut o; o.vPos = vPos; o.vColor = vColor; return o; }\n";
// Per-instance data: the first row of the transform moves the instance.
const char* const s_pszInstanceVS =
    "struct VOut { float4 vPos : SV_Position; float4 vColor : COLOR0; };\n"
    "VOut main(float4 vPos : POSITION, float4 vColor : COLOR0, float4 vMove : mTransform0)\n"
    "{ VOut o; o.vPos = float4(vPos.xy + vMove.xy, vPos.zw); o.vColor = vColor; return o; }\n";
// With ko_test::g_pszQuadVS: the colour shows the texture coordinates.
const char* const s_pszQuadPS =
    "float4 main(float4 vPos : SV_Position, float2 vUV : TEXCOORD0) : SV_Target { return float4(vUV, 0, 1); }\n";

// TearDown names these IDs one by one, so a new ID has to be added there as well to be released.
enum
{
    ID_COLOR    = 10, // program IDs: vertex shader, pixel shader and declaration share the base
    ID_INSTANCE = 20,
    ID_QUAD     = 30,
    ID_VB       = 1,
    ID_VB2      = 2,
    ID_IB       = 3,
};

// SetUp leaves default states, a cleared target and the colour program bound; a test then makes
// its buffers, draws and calls Read. Shaders, buffers and draws go through the device under test,
// while clears, viewports and queries of what is bound go straight to the context.
class DrawScene : public testing::Test
{
protected:
    void SetUp() override
    {
        KO_REQUIRE_D3D();
        m_pContext = ko_test::SharedD3DContext();
        // The context is shared with other tests, so what they left bound has to go before the
        // target and the program are set.
        m_pContext->ClearState();
        CRenderDeviceD3D11& d = *m_Device;
        d.m_Caps.uMaxAnisotropy = 16;
        d._SetDefaultStates();
        // Winding must not matter: the triangle strip case begins with (16, 16), (16, 48), (48,
        // 16), which turns counter-clockwise on screen and would vanish under the default
        // back-face culling.
        d.SetRenderState(RS_CULL_MODE, D3D11_CULL_NONE);

        m_pTarget.reset(new ko_test::CRawTarget(ko_test::SharedD3DDevice(), TARGET));
        ASSERT_TRUE(m_pTarget->Ok());
        m_pRTV = m_pTarget->View();
        m_pTarget->ClearAndBind(m_pContext);

        ASSERT_TRUE(Program(ID_COLOR, s_pszColorVS, ko_test::g_pszPassColorPS, MASK_COLOR));
        Use(ID_COLOR);
    }
    void TearDown() override
    {
        // googletest runs TearDown even when SetUp stopped early, and without a shared device
        // m_pContext may still be null.
        if (!ko_test::SharedD3DDevice())
            return;
        CRenderDeviceD3D11& d = *m_Device;
        // The releases also run for IDs the test never made; a plain colour test has nothing under
        // ID_INSTANCE or ID_QUAD.
        for (UINT uId : {ID_COLOR, ID_INSTANCE, ID_QUAD})
        {
            d.ReleaseVertexShader(uId);
            d.ReleasePixelShader(uId);
            d.ReleaseVertexDeclaration(uId);
        }
        for (UINT uId : {ID_VB, ID_VB2, ID_IB})
        {
            d.ReleaseVertexBuffer(uId);
            d.ReleaseIndexBuffer(uId);
        }
        m_pContext->ClearState();
    }

    void SetViewport(float fX, float fY, float fWidth, float fHeight)
    {
        D3D11_VIEWPORT Viewport = {fX, fY, fWidth, fHeight, 0.0f, 1.0f};
        m_pContext->RSSetViewports(1, &Viewport);
    }

    // Shaders and a declaration made and registered through the slots under uId.
    bool Program(UINT uId, const char* pszVS, const char* pszPS, UINT uMask)
    {
        ID3DBlob* pVS = ko_test::CompileRawHlsl(pszVS, "vs_4_0");
        ID3DBlob* pPS = ko_test::CompileRawHlsl(pszPS, "ps_4_0");
        CRenderDeviceD3D11& d = *m_Device;
        // The null tests come first, so a failed compile stops the chain before a blob is read.
        // The declaration gets the vertex shader's bytecode too, because Direct3D checks an input
        // layout against the shader's input signature.
        bool bOk = pVS && pPS &&
                   d.CreateVertexShader(pVS->GetBufferPointer(), (UINT)pVS->GetBufferSize(), uId) &&
                   d.CreatePixelShader(pPS->GetBufferPointer(), (UINT)pPS->GetBufferSize(), uId) &&
                   d.CreateVertexDeclaration(pVS->GetBufferPointer(), (UINT)pVS->GetBufferSize(), uMask, uId);
        KO_RELEASE(pVS);
        KO_RELEASE(pPS);
        return bOk;
    }
    // Program registers all three objects under one ID, so one number switches the whole set.
    // Program must have succeeded for that ID before.
    void Use(UINT uId)
    {
        m_Device->SetVertexShader(uId);
        m_Device->SetPixelShader(uId);
        m_Device->SetVertexDeclaration(uId);
    }

    // A static vertex buffer bound at stream 0.
    void Stream(const std::vector<Vertex>& rVertices, UINT uId = ID_VB)
    {
        ASSERT_TRUE(m_Device->CreateVertexBuffer((INT)(rVertices.size() * sizeof(Vertex)), 0, 0, uId, 0,
                                                 rVertices.data()));
        const UINT uStride = sizeof(Vertex), uOffset = 0;
        m_Device->HwSetStreamSource(0, 1, &uId, &uStride, &uOffset);
    }

    CReadBack* Read()
    {
        // Call this after the draws it is to show. The fixture owns the read-back, and holding it
        // by unique_ptr keeps the returned pointer valid when the vector grows.
        m_ReadBacks.emplace_back(new CReadBack(m_pTarget->Texture()));
        return m_ReadBacks.back().get();
    }

    ko_test::CTestDevice    m_Device;
    ID3D11DeviceContext*    m_pContext = nullptr;
    std::unique_ptr<ko_test::CRawTarget> m_pTarget;
    ID3D11RenderTargetView* m_pRTV     = nullptr; // m_pTarget's
    std::vector<std::unique_ptr<CReadBack>> m_ReadBacks;
};

struct Probe
{
    int   nX, nY;
    DWORD dwColor;
};

// Non-indexed draws: the count each type draws from its start vertex. The
// vertices just before the start and just after the count would each draw
// something if the draw read them.
struct PrimitiveCase
{
    const char*         pszName;
    UINT                uType;
    UINT                uStart;
    UINT                uCount;   // primitives
    // How many vertices uCount primitives take: one per point, two per line and three per triangle
    // in a list, but count + 1 for a line strip and count + 2 for a triangle strip.
    UINT                uVertices; // what DrawPrimitiveInstanced is given
    D3D11_PRIMITIVE_TOPOLOGY eTopology;
    std::vector<Vertex> Vertices;
    std::vector<Probe>  Probes;
};

std::vector<PrimitiveCase> PrimitiveCases()
{
    std::vector<PrimitiveCase> Cases;
    // Vertices 1 to 3 are drawn and light x 16, 24 and 32. Starting at 0 would light x 8, and one
    // point too many x 40.
    Cases.push_back({"points", PT_POINT_LIST, 1, 3, 3, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST,
                     {Texel(8, 8), Texel(16, 8), Texel(24, 8), Texel(32, 8), Texel(40, 8)},
                     {{8, 8, BLACK}, {16, 8, GREEN}, {24, 8, GREEN}, {32, 8, GREEN}, {40, 8, BLACK}}});
    // Start vertex 2 and two lines take vertices 2 to 5, the lines at y 12 and 20.
    Cases.push_back({"line list", PT_LINE_LIST, 2, 2, 4, D3D11_PRIMITIVE_TOPOLOGY_LINELIST,
                     {Texel(4, 4), Texel(60, 4), Texel(4, 12), Texel(60, 12), Texel(4, 20), Texel(60, 20),
                      Texel(4, 28), Texel(60, 28)},
                     {{32, 4, BLACK}, {32, 12, GREEN}, {32, 20, GREEN}, {32, 28, BLACK}}});
    // Two strip lines take three vertices: the top edge, then the right edge down to (60, 60). A
    // fourth vertex would add the edge back along y 60.
    Cases.push_back({"line strip", PT_LINE_STRIP, 0, 2, 3, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP,
                     {Texel(4, 40), Texel(60, 40), Texel(60, 60), Texel(4, 60)},
                     {{32, 40, GREEN}, {60, 50, GREEN}, {32, 60, BLACK}}});
    std::vector<Vertex> List = {Corner(0, 0), Corner(8, 0), Corner(0, 8)}; // before the start
    // The small triangle took vertices 0 to 2, so the quad begins at vertex 3, the start given
    // below.
    AppendQuad(List, 16, 16, 48, 48, GREEN);
    List.insert(List.end(), {Corner(56, 56), Corner(64, 56), Corner(56, 64)}); // after the count
    Cases.push_back({"triangle list", PT_TRIANGLE_LIST, 3, 2, 6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, List,
                     {{16, 16, GREEN}, {47, 47, GREEN}, {2, 2, BLACK}, {58, 58, BLACK}}});
    // Vertices 1 to 4 make the square from 16 to 48. Vertex 0 would add a triangle over (4, 32),
    // and vertex 5 one over (60, 32).
    Cases.push_back({"triangle strip", PT_TRIANGLE_STRIP, 1, 2, 4, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP,
                     {Corner(0, 32), Corner(16, 16), Corner(16, 48), Corner(48, 16), Corner(48, 48), Corner(64, 32)},
                     {{16, 16, GREEN}, {47, 47, GREEN}, {4, 32, BLACK}, {60, 32, BLACK}}});
    return Cases;
}

void ExpectProbes(const CReadBack& rReadBack, const std::vector<Probe>& rProbes)
{
    for (const Probe& rProbe : rProbes)
    {
        SCOPED_TRACE(testing::Message() << "texel (" << rProbe.nX << ", " << rProbe.nY << ")");
        KO_CHECK_COLOR(rReadBack.Color(rProbe.nX, rProbe.nY), rProbe.dwColor, 1);
    }
}

TEST_F(DrawScene, EachPrimitiveTypeDrawsItsCountFromTheStartVertex)
{
    // One instance through the instanced call must give the same picture as the plain call, so
    // both passes share cases and probes.
    for (int nInstanced = 0; nInstanced < 2; ++nInstanced)
        for (const PrimitiveCase& rCase : PrimitiveCases())
        {
            SCOPED_TRACE(testing::Message() << rCase.pszName << (nInstanced ? ", instanced" : ""));
            const FLOAT afClear[4] = {0, 0, 0, 0};
            // The target is reused, and green left by the case before could satisfy this one's
            // probes.
            m_pContext->ClearRenderTargetView(m_pRTV, afClear);
            m_Device->ReleaseVertexBuffer(ID_VB);
            Stream(rCase.Vertices);
            // The calls count differently: the instanced one takes vertices and instances before
            // the start vertex, the plain one the start vertex and then primitives.
            if (nInstanced)
                m_Device->DrawPrimitiveInstanced(rCase.uType, rCase.uVertices, 1, rCase.uStart, 0);
            else
                m_Device->DrawPrimitive(rCase.uType, rCase.uStart, rCase.uCount);
            ExpectProbes(*Read(), rCase.Probes);
            D3D11_PRIMITIVE_TOPOLOGY eTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
            m_pContext->IAGetPrimitiveTopology(&eTopology);
            EXPECT_EQ(eTopology, rCase.eTopology);
        }
}

// Four corners of the quad [16, 48)^2 as vertices 0-3, a far triangle as 4-6.
std::vector<Vertex> IndexedVertices()
{
    // The far triangle covers texel (60, 2), which is the probe for indices read outside the
    // wanted range.
    return {Corner(16, 16), Corner(48, 16), Corner(16, 48), Corner(48, 48),
            Corner(56, 0), Corner(64, 0), Corner(64, 8)};
}

TEST_F(DrawScene, IndexedDrawsReadTheIndexWidthTheHostStates)
{
    // Indices 0-2 (the far triangle) come before the start index 3.
    const UINT auIndices[] = {4, 5, 6, 0, 1, 2, 2, 1, 3, 4, 5, 6};
    // Data and width must agree. The 32-bit array read as 16-bit would give 0, 6, 0 and 0, 0, 1
    // from index 3 on, two triangles without area.
    WORD awIndices[12];
    for (int i = 0; i < 12; ++i)
        awIndices[i] = (WORD)auIndices[i];
    struct
    {
        UINT uBits;
        bool b32;
    } aCases[] = {{16, false}, {8, false}, {0, false}, {64, false}, {32, true}}; // only exactly 32 is 32-bit

    Stream(IndexedVertices());
    for (const auto& rCase : aCases)
    {
        SCOPED_TRACE(testing::Message() << "index width " << rCase.uBits);
        const FLOAT afClear[4] = {0, 0, 0, 0};
        m_pContext->ClearRenderTargetView(m_pRTV, afClear);
        m_Device->ReleaseIndexBuffer(ID_IB);
        ASSERT_TRUE(rCase.b32 ? m_Device->CreateIndexBuffer(sizeof(auIndices), 0, 0, 0, ID_IB, 0, auIndices)
                              : m_Device->CreateIndexBuffer(sizeof(awIndices), 0, 0, 0, ID_IB, 0, awIndices));
        m_Device->SetIndices(ID_IB, rCase.uBits);
        // The second argument is not a base vertex: any value draws the same.
        m_Device->DrawIndexedPrimitive(PT_TRIANGLE_LIST, 12345, 3, 2);
        CReadBack* pRead = Read();
        // Indices 3 to 8 are read: 0, 1, 2 and 2, 1, 3, the whole quad. Indices 0 to 2 or 9 to 11
        // would paint (60, 2).
        KO_CHECK_RECT(*pRead, Rect(16, 16, 48, 48), GREEN, 1);
        KO_CHECK_COLOR(pRead->Color(60, 2), BLACK, 1);
        DXGI_FORMAT eFormat = DXGI_FORMAT_UNKNOWN;
        ID3D11Buffer* pBound = nullptr;
        // Starts at 1 so that the 0 expected below has to come from the context.
        UINT uOffset = 1;
        m_pContext->IAGetIndexBuffer(&pBound, &eFormat, &uOffset);
        EXPECT_EQ(eFormat, rCase.b32 ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT);
        EXPECT_EQ(uOffset, 0u);
        KO_RELEASE(pBound);
    }
}

// An indexed draw with no index buffer bound draws nothing and says so:
// Wine's Direct3D faults on it. A buffer the context kept while the device
// forgot its record (a resize, a DLSS evaluation) still draws.
TEST_F(DrawScene, IndexedDrawsWithoutAnIndexBufferDrawNothing)
{
    const WORD awIndices[6] = {0, 1, 2, 2, 1, 3};
    Stream(IndexedVertices());
    ko_test::CVerboseLog Verbose;
    const ko_test::AnyLineCase aCases[] = {
        {ko_test::ProcessErrorAtAnyLine("bIndexBufferBound", "CRenderDeviceD3D11::DrawIndexedPrimitive"),
         [&] { m_Device->DrawIndexedPrimitive(PT_TRIANGLE_LIST, 0, 0, 2); }},
        {ko_test::ProcessErrorAtAnyLine("bIndexBufferBound", "CRenderDeviceD3D11::DrawIndexedPrimitiveInstanced"),
         [&] { m_Device->DrawIndexedPrimitiveInstanced(PT_TRIANGLE_LIST, 6, 2, 0, 0, 0); }},
    };
    ko_test::ExpectEachLoggedOnce(aCases);
    // Vertices and program are bound, so the missing index buffer is what keeps the target black.
    KO_CHECK_RECT(*Read(), Rect(0, 0, TARGET, TARGET), BLACK, 0);
    EXPECT_EQ(m_Device->m_Stats.m_Frame.uDrawsRefused, 2u);

    ASSERT_TRUE(m_Device->CreateIndexBuffer(sizeof(awIndices), 0, 0, 0, ID_IB, 0, awIndices));
    m_Device->SetIndices(ID_IB, 16);
    // Drops the device's record while the context keeps the buffer. The draw has to find it there,
    // and the last check shows that the record was filled in again.
    m_Device->_ResetBindings();
    m_Device->DrawIndexedPrimitive(PT_TRIANGLE_LIST, 0, 0, 2);
    KO_CHECK_RECT(*Read(), Rect(16, 16, 48, 48), GREEN, 1);
    EXPECT_EQ(m_Device->m_InputBindings.m_pIndexBuffer, m_Device->_GetIndexBuffer(ID_IB));
}

TEST_F(DrawScene, IndexedStripsAndLines)
{
    const WORD awIndices[] = {0, 1, 2, 3, 4, 5, 0, 1};
    struct
    {
        UINT               uType;
        UINT               uStart, uCount;
        std::vector<Probe> Probes;
    } aCases[] = {
        // Indices 0-3 as a strip: the quad; the fifth index would add the far triangle.
        {PT_TRIANGLE_STRIP, 0, 2, {{20, 20, GREEN}, {47, 47, GREEN}, {60, 2, BLACK}}},
        // Indices 6, 7 as a line: the quad's top edge only.
        {PT_LINE_LIST, 6, 1, {{32, 16, GREEN}, {32, 32, BLACK}, {47, 32, BLACK}}},
    };
    std::vector<Vertex> Vertices = IndexedVertices();
    Vertices[0] = Texel(16, 16); // a line's ends are texel centres
    Vertices[1] = Texel(48, 16);
    Stream(Vertices);
    ASSERT_TRUE(m_Device->CreateIndexBuffer(sizeof(awIndices), 0, 0, 0, ID_IB, 0, awIndices));
    m_Device->SetIndices(ID_IB, 16);
    for (const auto& rCase : aCases)
    {
        SCOPED_TRACE(testing::Message() << "type " << rCase.uType);
        const FLOAT afClear[4] = {0, 0, 0, 0};
        m_pContext->ClearRenderTargetView(m_pRTV, afClear);
        m_Device->DrawIndexedPrimitive(rCase.uType, 0, rCase.uStart, rCase.uCount);
        // Vertices 0 and 1 now sit at y 16.5, so the centres of row 16 lie right on the quad's
        // upper edge. The area check starts at row 17.
        if (rCase.uType == PT_TRIANGLE_STRIP)
            KO_CHECK_RECT(*Read(), Rect(16, 17, 48, 48), GREEN, 1);
        ExpectProbes(*Read(), rCase.Probes);
    }
}

TEST_F(DrawScene, InstancedDrawsTakePerInstanceDataFromStreamOne)
{
    ASSERT_TRUE(Program(ID_INSTANCE, s_pszInstanceVS, ko_test::g_pszPassColorPS, MASK_COLOR | 0x3C000));
    Use(ID_INSTANCE);
    // The quad [4, 12) x [28, 36) as vertices 4-9 (0-3 unused), moved 16 texels right per instance.
    std::vector<Vertex> Vertices = {Corner(0, 0), Corner(0, 0), Corner(0, 0), Corner(0, 0)};
    AppendQuad(Vertices, 4, 28, 12, 36, GREEN);
    // Each instance has 16 floats, 64 bytes, which is the second stream's stride. The shader adds
    // the first two to the position; all but the first stay zero.
    float afInstances[4][16] = {};
    // 16 texels are 16 / 32 = 0.5 in clip space, so the instances move by 0, 0.5, 1 and 1.5.
    for (int i = 0; i < 4; ++i)
        afInstances[i][0] = (float)i * 16.0f / (TARGET / 2);
    const WORD awIndices[] = {8, 9, 10, 11, 12, 13}; // with base vertex -4: vertices 4-9
    ASSERT_TRUE(m_Device->CreateVertexBuffer((INT)(Vertices.size() * sizeof(Vertex)), 0, 0, ID_VB, 0,
                                             Vertices.data()));
    ASSERT_TRUE(m_Device->CreateVertexBuffer(sizeof(afInstances), 0, 0, ID_VB2, 0, afInstances));
    ASSERT_TRUE(m_Device->CreateIndexBuffer(sizeof(awIndices), 0, 0, 0, ID_IB, 0, awIndices));
    const UINT auIds[2] = {ID_VB, ID_VB2}, auStrides[2] = {sizeof(Vertex), sizeof(afInstances[0])};
    const UINT auOffsets[2] = {0, 0};
    m_Device->HwSetStreamSource(0, 2, auIds, auStrides, auOffsets);
    m_Device->SetIndices(ID_IB, 16);

    for (int nIndexed = 0; nIndexed < 2; ++nIndexed)
    {
        SCOPED_TRACE(nIndexed ? "DrawIndexedPrimitiveInstanced" : "DrawPrimitiveInstanced");
        const FLOAT afClear[4] = {0, 0, 0, 0};
        m_pContext->ClearRenderTargetView(m_pRTV, afClear);
        // Instances 1 and 2 of 0-3.
        if (nIndexed)
            m_Device->DrawIndexedPrimitiveInstanced(PT_TRIANGLE_LIST, 6, 2, 0, -4, 1);
        else
            m_Device->DrawPrimitiveInstanced(PT_TRIANGLE_LIST, 6, 2, 4, 1);
        // Instance 1 lands at 4 + 16 = 20 and instance 2 at 36. Instances 0 and 3 would land at 4
        // and 52, so green there means a wrong start instance or count.
        CReadBack* pRead = Read();
        KO_CHECK_RECT(*pRead, Rect(20, 28, 28, 36), GREEN, 1);
        KO_CHECK_RECT(*pRead, Rect(36, 28, 44, 36), GREEN, 1);
        KO_CHECK_RECT(*pRead, Rect(4, 28, 12, 36), BLACK, 1);
        KO_CHECK_RECT(*pRead, Rect(52, 28, 60, 36), BLACK, 1);
    }
}

// Each lock discards: what the second draw reads is only what was written
// after the second lock.
TEST_F(DrawScene, ADynamicBufferRewrittenBetweenTwoDraws)
{
    ASSERT_TRUE(m_Device->CreateVertexBuffer(6 * sizeof(Vertex), USAGE_DYNAMIC, 0, ID_VB, 0, nullptr));
    ASSERT_TRUE(m_Device->CreateIndexBuffer(6 * sizeof(WORD), USAGE_DYNAMIC, 0, 0, ID_IB, 0, nullptr));
    const UINT uStride = sizeof(Vertex), uOffset = 0, uId = ID_VB;
    // Bound once, before any data is in, so the locks and unlocks in the loop have to leave the
    // bindings usable.
    m_Device->HwSetStreamSource(0, 1, &uId, &uStride, &uOffset);
    m_Device->SetIndices(ID_IB, 16);

    const struct
    {
        int   nLeft;
        DWORD dwColor;
        WORD  wFirst; // the quad's indices rotate between the draws
    } aDraws[] = {{8, GREEN, 0}, {40, RED, 3}};
    for (const auto& rDraw : aDraws)
    {
        std::vector<Vertex> Quad;
        AppendQuad(Quad, rDraw.nLeft, 8, rDraw.nLeft + 16, 24, rDraw.dwColor);
        void* pVertices = nullptr;
        void* pIndices = nullptr;
        // Both buffers are unlocked again before the draw, since Direct3D 11 does not draw from a
        // mapped buffer.
        ASSERT_TRUE(m_Device->LockVertexBuffer(ID_VB, 0, &pVertices));
        ASSERT_TRUE(m_Device->LockIndexBuffer(ID_IB, 0, &pIndices));
        memcpy(pVertices, Quad.data(), 6 * sizeof(Vertex));
        // Rotating by 3 gives 3, 4, 5, 0, 1, 2: the triangles swap places but stay whole. A
        // rotation by 1 or 2 would mix their corners.
        for (WORD i = 0; i < 6; ++i)
            static_cast<WORD*>(pIndices)[i] = (WORD)((rDraw.wFirst + i) % 6);
        m_Device->UnlockVertexBuffer(ID_VB);
        m_Device->UnlockIndexBuffer(ID_IB);
        m_Device->DrawIndexedPrimitive(PT_TRIANGLE_LIST, 0, 0, 2);
    }
    // Nothing is cleared between the draws, so one read shows both quads. The green one proves
    // that the second write did not reach the first draw.
    CReadBack* pRead = Read();
    KO_CHECK_RECT(*pRead, Rect(8, 8, 24, 24), GREEN, 1);
    KO_CHECK_RECT(*pRead, Rect(40, 8, 56, 24), RED, 1);
    KO_CHECK_RECT(*pRead, Rect(24, 8, 40, 24), BLACK, 1);
}

// The quad covers the bound viewport wherever it lies, with (u, v) running
// from (0, 0) at its top left to (1, 1) at its bottom right.
TEST_F(DrawScene, TheViewportQuadCoversTheViewportWhereverItIs)
{
    ASSERT_TRUE(Program(ID_QUAD, ko_test::g_pszQuadVS, s_pszQuadPS, 0x2 | 0x400));
    Use(ID_QUAD);
    const RECT aViewports[] = {Rect(0, 0, 64, 64), Rect(32, 0, 64, 64), Rect(16, 24, 48, 56)};
    ID3D11Buffer* pFirstQuad = nullptr;
    for (const RECT& rViewport : aViewports)
    {
        const LONG nW = rViewport.right - rViewport.left, nH = rViewport.bottom - rViewport.top;
        SCOPED_TRACE(testing::Message() << "viewport " << rViewport.left << ", " << rViewport.top << ", " << nW
                                        << "x" << nH);
        const FLOAT afClear[4] = {0, 0, 0, 0};
        m_pContext->ClearRenderTargetView(m_pRTV, afClear);
        SetViewport((float)rViewport.left, (float)rViewport.top, (float)nW, (float)nH);
        m_Device->DrawViewportPrimitive();

        CReadBack* pRead = Read();
        const LONG anX[] = {0, nW / 2, nW - 1}, anY[] = {0, nH / 2, nH - 1};
        for (LONG nY : anY)
            for (LONG nX : anX)
            {
                // The texture coordinate at the texel's centre, rounded to a byte. In a viewport
                // 32 wide, nX 16 gives 16.5 / 32 * 255 = 131.48, so 131. The shader puts u in red
                // and v in green.
                BYTE byU = (BYTE)((nX + 0.5f) / nW * 255.0f + 0.5f), byV = (BYTE)((nY + 0.5f) / nH * 255.0f + 0.5f);
                SCOPED_TRACE(testing::Message() << "texel " << nX << ", " << nY << " of the viewport");
                KO_CHECK_COLOR(pRead->Color(rViewport.left + nX, rViewport.top + nY),
                               0xFF000000u | ((DWORD)byU << 16) | ((DWORD)byV << 8), 2);
            }
        // Nothing outside the viewport.
        const RECT aOutside[] = {Rect(0, 0, rViewport.left, 64), Rect(0, 0, 64, rViewport.top),
                                 Rect(0, rViewport.bottom, 64, 64), Rect(rViewport.right, 0, 64, 64)};
        // A viewport that touches a border leaves an empty strip on that side, which is skipped;
        // the one covering the whole target skips all four.
        for (const RECT& rOutside : aOutside)
            if (rOutside.left < rOutside.right && rOutside.top < rOutside.bottom)
                KO_CHECK_RECT(*pRead, rOutside, BLACK, 0);

        // Stream 0 keeps the quad: one buffer, made once, stride 24.
        ID3D11Buffer* pBound = nullptr;
        UINT uStride = 0, uOffset = 1;
        m_pContext->IAGetVertexBuffers(0, 1, &pBound, &uStride, &uOffset);
        EXPECT_TRUE(pBound != nullptr && pBound == m_Device->m_pViewportQuadVB);
        EXPECT_EQ(uStride, 24u);
        EXPECT_EQ(uOffset, 0u);
        // The first pass records the buffer and the later ones compare with it. The pointer is
        // borrowed and serves for comparison alone.
        if (!pFirstQuad)
            pFirstQuad = m_Device->m_pViewportQuadVB;
        EXPECT_EQ(m_Device->m_pViewportQuadVB, pFirstQuad);
        KO_RELEASE(pBound);
    }
}

} // namespace
