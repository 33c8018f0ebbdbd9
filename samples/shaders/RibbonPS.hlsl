float4 main(float4 vPos : SV_Position, float4 vColor : COLOR0) : SV_Target
{
    return vColor;
}
