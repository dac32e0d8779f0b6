#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS -1
#define BRDF lambert
void main(uniform float p0,
          uniform float3 p1,
          uniform float3 p2,
          uniform sampler2D p3,
          uniform float p4,
          uniform float p5,
          uniform float3 p6,
          uniform float3 p7,
          uniform float3 p8,
          uniform float3 p9,
          uniform float3 p10,
          float3 inNormal : TEXCOORD0,
          float3 worldPos : TEXCOORD1,
          float3 objectPos : TEXCOORD2,
          out float4 outColor : COLOR)
{
float3 normal=normalize(inNormal);
float3 lightDiffuse = float3(0.0, 0.0, 0.0);
float3 lightSpecular = float3(0.0, 0.0, 0.0);
#if NUMBER_OF_LIGHTS < 0
float3 toKeyLight = normalize(float3(-0.4, 0.7, 0.6));
float3 toEye = normalize(-worldPos);
lightDiffuse = float3(0.2, 0.2, 0.22) + float3(0.85, 0.83, 0.8) * saturate(dot(normal, toKeyLight));
lightSpecular = float3(0.6, 0.6, 0.6) * pow(saturate(dot(normal, normalize(toKeyLight + toEye))), p0);
#endif
float3 mivoValue0;
float4 mivoValue1;
float mivoValue2;
float mivoValue3;
float mivoValue4;
float mivoValue5;
float mivoValue6;
float mivoValue7;
float mivoValue8;
float4 mivoValue9;
mivoValue8 = p4; 
mivoValue7 = 0.0; 
mivoValue3 = 10000;
mivoValue2 = 0; 
mivoValue5 = 0; 
mivoValue6 = p5 / (15-1);
for( int i = 0; i < 15; ++i ) {
mivoValue9 =  tex2D( p3, float2(mivoValue2, 0.0) ) ; 
mivoValue4 = length( objectPos - mivoValue9.xyz ); 
if ( mivoValue4 < mivoValue8*mivoValue9.w ) { mivoValue7 = 1.0; mivoValue3 = mivoValue4; break; } 
else if ( mivoValue4 < mivoValue3 ) { mivoValue3 = mivoValue4; mivoValue5 = mivoValue2; } 
mivoValue2 += mivoValue6; 
} 
if( mivoValue7 < 1.0 ) { 
mivoValue2 = mivoValue5 - 0.5 * mivoValue6; 
mivoValue6 = mivoValue6 / (15-1); 
for( int i = 0; i < 15; ++i ) {
mivoValue9 =  tex2D( p3, float2(mivoValue2, 0.0) ) ; 
mivoValue4 = length( objectPos - mivoValue9.xyz ); 
if ( mivoValue4 < mivoValue8*mivoValue9.w ) { mivoValue7 = 1.0; mivoValue3 = mivoValue4; break; } 
mivoValue3 = min( mivoValue4, mivoValue3 ); 
mivoValue2 += mivoValue6; 
} 
} 
if ( mivoValue7 < 1.0 ) { 
	mivoValue1 = half4( p6, 1.0 ); 
} else {
	mivoValue1 = half4( p7, 1 ); 
} 
mivoValue0=float3(mivoValue1.x,mivoValue1.y,mivoValue1.z);
float3 surfaceColor = p1 + p2 + mivoValue0 * p8 * lightDiffuse + p9 * lightSpecular;
float opacity = 1.0 - dot(p10, float3(0.33333, 0.33333, 0.33334));
outColor = float4(surfaceColor, opacity);
}
