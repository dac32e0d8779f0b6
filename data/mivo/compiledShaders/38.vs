#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 normal : COLOR,
          float4 furLength : TEXCOORD0,
          float4 tangent : TEXCOORD1,
          float4 position : POSITION,
          float4 texCoord0 : TEXCOORD2,
          uniform float4x4 mivoModelViewIT,
          uniform float currentOffset,
          uniform float vp0,
          uniform float4x4 mivoModelView,
          uniform float4x4 mivoProjection,
          uniform float3 eyeVector,
          out float3 outNormal : TEXCOORD0,
          out float3 outWorldPos : TEXCOORD1,
          out float2 mivoTemporary2 : TEXCOORD2,
          out float3 outViewVector : TEXCOORD3,
          out float4 outPosition : POSITION)
{
outNormal		= mul(mivoModelViewIT,normal).xyz;
float3 furBinormal = cross(tangent.xyz,-normal.xyz);
position = float4( position.xyz + ( normalize(tangent.xyz) * furLength.y + normalize(furBinormal) * furLength.z + normalize(normal.xyz) * furLength.x ) *vp0*currentOffset,1.0);
float4 vertexWorldPos = mul(mivoModelView,position);
outWorldPos		= vertexWorldPos.xyz;
outPosition = mul(mivoProjection, vertexWorldPos);
mivoTemporary2 = texCoord0.xy;
float3 viewVector = normalize(vertexWorldPos.xyz-eyeVector);
outViewVector = viewVector;
}
