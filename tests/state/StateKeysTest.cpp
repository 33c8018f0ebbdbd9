// The cache keys: every field at its own place. Each descriptor gives its
// fields distinct values, so a swapped field or a wrong shift shows; the
// expected keys were packed by hand.
#include <gtest/gtest.h>

#include "state/StateKeys.h"

namespace
{

const FLOAT fHalf      = 0.5f;  // 0x3F000000
const FLOAT fOne       = 1.0f;  // 0x3F800000
const FLOAT fTwo       = 2.0f;  // 0x40000000
const FLOAT fMinusHalf = -0.5f; // 0xBF000000

} // namespace

TEST(StateKeys, BlendKeyPacksFactorsEnablesAndMasks)
{
    D3D11_BLEND_DESC Desc = {};
    D3D11_RENDER_TARGET_BLEND_DESC* pRT = Desc.RenderTarget;
    pRT[0].BlendOpAlpha   = D3D11_BLEND_OP_REV_SUBTRACT; // 3
    pRT[0].BlendOp        = D3D11_BLEND_OP_MIN;          // 4
    pRT[0].DestBlendAlpha = D3D11_BLEND_SRC_ALPHA;       // 5
    pRT[0].SrcBlendAlpha  = D3D11_BLEND_DEST_ALPHA;      // 7
    pRT[0].DestBlend      = D3D11_BLEND_DEST_COLOR;      // 9
    pRT[0].SrcBlend       = D3D11_BLEND_SRC_ALPHA_SAT;   // 11
    pRT[3].BlendEnable    = TRUE;
    pRT[1].BlendEnable    = TRUE;
    pRT[0].BlendEnable    = TRUE;
    Desc.IndependentBlendEnable = TRUE;
    pRT[3].RenderTargetWriteMask = 0x8;
    pRT[2].RenderTargetWriteMask = 0x4;
    pRT[1].RenderTargetWriteMask = 0x2;
    pRT[0].RenderTargetWriteMask = 0xF;
    pRT[4].RenderTargetWriteMask = 0xF; // entries 4 to 7 take no part
    pRT[7].BlendEnable           = TRUE;
    // High: 1 8 4 2 F by nibbles. Low: 3 | 4 (3 bits) | 5 | 7 | 9 | 11 (5 bits
    // each) | RT3..RT0 enables 1 0 1 1 | alpha-to-coverage 0.
    EXPECT_EQ(ko_graph_dx11::BlendKey(Desc), 0x0001842F3853A576ull);
    Desc.AlphaToCoverageEnable = TRUE;
    EXPECT_EQ(ko_graph_dx11::BlendKey(Desc), 0x0001842F3853A577ull);
}

TEST(StateKeys, RasterKeyPacksTheModesAndTheFloatBits)
{
    D3D11_RASTERIZER_DESC Desc = {};
    Desc.DepthBias             = 5;
    Desc.AntialiasedLineEnable = TRUE;
    Desc.ScissorEnable         = TRUE;
    Desc.DepthClipEnable       = TRUE;
    Desc.CullMode              = D3D11_CULL_FRONT; // 2
    Desc.FillMode              = D3D11_FILL_SOLID; // 3
    Desc.SlopeScaledDepthBias  = fTwo;
    Desc.DepthBiasClamp        = fHalf;
    UINT   uKey1 = 0;
    UINT64 uKey2 = 0;
    // 5 | 1 0 1 0 1 (one bit each) | 2 | 3 (two bits each).
    ko_graph_dx11::RasterKey(Desc, uKey1, uKey2);
    EXPECT_EQ(uKey1, 0xB5Bu);
    EXPECT_EQ(uKey2, 0x400000003F000000ull);

    Desc.MultisampleEnable     = TRUE; // bit 7
    Desc.FrontCounterClockwise = TRUE; // bit 5
    ko_graph_dx11::RasterKey(Desc, uKey1, uKey2);
    EXPECT_EQ(uKey1, 0xBFBu);
}

TEST(StateKeys, DepthKeyPacksBothFacesAboveTheDepthAndStencilFields)
{
    D3D11_DEPTH_STENCIL_DESC Desc = {};
    // Fail, depth-fail, pass, function: 6 5 4 3 in front, 1 2 8 7 at the back.
    Desc.FrontFace = {D3D11_STENCIL_OP_INVERT, D3D11_STENCIL_OP_DECR_SAT, D3D11_STENCIL_OP_INCR_SAT,
                      D3D11_COMPARISON_EQUAL};
    Desc.BackFace  = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_ZERO, D3D11_STENCIL_OP_DECR,
                      D3D11_COMPARISON_GREATER_EQUAL};
    Desc.StencilWriteMask = 0xF0;
    Desc.StencilReadMask  = 0x0F;
    Desc.StencilEnable    = TRUE;
    Desc.DepthFunc        = D3D11_COMPARISON_LESS_EQUAL; // 4
    Desc.DepthWriteMask   = D3D11_DEPTH_WRITE_MASK_ALL;
    Desc.DepthEnable      = TRUE;
    // Faces: back 7 8 2 1, front 3 4 5 6 (func, pass, depth-fail, fail by
    // nibbles), shifted 23. Below: F0 | 0F | 1 | 4 | 1 | 0, OR the depth enable.
    EXPECT_EQ(ko_graph_dx11::DepthKey(Desc), (0x78213456ull << 23) | 0x7807D3ull);

    // The depth enable enters sign-extended.
    Desc.DepthEnable = (BOOL)0x80000000;
    EXPECT_EQ(ko_graph_dx11::DepthKey(Desc), (0x78213456ull << 23) | 0xFFFFFFFF807807D2ull);
}

TEST(StateKeys, SamplerKeyPacksModesFilterRedAndBias)
{
    D3D11_SAMPLER_DESC Desc = {};
    Desc.ComparisonFunc = D3D11_COMPARISON_NEVER;            // 1
    Desc.AddressW       = D3D11_TEXTURE_ADDRESS_MIRROR_ONCE; // 5
    Desc.AddressV       = D3D11_TEXTURE_ADDRESS_BORDER;      // 4
    Desc.AddressU       = D3D11_TEXTURE_ADDRESS_MIRROR;      // 2
    Desc.Filter         = D3D11_FILTER_ANISOTROPIC;          // 0x55
    Desc.BorderColor[0] = fOne;
    Desc.MipLODBias     = fMinusHalf;
    UINT   uKey1 = 0;
    UINT64 uKey2 = 0;
    // 1 | 5 | 4 | 2 (three bits each) | 0x55 (eight bits).
    ko_graph_dx11::SamplerKey(Desc, uKey1, uKey2);
    EXPECT_EQ(uKey1, 0x36255u);
    EXPECT_EQ(uKey2, 0x3F800000BF000000ull);

    // Neither green, blue, alpha, the anisotropy nor the LOD range take part.
    Desc.BorderColor[1] = Desc.BorderColor[2] = Desc.BorderColor[3] = fOne;
    Desc.MaxAnisotropy  = 16;
    Desc.MinLOD         = fMinusHalf;
    Desc.MaxLOD         = fTwo;
    ko_graph_dx11::SamplerKey(Desc, uKey1, uKey2);
    EXPECT_EQ(uKey1, 0x36255u);
    EXPECT_EQ(uKey2, 0x3F800000BF000000ull);
}
