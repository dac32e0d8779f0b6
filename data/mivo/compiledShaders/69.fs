#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define DOES_COMPOSITING 1
#define LAST_PASS 1
#define COMBINE_OUTPUT 
void main(uniform sampler2D lastPassSampler,
          uniform float4x4 p0,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float4 outputColor = tex2D(lastPassSampler, texCoord0);
outputColor = float4(mul(p0, float4(outputColor.xyz, 1.0)).xyz, outputColor.w);
// The last stage's quad has one coordinate set: the inputs a combine mode
// reads are read where the chain's output is.
#define texCoord1 texCoord0
COMBINE_OUTPUT
#undef texCoord1
outColor = outputColor;
}
