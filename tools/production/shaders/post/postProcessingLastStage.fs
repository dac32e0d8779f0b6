// The last stage: the chain's output through the colour matrix (p0, bound to
// "cmpm"; colours are row vectors, so the matrix multiplies from the left
// here), alpha kept.
float4 main(float4 texCoord0 : TEXCOORD0,
            uniform sampler2D lastPassSampler,
            uniform float4x4 p0) : COLOR
{
    float4 c = tex2D(lastPassSampler, texCoord0.xy);
    return float4(mul(p0, float4(c.xyz, 1.0)).xyz, c.w);
}
