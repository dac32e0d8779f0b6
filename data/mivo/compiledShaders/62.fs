#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord : TEXCOORD0,
          uniform sampler2D colorSampler,
          out float4 outColor : COLOR)
{
outColor = tex2D(colorSampler, texCoord.xy);
}
