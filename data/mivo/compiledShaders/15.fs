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
          uniform float p14,
          uniform float p15,
          uniform float3 p16,
          uniform float3 p17,
          uniform float3 p18,
          uniform float3 p19,
          uniform float3 p20,
          uniform sampler2D p21,
          uniform float p22,
          uniform float3 p23,
          uniform float3 p24,
          float3 inNormal : TEXCOORD0,
          float3 worldPos : TEXCOORD1,
          float4 mivoTemporary2 : TEXCOORD2,
          float3 objectPos : TEXCOORD3,
          float4 screenSpace : TEXCOORD4,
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
float mivoValue5=float(0.0);
float2 mivoValue6=float2(0.0,0.0);
mivoTemporary2.xyz=mul(p5,mivoTemporary2).xyz;
mivoValue6.y=dot(mivoTemporary2.xyz,mivoTemporary2.xyz);
mivoValue6.x=sqrt(mivoValue6.y);
mivoValue5=p4.x+p4.y*mivoValue6.x+p4.z*mivoValue6.y;
mivoValue5=1.0-saturate(mivoValue5);
mivoValue3=p6*mivoValue5;
mivoValue4=float3(0.0,0.0,0.0);
mivoValue3=1.0*lightDiffuse+1.0*mivoValue3;
mivoValue4=1.0*lightSpecular+1.0*mivoValue4;
lightDiffuse=mivoValue3;
lightSpecular=mivoValue4;
float3 mivoValue7=float3(0.0,0.0,0.0);
float3 mivoValue8=float3(0.0,0.0,0.0);
float3 mivoValue9=float3(0.0,0.0,0.0);
float mivoValue10=float(0.0);
float mivoValue11=float(0.0);
float mivoValue12=float(0.0);
mivoValue9=p7-worldPos.xyz;
mivoValue10=length(mivoValue9);
mivoValue9=normalize(mivoValue9);
mivoValue11=saturate(dot(mivoValue9,normal));
mivoValue12=1.0/mivoValue10;
mivoValue11*=mivoValue12;
mivoValue7=p9*p8*mivoValue11;
mivoValue7=1.0*lightDiffuse+1.0*mivoValue7;
mivoValue8=1.0*lightSpecular+1.0*mivoValue8;
lightDiffuse=mivoValue7;
lightSpecular=mivoValue8;
#if NUMBER_OF_LIGHTS < 0
float3 toKeyLight = normalize(float3(-0.4, 0.7, 0.6));
float3 toEye = normalize(-worldPos);
lightDiffuse = float3(0.2, 0.2, 0.22) + float3(0.85, 0.83, 0.8) * saturate(dot(normal, toKeyLight));
lightSpecular = float3(0.6, 0.6, 0.6) * pow(saturate(dot(normal, normalize(toKeyLight + toEye))), p3);
#endif
#ifdef USE_FRESNEL
lightSpecular = lightSpecular * tex2D(p10, float2(dot(normal, normalize(eyeVector - worldPos)), 0.0)).r;
#endif
float3 mivoValue13=float3(0.0,0.0,0.0);
float4 mivoValue14=float4(0.0,0.0,0.0,0.0);
float mivoValue15=float(0.0);
float mivoValue16=float(0.0);
float mivoValue17=float(0.0);
float mivoValue18=float(0.0);
float mivoValue19=float(0.0);
float mivoValue20=float(0.0);
float mivoValue21=float(0.0);
float4 mivoValue22=float4(0.0,0.0,0.0,0.0);
mivoValue21 = p14; 
mivoValue20 = 0.0; 
mivoValue16 = 10000;
mivoValue15 = 0; 
mivoValue18 = 0; 
mivoValue19 = p15 / (8-1);
for( int i = 0; i < 8; ++i ) {
mivoValue22 =  tex2D( p13, float2(mivoValue15, 0.0) ) ; 
mivoValue17 = length( objectPos - mivoValue22.xyz ); 
if ( mivoValue17 < mivoValue21*mivoValue22.w ) { mivoValue20 = 1.0; mivoValue16 = mivoValue17; break; } 
else if ( mivoValue17 < mivoValue16 ) { mivoValue16 = mivoValue17; mivoValue18 = mivoValue15; } 
mivoValue15 += mivoValue19; 
} 
if( mivoValue20 < 1.0 ) { 
mivoValue15 = mivoValue18 - 0.5 * mivoValue19; 
mivoValue19 = mivoValue19 / (8-1); 
for( int i = 0; i < 8; ++i ) {
mivoValue22 =  tex2D( p13, float2(mivoValue15, 0.0) ) ; 
mivoValue17 = length( objectPos - mivoValue22.xyz ); 
if ( mivoValue17 < mivoValue21*mivoValue22.w ) { mivoValue20 = 1.0; mivoValue16 = mivoValue17; break; } 
mivoValue16 = min( mivoValue17, mivoValue16 ); 
mivoValue15 += mivoValue19; 
} 
} 
if ( mivoValue20 < 1.0 ) { 
	mivoValue14 = half4( p16, 1.0 ); 
} else {
	mivoValue14 = half4( p17, 1 ); 
} 
mivoValue13=float3(mivoValue14.x,mivoValue14.y,mivoValue14.z);
float3 surfaceColor = p11 + p12 + mivoValue13 * p18 * lightDiffuse + p19 * lightSpecular;
#ifdef USE_TONE_MAPPING
surfaceColor = surfaceColor / (1.0 + surfaceColor);
#endif
float opacity = 1.0 - dot(p20, float3(0.33333, 0.33333, 0.33334));
#ifdef USE_TRANSLUCENCY
screenSpace.xyz = screenSpace.xyz/screenSpace.w * 0.5 + 0.5;
float mivoValue23=float(0.0);
mivoValue23=tex2D(p21,screenSpace.xy).r;
float thickness = saturate(mivoValue23 / p22);
surfaceColor += lerp(p23, p24, thickness);
#endif
outColor = float4(surfaceColor, opacity);
}
