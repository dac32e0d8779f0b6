#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float4 window : TEXCOORD0,
          float4 texCoord0 : TEXCOORD1,
          uniform sampler2D p0,
          uniform float3 p1,
          uniform float p2,
          uniform float p3,
          out float4 outColor : COLOR)
{
float3 mivoValue0=float3(0.0,0.0,0.0);
float4 mivoValue1=float4(0.0,0.0,0.0,0.0);
mivoValue1=tex2D(p0,texCoord0.xy);
mivoValue0=float3(mivoValue1.x,mivoValue1.y,mivoValue1.z);
float3 first = (mivoValue0).rgb;
float3 second = (p1).rgb;
float3 picture = lerp(first, second, saturate(p2));
float2 inside = step(float2(0.0, 0.0), texCoord0.xy) * step(texCoord0.xy, float2(1.0, 1.0));
float2 edge = saturate(min(window.xy, 1.0 - window.xy) * 40.0);
float weight = saturate(p3) * inside.x * inside.y * edge.x * edge.y;
outColor = float4(lerp(float3(1.0, 1.0, 1.0), picture, weight), 1.0);
}
