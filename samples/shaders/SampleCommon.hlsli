// Shared by the sample's shaders (reached through the host's include loader).
// Registers hold matrix columns: a row vector times the matrix is four dots.
#define SAMPLE_TRANSFORM(p, c0, c1, c2, c3) float4(dot(p, c0), dot(p, c1), dot(p, c2), dot(p, c3))

// The viewport quad of DrawViewportPrimitive: position xyzw, texcoord uv.
#define SAMPLE_QUAD_INPUT float4 vPos : POSITION, float2 vUV : TEXCOORD0
#define SAMPLE_QUAD_PIXEL float4 vPos : SV_Position, float2 vUV : TEXCOORD0
