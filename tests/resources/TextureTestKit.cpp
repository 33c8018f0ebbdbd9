/*
 * Builds texel data for texture tests, predicts the colours it decodes to, and draws textures on a
 * D3D11 device so the result can be read back. The encoders append to a caller's byte vector, so
 * successive calls lay mip levels or faces end to end. DecodedBlockColor repeats the encoders'
 * rounding and gives the value to compare with a drawn pixel. CStageSampler creates its pipeline
 * objects once; each draw then needs the caller's texture view already bound at pixel stage 0, and
 * leaves its picture in the sampler's own target.
 */
#include "resources/TextureTestKit.h"

#include <gtest/gtest.h>

#include <string.h>

#include "diagnostics/ErrorTrace.h"
#include "harness/RefusalTable.h"
#include "RenderDeviceDXNames.h"

using namespace ko_graph_dx11;

namespace ko_test
{

namespace
{

// Drops the low bits without rounding and ignores alpha: 0xFF8040 gives 31, 32, 8, packed as
// 0xFC08.
WORD To565(DWORD dwColor)
{
    UINT r = (dwColor >> 16) & 0xFF, g = (dwColor >> 8) & 0xFF, b = dwColor & 0xFF;
    return (WORD)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Repeats each channel's top bits in its low bits, so 31 widens to 255 and 0 stays 0. 0xFC08 comes
// back as 0xFF8242, not the 0xFF8040 it was made from. The top byte stays 0 for the caller to fill
// with alpha.
DWORD From565(WORD w)
{
    UINT r5 = w >> 11, g6 = (w >> 5) & 0x3F, b5 = w & 0x1F;
    UINT r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
    return (r << 16) | (g << 8) | b;
}

void AppendColorBlock(std::vector<BYTE>& rBlock, DWORD dwColor)
{
    // Both endpoints equal, every index 0: each texel is the first endpoint.
    WORD w = To565(dwColor);
    // Endpoints are stored low byte first; the last four bytes hold sixteen 2-bit indices.
    BYTE ab[8] = {(BYTE)w, (BYTE)(w >> 8), (BYTE)w, (BYTE)(w >> 8), 0, 0, 0, 0};
    rBlock.insert(rBlock.end(), ab, ab + 8);
}

// One 8-bit channel in 8 bytes: two equal endpoints, then 48 bits of 3-bit indices, all 0, so each
// texel takes byValue unrounded.
void AppendChannelBlock(std::vector<BYTE>& rBlock, BYTE byValue)
{
    BYTE ab[8] = {byValue, byValue, 0, 0, 0, 0, 0, 0};
    rBlock.insert(rBlock.end(), ab, ab + 8);
}

} // namespace

void AppendBlockLevel(std::vector<BYTE>& rData, UINT nFormat, UINT uWidth, UINT uHeight,
                      const std::function<DWORD(UINT, UINT)>& Color)
{
    // Rounds up to whole blocks, so a 5-texel width takes 2 blocks and a 1 x 1 mip still takes
    // one. Blocks go out row by row.
    for (UINT by = 0; by < (uHeight + 3) / 4; ++by)
        for (UINT bx = 0; bx < (uWidth + 3) / 4; ++bx)
        {
            // Called once per block, with block coordinates rather than texel coordinates.
            DWORD dwColor = Color(bx, by);
            BYTE  byAlpha = (BYTE)(dwColor >> 24);
            switch (nFormat)
            {
            case IMAGE_FORMAT_DXT1:
                AppendColorBlock(rData, dwColor);
                break;
            case IMAGE_FORMAT_DXT3:
                // Sixteen 4-bit alphas fill 8 bytes ahead of the colour block. Multiplying by 0x11
                // puts the same nibble in both halves: alpha 0x80 gives bytes of 0x88.
                rData.insert(rData.end(), 8, (BYTE)((byAlpha >> 4) * 0x11));
                AppendColorBlock(rData, dwColor);
                break;
            case IMAGE_FORMAT_DXT5:
                AppendChannelBlock(rData, byAlpha);
                AppendColorBlock(rData, dwColor);
                break;
            case IMAGE_FORMAT_BC5:
                // Red goes in the first block and green in the second; blue and alpha are not
                // stored.
                AppendChannelBlock(rData, (BYTE)(dwColor >> 16));
                AppendChannelBlock(rData, (BYTE)(dwColor >> 8));
                break;
            default:
                // Returning here reports a wrong format once instead of once per block, with
                // nothing appended.
                ADD_FAILURE() << "not a block format: " << nFormat;
                return;
            }
        }
}

void AppendSolidLevel(std::vector<BYTE>& rData, UINT nFormat, UINT uWidth, UINT uHeight, DWORD dwColor)
{
    if (nFormat == IMAGE_FORMAT_L8)
    {
        // The cast widens the product before it is multiplied, so the count is not cut to 32 bits.
        rData.insert(rData.end(), (size_t)uWidth * uHeight, (BYTE)(dwColor >> 16));
    }
    else if (nFormat >= IMAGE_FORMAT_DXT1 && nFormat <= IMAGE_FORMAT_DXT5)
    {
        // The test above is a numeric range, so a value inside it that has no case in
        // AppendBlockLevel ends in that function's test failure.
        AppendBlockLevel(rData, nFormat, uWidth, uHeight, [dwColor](UINT, UINT) { return dwColor; });
    }
    else
    {
        // After the swap red is the lowest byte: 0x80FF4020 becomes 0x802040FF and is written as
        // FF 40 20 80.
        DWORD      dwBytes    = RgbaBytesToColor(dwColor); // the swap is its own inverse
        const BYTE abyTexel[4] = {(BYTE)dwBytes, (BYTE)(dwBytes >> 8), (BYTE)(dwBytes >> 16), (BYTE)(dwBytes >> 24)};
        for (UINT i = 0; i < uWidth * uHeight; ++i)
            rData.insert(rData.end(), abyTexel, abyTexel + 4);
    }
}

DWORD RgbaBytesToColor(DWORD dwBytes)
{
    // Alpha and green stay in place; only bytes 0 and 2 trade places.
    return (dwBytes & 0xFF00FF00) | ((dwBytes & 0xFF) << 16) | ((dwBytes >> 16) & 0xFF);
}

size_t CountDeviceChecks(const std::string& sLog, const char* pszCheck, const char* pszOperation)
{
    const std::string sFunction = std::string("CRenderDeviceD3D11::") + pszOperation;
    return CountAnyLine(sLog, ProcessErrorAtAnyLine(pszCheck, sFunction.c_str()));
}

DWORD DecodedBlockColor(UINT nFormat, DWORD dwColor)
{
    // The channels kept are exact, as their endpoints have 8 bits: 0x80FF4020 gives 0xFFFF4000.
    if (nFormat == IMAGE_FORMAT_BC5)
        return (dwColor & 0x00FFFF00) | 0xFF000000;
    // Must stay in step with AppendBlockLevel: DXT1 stores no alpha here and decodes opaque, DXT3
    // keeps 4 bits, DXT5 all 8.
    DWORD dwAlpha = nFormat == IMAGE_FORMAT_DXT1 ? 0xFF : (dwColor >> 24);
    if (nFormat == IMAGE_FORMAT_DXT3)
        dwAlpha = (dwAlpha >> 4) * 0x11;
    return From565(To565(dwColor)) | (dwAlpha << 24);
}

namespace
{

const char s_szVS[] = "struct V { float4 pos : SV_Position; float2 uv : TEXCOORD0; };\n"
                      "V main(float2 pos : POSITION, float2 uv : TEXCOORD0)\n"
                      "{ V v; v.pos = float4(pos, 0.0, 1.0); v.uv = uv; return v; }\n";
const char s_sz2DPS[] = "Texture2D t0 : register(t0);\n"
                        "SamplerState s0 : register(s0);\n"
                        "cbuffer Params : register(b0) { float4 params; };\n"
                        "float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target\n"
                        "{ return t0.Sample(s0, uv); }\n";
// dir is the second float4 of the buffer, filled from afParams[4] onwards. Each pixel samples the
// same direction, so the whole target shows one point of the cube.
const char s_szCubePS[] = "TextureCube t0 : register(t0);\n"
                          "SamplerState s0 : register(s0);\n"
                          "cbuffer Params : register(b0) { float4 params; float4 dir; };\n"
                          "float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target\n"
                          "{ return t0.Sample(s0, dir.xyz); }\n";

} // namespace

// Both pointers are kept without adding a reference, so the device and context must outlive this
// object.
CStageSampler::CStageSampler(ID3D11Device* pDevice, ID3D11DeviceContext* pContext)
    : m_pDevice(pDevice), m_pContext(pContext), m_Target(pDevice, SIZE)
{
    ID3DBlob* pVSCode = CompileRawHlsl(s_szVS, "vs_4_0");
    ID3DBlob* p2DCode = CompileRawHlsl(s_sz2DPS, "ps_4_0");
    ID3DBlob* pCubeCode = CompileRawHlsl(s_szCubePS, "ps_4_0");
    const D3D11_INPUT_ELEMENT_DESC aElements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // Each vertex is x, y, u, v, in strip order top left, top right, bottom left, bottom right.
    // The first triangle is clockwise, which D3D11's default rasterizer state takes as
    // front-facing; v grows downwards to match texture rows.
    const float afQuad[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
    D3D11_BUFFER_DESC      QuadDesc   = {sizeof(afQuad), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA QuadData   = {afQuad, 0, 0};
    // 32 bytes hold the eight floats of afParams; default usage is what lets Draw refill them with
    // UpdateSubresource.
    D3D11_BUFFER_DESC      ParamsDesc = {32, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};

    // The chain stops at the first failure, leaving later pointers null and m_bReady false, which
    // turns each draw into a no-op. The input layout is checked against the vertex shader's
    // bytecode, so the blobs are released only afterwards.
    m_bReady = m_Target.Ok() && pVSCode && p2DCode && pCubeCode &&
                  SUCCEEDED(pDevice->CreateVertexShader(pVSCode->GetBufferPointer(), pVSCode->GetBufferSize(),
                                                        nullptr, &m_pVS)) &&
                  SUCCEEDED(pDevice->CreatePixelShader(p2DCode->GetBufferPointer(), p2DCode->GetBufferSize(),
                                                       nullptr, &m_p2DPS)) &&
                  SUCCEEDED(pDevice->CreatePixelShader(pCubeCode->GetBufferPointer(), pCubeCode->GetBufferSize(),
                                                       nullptr, &m_pCubePS)) &&
                  SUCCEEDED(pDevice->CreateInputLayout(aElements, 2, pVSCode->GetBufferPointer(),
                                                       pVSCode->GetBufferSize(), &m_pLayout)) &&
                  SUCCEEDED(pDevice->CreateBuffer(&QuadDesc, &QuadData, &m_pQuad)) &&
                  SUCCEEDED(pDevice->CreateBuffer(&ParamsDesc, nullptr, &m_pParams));
    KO_RELEASE(pVSCode);
    KO_RELEASE(p2DCode);
    KO_RELEASE(pCubeCode);
    EXPECT_TRUE(m_bReady) << "the sampler's own objects";
}

CStageSampler::~CStageSampler()
{
    // Unbinds everything from the context, the caller's bindings included, before the objects and
    // then m_Target go away.
    if (m_pContext)
        m_pContext->ClearState();
    KO_RELEASE(m_pParams);
    KO_RELEASE(m_pQuad);
    KO_RELEASE(m_pLayout);
    KO_RELEASE(m_pCubePS);
    KO_RELEASE(m_p2DPS);
    KO_RELEASE(m_pVS);
}

void CStageSampler::Draw2D(float fLevel)
{
    const float afParams[8] = {fLevel, 0, 0, 0, 0, 0, 0, 0};
    Draw(m_p2DPS, afParams);
}

void CStageSampler::DrawCube(UINT uFace, float fLevel)
{
    float afParams[8] = {fLevel, 0, 0, 0, 0, 0, 0, 0};
    // uFace must be 0 to 5: half of it picks the axis and an odd value the negative side. Face 3
    // sets afParams[5] to -1, which is -Y.
    afParams[4 + uFace / 2] = (uFace & 1) ? -1.0f : 1.0f;
    Draw(m_pCubePS, afParams);
}

void CStageSampler::Draw(ID3D11PixelShader* pShader, const float afParams[8])
{
    const UINT uStride = 16, uOffset = 0;
    // Wine's compiler has no SampleLevel: the sampler's LOD range picks the level.
    D3D11_SAMPLER_DESC  Point    = {};
    ID3D11SamplerState* pSampler = nullptr;
    Point.Filter   = D3D11_FILTER_MIN_MAG_MIP_POINT;
    Point.AddressU = Point.AddressV = Point.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    // Equal limits clamp whatever level the hardware computes to the one asked for.
    Point.MinLOD   = afParams[0];
    Point.MaxLOD   = afParams[0];
    // Readiness is tested first, so a failed constructor never reaches the context. On either
    // failure the target keeps its earlier contents.
    if (!IsReady() || FAILED(m_pDevice->CreateSamplerState(&Point, &pSampler)))
        return;
    // With no box the whole buffer is copied, so afParams must really hold eight floats.
    m_pContext->UpdateSubresource(m_pParams, 0, nullptr, afParams, 0, 0);
    m_Target.ClearAndBind(m_pContext);
    m_pContext->IASetInputLayout(m_pLayout);
    m_pContext->IASetVertexBuffers(0, 1, &m_pQuad, &uStride, &uOffset);
    m_pContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    m_pContext->VSSetShader(m_pVS, nullptr, 0);
    m_pContext->PSSetShader(pShader, nullptr, 0);
    m_pContext->PSSetConstantBuffers(0, 1, &m_pParams);
    m_pContext->PSSetSamplers(0, 1, &pSampler);
    m_pContext->Draw(4, 0);
    // The context holds its own reference, so the sampler stays bound after this one is dropped.
    pSampler->Release();
}

} // namespace ko_test
