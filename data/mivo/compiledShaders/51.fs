#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUM_SAMPLES 9
#define USE_DOWNSAMPLING 1
void main(uniform float2 texelKernel[9],
          uniform float focusDistance,
          uniform float focusRegionScale,
          uniform sampler2D p0,
          uniform sampler2D p1,
          uniform sampler2D p2,
          uniform sampler2D p3,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float depth = tex2D(p0, texCoord0).x;
// The open background (at the far depth) stays sharp.
float amount = saturate(abs(depth - focusDistance) * (1.0 + focusRegionScale) * 20.0) * (1.0 - step(0.99999, depth));
float4 mivoValue0=float4(0.0,0.0,0.0,0.0);
mivoValue0=tex2D(p1,texCoord0.xy);
float4 sharp = mivoValue0;
float4 sum = sharp;
for (int i = 0; i < 9; i++)
    sum += tex2D(p2, texCoord0 + texelKernel[i] * 300.0);
float4 blurred = sum * 0.1;
#ifdef USE_DOWNSAMPLING
float4 mivoValue1=float4(0.0,0.0,0.0,0.0);
mivoValue1=tex2D(p3,texCoord0.xy);
blurred = lerp(blurred, mivoValue1, 0.5);
#endif
outColor = lerp(sharp, blurred, amount);
}
