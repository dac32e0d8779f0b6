// Camera shader, vertex program: a textured quad through the combined matrix.
void main(float4 position : POSITION,
          float4 texCoord : TEXCOORD0,
          uniform float4x4 mivoModelViewProjection,
          out float4 oPosition : POSITION,
          out float4 oTexCoord : TEXCOORD0)
{
    oPosition = mul(mivoModelViewProjection, position);
    oTexCoord = texCoord;
}
