// The translucent ribbon, rewritten every frame in a dynamic buffer.
#include "SampleCommon.hlsli"

float4 vViewProj0;
float4 vViewProj1;
float4 vViewProj2;
float4 vViewProj3;

void main(float3 vPos : POSITION, float4 vColor : COLOR0, out float4 oPos : SV_Position, out float4 oColor : COLOR0)
{
    oPos   = SAMPLE_TRANSFORM(float4(vPos, 1.0), vViewProj0, vViewProj1, vViewProj2, vViewProj3);
    oColor = vColor;
}
