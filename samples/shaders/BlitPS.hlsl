// Copies the finished image to the back buffer.
#include "SampleCommon.hlsli"

Texture2D tImage;
SamplerState sImage;

float4 main(SAMPLE_QUAD_PIXEL) : SV_Target
{
    return float4(tImage.Sample(sImage, vUV).rgb, 1.0);
}
