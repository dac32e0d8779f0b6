// Rings running out of the centre (element 0.xy): p1 x amplitude, y
// frequency, z phase.
float4 main(float4 texCoord0 : TEXCOORD0, uniform sampler2D p0, uniform float3 p1, uniform float4 texelKernel[1])
    : COLOR
{
    float2 d = texCoord0.xy - texelKernel[0].xy;
    d.y *= texelKernel[0].w;
    float r = length(d);
    float2 direction = r > 0.0001 ? d / r : float2(0.0, 0.0);
    direction.y /= texelKernel[0].w;
    return tex2D(p0, texCoord0.xy + direction * p1.x * sin(r * p1.y - p1.z));
}
