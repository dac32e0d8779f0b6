#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(uniform float3 p0,
          uniform sampler2D p1,
          uniform float p2,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float3 mivoValue0=float3(0.0,0.0,0.0);
mivoValue0=(tex2D(p1,texCoord0.xy).xyz);
outColor = float4(lerp(p0, mivoValue0, p2), 1.0);
}
