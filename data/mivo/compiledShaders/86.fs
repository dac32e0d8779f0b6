#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS -1
#define BRDF lambert
void main(uniform float p0,
          uniform float p1,
          uniform float3 eyeVector,
          uniform samplerCUBE p2,
          uniform float3 p3,
          uniform sampler3D p4,
          uniform float p5,
          uniform float p6,
          uniform float p7,
          uniform float p8,
          uniform float p9,
          uniform float p10,
          uniform float p11,
          uniform float p12,
          uniform float p13,
          uniform float p14,
          uniform float3 p15,
          uniform float3 p16,
          uniform float3 p17,
          uniform sampler2D p18,
          uniform float p19,
          uniform float3 p20,
          uniform float3 p21,
          float3 inNormal : TEXCOORD0,
          float3 worldPos : TEXCOORD1,
          float3 inViewVector : TEXCOORD2,
          float3 objectPos : TEXCOORD3,
          float4 screenSpace : TEXCOORD4,
          out float4 outColor : COLOR)
{
float3 normal=normalize(inNormal);
float3 lightDiffuse=float3(0.0,0.0,0.0);
float3 lightSpecular=float3(0.0,0.0,0.0);
#if NUMBER_OF_LIGHTS < 0
float3 toKeyLight = normalize(float3(-0.4, 0.7, 0.6));
float3 toEye = normalize(-worldPos);
lightDiffuse = float3(0.2, 0.2, 0.22) + float3(0.85, 0.83, 0.8) * saturate(dot(normal, toKeyLight));
lightSpecular = float3(0.6, 0.6, 0.6) * pow(saturate(dot(normal, normalize(toKeyLight + toEye))), p0);
#endif
float3 mivoValue0=float3(0.0,0.0,0.0);
float4 mivoValue1=float4(0.0,0.0,0.0,0.0);
float4 mivoValue2=float4(0.0,0.0,0.0,0.0);
float3 viewVector=normalize(inViewVector);
float3 reflectedView=reflect(viewVector,normal);
mivoValue2=texCUBE(p2,reflectedView.xyz);
mivoValue1=float4(mivoValue2*p1);
mivoValue0=float3(mivoValue1.x,mivoValue1.y,mivoValue1.z);
float3 mivoValue3=float3(0.0,0.0,0.0);
float4 mivoValue4=float4(0.0,0.0,0.0,0.0);
float mivoValue5=float(0.0);
float4 mivoValue6=float4(0.0,0.0,0.0,0.0);
mivoValue5 = 0.0;
mivoValue6 = tex3D( p4, objectPos * p5 );
mivoValue5 += mivoValue6.x * p6;
mivoValue6 = tex3D( p4, objectPos * p7 );
mivoValue5 += mivoValue6.x * p8;
mivoValue6 = tex3D( p4, objectPos * p9 );
mivoValue5 += mivoValue6.x * p10;
mivoValue6 = tex3D( p4, objectPos * p11 );
mivoValue5 += mivoValue6.x * p12;
mivoValue6 = tex3D( p4, objectPos * p13 );
mivoValue5 += mivoValue6.x * p14;
mivoValue4 = half4( mivoValue5, mivoValue5, mivoValue5, 1.0 );
mivoValue3=float3(mivoValue4.x,mivoValue4.y,mivoValue4.z);
float3 surfaceColor = mivoValue0 + p3 + mivoValue3 * p15 * lightDiffuse + p16 * lightSpecular;
float opacity = 1.0 - dot(p17, float3(0.33333, 0.33333, 0.33334));
#ifdef USE_TRANSLUCENCY
screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;
float mivoValue7=float(0.0);
mivoValue7=tex2D(p18,screenSpace.xy).r;
float thickness = saturate(mivoValue7 / p19);
surfaceColor += lerp(p20, p21, thickness);
#endif
outColor = float4(surfaceColor, opacity);
}
