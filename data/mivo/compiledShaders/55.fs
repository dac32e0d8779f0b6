#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUM_SAMPLES 8
void main(uniform float2 texelKernel[9],
          uniform sampler2D p0,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float3 c[9];
for (int i = 0; i < 9; i++)
    c[i] = tex2D(p0, texCoord0 + texelKernel[i]).rgb;
// Quadrants as tap numbers: upper left, upper right, lower right, lower left.
float3 m0 = (c[0] + c[1] + c[2] + c[8]) * 0.25;
float3 m1 = (c[0] + c[2] + c[3] + c[4]) * 0.25;
float3 m2 = (c[0] + c[4] + c[5] + c[6]) * 0.25;
float3 m3 = (c[0] + c[6] + c[7] + c[8]) * 0.25;
float3 luminance = float3(0.299, 0.587, 0.114);
float v0 = dot((c[0] - m0) * (c[0] - m0) + (c[1] - m0) * (c[1] - m0) + (c[2] - m0) * (c[2] - m0) + (c[8] - m0) * (c[8] - m0), luminance);
float v1 = dot((c[0] - m1) * (c[0] - m1) + (c[2] - m1) * (c[2] - m1) + (c[3] - m1) * (c[3] - m1) + (c[4] - m1) * (c[4] - m1), luminance);
float v2 = dot((c[0] - m2) * (c[0] - m2) + (c[4] - m2) * (c[4] - m2) + (c[5] - m2) * (c[5] - m2) + (c[6] - m2) * (c[6] - m2), luminance);
float v3 = dot((c[0] - m3) * (c[0] - m3) + (c[6] - m3) * (c[6] - m3) + (c[7] - m3) * (c[7] - m3) + (c[8] - m3) * (c[8] - m3), luminance);
float3 best = m0;
float least = v0;
if (v1 < least) { best = m1; least = v1; }
if (v2 < least) { best = m2; least = v2; }
if (v3 < least) { best = m3; }
outColor = float4(best, 1.0);
}
