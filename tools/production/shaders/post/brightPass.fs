// Keeps what is brighter than the threshold: p1 ("efp" of the pass) x is the
// threshold, y the gain above it.
float4 main(float4 texCoord0 : TEXCOORD0, uniform sampler2D p0, uniform float3 p1) : COLOR
{
    float4 c = tex2D(p0, texCoord0.xy);
    float luminance = dot(c.xyz, float3(0.299, 0.587, 0.114));
    return float4(c.xyz * saturate((luminance - p1.x) * p1.y), c.w);
}
