#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord : TEXCOORD0,
          uniform sampler2D alphaSampler,
          uniform float alpha,
          out float4 outColor : COLOR)
{
float mask = tex2D(alphaSampler, texCoord.xy).r;
outColor = float4(0.0, 0.0, 0.0, 0.55 * mask * alpha);
}
