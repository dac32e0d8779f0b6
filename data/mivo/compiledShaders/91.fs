#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define PASS_NUMBER 3
#define NUM_SAMPLES 7
void main(uniform float3 texelKernel[8],
          uniform sampler2D p0,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float2 texCoord =texCoord0;
float4 sum = float4(0.0, 0.0, 0.0, 0.0);
for (int i = 0; i <= NUM_SAMPLES; i++)
    sum += tex2D(p0, texelKernel[i].xy + texelKernel[i].z * texCoord);
outColor = sum / (NUM_SAMPLES + 1);
}
