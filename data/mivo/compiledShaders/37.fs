#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS -1
#define BRDF lambert
#define USE_RANDOM_ALPHA 1
#define USE_ALPHA_TESTING 1
void main(uniform float p0,
          uniform float p1,
          uniform float3 p2,
          uniform float3 p3,
          float2 mivoTemporary0 : TEXCOORD0,
          float3 inNormal : TEXCOORD1,
          float mivoTemporary2 : TEXCOORD2,
          float2 mivoTemporary3 : TEXCOORD3,
          out float4 outColor : COLOR)
{
float2 texCoord0=mivoTemporary0;
float3 normal=normalize(inNormal);
float alphaData=mivoTemporary2;
float2 texCoord1=mivoTemporary3;
float2 cell = floor(texCoord0 * 4.0);
float2 body = frac(texCoord0 * 4.0) * 2.0 - 1.0;
float2 detail = frac(texCoord1 * 4.0) * 2.0 - 1.0;
float seed = cell.x + 4.0 * cell.y;
float2 lobe = body - float2(sin(seed * 1.7), cos(seed * 2.3)) * 0.4;
float puff = saturate(1.0 - dot(body, body)) + 0.6 * saturate(1.0 - 2.5 * dot(lobe, lobe));
float density = saturate(puff * (0.55 + 0.45 * saturate(1.0 - dot(detail, detail))));
float alpha = p0 * density;
#ifdef USE_RANDOM_ALPHA
alpha = alpha * alphaData;
#endif
#ifdef USE_ALPHA_TESTING
clip(alpha - p1);
#endif
outColor = float4(lerp(p2, p3, saturate(0.5 + 0.5 * body.y)), alpha);
}
