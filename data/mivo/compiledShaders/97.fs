#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS -1
#define BRDF lambert
void main(uniform float p0,
          uniform float3 p1,
          uniform float3 p2,
          uniform float3 p3,
          uniform float3 p4,
          uniform float3 p5,
          uniform float p6,
          uniform sampler2D p7,
          uniform float p8,
          uniform float p9,
          uniform float p10,
          uniform sampler2D p11,
          uniform sampler2D p12,
          uniform float p13,
          uniform float3 p14,
          uniform float3 p15,
          float3 inNormal : TEXCOORD0,
          float3 worldPos : TEXCOORD1,
          float2 mivoTemporary2 : TEXCOORD2,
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
float3 surfaceColor = p1 + p2 + p3 * p4 * lightDiffuse + p5 * lightSpecular;
float3 mivoValue0=float3(0.0,0.0,0.0);
float4 mivoValue1=float4(0.0,0.0,0.0,0.0);
float2 texCoord0 = mivoTemporary2;
float4 mivoValue2=float4(0.0,0.0,0.0,0.0);
mivoValue2=tex2D(p7,texCoord0.xy*float2(p8,p9));
float4 mivoValue3=float4(0.0,0.0,0.0,0.0);
mivoValue3=tex2D(p11,texCoord0.xy);
mivoValue1=float4(mivoValue2*p6);
mivoValue1=lerp(mivoValue1,mivoValue3-mivoValue1,p10);
mivoValue0=float3(mivoValue1.x,mivoValue1.y,mivoValue1.z);
float opacity = 1.0 - dot(mivoValue0, float3(0.33333, 0.33333, 0.33334));
#ifdef USE_TRANSLUCENCY
screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;
float mivoValue4=float(0.0);
mivoValue4=tex2D(p12,screenSpace.xy).r;
float thickness = saturate(mivoValue4 / p13);
surfaceColor += lerp(p14, p15, thickness);
#endif
outColor = float4(surfaceColor, opacity);
}
