// Horizontal waves about the centre (element 0.xy): p1 x amplitude, y
// frequency, z phase.
float4 main(float4 texCoord0 : TEXCOORD0, uniform sampler2D p0, uniform float3 p1, uniform float4 texelKernel[1])
    : COLOR
{
    float2 uv = texCoord0.xy;
    uv.x += p1.x * sin((uv.y - texelKernel[0].y) * p1.y + p1.z);
    return tex2D(p0, uv);
}
