#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          float4 normal : COLOR,
          uniform float4x4 mivoModelView,
          uniform float3 vp0,
          uniform float vp1,
          uniform float vp2,
          uniform float4x4 mivoProjection,
          uniform float4x4 mivoModelViewIT,
          out float3 outNormal : TEXCOORD0,
          out float3 outWorldPos : TEXCOORD1,
          out float4 screenSpace : TEXCOORD2,
          out float4 outPosition : POSITION)
{
float4 vertexWorldPos = mul(mivoModelView,position);
float mivoValue0=float(0.0);
mivoValue0 = vertexWorldPos.x - vp0.x;
vertexWorldPos.yz += ( vertexWorldPos.yz - vp0.yz ) * vp1 * sin( mivoValue0*vp2 );
outNormal		= mul(mivoModelViewIT,normal).xyz;
outWorldPos		= vertexWorldPos.xyz;
outPosition = mul(mivoProjection, vertexWorldPos);
float4 projectedVertex = mul(mivoProjection,vertexWorldPos);
screenSpace = projectedVertex;
}
