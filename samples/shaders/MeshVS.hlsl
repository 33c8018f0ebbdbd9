// The lit mesh: position to clip space, normal to world space.
#include "SampleCommon.hlsli"

float4 vWorldViewProj0;
float4 vWorldViewProj1;
float4 vWorldViewProj2;
float4 vWorldViewProj3;
float4 vWorld0;
float4 vWorld1;
float4 vWorld2;

void main(float3 vPos : POSITION, float3 vNormal : NORMAL, float2 vUV : TEXCOORD0,
          out float4 oPos : SV_Position, out float2 oUV : TEXCOORD0, out float3 oNormal : TEXCOORD1)
{
    float4 p = float4(vPos, 1.0);
    float4 n = float4(vNormal, 0.0);
    oPos    = SAMPLE_TRANSFORM(p, vWorldViewProj0, vWorldViewProj1, vWorldViewProj2, vWorldViewProj3);
    oUV     = vUV;
    oNormal = float3(dot(n, vWorld0), dot(n, vWorld1), dot(n, vWorld2));
}
