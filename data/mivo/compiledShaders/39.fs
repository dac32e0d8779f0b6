#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS -1
#define BRDF lambert
void main(uniform sampler3D p0,
          uniform float3 p1,
          uniform float3 p2,
          uniform float3 p3,
          uniform float currentOffset,
          uniform float3 eyeVector,
          uniform float p4,
          uniform float p5,
          uniform float2 p6,
          uniform float2 p7,
          uniform float p8,
          uniform float3 p9,
          uniform float3 p10,
          float3 inNormal : TEXCOORD0,
          float3 worldPos : TEXCOORD1,
          float2 mivoTemporary2 : TEXCOORD2,
          float3 inViewVector : TEXCOORD3,
          out float4 outColor : COLOR)
{
float3 normal=normalize(inNormal);
float3 lightDiffuse=float3(0.0,0.0,0.0);
float3 lightSpecular=float3(0.0,0.0,0.0);
float3 mivoValue0=float3(0.0,0.0,0.0);
float4 mivoValue1=float4(0.0,0.0,0.0,0.0);
float2 texCoord0 = mivoTemporary2;
float3 viewVector=normalize(inViewVector);
float3 reflectedView=reflect(viewVector,normal);
mivoValue0=tex3Dbias(p0,float4(float3(texCoord0.xy*p7+p6,currentOffset),-p5*pow(saturate(dot(viewVector.xyz,reflectedView.xyz)),p4))).xyz;
mivoValue1=float4(float3(lerp(p3,lerp(p1,p2,mivoValue0.x),mivoValue0.y)),mivoValue0.z);
if(mivoValue1.a<p8) discard;
float4 furColor = mivoValue1;
#if NUMBER_OF_LIGHTS < 0
float3 toKeyLight = normalize(float3(-0.4, 0.7, 0.6));
lightDiffuse = float3(0.35, 0.35, 0.37) + float3(0.75, 0.73, 0.7) * saturate(dot(normal, toKeyLight));
#endif
outColor = float4(furColor.rgb * p9 * lightDiffuse + p10 * lightSpecular, furColor.a);
}
