#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(uniform float3 p0,
          uniform float p1,
          uniform float3 p2,
          uniform float3 p3,
          float4 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float4 texCoord0 = mivoTemporary0;
float3 colour = p0;
float alpha = p1;
float3 tipColour = p2;
float3 leafColour = p3;
if (texCoord0.z > 8.5)
{
    colour = lerp(colour, tipColour, texCoord0.y);
}
else if (texCoord0.z > 0.5)
{
    float cell = texCoord0.z - 1.0;
    float2 corner = float2(fmod(cell, 2.0), floor(cell / 2.0)) * 0.5;
    float2 local = (texCoord0.xy - corner) * 4.0 - 1.0;
    alpha = saturate((1.0 - length(local)) * 4.0);
    colour = leafColour * (0.75 + 0.0625 * texCoord0.z);
}
outColor = float4(colour, alpha);
}
