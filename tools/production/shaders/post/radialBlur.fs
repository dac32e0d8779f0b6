// The mean of 8 taps on the way from the centre to the pixel: tap i reads
// element.xy + element.z x the coordinate.
float4 main(float4 texCoord0 : TEXCOORD0, uniform sampler2D p0, uniform float3 texelKernel[8]) : COLOR
{
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < 8; i++)
        sum += tex2D(p0, texelKernel[i].xy + texelKernel[i].z * texCoord0.xy);
    return sum * 0.125;
}
