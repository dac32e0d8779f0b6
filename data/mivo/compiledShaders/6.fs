#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord : TEXCOORD0,
          uniform sampler2D greetingsSampler,
          uniform sampler2D greetingsAlphaSampler,
          uniform float alpha,
          out float4 outColor : COLOR)
{
float3 colour = tex2D(greetingsSampler, texCoord.xy).rgb;
float mask = tex2D(greetingsAlphaSampler, texCoord.xy).r;
outColor = float4(colour, mask * alpha);
}
