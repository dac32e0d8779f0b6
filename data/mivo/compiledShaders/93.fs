#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(uniform float3 tapPoint,
          uniform sampler2D p0,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float2 texCoord =texCoord0;
outColor = tex2D(p0, tapPoint.xy + tapPoint.z * texCoord);
}
