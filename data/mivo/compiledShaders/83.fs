#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS -1
#define BRDF lambert
void main(uniform float3 eyeVector,
          uniform float p0,
          uniform sampler2D p1,
          uniform float p2,
          uniform samplerCUBE p3,
          uniform float3 p4,
          uniform sampler3D p5,
          uniform float p6,
          uniform float p7,
          uniform float p8,
          uniform float p9,
          uniform float p10,
          uniform float p11,
          uniform float p12,
          uniform float p13,
          uniform float p14,
          uniform float p15,
          uniform float3 p16,
          uniform float3 p17,
          uniform float3 p18,
          uniform sampler2D p19,
          uniform float p20,
          uniform float3 p21,
          uniform float3 p22,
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
#ifdef USE_FRESNEL
lightSpecular = lightSpecular * tex2D(p1, float2(dot(normal, normalize(eyeVector - worldPos)), 0.0)).r;
#endif
float3 mivoValue0=float3(0.0,0.0,0.0);
float4 mivoValue1=float4(0.0,0.0,0.0,0.0);
float4 mivoValue2=float4(0.0,0.0,0.0,0.0);
float3 viewVector=normalize(inViewVector);
float3 reflectedView=reflect(viewVector,normal);
mivoValue2=texCUBE(p3,reflectedView.xyz);
mivoValue1=float4(mivoValue2*p2);
mivoValue0=float3(mivoValue1.x,mivoValue1.y,mivoValue1.z);
float3 mivoValue3=float3(0.0,0.0,0.0);
float4 mivoValue4=float4(0.0,0.0,0.0,0.0);
float mivoValue5=float(0.0);
float4 mivoValue6=float4(0.0,0.0,0.0,0.0);
mivoValue5 = 0.0;
mivoValue6 = tex3D( p5, objectPos * p6 );
mivoValue5 += mivoValue6.x * p7;
mivoValue6 = tex3D( p5, objectPos * p8 );
mivoValue5 += mivoValue6.x * p9;
mivoValue6 = tex3D( p5, objectPos * p10 );
mivoValue5 += mivoValue6.x * p11;
mivoValue6 = tex3D( p5, objectPos * p12 );
mivoValue5 += mivoValue6.x * p13;
mivoValue6 = tex3D( p5, objectPos * p14 );
mivoValue5 += mivoValue6.x * p15;
mivoValue4 = half4( mivoValue5, mivoValue5, mivoValue5, 1.0 );
mivoValue3=float3(mivoValue4.x,mivoValue4.y,mivoValue4.z);
float3 surfaceColor = mivoValue0 + p4 + mivoValue3 * p16 * lightDiffuse + p17 * lightSpecular;
#ifdef USE_TONE_MAPPING
surfaceColor = surfaceColor / (1.0 + surfaceColor);
#endif
float opacity = 1.0 - dot(p18, float3(0.33333, 0.33333, 0.33334));
#ifdef USE_TRANSLUCENCY
screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;
float mivoValue7=float(0.0);
mivoValue7=tex2D(p19,screenSpace.xy).r;
float thickness = saturate(mivoValue7 / p20);
surfaceColor += lerp(p21, p22, thickness);
#endif
outColor = float4(surfaceColor, opacity);
}
