// Camera shader, fragment program: the texture of the quad as it is.
float4 main(float4 texCoord : TEXCOORD0,
            uniform sampler2D cameraSampler) : COLOR
{
    return tex2D(cameraSampler, texCoord.xy);
}
