#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          float4 normal : COLOR,
          uniform sampler2D vp0,
          uniform float4x4 mivoModelView,
          uniform float4x4 mivoProjection,
          uniform float4x4 mivoModelViewIT,
          out float3 outNormal : TEXCOORD0,
          out float3 outWorldPos : TEXCOORD1,
          out float4 screenSpace : TEXCOORD2,
          out float4 outPosition : POSITION)
{
float4 vertexWorldPos = position;
vertexWorldPos.y = 0.0;
float texResName = 32;
float texelFloatName = position.y * texResName;
float texelName = floor(texelFloatName);
float fraction = texelFloatName - texelName;
float segment = texelName/texResName;
float segmentNext = (texelName+1)/texResName;
float4 prevNormal = tex2D(vp0,float2(segment,3.0/8.0));
float4 tangent = tex2D(vp0,float2(segment,5.0/8.0));
float4 binormal = tex2D(vp0,float2(segment,7.0/8.0));
float4x4 displacementMatrix = float4x4(float4(prevNormal.x, tangent.x, binormal.x, 0.0),float4(prevNormal.y, tangent.y, binormal.y, 0.0),float4(prevNormal.z, tangent.z, binormal.z, 0.0),float4(0,0,0,1));
float4 futureNormal = tex2D(vp0,float2(segmentNext,3.0/8.0));
float4 futureTangent = tex2D(vp0,float2(segmentNext,5.0/8.0));
float4 futureBinormal = tex2D(vp0,float2(segmentNext,7.0/8.0));
float4x4 futureMatrix = float4x4(float4(futureNormal.x, futureTangent.x, futureBinormal.x, 0.0),float4(futureNormal.y, futureTangent.y, futureBinormal.y, 0.0),float4(futureNormal.z, futureTangent.z, futureBinormal.z, 0.0),float4(0,0,0,1));
float4 mivoValue0=float4(0.0,0.0,0.0,0.0);
float4 mivoValue1=float4(0.0,0.0,0.0,0.0);
mivoValue0=tex2D(vp0,float2(segment,1.0/8.0));
mivoValue1=tex2D(vp0,float2(segmentNext,1.0/8.0));
vertexWorldPos = lerp(mul(displacementMatrix,vertexWorldPos), mul(futureMatrix,vertexWorldPos), fraction);
vertexWorldPos += lerp(mivoValue0,mivoValue1,fraction);
vertexWorldPos.w = 1.0;
vertexWorldPos = mul(mivoModelView,vertexWorldPos);
outNormal = mul(mivoModelViewIT,normal).xyz;
outNormal = lerp(mul(displacementMatrix,float4(outNormal.x,outNormal.y,outNormal.z,0.0)), mul(futureMatrix,float4(outNormal.x,outNormal.y,outNormal.z,0.0)), fraction);
outWorldPos		= vertexWorldPos.xyz;
outPosition = mul(mivoProjection, vertexWorldPos);
float4 projectedVertex = mul(mivoProjection,vertexWorldPos);
screenSpace = projectedVertex;
}
