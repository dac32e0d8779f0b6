#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(uniform sampler2D p0,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float2 toCentre = (float2(0.5, 0.5) - texCoord0) * 0.012;
float4 sum = float4(0.0, 0.0, 0.0, 0.0);
for (int i = 0; i < 10; i++)
    sum += tex2D(p0, texCoord0 + toCentre * i);
outColor = sum * 0.1;
}
