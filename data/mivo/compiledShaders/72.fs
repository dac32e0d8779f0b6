#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUMBER_OF_LIGHTS 1
#define BRDF lambert
void main(float linearDepthForShadowMapping : TEXCOORD0,
          out float4 outColor : COLOR)
{
outColor = float4(linearDepthForShadowMapping, linearDepthForShadowMapping, linearDepthForShadowMapping, 1.0);
}
