// Colour shader, vertex program: coloured lines and points.
void main(float4 position : POSITION,
          float4 color : COLOR0,
          uniform float4x4 mivoModelViewProjection,
          out float4 oPosition : POSITION,
          out float4 oColor : COLOR0)
{
    oPosition = mul(mivoModelViewProjection, position);
    oColor = color;
}
