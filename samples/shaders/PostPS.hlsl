// Post-processing of the resolved scene: a vignette and a coloured frame.
#include "SampleCommon.hlsli"

float4 vFrame;       // x: frame width in texture coordinates
float4 vFrameColour;
Texture2D tScene;
SamplerState sScene;

float4 main(SAMPLE_QUAD_PIXEL) : SV_Target
{
    float3 vColour = tScene.Sample(sScene, vUV).rgb;
    float  fRadius = length((vUV - 0.5) * 2.0);
    vColour *= 1.0 - 0.5 * saturate((fRadius - 0.9) * 2.5);
    float2 vEdge   = min(vUV, 1.0 - vUV);
    float  fFrame  = (float)(min(vEdge.x, vEdge.y) <= vFrame.x);
    return float4(lerp(vColour, vFrameColour.rgb, fFrame), 1.0);
}
