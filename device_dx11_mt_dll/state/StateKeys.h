// Cache keys of the state descriptors. A key is the quick first comparison:
// it drops bits (high DepthBias bits, three border components, booleans
// wider than one bit), so an entry is served only when its whole descriptor
// equals the one committed as well.
#pragma once

#include <d3d11.h>

#include <stddef.h>
#include <string.h>

namespace ko_graph_dx11
{

// Packs each Direct3D 11 state descriptor into an integer key and supplies the field-by-field
// comparisons that back the keys up. The key functions shift fields in one after another, so the
// last one added sits in the lowest bits, and floats enter by their raw bits through FloatBits.
// SameDesc judges floats by their bits too, so equal descriptors give equal keys, while unequal
// ones can still share a key. Nothing here keeps state.
inline UINT FloatBits(FLOAT f)
{
    UINT u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// Targets 4 to 7 are left out. The default descriptor (ONE, ZERO, ADD, mask 15) packs to 0xF in
// the high word and 0x12110440 in the low one.
inline UINT64 BlendKey(const D3D11_BLEND_DESC& rDesc)
{
    const D3D11_RENDER_TARGET_BLEND_DESC* pRT = rDesc.RenderTarget;
    UINT uLow = (UINT)pRT[0].BlendOpAlpha;
    uLow = (uLow << 3) | (UINT)pRT[0].BlendOp;
    uLow = (uLow << 5) | (UINT)pRT[0].DestBlendAlpha;
    uLow = (uLow << 5) | (UINT)pRT[0].SrcBlendAlpha;
    uLow = (uLow << 5) | (UINT)pRT[0].DestBlend;
    uLow = (uLow << 5) | (UINT)pRT[0].SrcBlend;
    // The four enables take bits 1 to 4 and alpha-to-coverage bit 0, which leaves SrcBlend at bits
    // 5 to 9.
    uLow = (uLow << 1) | (UINT)pRT[3].BlendEnable;
    uLow = (uLow << 1) | (UINT)pRT[2].BlendEnable;
    uLow = (uLow << 1) | (UINT)pRT[1].BlendEnable;
    uLow = (uLow << 1) | (UINT)pRT[0].BlendEnable;
    uLow = (uLow << 1) | (UINT)rDesc.AlphaToCoverageEnable;
    UINT uHigh = (UINT)rDesc.IndependentBlendEnable;
    uHigh = (uHigh << 4) | pRT[3].RenderTargetWriteMask;
    uHigh = (uHigh << 4) | pRT[2].RenderTargetWriteMask;
    uHigh = (uHigh << 4) | pRT[1].RenderTargetWriteMask;
    uHigh = (uHigh << 4) | pRT[0].RenderTargetWriteMask;
    return ((UINT64)uHigh << 32) | uLow;
}

// Nine bits of flags and modes sit below DepthBias, so its low 23 bits survive. Solid fill, back
// culling and depth clip give 0x1F; a bias of 1 adds 512, giving 0x21F.
inline void RasterKey(const D3D11_RASTERIZER_DESC& rDesc, UINT& ruKey1, UINT64& ruKey2)
{
    UINT uKey = (UINT)rDesc.DepthBias;
    uKey = (uKey << 1) | (UINT)rDesc.AntialiasedLineEnable;
    uKey = (uKey << 1) | (UINT)rDesc.MultisampleEnable;
    uKey = (uKey << 1) | (UINT)rDesc.ScissorEnable;
    uKey = (uKey << 1) | (UINT)rDesc.FrontCounterClockwise;
    uKey = (uKey << 1) | (UINT)rDesc.DepthClipEnable;
    uKey = (uKey << 2) | (UINT)rDesc.CullMode;
    uKey = (uKey << 2) | (UINT)rDesc.FillMode;
    ruKey1 = uKey;
    ruKey2 = ((UINT64)FloatBits(rDesc.SlopeScaledDepthBias) << 32) | FloatBits(rDesc.DepthBiasClamp);
}

// Four bits per field, the function on top: ALWAYS (8) with three KEEPs (1) gives 0x8111.
inline UINT64 StencilFaceWord(const D3D11_DEPTH_STENCILOP_DESC& rFace)
{
    UINT64 uWord = (UINT)rFace.StencilFunc;
    uWord = (uWord << 4) | (UINT)rFace.StencilPassOp;
    uWord = (uWord << 4) | (UINT)rFace.StencilDepthFailOp;
    uWord = (uWord << 4) | (UINT)rFace.StencilFailOp;
    return uWord;
}

inline UINT64 DepthKey(const D3D11_DEPTH_STENCIL_DESC& rDesc)
{
    // The low part below needs 23 bits, 8+8+1+4+1+1, so the front face starts at bit 23 and the
    // back face at bit 39. A field added to uLow must move this shift as well.
    UINT64 uFaces = ((StencilFaceWord(rDesc.BackFace) << 16) | StencilFaceWord(rDesc.FrontFace)) << 23;
    UINT uLow = rDesc.StencilWriteMask;
    uLow = (uLow << 8) | rDesc.StencilReadMask;
    uLow = (uLow << 1) | (UINT)rDesc.StencilEnable;
    uLow = (uLow << 4) | (UINT)rDesc.DepthFunc;
    uLow = (uLow << 1) | (UINT)rDesc.DepthWriteMask;
    // Leaves bit 0 free for DepthEnable, which is merged in the return.
    uLow = uLow << 1;
    return uFaces | (UINT64)(INT64)(INT)uLow | (UINT64)(INT64)(INT)rDesc.DepthEnable;
}

// MaxAnisotropy and the LOD range are not in the key. Linear filter (0x15), CLAMP (3) on three
// axes and NEVER (1) give 0x2DB15.
inline void SamplerKey(const D3D11_SAMPLER_DESC& rDesc, UINT& ruKey1, UINT64& ruKey2)
{
    UINT uKey = (UINT)rDesc.ComparisonFunc;
    uKey = (uKey << 3) | (UINT)rDesc.AddressW;
    uKey = (uKey << 3) | (UINT)rDesc.AddressV;
    uKey = (uKey << 3) | (UINT)rDesc.AddressU;
    uKey = (uKey << 8) | (UINT)rDesc.Filter;
    ruKey1 = uKey;
    ruKey2 = ((UINT64)FloatBits(rDesc.BorderColor[0]) << 32) | FloatBits(rDesc.MipLODBias);
}

// Whole-descriptor equality, floats by their bits. Padding is never
// compared: the records are copied by assignment, which need not carry it.
inline bool SameDesc(const D3D11_RENDER_TARGET_BLEND_DESC& rA, const D3D11_RENDER_TARGET_BLEND_DESC& rB)
{
    // Seven four-byte fields come before the one-byte mask, and the three bytes after the mask are
    // padding.
    return memcmp(&rA, &rB, offsetof(D3D11_RENDER_TARGET_BLEND_DESC, RenderTargetWriteMask)) == 0 &&
           rA.RenderTargetWriteMask == rB.RenderTargetWriteMask;
}

inline bool SameDesc(const D3D11_BLEND_DESC& rA, const D3D11_BLEND_DESC& rB)
{
    if (rA.AlphaToCoverageEnable != rB.AlphaToCoverageEnable || rA.IndependentBlendEnable != rB.IndependentBlendEnable)
        return false;
    // All eight targets count, even with independent blending off, so descriptors that differ in
    // an unused target are different entries.
    for (int i = 0; i < 8; ++i)
    {
        if (!SameDesc(rA.RenderTarget[i], rB.RenderTarget[i]))
            return false;
    }
    return true;
}

// The memcmp below is valid only while every byte belongs to a field. By bits, 0.0 and -0.0 differ
// and a NaN equals itself.
static_assert(sizeof(D3D11_RASTERIZER_DESC) == 10 * 4, "no padding in D3D11_RASTERIZER_DESC");
inline bool SameDesc(const D3D11_RASTERIZER_DESC& rA, const D3D11_RASTERIZER_DESC& rB)
{
    return memcmp(&rA, &rB, sizeof(rA)) == 0;
}

inline bool SameDesc(const D3D11_DEPTH_STENCILOP_DESC& rA, const D3D11_DEPTH_STENCILOP_DESC& rB)
{
    return memcmp(&rA, &rB, sizeof(rA)) == 0;
}

inline bool SameDesc(const D3D11_DEPTH_STENCIL_DESC& rA, const D3D11_DEPTH_STENCIL_DESC& rB)
{
    // The first four fields are compared in one block; the two one-byte masks are followed by
    // padding, so they and the faces are compared separately.
    return memcmp(&rA, &rB, offsetof(D3D11_DEPTH_STENCIL_DESC, StencilReadMask)) == 0 &&
           rA.StencilReadMask == rB.StencilReadMask && rA.StencilWriteMask == rB.StencilWriteMask &&
           SameDesc(rA.FrontFace, rB.FrontFace) && SameDesc(rA.BackFace, rB.BackFace);
}

static_assert(sizeof(D3D11_SAMPLER_DESC) == 13 * 4, "no padding in D3D11_SAMPLER_DESC");
inline bool SameDesc(const D3D11_SAMPLER_DESC& rA, const D3D11_SAMPLER_DESC& rB)
{
    return memcmp(&rA, &rB, sizeof(rA)) == 0;
}

} // namespace ko_graph_dx11
