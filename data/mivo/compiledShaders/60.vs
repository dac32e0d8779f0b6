#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          uniform float4x4 mivoModelViewProjection,
          out float4 outPosition : POSITION,
          out float outDepth : TEXCOORD0)
{
outPosition = mul(mivoModelViewProjection, position);
outDepth = outPosition.w;
}
