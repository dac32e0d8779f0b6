#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS 2
#define BRDF lambert
void main(uniform float3 eyeVector,
          uniform float3 p0,
          uniform float p1,
          uniform float3 p2,
          uniform float p3,
          uniform float3 p4,
          uniform float4x4 p5,
          uniform float3 p6,
          uniform float3 p7,
          uniform float p8,
          uniform float3 p9,
          uniform sampler2D p10,
          uniform float3 p11,
          uniform float3 p12,
          uniform sampler2D p13,
          uniform float3 p14,
          uniform float3 p15,
          uniform float3 p16,
          uniform sampler2D p17,
          uniform float p18,
          uniform float3 p19,
          uniform float3 p20,
          float3 inNormal : TEXCOORD0,
          float3 worldPos : TEXCOORD1,
          float3 objectPos : TEXCOORD2,
          float4 screenSpace : TEXCOORD3,
          out float4 outColor : COLOR)
{
float3 normal=normalize(inNormal);
float3 lightDiffuse=float3(0.0,0.0,0.0);
float3 lightSpecular=float3(0.0,0.0,0.0);
float3 mivoValue0=float3(0.0,0.0,0.0);
float3 mivoValue1=float3(0.0,0.0,0.0);
float mivoValue2=float(0.0);
float shininess=p3;
mivoValue2=saturate(dot(p0.xyz,normal));
mivoValue0=p2*p1*mivoValue2;
mivoValue0=1.0*lightDiffuse+1.0*mivoValue0;
mivoValue1=1.0*lightSpecular+1.0*mivoValue1;
lightDiffuse=mivoValue0;
lightSpecular=mivoValue1;
float3 mivoValue3=float3(0.0,0.0,0.0);
float3 mivoValue4=float3(0.0,0.0,0.0);
float4 mivoValue5=float4(0.0,0.0,0.0,0.0);
float mivoValue6=float(0.0);
float2 mivoValue7=float2(0.0,0.0);
mivoValue5=mul(p5,float4(worldPos.xyz,1.0));
mivoValue7.y=dot(mivoValue5.xyz,mivoValue5.xyz);
mivoValue7.x=sqrt(mivoValue7.y);
mivoValue6=p4.x+p4.y*mivoValue7.x+p4.z*mivoValue7.y;
mivoValue6=1.0-saturate(mivoValue6);
mivoValue3=p6*mivoValue6;
mivoValue4=float3(0.0,0.0,0.0);
mivoValue3=1.0*lightDiffuse+1.0*mivoValue3;
mivoValue4=1.0*lightSpecular+1.0*mivoValue4;
lightDiffuse=mivoValue3;
lightSpecular=mivoValue4;
float3 mivoValue8=float3(0.0,0.0,0.0);
float3 mivoValue9=float3(0.0,0.0,0.0);
float3 mivoValue10=float3(0.0,0.0,0.0);
float mivoValue11=float(0.0);
float mivoValue12=float(0.0);
float mivoValue13=float(0.0);
mivoValue10=p7-worldPos.xyz;
mivoValue11=length(mivoValue10);
mivoValue10=normalize(mivoValue10);
mivoValue12=saturate(dot(mivoValue10,normal));
mivoValue13=1.0/mivoValue11;
mivoValue12*=mivoValue13;
mivoValue8=p9*p8*mivoValue12;
mivoValue8=1.0*lightDiffuse+1.0*mivoValue8;
mivoValue9=1.0*lightSpecular+1.0*mivoValue9;
lightDiffuse=mivoValue8;
lightSpecular=mivoValue9;
#if NUMBER_OF_LIGHTS < 0
float3 toKeyLight = normalize(float3(-0.4, 0.7, 0.6));
float3 toEye = normalize(-worldPos);
lightDiffuse = float3(0.2, 0.2, 0.22) + float3(0.85, 0.83, 0.8) * saturate(dot(normal, toKeyLight));
lightSpecular = float3(0.6, 0.6, 0.6) * pow(saturate(dot(normal, normalize(toKeyLight + toEye))), p3);
#endif
#ifdef USE_FRESNEL
lightSpecular = lightSpecular * tex2D(p10, float2(dot(normal, normalize(eyeVector - worldPos)), 0.0)).r;
#endif
float4 mivoValue14=float4(0.0,0.0,0.0,0.0);
mivoValue14=tex2D(p13,objectPos.xy);
float3 surfaceColor = p11 + p12 + mivoValue14 * p14 * lightDiffuse + p15 * lightSpecular;
#ifdef USE_TONE_MAPPING
surfaceColor = surfaceColor / (1.0 + surfaceColor);
#endif
float opacity = 1.0 - dot(p16, float3(0.33333, 0.33333, 0.33334));
#ifdef USE_TRANSLUCENCY
screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;
float mivoValue15=float(0.0);
mivoValue15=tex2D(p17,screenSpace.xy).r;
float thickness = saturate(mivoValue15 / p18);
surfaceColor += lerp(p19, p20, thickness);
#endif
outColor = float4(surfaceColor, opacity);
}
