#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS 1
#define BRDF lambert
void main(uniform float3 eyeVector,
          uniform sampler2D p0,
          uniform float p1,
          uniform float p2,
          uniform float3 p3,
          uniform float4x4 p4,
          uniform sampler2D p5,
          uniform float p6,
          uniform sampler3D p7,
          uniform float p8,
          uniform float2 poissonDisc[32],
          uniform float p9,
          uniform float p10,
          uniform float3 p11,
          uniform float p12,
          uniform float3 p13,
          uniform float4x4 p14,
          uniform float3 p15,
          uniform sampler2D p16,
          uniform float3 p17,
          uniform float3 p18,
          uniform sampler2D p19,
          uniform float p20,
          uniform float p21,
          uniform float3 p22,
          uniform float3 p23,
          uniform float3 p24,
          uniform sampler2D p25,
          uniform float p26,
          uniform float3 p27,
          uniform float3 p28,
          float3 inNormal : TEXCOORD0,
          float3 inTangent : TEXCOORD1,
          float3 inBinormal : TEXCOORD2,
          float2 mivoTemporary3 : TEXCOORD3,
          float3 worldPos : TEXCOORD4,
          float4 screenSpace : TEXCOORD5,
          out float4 outColor : COLOR)
{
float3 normal=normalize(inNormal);
float3 tangent = normalize(inTangent);
float3 binormal = normalize(inBinormal);
float3 mivoValue0=float3(0.0,0.0,0.0);
float2 texCoord0 = mivoTemporary3;
float4 mivoValue1=float4(0.0,0.0,0.0,0.0);
mivoValue1=tex2D(p0,texCoord0.xy*float2(p1,p2));
mivoValue0=float3(mivoValue1.x,mivoValue1.y,mivoValue1.z);
float3 mivoValue2=float3(0.0,0.0,0.0);
mivoValue2=2.0*mivoValue0.xyz-1.0;
normal.x = dot(float3(tangent.x,binormal.x,normal.x),mivoValue2.xyz);
normal.y = dot(float3(tangent.y,binormal.y,normal.y),mivoValue2.xyz);
normal.z = dot(float3(tangent.z,binormal.z,normal.z),mivoValue2.xyz);
normal = normalize(normal);
float3 lightDiffuse=float3(0.0,0.0,0.0);
float3 lightSpecular=float3(0.0,0.0,0.0);
float3 mivoValue3=float3(0.0,0.0,0.0);
float3 mivoValue4=float3(0.0,0.0,0.0);
float3 mivoValue5=float3(0.0,0.0,0.0);
float mivoValue6=float(0.0);
float4 mivoValue7=float4(0.0,0.0,0.0,0.0);
float2 mivoValue8=float2(0.0,0.0);
float mivoValue9=float(0.0);
float mivoValue10=float(0.0);
float mivoValue11=float(0.0);
float mivoValue12=float(0.0);
float mivoValue13=float(0.0);
float mivoValue14=float(0.0);
float mivoValue15=float(0.0);
float mivoValue16=float(0.0);
float mivoValue17=float(0.0);
float mivoValue18=float(0.0);
float mivoValue19=float(0.0);
float mivoValue20=float(0.0);
float2 mivoValue21=float2(0.0,0.0);
float2 mivoValue22=float2(0.0,0.0);
screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;
float shininess=p12;
mivoValue5=p3-worldPos.xyz;
mivoValue6=length(mivoValue5);
mivoValue5=normalize(mivoValue5);
mivoValue7=mul(p4,float4(worldPos.xyz,1));
mivoValue8=mivoValue7.xy;
mivoValue8+=mivoValue7.w;
mivoValue8*=0.5;
mivoValue8=mivoValue8.xy/mivoValue7.w;
mivoValue9=mivoValue7.z;
mivoValue10=1.0;
mivoValue11=1.0;
mivoValue11=saturate(dot(mivoValue5,normal));
if(mivoValue9<0)
mivoValue10=0;
else
mivoValue10*=saturate(max(0.5-length(mivoValue8-float2(0.5,0.5)),0.0)*2.0);
mivoValue12=1.0;
if(mivoValue8.x<0.0 ||mivoValue8.x>1.0)
mivoValue12=1.0;
else if(mivoValue8.y<0.0 ||mivoValue8.y>1.0)
mivoValue12=1.0;
else if(mivoValue9<0)
mivoValue12=1.0;
else
{
mivoValue13=0;
mivoValue14=0;
mivoValue15=p6*(mivoValue9-1.0)/mivoValue9;
mivoValue16=0;
mivoValue21=tex3D(p7,p8*mivoValue7.xyz).xy;
mivoValue22=mivoValue15*mivoValue21;
for(int i=0;i<8;++i)
{
mivoValue17=tex2D(p5,mivoValue8+mivoValue22*poissonDisc[i]).x;
if(mivoValue17<mivoValue9)
{
mivoValue16+=mivoValue17;
mivoValue14++;
}
}
if(mivoValue14>0)
{
mivoValue13=mivoValue16/mivoValue14;
mivoValue18=(mivoValue9-mivoValue13)/mivoValue13;
mivoValue19=mivoValue18*p6/mivoValue9;
mivoValue22=mivoValue19*mivoValue21;
for(int i=0;i<12;i++)
{
mivoValue20=tex2D(p5,mivoValue8+mivoValue22*poissonDisc[i]).x;
if(mivoValue20<mivoValue9-p9*mivoValue20)
mivoValue12-=1.0/12;
}
}
}
mivoValue10*=mivoValue12;
mivoValue11*=mivoValue10;
mivoValue3=p11*p10;
mivoValue3*=mivoValue11;
mivoValue3=1.0*lightDiffuse+1.0*mivoValue3;
mivoValue4=1.0*lightSpecular+1.0*mivoValue4;
lightDiffuse=mivoValue3;
lightSpecular=mivoValue4;
float3 mivoValue23=float3(0.0,0.0,0.0);
float3 mivoValue24=float3(0.0,0.0,0.0);
float4 mivoValue25=float4(0.0,0.0,0.0,0.0);
float mivoValue26=float(0.0);
float2 mivoValue27=float2(0.0,0.0);
mivoValue25=mul(p14,float4(worldPos.xyz,1.0));
mivoValue27.y=dot(mivoValue25.xyz,mivoValue25.xyz);
mivoValue27.x=sqrt(mivoValue27.y);
mivoValue26=p13.x+p13.y*mivoValue27.x+p13.z*mivoValue27.y;
mivoValue26=1.0-saturate(mivoValue26);
mivoValue23=p15*mivoValue26;
mivoValue24=float3(0.0,0.0,0.0);
mivoValue23=1.0*lightDiffuse+1.0*mivoValue23;
mivoValue24=1.0*lightSpecular+1.0*mivoValue24;
lightDiffuse=mivoValue23;
lightSpecular=mivoValue24;
#if NUMBER_OF_LIGHTS < 0
float3 toKeyLight = normalize(float3(-0.4, 0.7, 0.6));
float3 toEye = normalize(-worldPos);
lightDiffuse = float3(0.2, 0.2, 0.22) + float3(0.85, 0.83, 0.8) * saturate(dot(normal, toKeyLight));
lightSpecular = float3(0.6, 0.6, 0.6) * pow(saturate(dot(normal, normalize(toKeyLight + toEye))), p12);
#endif
#ifdef USE_FRESNEL
lightSpecular = lightSpecular * tex2D(p16, float2(dot(normal, normalize(eyeVector - worldPos)), 0.0)).r;
#endif
float3 mivoValue28=float3(0.0,0.0,0.0);
float4 mivoValue29=float4(0.0,0.0,0.0,0.0);
mivoValue29=tex2D(p19,texCoord0.xy*float2(p20,p21));
mivoValue28=float3(mivoValue29.x,mivoValue29.y,mivoValue29.z);
float3 surfaceColor = p17 + p18 + mivoValue28 * p22 * lightDiffuse + p23 * lightSpecular;
#ifdef USE_TONE_MAPPING
surfaceColor = surfaceColor / (1.0 + surfaceColor);
#endif
float opacity = 1.0 - dot(p24, float3(0.33333, 0.33333, 0.33334));
#ifdef USE_TRANSLUCENCY
float mivoValue30=float(0.0);
mivoValue30=tex2D(p25,screenSpace.xy).r;
float thickness = saturate(mivoValue30 / p26);
surfaceColor += lerp(p27, p28, thickness);
#endif
outColor = float4(surfaceColor, opacity);
}
