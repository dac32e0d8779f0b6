#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUM_SAMPLES 8
void main(uniform sampler2D p0,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
outColor = float4(tex2D(p0, texCoord0).rgb, 1.0);
}
