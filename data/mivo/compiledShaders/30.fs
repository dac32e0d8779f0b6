#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS -1
#define BRDF lambert
void main(uniform float3 eyeVector,
          uniform float p0,
          uniform sampler2D p1,
          uniform float3 p2,
          uniform float3 p3,
          uniform float3 p4,
          uniform float3 p5,
          uniform float3 p6,
          uniform float3 p7,
          uniform sampler2D p8,
          uniform float p9,
          uniform float3 p10,
          uniform float3 p11,
          float3 inNormal : TEXCOORD0,
          float3 worldPos : TEXCOORD1,
          float4 screenSpace : TEXCOORD2,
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
float3 surfaceColor = p2 + p3 + p4 * p5 * lightDiffuse + p6 * lightSpecular;
#ifdef USE_TONE_MAPPING
surfaceColor = surfaceColor / (1.0 + surfaceColor);
#endif
float opacity = 1.0 - dot(p7, float3(0.33333, 0.33333, 0.33334));
#ifdef USE_TRANSLUCENCY
screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;
float mivoValue0=float(0.0);
mivoValue0=tex2D(p8,screenSpace.xy).r;
float thickness = saturate(mivoValue0 / p9);
surfaceColor += lerp(p10, p11, thickness);
#endif
outColor = float4(surfaceColor, opacity);
}
