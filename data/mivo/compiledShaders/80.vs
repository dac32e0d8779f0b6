#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
#define USE_TRANSLUCENCY 1
void main(float4 position : POSITION,
          uniform float4x4 mivoModelViewProjection,
          out float linearDepthForShadowMapping : TEXCOORD0,
          out float4 outPosition : POSITION)
{
outPosition = mul( mivoModelViewProjection, position );
linearDepthForShadowMapping = outPosition.z;
}
