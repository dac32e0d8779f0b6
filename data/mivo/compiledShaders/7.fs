#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord : TEXCOORD0,
          uniform sampler2D greetingsSampler,
          uniform float alpha,
          out float4 outColor : COLOR)
{
float4 texel = tex2D(greetingsSampler, texCoord.xy);
outColor = float4(texel.rgb + alpha * 0.3, texel.a * alpha);
}
