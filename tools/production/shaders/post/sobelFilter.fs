// A normal map from the luminance gradient: element 0.x scales the flat
// component, elements 1.. are an offset (xy) and the x and y weights (zw).
// The 3x3 filter leaves elements 9 to 24 at zero.
float4 main(float4 texCoord0 : TEXCOORD0, uniform sampler2D p0, uniform float4 texelKernel[25]) : COLOR
{
    float2 gradient = float2(0.0, 0.0);
    for (int i = 1; i < 25; i++)
    {
        float luminance = dot(tex2D(p0, texCoord0.xy + texelKernel[i].xy).xyz, float3(0.299, 0.587, 0.114));
        gradient += luminance * texelKernel[i].zw;
    }
    float3 normal = normalize(float3(gradient, texelKernel[0].x * 0.01));
    return float4(normal * 0.5 + 0.5, 1.0);
}
