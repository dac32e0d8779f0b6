#pragma once

#include <cstdint>
#include <string>
#include <vector>

class mivoRenderer;
class mivoShader;
class mivoTextureHolder;

// What the demo's overlays (the menu, the time-line display, the hints) share: pictures
// from the image cache named by the digest of their paths, static shaders,
// and textured quads drawn through a shader. Main thread only.
namespace mivoOverlayDrawing
{
// Texture holder sampler codes.
constexpr int32_t kLinearMipmapLinear = 0;
constexpr int32_t kLinear = 3;
constexpr uint32_t kPlainQuad = 1;
constexpr uint32_t kTexturedQuad = 17;

// A holder showing the image named by the digest of `path` (the renderer's
// fallback when the cache has none), clamped at the edges and filtered as
// given; the image's name is added to `held` for release. The node of that
// name asks for it and is named with a picture that is missing or refused.
// Null without a renderer.
mivoTextureHolder* loadPicture(const std::string& path, int32_t minification, bool mipmaps,
                               std::vector<std::string>& held, const std::string& nodeName);
// Gives back the images of `held` and empties it.
void releasePictures(std::vector<std::string>& held);

// A static shader named `name` loaded from `path` and compiled; a failure logs
// the given message as an error and the shader is kept. Null without a renderer.
mivoShader* loadStaticShader(mivoRenderer& renderer, const std::string& name, const std::string& path,
                             const std::string& loadError, const std::string& linkError);

// A textured quad over [x0, x1] x [y0, y1] with the texture coordinates
// (s0, t0) to (s1, t1), z 0, w 1, in the renderer's format 17 layout.
void texturedQuad(float x0, float y0, float x1, float y1, float block[32], float s0 = 0.0f, float t0 = 0.0f,
                  float s1 = 1.0f, float t1 = 1.0f);

// Draws one quad through pass 0 of the shader: "mivoModelViewProjection" set,
// the sampler bound to the texture and "alpha" set (when the names are not
// empty), the quad drawn, the sampler released, the pass unbound.
void drawQuad(mivoRenderer& renderer, mivoShader& shader, const float* block, uint32_t format,
              const std::string& sampler = std::string(), mivoTextureHolder* texture = nullptr,
              const std::string& alphaName = std::string(), float alpha = 1.0f);
} // namespace mivoOverlayDrawing
