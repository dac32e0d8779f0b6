#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define NUM_SAMPLES 8
void main(uniform sampler2D cameraSampler,
          uniform sampler2D glitchSampler,
          uniform float3 glitch,
          uniform float2 channelOffsets[3],
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float tear = tex2D(glitchSampler, float2(texCoord0.y * 3.0 + glitch.x, 0.5)).r - 0.5;
float2 shift = float2(tear * glitch.y * 0.2, 0.0);
float strength = saturate(abs(glitch.x + glitch.y + glitch.z));
float red = tex2D(cameraSampler, texCoord0 + shift + channelOffsets[0] * strength).r;
float green = tex2D(cameraSampler, texCoord0 + shift + channelOffsets[1] * strength).g;
float blue = tex2D(cameraSampler, texCoord0 + shift + channelOffsets[2] * strength).b;
outColor = float4(red, green, blue, 1.0);
}
