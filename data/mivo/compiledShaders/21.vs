#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          float4 boidsAttributes1 : TEXCOORD0,
          float4 normal : COLOR,
          uniform sampler2D vp0,
          uniform float4x4 mivoModelView,
          uniform float vp1,
          uniform float vp2,
          uniform float textureResolution,
          uniform float4x4 mivoProjection,
          uniform float4x4 mivoModelViewIT,
          out float3 outNormal : TEXCOORD0,
          out float3 outWorldPos : TEXCOORD1,
          out float4 screenSpace : TEXCOORD2,
          out float4 outPosition : POSITION)
{
float stupidBoidsCoordinates = boidsAttributes1.x+vp1;
float4 stupidBoidsUpVector = tex2D(vp0,float2(stupidBoidsCoordinates,3.0/8.0));
float4 stupidBoidsBiVector = tex2D(vp0,float2(stupidBoidsCoordinates,5.0/8.0));
float3 mivoValue0=float3(0.0,0.0,0.0);
mivoValue0=cross(stupidBoidsUpVector.xyz,stupidBoidsBiVector.xyz);
float4x4 stupidBoidsMatrixT = float4x4(float4(mivoValue0.x,stupidBoidsUpVector.x,stupidBoidsBiVector.x,0.0),float4(mivoValue0.y,stupidBoidsUpVector.y,stupidBoidsBiVector.y,0.0),float4(mivoValue0.z,stupidBoidsUpVector.z,stupidBoidsBiVector.z,0.0),float4(0,0,0,1));
float4 vertexWorldPos = mul(mivoModelView,position);
vertexWorldPos.xyz *= vp2;
float mivoValue1=float(0.0);
float mivoValue2=float(0.0);
float4 mivoValue3=float4(0.0,0.0,0.0,0.0);
float4 mivoValue4=float4(0.0,0.0,0.0,0.0);
float4 mivoValue5=float4(0.0,0.0,0.0,0.0);
mivoValue1= stupidBoidsCoordinates * textureResolution;
mivoValue2=floor(mivoValue1);
if(mivoValue2 == textureResolution - 1){
mivoValue3=tex2D(vp0,float2(stupidBoidsCoordinates,1.0/8.0));
}
else{
mivoValue4=tex2D(vp0,float2(mivoValue2/textureResolution,1.0/8.0));
mivoValue5=tex2D(vp0,float2((mivoValue2+1)/textureResolution,1.0/8.0));
mivoValue3=lerp(mivoValue4,mivoValue5,mivoValue1-mivoValue2);
}
vertexWorldPos = mul(stupidBoidsMatrixT,vertexWorldPos);
vertexWorldPos.xyz +=mivoValue3.xyz + boidsAttributes1.z*(cos(boidsAttributes1.y)*stupidBoidsBiVector.xyz*stupidBoidsBiVector.w + sin(boidsAttributes1.y)*stupidBoidsUpVector.xyz*stupidBoidsUpVector.w);
outNormal = mul(mivoModelViewIT,normal).xyz;
outNormal = mul(stupidBoidsMatrixT,float4(outNormal,0.0));
outWorldPos		= vertexWorldPos.xyz;
outPosition = mul(mivoProjection, vertexWorldPos);
float4 projectedVertex = mul(mivoProjection,vertexWorldPos);
screenSpace = projectedVertex;
}
