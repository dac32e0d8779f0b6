#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define PASS_NUMBER 1
#define NUM_SAMPLES 12
void main(uniform float3 texelKernel[13],
          uniform sampler2D p0,
          uniform sampler2D p1,
          uniform sampler2D p2,
          uniform float3 p3,
          float2 mivoTemporary0 : TEXCOORD0,
          float2 mivoTemporary1 : TEXCOORD1,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float2 texCoord =texCoord0;
float2 texCoord1 = mivoTemporary1;
float4 sum = float4(0.0, 0.0, 0.0, 0.0);
for (int i = 0; i <= NUM_SAMPLES; i++)
    sum += tex2D(p0, texCoord + texelKernel[i].xy) * texelKernel[i].z;
#if NUM_SAMPLES == 12
float4 mivoValue0=float4(0.0,0.0,0.0,0.0);
mivoValue0=tex2D(p1,texCoord0.xy);
// Read at texCoord1 itself: "mivoValue0" would be the connected texture's own
// code, at its own coordinates, which are the pass's and not the input's
// once a pass of the chain has another size.
sum += tex2D(p2, texCoord1) * (p3.z * step(0.0000001, abs(texelKernel[0].y)));
#endif
outColor = sum;
}
