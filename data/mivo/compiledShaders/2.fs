#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord : TEXCOORD0,
          uniform sampler2D alphaTexture,
          uniform float alpha,
          out float4 outColor : COLOR)
{
float4 texel = tex2D(alphaTexture, texCoord.xy);
outColor = float4(texel.rgb * 0.8, texel.a * alpha);
}
