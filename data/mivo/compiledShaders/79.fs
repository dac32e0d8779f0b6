#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS -1
#define BRDF lambert
#define USE_TRANSLUCENCY 1
void main(uniform float3 eyeVector,
          uniform float p0,
          uniform sampler2D p1,
          uniform float p2,
          uniform samplerCUBE p3,
          uniform float3 p4,
          uniform float3 p5,
          uniform float3 p6,
          uniform float3 p7,
          uniform float3 p8,
          uniform sampler2D p9,
          uniform float p10,
          uniform float3 p11,
          uniform float3 p12,
          float3 inNormal : TEXCOORD0,
          float3 worldPos : TEXCOORD1,
          float3 inViewVector : TEXCOORD2,
          float4 screenSpace : TEXCOORD3,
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
float3 surfaceColor = mivoValue0 + p4 + p5 * p6 * lightDiffuse + p7 * lightSpecular;
#ifdef USE_TONE_MAPPING
surfaceColor = surfaceColor / (1.0 + surfaceColor);
#endif
float opacity = 1.0 - dot(p8, float3(0.33333, 0.33333, 0.33334));
#ifdef USE_TRANSLUCENCY
screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;
float mivoValue3=float(0.0);
mivoValue3=tex2D(p9,screenSpace.xy).r;
float thickness = saturate(mivoValue3 / p10);
surfaceColor += lerp(p11, p12, thickness);
#endif
outColor = float4(surfaceColor, opacity);
}
