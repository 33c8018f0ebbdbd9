// Passes the device's viewport quad through.
#include "SampleCommon.hlsli"

void main(SAMPLE_QUAD_INPUT, out float4 oPos : SV_Position, out float2 oUV : TEXCOORD0)
{
    oPos = vPos;
    oUV  = vUV;
}
