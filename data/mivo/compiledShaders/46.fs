#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord : TEXCOORD0,
          uniform float3 p0,
          uniform float3 p1,
          uniform float p2,
          out float4 outColor : COLOR)
{
outColor = float4(p0 * p1, saturate(p2));
}
