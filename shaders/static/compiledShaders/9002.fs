// Background shader, fragment program: the camera's background colour.
float4 main(uniform float4 backgroundColor) : COLOR
{
    return backgroundColor;
}
