#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          float4 boidsAttributes1 : TEXCOORD0,
          float4 weights0 : TEXCOORD1,
          float4 boneIndices0 : TEXCOORD2,
          float4 normal : COLOR,
          uniform sampler2D vp0,
          uniform float4x4 mivoModelView,
          uniform float skinnedBoidsTextureWidth,
          uniform float skinnedBoidsTextureWidthRatio,
          uniform float skinnedBoidsTextureHeight,
          uniform float vp1,
          uniform float vp2,
          uniform float vp3,
          uniform float4x4 mivoProjection,
          uniform float4x4 mivoModelViewIT,
          out float3 outNormal : TEXCOORD0,
          out float3 outWorldPos : TEXCOORD1,
          out float4 screenSpace : TEXCOORD2,
          out float4 outPosition : POSITION)
{
float4 vertexWorldPos = position;
float div = 1.0 / (skinnedBoidsTextureHeight * 2.0);
float stupidSkinnedBoidsCoordinates = boidsAttributes1.w+(1.0 + boidsAttributes1.w+ boidsAttributes1.y/3)/2.0*vp1;
stupidSkinnedBoidsCoordinates = stupidSkinnedBoidsCoordinates / 64 ;
stupidSkinnedBoidsCoordinates /= skinnedBoidsTextureWidthRatio;
stupidSkinnedBoidsCoordinates -= floor( stupidSkinnedBoidsCoordinates );
stupidSkinnedBoidsCoordinates *= skinnedBoidsTextureWidthRatio;
stupidSkinnedBoidsCoordinates += 0.5/skinnedBoidsTextureWidth;
stupidSkinnedBoidsCoordinates = min( stupidSkinnedBoidsCoordinates, skinnedBoidsTextureWidthRatio - 0.5/skinnedBoidsTextureWidth );
float stupidBoidsCoordinates = boidsAttributes1.x + (1.0 + boidsAttributes1.w+ boidsAttributes1.y/3)/2.0*vp2;
float4 futureStupidBoidsUpVector = tex2D(vp0,float2(stupidBoidsCoordinates + 0.005, 3.0/(2.0*skinnedBoidsTextureHeight) ));
float4 futureStupidBoidsBiVector = tex2D(vp0,float2(stupidBoidsCoordinates + 0.005, 5.0/(2.0*skinnedBoidsTextureHeight) ));
float3 futureStupidBoidsPos = tex2D(vp0,float2(stupidBoidsCoordinates + 0.005, 1.0/(2.0*skinnedBoidsTextureHeight))).xyz + boidsAttributes1.z*(cos(boidsAttributes1.y)*futureStupidBoidsBiVector.xyz*futureStupidBoidsBiVector.w + sin(boidsAttributes1.y)*futureStupidBoidsUpVector.xyz*futureStupidBoidsUpVector.w);
futureStupidBoidsUpVector = tex2D(vp0,float2(stupidBoidsCoordinates, 3.0/(2.0*skinnedBoidsTextureHeight) ));
futureStupidBoidsBiVector = tex2D(vp0,float2(stupidBoidsCoordinates, 5.0/(2.0*skinnedBoidsTextureHeight) ));
float3 stupidBoidsUpVector = boidsAttributes1.z*(cos(boidsAttributes1.y)*futureStupidBoidsBiVector.xyz*futureStupidBoidsBiVector.w + sin(boidsAttributes1.y)*futureStupidBoidsUpVector.xyz*futureStupidBoidsUpVector.w);
float3 stupidBoidsPos = tex2D(vp0,float2(stupidBoidsCoordinates, 1.0/(2.0*skinnedBoidsTextureHeight))).xyz + stupidBoidsUpVector;
float3 stupidBoidsTanVector = normalize( futureStupidBoidsPos - stupidBoidsPos );
if( abs( boidsAttributes1.z ) > 0.001 ) stupidBoidsUpVector = normalize( stupidBoidsUpVector );
else stupidBoidsUpVector = futureStupidBoidsUpVector;
float3 stupidBoidsBiVector = normalize(cross( stupidBoidsUpVector, stupidBoidsTanVector ));
stupidBoidsUpVector = cross( stupidBoidsBiVector, stupidBoidsTanVector );
float4x4 stupidBoidsMatrixT = float4x4(float4(stupidBoidsTanVector.x,stupidBoidsUpVector.x,stupidBoidsBiVector.x,0.0),float4(stupidBoidsTanVector.y,stupidBoidsUpVector.y,stupidBoidsBiVector.y,0.0),float4(stupidBoidsTanVector.z,stupidBoidsUpVector.z,stupidBoidsBiVector.z,0.0),float4(0,0,0,1));
float4 mivoValue0=float4(0.0,0.0,0.0,0.0);
mivoValue0 = boneIndices0*16;
float4 mivoValue1=float4(0.0,0.0,0.0,0.0);
mivoValue1 = float4(mivoValue0.x);
mivoValue1 += float4(1,3,5,7); 
mivoValue1 *= div; 
float4 mivoValue2=float4(0.0,0.0,0.0,0.0);
mivoValue2 = float4(mivoValue0.y);
mivoValue2 += float4(1,3,5,7); 
mivoValue2 *= div; 
float4 mivoValue3=float4(0.0,0.0,0.0,0.0);
mivoValue3 = float4(mivoValue0.z);
mivoValue3 += float4(1,3,5,7); 
mivoValue3 *= div; 
float4 mivoValue4=float4(0.0,0.0,0.0,0.0);
mivoValue4 = float4(mivoValue0.w);
mivoValue4 += float4(1,3,5,7); 
mivoValue4 *= div; 
vertexWorldPos = weights0.x * mul(float4x4(tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue1.x)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue1.y)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue1.z)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue1.w))), position);
vertexWorldPos += weights0.y * mul(float4x4(tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue2.x)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue2.y)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue2.z)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue2.w))), position);
vertexWorldPos += weights0.z * mul(float4x4(tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue3.x)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue3.y)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue3.z)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue3.w))), position);
vertexWorldPos += weights0.w * mul(float4x4(tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue4.x)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue4.y)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue4.z)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue4.w))), position);
vertexWorldPos.xyz *= (2.0+boidsAttributes1.w)/3.0*vp3;
vertexWorldPos = mul(stupidBoidsMatrixT,vertexWorldPos);
vertexWorldPos.xyz += stupidBoidsPos;
vertexWorldPos = mul(mivoModelView,vertexWorldPos);
float4 mivoValue5=float4(0.0,0.0,0.0,0.0);
mivoValue5 = boneIndices0*16;
float4 mivoValue6=float4(0.0,0.0,0.0,0.0);
mivoValue6 = float4(mivoValue5.x);
mivoValue6 += float4(9,11,13,15); 
mivoValue6 *= div; 
float4 mivoValue7=float4(0.0,0.0,0.0,0.0);
mivoValue7 = float4(mivoValue5.y);
mivoValue7 += float4(9,11,13,15); 
mivoValue7 *= div; 
float4 mivoValue8=float4(0.0,0.0,0.0,0.0);
mivoValue8 = float4(mivoValue5.z);
mivoValue8 += float4(9,11,13,15); 
mivoValue8 *= div; 
float4 mivoValue9=float4(0.0,0.0,0.0,0.0);
mivoValue9 = float4(mivoValue5.w);
mivoValue9 += float4(9,11,13,15); 
mivoValue9 *= div; 
float4 normalS = weights0.x * mul(float4x4(tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue6.x)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue6.y)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue6.z)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue6.w))), normal);
normalS += weights0.y * mul(float4x4(tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue7.x)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue7.y)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue7.z)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue7.w))), normal);
normalS += weights0.z * mul(float4x4(tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue8.x)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue8.y)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue8.z)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue8.w))), normal);
normalS += weights0.w * mul(float4x4(tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue9.x)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue9.y)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue9.z)),tex2D(vp0,float2(stupidSkinnedBoidsCoordinates, 8.0 * div + mivoValue9.w))), normal);
normal = normalS;
outNormal = mul(mivoModelViewIT,normal).xyz;
outNormal = mul(stupidBoidsMatrixT,float4(outNormal,0.0));
outWorldPos		= vertexWorldPos.xyz;
outPosition = mul(mivoProjection, vertexWorldPos);
float4 projectedVertex = mul(mivoProjection,vertexWorldPos);
screenSpace = projectedVertex;
}
