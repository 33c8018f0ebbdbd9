// The sky: each pixel's view direction looks up the cube map.
#include "SampleCommon.hlsli"

float4 vTanHalf; // x, y: tangents of the half field of view
float4 vRight;
float4 vUp;
float4 vForward;
TextureCube tSky;
SamplerState sSky;

float4 main(SAMPLE_QUAD_PIXEL) : SV_Target
{
    float2 vNdc = float2(vUV.x * 2.0 - 1.0, 1.0 - vUV.y * 2.0);
    float3 vDir = vForward.xyz + vRight.xyz * (vNdc.x * vTanHalf.x) + vUp.xyz * (vNdc.y * vTanHalf.y);
    return float4(tSky.Sample(sSky, vDir).rgb, 1.0);
}
