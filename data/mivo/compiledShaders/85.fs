#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUM_SSVL_SAMPLES 12
void main(uniform float2 ScreenLightPos,
          uniform float Density,
          uniform float Weight,
          uniform float Exposure,
          uniform float Decay,
          uniform float3 LightColor,
          uniform sampler2D p0,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float2 advance = (texCoord0 - ScreenLightPos) * (Density / NUM_SSVL_SAMPLES);
float2 coordinate = texCoord0;
float3 sum = float3(0.0, 0.0, 0.0);
float weight = Weight;
for (int i = 0; i < NUM_SSVL_SAMPLES; i++)
{
    coordinate -= advance;
    float3 picture = tex2D(p0, coordinate).rgb;
    sum += max(picture - float3(0.6, 0.6, 0.6), float3(0.0, 0.0, 0.0)) * 2.5 * weight;
    weight *= Decay;
}
outColor = float4(sum * Exposure * LightColor, 1.0);
}
