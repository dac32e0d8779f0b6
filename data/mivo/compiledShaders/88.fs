#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define PASS_NUMBER 0
#define NUM_SAMPLES -1
void main(uniform sampler2D p0,
          uniform float3 p1,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float2 texCoord =texCoord0;
float4 mivoValue0=float4(0.0,0.0,0.0,0.0);
mivoValue0=tex2D(p0,texCoord.xy);
float4 c = mivoValue0;
float3 p = p1;
float luminance = dot(c.xyz, float3(0.299, 0.587, 0.114));
outColor = float4(c.xyz * saturate((luminance - p.x) * p.y), c.w);
}
