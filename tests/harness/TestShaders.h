// HLSL the tests draw with: the viewport quad's (declaration mask 0x2 |
// 0x400), with the draw itself, and a colour pass-through.
#pragma once

#include "device/RenderDeviceD3D11.h"
#include "RenderDeviceDXNames.h"

namespace ko_test
{

// Passes the quad's position and texture coordinates on.
inline const char* const g_pszQuadVS =
    "struct VOut { float4 vPos : SV_Position; float2 vUV : TEXCOORD0; };\n"
    "VOut main(float4 vPos : POSITION, float2 vUV : TEXCOORD0) { VOut o; o.vPos = vPos; o.vUV = vUV; return o; }\n";

// Samples stage 0's texture with stage 0's sampler.
inline const char* const g_pszSamplePS =
    "Texture2D t0 : register(t0);\n"
    "SamplerState s0 : register(s0);\n"
    "float4 main(float4 vPos : SV_Position, float2 vUV : TEXCOORD0) : SV_Target { return t0.Sample(s0, vUV); }\n";

// Passes COLOR0 through; the matching vertex shaders output SV_Position and
// COLOR0.
inline const char* const g_pszPassColorPS =
    "float4 main(float4 vPos : SV_Position, float4 vColor : COLOR0) : SV_Target { return vColor; }\n";

// Draws the viewport quad with the program registered under uProgramId
// (vertex shader, pixel shader and declaration made from the shaders above)
// and texture uTextureId at stage 0, culling nothing.
inline void DrawTexturedViewportQuad(ko_graph_dx11::CRenderDeviceD3D11& d, UINT uProgramId, UINT uTextureId)
{
    d.SetRenderState(ko_graph_dx11::RS_CULL_MODE, D3D11_CULL_NONE);
    d.SetVertexShader(uProgramId);
    d.SetPixelShader(uProgramId);
    d.SetVertexDeclaration(uProgramId);
    d.SetTexture(0, uTextureId);
    d.DrawViewportPrimitive();
}

} // namespace ko_test
