#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(uniform float3 p0,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float ring = saturate(1.0 - abs(length(texCoord0 - 0.5) * 4.0 - 1.0) * 4.0);
outColor = float4(p0, ring);
}
