// Maps the colour by exposure p1.x into 0..1 (c e / (1 + c e)).
float4 main(float4 texCoord0 : TEXCOORD0, uniform sampler2D p0, uniform float3 p1) : COLOR
{
    float4 c = tex2D(p0, texCoord0.xy);
    float3 exposed = c.xyz * p1.x;
    return float4(exposed / (1.0 + exposed), c.w);
}
