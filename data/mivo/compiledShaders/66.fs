#define FRAGMENT_PROFILE 1
#define VENDOR_NAME ATI
#define FEEDBACK_TEXTURE (tex2D(p5,texCoord0.xy).xyz)
void main(uniform float p0,
          uniform float p1,
          uniform float p2,
          uniform float p3,
          uniform float p4,
          uniform sampler2D p5,
          float2 mivoTemporary0 : TEXCOORD0,
          out float4 outColor : COLOR)
{
float2 texCoord0 = mivoTemporary0;
float PI=3.141592;
float t0=p0;
float t1=p1;
float t2=p2;
float t3=p3;
float t4=p4;
float x=texCoord0.x-0.5;
float y=texCoord0.y-0.5;
float r=length(float2(x,y));
float a=atan2(y,x);
float w=1.0;
texCoord0=float2(0.5+x*0.985+0.002*sin(t0+y*20.0),0.5+y*0.985+0.002*cos(t0+x*20.0));
outColor = float4(saturate((FEEDBACK_TEXTURE) * w), 1.0);
}
