#define VERTEX_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 position : POSITION,
          float4 texCoord0 : TEXCOORD0,
          float4 texCoord1 : TEXCOORD1,
          uniform float4x4 mivoModelView,
          out float4 outPosition : POSITION,
          out float4 outWindow : TEXCOORD0,
          out float4 outTurned : TEXCOORD1)
{
float4 vertexWorldPos = mul(mivoModelView,position);
outPosition = position;
outWindow = texCoord0;
outTurned = texCoord1;
}
