// The weighted sum of 13 taps: each "texelKernel" element is an offset (xy)
// and a weight (z). Shorter kernels leave their last elements at weight 0.
float4 main(float4 texCoord0 : TEXCOORD0, uniform sampler2D p0, uniform float3 texelKernel[13]) : COLOR
{
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < 13; i++)
        sum += tex2D(p0, texCoord0.xy + texelKernel[i].xy) * texelKernel[i].z;
    return sum;
}
