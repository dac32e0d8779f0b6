#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUM_SSAO_SAMPLES 6
#define NUM_OF_DIVISIONS 0
void main(uniform float3 samples[NUM_SSAO_SAMPLES],
          uniform sampler2D p0,
          uniform float p1,
          uniform sampler2D p2,
          uniform float p3,
          uniform float p4,
          uniform sampler2D p5,
          uniform float3 p6,
          uniform float3 p7,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float centre = tex2D(p0, texCoord0).x;
float2 reach = float2(0.004, 0.007) * (1.0 + p1);
float2x2 turn = float2x2(1.0, 0.0, 0.0, 1.0);
#ifdef USE_RANDOM_ROTATION
float4 stored = tex2D(p2, texCoord0 * 64.0) * 255.0;
stored -= 256.0 * step(127.5, stored);
turn = float2x2(stored.x, stored.y, stored.z, stored.w) / 127.0;
#endif
float occlusion = 0.0;
for (int i = 0; i < NUM_SSAO_SAMPLES; i++)
{
    float2 offset = mul(turn, samples[i].xy) * reach;
    float difference = (centre - tex2D(p0, texCoord0 + offset).x) * 4000.0 * p3;
    occlusion += saturate(difference) * (1.0 - saturate(difference - 3.0));
}
// The open background (at the far depth) is never occluded.
float shade = saturate(occlusion / NUM_SSAO_SAMPLES * p4) * (1.0 - step(0.99999, centre));
float4 mivoValue0=float4(0.0,0.0,0.0,0.0);
mivoValue0=tex2D(p5,texCoord0.xy);
float4 picture = mivoValue0;
outColor = float4(lerp(picture.rgb * p6, p7, shade), picture.a);
}
