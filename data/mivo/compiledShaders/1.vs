#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          float4 texCoord0 : TEXCOORD0,
          uniform float4x4 mivoModelViewProjection,
          out float4 outPosition : POSITION,
          out float4 outTexCoord : TEXCOORD0)
{
outPosition = mul(mivoModelViewProjection, position);
outTexCoord = texCoord0;
}
