#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord0 : TEXCOORD0,
          float4 normal : COLOR,
          float4 particleData : TEXCOORD1,
          float4 position : POSITION,
          uniform float4x4 mivoModelViewIT,
          uniform float vp0,
          uniform float vp1,
          uniform float4x4 vp2,
          uniform float vp3,
          uniform float4x4 mivoModelView,
          uniform float4x4 mivoProjection,
          out float2 mivoTemporary0 : TEXCOORD0,
          out float3 outNormal : TEXCOORD1,
          out float4 outPosition : POSITION)
{
mivoTemporary0 = texCoord0.xy;
float4 untransformedNormal=normal;
normal=normalize(mul(mivoModelViewIT, normal));
outNormal = normal.xyz;
float2 mivoValue0=float2(0.0,0.0);
float mivoValue1=float(0.0);
float2 mivoValue2=float2(0.0,0.0);
float2 mivoValue3=float2(0.0,0.0);
mivoValue0=float2(texCoord0.xy-float2(0.5));
mivoValue1= (particleData.x+vp3)*particleData.y;
sincos(mivoValue1,mivoValue2.x,mivoValue2.y);
mivoValue3.x=dot(float2(mivoValue2.y,-mivoValue2.x),mivoValue0);
mivoValue3.y=dot(float2(mivoValue2.x,mivoValue2.y),mivoValue0);
mivoValue3*=vp1;
position.xyz+=vp0*untransformedNormal.xyz;
float4 vertexWorldPos=mul(mivoModelView,position);
vertexWorldPos.xyz+=vp2[0].xyz*mivoValue3.x;
vertexWorldPos.xyz+=vp2[1].xyz*mivoValue3.y;
outPosition = mul(mivoProjection, vertexWorldPos);
}
