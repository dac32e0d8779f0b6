#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 texCoord : TEXCOORD0,
          uniform sampler2D colorSampler,
          uniform sampler2D alphaSampler,
          uniform float alpha,
          uniform float tab[11],
          out float4 outColor : COLOR)
{
float2 uv = texCoord.xy;
float column = step(0.5, uv.x);
float across = uv.x - 0.06 - 0.47 * column;
float down = (0.80 - uv.y) / 0.15;
float row = floor(down);
float inCell = step(0.0, across) * step(across, 0.41) * step(0.0, row) * step(row, 4.0) * step(down - row, 0.8);
float cell = 2.0 * row + column;
float lit = tab[0];
for (int i = 0; i < 10; i++)
    lit = lerp(lit, tab[i + 1], inCell * step(abs(cell - i), 0.5));
float4 texel = tex2D(colorSampler, uv);
float3 dim = dot(texel.rgb, float3(0.3, 0.59, 0.11)) * float3(0.22, 0.24, 0.3);
float3 colour = lerp(dim, texel.rgb, lit);
float mask = tex2D(alphaSampler, uv).r;
outColor = float4(colour, mask * alpha);
}
