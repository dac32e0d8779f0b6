// Vertex program of the last stage: the unit quad through the product matrix
// the node hands over, texture coordinate set 0 on the chain's output.
void main(float4 position : POSITION,
          float4 texCoord0 : TEXCOORD0,
          uniform float4x4 mivoModelViewProjection,
          out float4 oPosition : POSITION,
          out float4 oTexCoord0 : TEXCOORD0)
{
    oPosition = mul(mivoModelViewProjection, position);
    oTexCoord0 = texCoord0;
}
