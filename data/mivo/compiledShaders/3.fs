#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord : TEXCOORD0,
          uniform sampler2D alphaTexture,
          uniform float alpha,
          out float4 outColor : COLOR)
{
float4 texel = tex2D(alphaTexture, texCoord.xy);
outColor = float4(saturate(texel.rgb * float3(1.0, 0.85, 0.45) + 0.15 * texel.a), texel.a * alpha);
}
