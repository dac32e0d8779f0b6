// Background shader, vertex program: the full-target quad.
void main(float4 position : POSITION,
          uniform float4x4 mivoModelViewProjection,
          out float4 oPosition : POSITION)
{
    oPosition = mul(mivoModelViewProjection, position);
}
