#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord : TEXCOORD0,
          uniform sampler2D hintSampler,
          uniform sampler2D hintAlphaSampler,
          out float4 outColor : COLOR)
{
float4 texel = tex2D(hintSampler, texCoord.xy);
float mask = tex2D(hintAlphaSampler, float2(saturate(texCoord.x), texCoord.y)).r;
outColor = float4(texel.rgb, texel.a * mask);
}
