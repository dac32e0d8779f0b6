// Copies the chain's current source (p0, bound to "cst").
float4 main(float4 texCoord0 : TEXCOORD0, uniform sampler2D p0) : COLOR
{
    return tex2D(p0, texCoord0.xy);
}
