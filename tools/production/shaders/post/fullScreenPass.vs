// Vertex program of every post-processing effect pass: the unit quad through
// the pass's matrices, texture coordinate set 0 on the chain's current
// source and set 1 on the original input.
void main(float4 position : POSITION,
          float4 texCoord0 : TEXCOORD0,
          float4 texCoord1 : TEXCOORD1,
          uniform float4x4 mivoModelView,
          uniform float4x4 mivoProjection,
          out float4 oPosition : POSITION,
          out float4 oTexCoord0 : TEXCOORD0,
          out float4 oTexCoord1 : TEXCOORD1)
{
    oPosition = mul(mivoProjection, mul(mivoModelView, position));
    oTexCoord0 = texCoord0;
    oTexCoord1 = texCoord1;
}
