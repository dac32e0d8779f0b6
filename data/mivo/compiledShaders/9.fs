#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(uniform float4 color,
          out float4 outColor : COLOR)
{
outColor = color;
}
