// Colour shader, fragment program: the vertex colour.
float4 main(float4 color : COLOR0) : COLOR
{
    return color;
}
