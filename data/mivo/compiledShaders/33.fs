#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS -1
#define BRDF lambert
void main(uniform float3 eyeVector,
          uniform sampler2D p0,
          uniform float p1,
          uniform float p2,
          uniform float p3,
          uniform float4x4 mivoProjection,
          uniform float p4,
          uniform sampler2D p5,
          uniform float3 p6,
          uniform float3 p7,
          uniform sampler2D p8,
          uniform float p9,
          uniform float p10,
          uniform float3 p11,
          uniform float3 p12,
          uniform float3 p13,
          uniform sampler2D p14,
          uniform float p15,
          uniform float3 p16,
          uniform float3 p17,
          float3 inNormal : TEXCOORD0,
          float3 inTangent : TEXCOORD1,
          float3 inBinormal : TEXCOORD2,
          float3 inViewVector : TEXCOORD3,
          float3 worldPos : TEXCOORD4,
          float2 mivoTemporary5 : TEXCOORD5,
          float4 screenSpace : TEXCOORD6,
          out float4 outColor : COLOR,
          out float outputDepth : DEPTH)
{
float3 normal=normalize(inNormal);
float3 tangent = normalize(inTangent);
float3 binormal = normalize(inBinormal);
float3 viewVector=normalize(inViewVector);
float3 tangentSpaceViewVector;
tangentSpaceViewVector.x = dot( viewVector, tangent );
tangentSpaceViewVector.y = dot( viewVector, binormal );
tangentSpaceViewVector.z = dot( viewVector, normal );
tangentSpaceViewVector = normalize( tangentSpaceViewVector );
float2 texCoord0 = mivoTemporary5;
float4 steppingCoord = float4( texCoord0, 0.0, 0.0 );
float4 coneSteppingViewVector = float4( tangentSpaceViewVector.xyz, 1.0 );
coneSteppingViewVector.z = abs(coneSteppingViewVector.z);
coneSteppingViewVector.xy *= p1;
float4 tex; float dist = length( coneSteppingViewVector.xy );
for( int i=0;i<10;i++ )
{
	tex = tex2D(p0, steppingCoord.xy*float2(p2,p3));
	float height = saturate(tex.w - steppingCoord.z);
	float cone_ratio = tex.z;
	float step = (cone_ratio * height / (dist + cone_ratio));
	steppingCoord += coneSteppingViewVector * step;
}
texCoord0 = steppingCoord.xy;
worldPos += viewVector*steppingCoord.w * p1;
float w=dot(mivoProjection[3],float4(worldPos,1.0));
float depth=0.5*(dot(mivoProjection[2],float4(worldPos,1.0))+w);
outputDepth=depth/w;
tex.xy = 2*tex.xy - 1;
tex.z = sqrt(1.0 - dot(tex.xy,tex.xy));
normal.x = dot(float3(tangent.x,binormal.x,normal.x),tex.xyz);
normal.y = dot(float3(tangent.y,binormal.y,normal.y),tex.xyz);
normal.z = dot(float3(tangent.z,binormal.z,normal.z),tex.xyz);
normal = normalize(normal);
float3 lightDiffuse=float3(0.0,0.0,0.0);
float3 lightSpecular=float3(0.0,0.0,0.0);
#if NUMBER_OF_LIGHTS < 0
float3 toKeyLight = normalize(float3(-0.4, 0.7, 0.6));
float3 toEye = normalize(-worldPos);
lightDiffuse = float3(0.2, 0.2, 0.22) + float3(0.85, 0.83, 0.8) * saturate(dot(normal, toKeyLight));
lightSpecular = float3(0.6, 0.6, 0.6) * pow(saturate(dot(normal, normalize(toKeyLight + toEye))), p4);
#endif
#ifdef USE_FRESNEL
lightSpecular = lightSpecular * tex2D(p5, float2(dot(normal, normalize(eyeVector - worldPos)), 0.0)).r;
#endif
float3 mivoValue0=float3(0.0,0.0,0.0);
float4 mivoValue1=float4(0.0,0.0,0.0,0.0);
mivoValue1=tex2D(p8,texCoord0.xy*float2(p9,p10));
mivoValue0=float3(mivoValue1.x,mivoValue1.y,mivoValue1.z);
float3 surfaceColor = p6 + p7 + mivoValue0 * p11 * lightDiffuse + p12 * lightSpecular;
#ifdef USE_TONE_MAPPING
surfaceColor = surfaceColor / (1.0 + surfaceColor);
#endif
float opacity = 1.0 - dot(p13, float3(0.33333, 0.33333, 0.33334));
#ifdef USE_TRANSLUCENCY
screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;
float mivoValue2=float(0.0);
mivoValue2=tex2D(p14,screenSpace.xy).r;
float thickness = saturate(mivoValue2 / p15);
surfaceColor += lerp(p16, p17, thickness);
#endif
outColor = float4(surfaceColor, opacity);
}
