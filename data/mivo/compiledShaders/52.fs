#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUM_SAMPLES 9
#define USE_DOWNSAMPLING 1
void main(uniform sampler2D p0,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float4 mivoValue0=float4(0.0,0.0,0.0,0.0);
mivoValue0=tex2D(p0,texCoord0.xy);
outColor = mivoValue0;
}
