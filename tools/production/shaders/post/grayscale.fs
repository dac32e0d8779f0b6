// The luminance of the chain's current source in every channel.
float4 main(float4 texCoord0 : TEXCOORD0, uniform sampler2D p0) : COLOR
{
    float4 c = tex2D(p0, texCoord0.xy);
    float luminance = dot(c.xyz, float3(0.299, 0.587, 0.114));
    return float4(luminance, luminance, luminance, c.w);
}
