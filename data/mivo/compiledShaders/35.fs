#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS -1
#define BRDF lambert
#define USE_ALPHA_TESTING 1
void main(uniform float p0,
          uniform float p1,
          uniform float3 p2,
          uniform float3 p3,
          float2 mivoTemporary0 : TEXCOORD0,
          float3 inNormal : TEXCOORD1,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float3 normal=normalize(inNormal);
float2 fromCentre = texCoord0 * 2.0 - 1.0;
float coverage = saturate(1.0 - dot(fromCentre, fromCentre));
coverage = coverage * coverage;
float alpha = p0 * coverage;
#ifdef USE_RANDOM_ALPHA
alpha = alpha * alphaData;
#endif
#ifdef USE_ALPHA_TESTING
clip(alpha - p1);
#endif
outColor = float4(lerp(p2, p3, coverage), alpha);
}
