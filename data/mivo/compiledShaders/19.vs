#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          float4 texCoord0 : TEXCOORD0,
          float4 normal : COLOR,
          uniform float4x4 mivoModelView,
          uniform sampler2D vp0,
          uniform float vp1,
          uniform float textureResolution,
          uniform float4x4 mivoModelViewIT,
          uniform float4x4 mivoProjection,
          out float2 mivoTemporary0 : TEXCOORD0,
          out float3 outNormal : TEXCOORD1,
          out float3 outWorldPos : TEXCOORD2,
          out float4 screenSpace : TEXCOORD3,
          out float4 outPosition : POSITION)
{
mivoTemporary0 = texCoord0.xy;
outNormal		= mul(mivoModelViewIT,normal).xyz;
float mivoValue0=float(0.0);
mivoValue0=texCoord0.x*vp1;
float mivoValue1=float(0.0);
mivoValue1=mivoValue0*textureResolution;
float mivoValue2=float(0.0);
mivoValue2=floor(mivoValue1);
float4 mivoValue3=float4(0.0,0.0,0.0,0.0);
float4 mivoValue4=float4(0.0,0.0,0.0,0.0);
mivoValue3=tex2D(vp0,float2(mivoValue2/textureResolution,0.5));
mivoValue4=tex2D(vp0,float2((mivoValue2+1)/textureResolution,0.5));
float4 vertexWorldPos = mul(mivoModelView,position);
vertexWorldPos.xyz += normal.xyz * lerp(mivoValue3,mivoValue4,mivoValue1-mivoValue2).x;
outWorldPos		= vertexWorldPos.xyz;
outPosition = mul(mivoProjection, vertexWorldPos);
float4 projectedVertex = mul(mivoProjection,vertexWorldPos);
screenSpace = projectedVertex;
}
