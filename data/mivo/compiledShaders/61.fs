#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
void main(float inDepth : TEXCOORD0,
          uniform float orientation,
          out float4 outColor : COLOR)
{
outColor = float4(-orientation * inDepth, 0.0, 0.0, 0.0);
}
