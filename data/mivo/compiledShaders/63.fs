#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord : TEXCOORD0,
          uniform sampler2D colorSampler,
          uniform float3 texelKernel[6],
          out float4 outColor : COLOR)
{
float4 sum = tex2D(colorSampler, texCoord.xy) * texelKernel[0].z;
for (int i = 1; i < 6; i++)
{
    sum += tex2D(colorSampler, texCoord.xy + texelKernel[i].xy) * texelKernel[i].z;
    sum += tex2D(colorSampler, texCoord.xy - texelKernel[i].xy) * texelKernel[i].z;
}
outColor = sum;
}
