#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS 1
#define BRDF lambert
#define USE_ALPHA_TESTING 1
void main(uniform sampler2D p0,
          uniform float4x4 p1,
          uniform float4x4 mivoProjection,
          uniform float p2,
          uniform sampler2D p3,
          uniform float p4,
          uniform float3 p5,
          float2 mivoTemporary0 : TEXCOORD0,
          float4 mivoTemporary1 : TEXCOORD1,
          float2 mivoTemporary2 : TEXCOORD2,
          out float4 outColor : COLOR,
          out float outDepth : DEPTH)
{
float2 texCoord0 = mivoTemporary0;
float3 mivoValue0=float3(0.0,0.0,0.0);
mivoValue0=(tex2D(p0,texCoord0).xyz);
float3 mivoValue1=float3(0.0,0.0,0.0);
mivoValue1=mivoValue0*2.0-1.0;
float3 normal=mul(p1,float4(mivoValue1,0.0)).xyz;
float4 sphereProperties=mivoTemporary1;
float3 worldPos=sphereProperties.xyz+normal.xyz*sphereProperties.w;
float2 sparkling=mivoTemporary2;
float3 surfaceNormal = normalize(normal);
float3 toLight = normalize(float3(0.4, 0.8, 0.45));
float3 toEye = mul(p1, float4(0.0, 0.0, 1.0, 0.0)).xyz;
float diffuse = saturate(dot(surfaceNormal, toLight));
float highlight = pow(saturate(dot(surfaceNormal, normalize(toLight + toEye))), 40.0);
float sparkle = 0.6 + 0.4 * sin(sparkling.x * 3.0 + sparkling.y);
float mivoValue2=float(0.0);
mivoValue2=(tex2D(p3,texCoord0).x);
float alpha = p2 * mivoValue2;
#ifdef USE_RANDOM_ALPHA
alpha = alpha * alphaData;
#endif
#ifdef USE_ALPHA_TESTING
clip(alpha - p4);
#endif
float4 projected = mul(mivoProjection, float4(worldPos, 1.0));
outDepth = saturate(projected.z / projected.w * 0.5 + 0.5);
outColor = float4(p5 * (0.25 + 0.75 * diffuse) + highlight * sparkle, alpha);
}
