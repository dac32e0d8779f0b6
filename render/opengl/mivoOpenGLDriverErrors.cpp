/*
 * Turns OpenGL's sticky error flags into a yes or no for one upload, with a log message on
 * refusal. Errors left by earlier calls must be forgotten before the upload, or the check
 * afterwards blames the wrong texture.
 */
#include "render/opengl/mivoOpenGLDriverErrors.h"

#include "core/mivoLog.h"
#include "core/mivoMemoryShortage.h"
#include "media/mivoImage.h"
#include "media/mivoTextureFormat.h"

#include <GL/gl.h>

namespace
{
const char* driverErrorName(GLenum error)
{
    switch (error)
    {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        return "an unknown driver error";
    }
}
} // namespace

// Each glGetError returns and clears one flag. The bound ends the loop even if the driver never
// answers GL_NO_ERROR.
void mivoForgetDriverErrors()
{
    // A driver keeps a few at most.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

bool mivoDriverTook(const std::string& texture, const std::string& what)
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return true;
    // The first error is already held and decides the message; further ones are dropped here.
    mivoForgetDriverErrors();
    if (error == GL_OUT_OF_MEMORY)
        mivoReportMemoryShortage("the driver made " + texture + ", " + what, 0);
    else
        logError(texture + " refused by the driver: " + what + ": " + driverErrorName(error));
    return false;
}

// Level 2 of a 256 x 128 image reads "level 2 (64 x 32 texels, " and the format. Depth appears
// only above 1, and the face only for images with several.
bool mivoDriverTookLevel(const std::string& texture, const mivoImage& image, int32_t face, int32_t level)
{
    std::string size = std::to_string(image.width(level)) + " x " + std::to_string(image.height(level));
    if (image.depth(level) > 1)
        size += " x " + std::to_string(image.depth(level));
    const std::string ofFace = image.faceCount() > 1 ? " of face " + std::to_string(face) : std::string();
    return mivoDriverTook(texture, "level " + std::to_string(level) + ofFace + " (" + size + " texels, " +
                                       textureFormatName(image.format()) + ")");
}
