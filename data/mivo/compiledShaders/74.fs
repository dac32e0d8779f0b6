#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS 1
#define BRDF lambert
void main(uniform float3 eyeVector,
          uniform float3 p0,
          uniform float4x4 p1,
          uniform sampler2D p2,
          uniform float p3,
          uniform sampler3D p4,
          uniform float p5,
          uniform float2 poissonDisc[32],
          uniform float p6,
          uniform float p7,
          uniform float3 p8,
          uniform float p9,
          uniform float3 p10,
          uniform float4x4 p11,
          uniform float3 p12,
          uniform sampler2D p13,
          uniform float3 p14,
          uniform float3 p15,
          uniform float3 p16,
          uniform float3 p17,
          uniform float3 p18,
          uniform float3 p19,
          uniform sampler2D p20,
          uniform float p21,
          uniform float3 p22,
          uniform float3 p23,
          float3 inNormal : TEXCOORD0,
          float3 worldPos : TEXCOORD1,
          float4 screenSpace : TEXCOORD2,
          out float4 outColor : COLOR)
{
float3 normal=normalize(inNormal);
float3 lightDiffuse=float3(0.0,0.0,0.0);
float3 lightSpecular=float3(0.0,0.0,0.0);
float3 mivoValue0=float3(0.0,0.0,0.0);
float3 mivoValue1=float3(0.0,0.0,0.0);
float3 mivoValue2=float3(0.0,0.0,0.0);
float mivoValue3=float(0.0);
float4 mivoValue4=float4(0.0,0.0,0.0,0.0);
float2 mivoValue5=float2(0.0,0.0);
float mivoValue6=float(0.0);
float mivoValue7=float(0.0);
float mivoValue8=float(0.0);
float mivoValue9=float(0.0);
float mivoValue10=float(0.0);
float mivoValue11=float(0.0);
float mivoValue12=float(0.0);
float mivoValue13=float(0.0);
float mivoValue14=float(0.0);
float mivoValue15=float(0.0);
float mivoValue16=float(0.0);
float mivoValue17=float(0.0);
float2 mivoValue18=float2(0.0,0.0);
float2 mivoValue19=float2(0.0,0.0);
screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;
float shininess=p9;
mivoValue2=p0-worldPos.xyz;
mivoValue3=length(mivoValue2);
mivoValue2=normalize(mivoValue2);
mivoValue4=mul(p1,float4(worldPos.xyz,1));
mivoValue5=mivoValue4.xy;
mivoValue5+=mivoValue4.w;
mivoValue5*=0.5;
mivoValue5=mivoValue5.xy/mivoValue4.w;
mivoValue6=mivoValue4.z;
mivoValue7=1.0;
mivoValue8=1.0;
mivoValue8=saturate(dot(mivoValue2,normal));
if(mivoValue6<0)
mivoValue7=0;
else
mivoValue7*=saturate(max(0.5-length(mivoValue5-float2(0.5,0.5)),0.0)*2.0);
mivoValue9=1.0;
if(mivoValue5.x<0.0 ||mivoValue5.x>1.0)
mivoValue9=1.0;
else if(mivoValue5.y<0.0 ||mivoValue5.y>1.0)
mivoValue9=1.0;
else if(mivoValue6<0)
mivoValue9=1.0;
else
{
mivoValue10=0;
mivoValue11=0;
mivoValue12=p3*(mivoValue6-1.0)/mivoValue6;
mivoValue13=0;
mivoValue18=tex3D(p4,p5*mivoValue4.xyz).xy;
mivoValue19=mivoValue12*mivoValue18;
for(int i=0;i<8;++i)
{
mivoValue14=tex2D(p2,mivoValue5+mivoValue19*poissonDisc[i]).x;
if(mivoValue14<mivoValue6)
{
mivoValue13+=mivoValue14;
mivoValue11++;
}
}
if(mivoValue11>0)
{
mivoValue10=mivoValue13/mivoValue11;
mivoValue15=(mivoValue6-mivoValue10)/mivoValue10;
mivoValue16=mivoValue15*p3/mivoValue6;
mivoValue19=mivoValue16*mivoValue18;
for(int i=0;i<12;i++)
{
mivoValue17=tex2D(p2,mivoValue5+mivoValue19*poissonDisc[i]).x;
if(mivoValue17<mivoValue6-p6*mivoValue17)
mivoValue9-=1.0/12;
}
}
}
mivoValue7*=mivoValue9;
mivoValue8*=mivoValue7;
mivoValue0=p8*p7;
mivoValue0*=mivoValue8;
mivoValue0=1.0*lightDiffuse+1.0*mivoValue0;
mivoValue1=1.0*lightSpecular+1.0*mivoValue1;
lightDiffuse=mivoValue0;
lightSpecular=mivoValue1;
float3 mivoValue20=float3(0.0,0.0,0.0);
float3 mivoValue21=float3(0.0,0.0,0.0);
float4 mivoValue22=float4(0.0,0.0,0.0,0.0);
float mivoValue23=float(0.0);
float2 mivoValue24=float2(0.0,0.0);
mivoValue22=mul(p11,float4(worldPos.xyz,1.0));
mivoValue24.y=dot(mivoValue22.xyz,mivoValue22.xyz);
mivoValue24.x=sqrt(mivoValue24.y);
mivoValue23=p10.x+p10.y*mivoValue24.x+p10.z*mivoValue24.y;
mivoValue23=1.0-saturate(mivoValue23);
mivoValue20=p12*mivoValue23;
mivoValue21=float3(0.0,0.0,0.0);
mivoValue20=1.0*lightDiffuse+1.0*mivoValue20;
mivoValue21=1.0*lightSpecular+1.0*mivoValue21;
lightDiffuse=mivoValue20;
lightSpecular=mivoValue21;
#if NUMBER_OF_LIGHTS < 0
float3 toKeyLight = normalize(float3(-0.4, 0.7, 0.6));
float3 toEye = normalize(-worldPos);
lightDiffuse = float3(0.2, 0.2, 0.22) + float3(0.85, 0.83, 0.8) * saturate(dot(normal, toKeyLight));
lightSpecular = float3(0.6, 0.6, 0.6) * pow(saturate(dot(normal, normalize(toKeyLight + toEye))), p9);
#endif
#ifdef USE_FRESNEL
lightSpecular = lightSpecular * tex2D(p13, float2(dot(normal, normalize(eyeVector - worldPos)), 0.0)).r;
#endif
float3 surfaceColor = p14 + p15 + p16 * p17 * lightDiffuse + p18 * lightSpecular;
#ifdef USE_TONE_MAPPING
surfaceColor = surfaceColor / (1.0 + surfaceColor);
#endif
float opacity = 1.0 - dot(p19, float3(0.33333, 0.33333, 0.33334));
#ifdef USE_TRANSLUCENCY
float mivoValue25=float(0.0);
mivoValue25=tex2D(p20,screenSpace.xy).r;
float thickness = saturate(mivoValue25 / p21);
surfaceColor += lerp(p22, p23, thickness);
#endif
outColor = float4(surfaceColor, opacity);
}
