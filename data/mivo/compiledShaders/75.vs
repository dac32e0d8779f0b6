#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord0 : TEXCOORD0,
          float4 normal : COLOR,
          float4 particleData : TEXCOORD1,
          float4 position : POSITION,
          uniform float4x4 mivoModelViewIT,
          uniform float vp0,
          uniform float vp1,
          uniform float4x4 mivoModelView,
          uniform float4x4 vp2,
          uniform float4x4 mivoProjection,
          out float2 mivoTemporary0 : TEXCOORD0,
          out float4 mivoTemporary1 : TEXCOORD1,
          out float2 mivoTemporary2 : TEXCOORD2,
          out float4 outPosition : POSITION)
{
mivoTemporary0 = texCoord0.xy;
float4 untransformedNormal=normal;
normal=normalize(mul(mivoModelViewIT,normal));
float mivoValue0=float(0.0);
mivoValue0=vp1*particleData.z;
position.xyz+=vp0*untransformedNormal.xyz;
float4 sphereProperties=float4(mul(mivoModelView,position).xyz,0.5*mivoValue0);
mivoTemporary1=sphereProperties;
float2 mivoValue1=float2(0.0,0.0);
float2 mivoValue2=float2(0.0,0.0);
mivoValue1=float2(texCoord0.xy-float2(0.5));
mivoValue2=mivoValue1;
mivoValue2*=2.0*sphereProperties.w;
float4 vertexWorldPos=float4(sphereProperties.xyz,1.0);
vertexWorldPos.xyz+=vp2[0].xyz*mivoValue2.x;
vertexWorldPos.xyz+=vp2[1].xyz*mivoValue2.y;
mivoTemporary2=particleData.xy;
outPosition = mul(mivoProjection, vertexWorldPos);
}
