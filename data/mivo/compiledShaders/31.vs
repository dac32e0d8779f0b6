#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          float4 boidsAttributes1 : TEXCOORD0,
          float4 boidsAttributes2 : TEXCOORD1,
          float4 normal : COLOR,
          uniform sampler2D p0,
          uniform float4x4 mivoModelView,
          uniform float p1,
          uniform float p2,
          uniform float p3,
          uniform float textureResolution,
          uniform float4x4 mivoProjection,
          uniform float4x4 mivoModelViewIT,
          out float3 outNormal : TEXCOORD0,
          out float3 outWorldPos : TEXCOORD1,
          out float4 screenSpace : TEXCOORD2,
          out float4 outPosition : POSITION)
{
float stupidBoidsCoordinates = boidsAttributes1.x+p1;
float4 stupidBoidsUpVector = tex2D(p0,float2(stupidBoidsCoordinates,3.0/8.0));
float4 stupidBoidsBiVector = tex2D(p0,float2(stupidBoidsCoordinates,5.0/8.0));
float3 mivoValue0=float3(0.0,0.0,0.0);
mivoValue0=cross(stupidBoidsUpVector.xyz,stupidBoidsBiVector.xyz);
float4x4 stupidBoidsMatrixT = float4x4(float4(mivoValue0.x,stupidBoidsUpVector.x,stupidBoidsBiVector.x,0.0),float4(mivoValue0.y,stupidBoidsUpVector.y,stupidBoidsBiVector.y,0.0),float4(mivoValue0.z,stupidBoidsUpVector.z,stupidBoidsBiVector.z,0.0),float4(0,0,0,1));
float3 mivoValue1=float3(0.0,0.0,0.0);
float mivoValue2=float(0.0);
float mivoValue3=float(0.0);
mivoValue1=float3(boidsAttributes2.x,boidsAttributes2.y,boidsAttributes2.z);
mivoValue1=normalize(mivoValue1);
mivoValue2=cos((boidsAttributes2.w+p2)/2.0);
mivoValue3=sin((boidsAttributes2.w+p2)/2.0);
float4 stupidBoidsQuaternion = float4(mivoValue3*mivoValue1.x,mivoValue3*mivoValue1.y,mivoValue3*mivoValue1.z,mivoValue2);
float4 vertexWorldPos = mul(mivoModelView,position);
vertexWorldPos.xyz *= p3;
float mivoValue4=float(0.0);
float mivoValue5=float(0.0);
float4 mivoValue6=float4(0.0,0.0,0.0,0.0);
float4 mivoValue7=float4(0.0,0.0,0.0,0.0);
float4 mivoValue8=float4(0.0,0.0,0.0,0.0);
mivoValue4= stupidBoidsCoordinates * textureResolution;
mivoValue5=floor(mivoValue4);
if(mivoValue5 == textureResolution - 1){
mivoValue6=tex2D(p0,float2(stupidBoidsCoordinates,1.0/8.0));
}
else{
mivoValue7=tex2D(p0,float2(mivoValue5/textureResolution,1.0/8.0));
mivoValue8=tex2D(p0,float2((mivoValue5+1)/textureResolution,1.0/8.0));
mivoValue6=lerp(mivoValue7,mivoValue8,mivoValue4-mivoValue5);
}
float mivoValue9=float(0.0);
float mivoValue10=float(0.0);
float mivoValue11=float(0.0);
float mivoValue12=float(0.0);
mivoValue9=-dot(stupidBoidsQuaternion.xyz,vertexWorldPos.xyz);
mivoValue10=dot(float3(stupidBoidsQuaternion.w,-stupidBoidsQuaternion.z,stupidBoidsQuaternion.y),vertexWorldPos.xyz);
mivoValue11=dot(float3(stupidBoidsQuaternion.z,stupidBoidsQuaternion.w,-stupidBoidsQuaternion.x),vertexWorldPos.xyz);
mivoValue12=dot(float3(-stupidBoidsQuaternion.y,stupidBoidsQuaternion.x,stupidBoidsQuaternion.w),vertexWorldPos.xyz);
vertexWorldPos = float4(-mivoValue9*stupidBoidsQuaternion.x+mivoValue10*stupidBoidsQuaternion.w-mivoValue11*stupidBoidsQuaternion.z+mivoValue12*stupidBoidsQuaternion.y,-mivoValue9*stupidBoidsQuaternion.y+mivoValue11*stupidBoidsQuaternion.w-mivoValue12*stupidBoidsQuaternion.x+mivoValue10*stupidBoidsQuaternion.z,-mivoValue9*stupidBoidsQuaternion.z+mivoValue12*stupidBoidsQuaternion.w-mivoValue10*stupidBoidsQuaternion.y+mivoValue11*stupidBoidsQuaternion.x,1.0);
vertexWorldPos = mul(stupidBoidsMatrixT,vertexWorldPos);
vertexWorldPos.xyz +=mivoValue6.xyz + boidsAttributes1.z*(cos(boidsAttributes1.y)*stupidBoidsBiVector.xyz*stupidBoidsBiVector.w + sin(boidsAttributes1.y)*stupidBoidsUpVector.xyz*stupidBoidsUpVector.w);
outNormal = mul(mivoModelViewIT,normal).xyz;
float mivoValue13=float(0.0);
float mivoValue14=float(0.0);
float mivoValue15=float(0.0);
float mivoValue16=float(0.0);
mivoValue13=-dot(stupidBoidsQuaternion.xyz,outNormal.xyz);
mivoValue14=dot(float3(stupidBoidsQuaternion.w,-stupidBoidsQuaternion.z,stupidBoidsQuaternion.y),outNormal.xyz);
mivoValue15=dot(float3(stupidBoidsQuaternion.z,stupidBoidsQuaternion.w,-stupidBoidsQuaternion.x),outNormal.xyz);
mivoValue16=dot(float3(-stupidBoidsQuaternion.y,stupidBoidsQuaternion.x,stupidBoidsQuaternion.w),outNormal.xyz);
outNormal = float4(-mivoValue13*stupidBoidsQuaternion.x+mivoValue14*stupidBoidsQuaternion.w-mivoValue15*stupidBoidsQuaternion.z+mivoValue16*stupidBoidsQuaternion.y,-mivoValue13*stupidBoidsQuaternion.y+mivoValue15*stupidBoidsQuaternion.w-mivoValue16*stupidBoidsQuaternion.x+mivoValue14*stupidBoidsQuaternion.z,-mivoValue13*stupidBoidsQuaternion.z+mivoValue16*stupidBoidsQuaternion.w-mivoValue14*stupidBoidsQuaternion.y+mivoValue15*stupidBoidsQuaternion.x,1.0);
outNormal = mul(stupidBoidsMatrixT,float4(outNormal,0.0));
outWorldPos		= vertexWorldPos.xyz;
outPosition = mul(mivoProjection, vertexWorldPos);
float4 projectedVertex = mul(mivoProjection,vertexWorldPos);
screenSpace = projectedVertex;
}
