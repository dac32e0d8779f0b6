#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          float4 texCoord0 : TEXCOORD0,
          uniform float4x4 mivoModelView,
          uniform float4x4 mivoProjection,
          out float2 mivoTemporary0 : TEXCOORD0,
          out float4 outPosition : POSITION)
{
float4 vertexWorldPos = mul(mivoModelView,position);
outPosition = mul(mivoProjection, vertexWorldPos);
mivoTemporary0 = texCoord0.xy;
}
