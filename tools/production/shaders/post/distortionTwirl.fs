// Turns the picture about the centre (element 0.xy) by p1.x radians at the
// centre, falling to nothing at radius p1.y; element 0.w keeps circles round.
float4 main(float4 texCoord0 : TEXCOORD0, uniform sampler2D p0, uniform float3 p1, uniform float4 texelKernel[1])
    : COLOR
{
    float2 d = texCoord0.xy - texelKernel[0].xy;
    d.y *= texelKernel[0].w;
    float angle = p1.x * saturate(1.0 - length(d) / max(p1.y, 0.0001));
    float c = cos(angle);
    float s = sin(angle);
    float2 turned = float2(c * d.x - s * d.y, s * d.x + c * d.y);
    turned.y /= texelKernel[0].w;
    return tex2D(p0, texelKernel[0].xy + turned);
}
