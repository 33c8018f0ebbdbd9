// The lit mesh: one directional light over an ambient term.
float4 vLightDir;   // towards the light, world space
float4 vLightTerms; // x ambient, y diffuse
Texture2D tDiffuse;
SamplerState sDiffuse;

float4 main(float4 vPos : SV_Position, float2 vUV : TEXCOORD0, float3 vNormal : TEXCOORD1) : SV_Target
{
    float fLight = vLightTerms.x + vLightTerms.y * saturate(dot(normalize(vNormal), vLightDir.xyz));
    return float4(tDiffuse.Sample(sDiffuse, vUV).rgb * fLight, 1.0);
}
