#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 normal : COLOR,
          float4 tangent : TEXCOORD0,
          float4 furLength : TEXCOORD1,
          float4 position : POSITION,
          float4 texCoord0 : TEXCOORD2,
          uniform float4x4 mivoModelViewIT,
          uniform float currentOffset,
          uniform float p0,
          uniform float4x4 mivoModelView,
          uniform float4x4 mivoProjection,
          uniform float3 eyeVector,
          out float3 outNormal : TEXCOORD0,
          out float3 outTangent : TEXCOORD1,
          out float3 outBinormal : TEXCOORD2,
          out float3 outWorldPos : TEXCOORD3,
          out float2 mivoTemporary4 : TEXCOORD4,
          out float3 outViewVector : TEXCOORD5,
          out float4 outPosition : POSITION)
{
outNormal		= mul(mivoModelViewIT,normal).xyz;
float3 binormal	= cross(tangent.xyz,-normal.xyz);
outTangent		= normalize(mul(mivoModelViewIT, tangent).xyz);
outBinormal		= cross(outTangent,-outNormal);
position = float4( position.xyz + ( normalize(tangent.xyz) * furLength.y + normalize(binormal.xyz) * furLength.z + normalize(normal.xyz) * furLength.x ) *p0*currentOffset,1.0);
float4 vertexWorldPos = mul(mivoModelView,position);
outWorldPos		= vertexWorldPos.xyz;
outPosition = mul(mivoProjection, vertexWorldPos);
mivoTemporary4 = texCoord0.xy;
float3 viewVector = normalize(vertexWorldPos.xyz-eyeVector);
outViewVector = viewVector;
}
