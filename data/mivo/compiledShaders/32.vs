#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          float4 normal : COLOR,
          float4 tangent : TEXCOORD0,
          float4 texCoord0 : TEXCOORD1,
          uniform float4x4 mivoModelView,
          uniform float4x4 mivoProjection,
          uniform float4x4 mivoModelViewIT,
          uniform float3 eyeVector,
          out float3 outNormal : TEXCOORD0,
          out float3 outTangent : TEXCOORD1,
          out float3 outBinormal : TEXCOORD2,
          out float3 outViewVector : TEXCOORD3,
          out float3 outWorldPos : TEXCOORD4,
          out float2 mivoTemporary5 : TEXCOORD5,
          out float4 screenSpace : TEXCOORD6,
          out float4 outPosition : POSITION)
{
float4 vertexWorldPos = mul(mivoModelView,position);
outNormal		= mul(mivoModelViewIT,normal).xyz;
float3 binormal	= cross(tangent.xyz,-normal.xyz);
outTangent		= normalize(mul(mivoModelViewIT, tangent).xyz);
outBinormal		= cross(outTangent,-outNormal);
float3 viewVector = normalize(vertexWorldPos.xyz-eyeVector);
outViewVector = viewVector;
outWorldPos		= vertexWorldPos.xyz;
mivoTemporary5 = texCoord0.xy;
outPosition = mul(mivoProjection, vertexWorldPos);
float4 projectedVertex = mul(mivoProjection,vertexWorldPos);
screenSpace = projectedVertex;
}
