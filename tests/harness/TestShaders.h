// HLSL the tests draw the viewport quad with (declaration mask 0x2 | 0x400).
#pragma once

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

} // namespace ko_test
