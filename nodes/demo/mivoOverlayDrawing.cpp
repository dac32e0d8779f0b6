/*
 * Loads pictures and shaders for overlays and draws single quads with them. Callers own the
 * returned holders and shaders, while the images behind the pictures belong to the image manager
 * and are given back by name through the caller's `held` list. For drawing, texturedQuad() fills a
 * block of 32 floats that drawQuad() sends through a shader.
 */
#include "nodes/demo/mivoOverlayDrawing.h"

#include "core/mivoDigest.h"
#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "media/mivoImage.h"
#include "media/mivoImageManager.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

namespace mivoOverlayDrawing
{
mivoTextureHolder* loadPicture(const std::string& path, int32_t minification, bool mipmaps,
                               std::vector<std::string>& held, const std::string& nodeName)
{
    // The image is known to the manager by the digest of its path, so equal paths ask for the same
    // image.
    const std::string name = md5DigestOfString(path).toHexString();
    const mivoImageRequester requester{path, nodeName};
    mivoImageManager* images = mivoEngineServices::currentImageManager();
    mivoImage* image = images ? images->getImage(name, true, requester) : nullptr;
    if (image)
    {
        image->setExportName(name);
        image->keepFirstSlice(describeImageRequest(image->name(), requester));
        if (mipmaps)
            image->createMipmaps(describeImageRequest(image->name(), requester));
        // Only images actually obtained are noted, one entry per load, so releasePictures() gives
        // back as many as were taken.
        held.push_back(name);
    }
    // The image may already be held at this point, so releasePictures() is needed even when null
    // is returned. With a renderer but no image, a holder is still made, around a null image.
    if (!mivoEngineServices::currentRenderer())
        return nullptr;
    auto* holder = new mivoTextureHolder();
    mivoStatus status;
    holder->setImage(status, image, 1, 0, requester);
    holder->setSamplerState0(1);
    holder->setSamplerState1(1);
    holder->setSamplerState2(1);
    holder->setSamplerState3(minification);
    holder->setSamplerState4(kLinear);
    return holder;
}

void releasePictures(std::vector<std::string>& held)
{
    if (mivoImageManager* images = mivoEngineServices::currentImageManager())
        for (const std::string& name : held)
            images->releaseImage(name);
    held.clear();
}

// Load and link errors are only logged and the shader is returned all the same; null means that
// none could be created.
mivoShader* loadStaticShader(mivoRenderer& renderer, const std::string& name, const std::string& path,
                             const std::string& loadError, const std::string& linkError)
{
    mivoShader* shader = renderer.createShader(nullptr, name);
    if (!shader)
        return nullptr;
    if (shader->load(path, 1).failed())
        logError(loadError);
    if (shader->compile().failed())
        logError(linkError);
    return shader;
}

void texturedQuad(float x0, float y0, float x1, float y1, float block[32], float s0, float t0, float s1, float t1)
{
    const float corners[4][4] = {{s0, t0, x0, y0}, {s1, t0, x1, y0}, {s1, t1, x1, y1}, {s0, t1, x0, y1}};
    for (int corner = 0; corner < 4; ++corner)
    {
        // Texture coordinates fill floats 0 to 15 and positions 16 to 31, four per corner. Corner
        // 2, for example, has its coordinate at 8 and its position at 24, holding x1, y1, 0, 1.
        float* coordinate = block + corner * 4;
        float* point = block + 16 + corner * 4;
        coordinate[0] = corners[corner][0];
        coordinate[1] = corners[corner][1];
        coordinate[2] = 0.0f;
        coordinate[3] = 1.0f;
        point[0] = corners[corner][2];
        point[1] = corners[corner][3];
        point[2] = 0.0f;
        point[3] = 1.0f;
    }
}

void drawQuad(mivoRenderer& renderer, mivoShader& shader, const float* block, uint32_t format,
              const std::string& sampler, mivoTextureHolder* texture, const std::string& alphaName, float alpha)
{
    // The matrix comes from the renderer's state, so the caller sets model-view and projection
    // before this call.
    if (mivoShadingProgramContainer* vertex = shader.program(0, 0))
        vertex->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                        mivoShadingProgramContainer::kMatrixUnchanged);
    mivoShadingProgramContainer* fragment = shader.program(1, 0);
    if (fragment)
    {
        if (!sampler.empty())
            fragment->setTextureParameter(sampler, texture);
        if (!alphaName.empty())
            fragment->setFloatParameter(alphaName, alpha);
    }
    shader.bindPass(0);
    renderer.drawQuad(block, format);
    // The texture is let go only after the quad is drawn, under the same condition that set it.
    if (fragment && !sampler.empty())
        fragment->releaseTextureParameter(sampler);
    shader.unbindPass(0);
}
} // namespace mivoOverlayDrawing
