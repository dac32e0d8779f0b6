#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord : TEXCOORD0,
          uniform sampler2D alphaSampler,
          uniform float alpha,
          out float4 outColor : COLOR)
{
float4 texel = tex2D(alphaSampler, texCoord.xy);
outColor = float4(texel.rgb * alpha, texel.a * alpha * 0.5);
}
