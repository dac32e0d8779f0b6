#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          float4 normal : COLOR,
          float4 texCoord0 : TEXCOORD0,
          uniform float4x4 mivoModelView,
          uniform float4x4 mivoProjection,
          uniform float4x4 mivoModelViewIT,
          out float3 outNormal : TEXCOORD0,
          out float3 outWorldPos : TEXCOORD1,
          out float2 mivoTemporary2 : TEXCOORD2,
          out float4 screenSpace : TEXCOORD3,
          out float4 outPosition : POSITION)
{
float4 vertexWorldPos = mul(mivoModelView,position);
outNormal		= mul(mivoModelViewIT,normal).xyz;
outWorldPos		= vertexWorldPos.xyz;
outPosition = mul(mivoProjection, vertexWorldPos);
mivoTemporary2 = texCoord0.xy;
float4 projectedVertex = mul(mivoProjection,vertexWorldPos);
screenSpace = projectedVertex;
}
