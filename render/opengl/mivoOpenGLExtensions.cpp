/*
 * Maps the renderer's named capabilities to OpenGL extensions and tests them against a driver.
 * Requirements are first gathered as records with addRequirement, then load checks each record
 * against the extension text and fills the entry points behind it. The results live partly in the
 * records and partly in the process-wide pointers and flags of mivoGL. The other functions derive
 * the chip class, the limits for software renderers and the multisample mode names from plain
 * values, without shared state.
 */
#include "render/opengl/mivoOpenGLExtensions.h"

#include "render/opengl/mivoOpenGLEntryPoints.h"

#include <algorithm>
#include <initializer_list>

namespace
{
struct Capability
{
    const char* name;
    // Only a view of its braced list; it stays valid because the table below has static storage.
    std::initializer_list<const char*> extensions;
};

// Capabilities are reported in this order. An empty list, as for floatingPointTexture, adds no
// record, so that capability cannot make loading fail.
const Capability kCapabilities[] = {
    {"vertexBufferObjects", {"GL_ARB_vertex_buffer_object"}},
    {"frameBufferObject", {"GL_EXT_framebuffer_object"}},
    {"frameBufferMultisample", {"GL_EXT_framebuffer_multisample"}},
    {"frameBufferMultisampleCoverage", {"GL_NV_framebuffer_multisample_coverage"}},
    {"frameBufferBlit", {"GL_EXT_framebuffer_blit"}},
    {"drawBuffers", {"GL_ARB_draw_buffers"}},
    {"multitexturing", {"GL_ARB_multitexture"}},
    {"depthTexture", {"GL_ARB_depth_texture"}},
    {"extendedTextureBorders",
     {"GL_EXT_texture_edge_clamp", "GL_ARB_texture_border_clamp", "GL_ARB_texture_mirrored_repeat"}},
    {"extendedBlending", {"GL_EXT_blend_minmax"}},
    {"shaderModel_2_0", {"GL_ARB_vertex_program", "GL_ARB_fragment_program"}},
    {"cubeMap", {"GL_ARB_texture_cube_map"}},
    {"3Dtextures", {"GL_EXT_texture3D"}},
    {"floatingPointTexture", {}},
    {"anisotropicFiltering", {"GL_EXT_texture_filter_anisotropic"}},
    {"textureCompression", {"GL_ARB_texture_compression", "GL_EXT_texture_compression_s3tc"}},
};

const std::string kMultisampleExtension = "GL_EXT_framebuffer_multisample";
const std::string kCoverageExtension = "GL_NV_framebuffer_multisample_coverage";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Mesa's software renderers, which GL_RENDERER names (also under a layer
// such as zink that draws through one).
bool drawsInSoftware(const std::string& rendererName)
{
    return contains(rendererName, "llvmpipe") || contains(rendererName, "softpipe");
}

// An extension without entry points in the table succeeds without the loader being called. After a
// failure, the pointers stored before the missing one stay set.
bool loadEntryPoints(const std::string& extension, const mivoOpenGLExtensions::Loader& loader)
{
    for (const mivoGL::EntryPoint& entry : mivoGL::entryPoints())
    {
        if (extension != entry.extension)
            continue;
        void* address = loader(extension, entry.name);
        if (!address)
            return false;
        entry.store(address);
    }
    return true;
}
} // namespace

std::vector<const char*> mivoOpenGLExtensions::capabilities()
{
    std::vector<const char*> names;
    for (const Capability& capability : kCapabilities)
        names.push_back(capability.name);
    return names;
}

void mivoOpenGLExtensions::addRequirement(std::vector<mivoRendererRequirement>& records, const std::string& capability)
{
    // Names are unique in the table, so the first match ends the search. Asking for the same
    // capability twice appends its records twice.
    for (const Capability& candidate : kCapabilities)
    {
        if (capability != candidate.name)
            continue;
        for (const char* extension : candidate.extensions)
            records.push_back({extension, false});
        return;
    }
}

std::string mivoOpenGLExtensions::chipClass(const std::string& glExtensions)
{
    if (contains(glExtensions, "GL_ATI_fragment_shader"))
        return "ATI";
    // Tested before fragment_program2, so a driver that lists both counts as the newer class.
    if (contains(glExtensions, "GL_NV_fragment_program3"))
        return "NVIDIA8";
    if (contains(glExtensions, "GL_NV_fragment_program2"))
        return "NVIDIA";
    return "OTHERS";
}

bool mivoOpenGLExtensions::samplesBlocksSlowly(const std::string& rendererName)
{
    return drawsInSoftware(rendererName);
}

int32_t mivoOpenGLExtensions::usableMaxAnisotropy(const std::string& rendererName, int32_t driverMaximum)
{
    // A maximum of 16 becomes 1, while 0 stays 0 and still tells that there is no anisotropic
    // filtering.
    return drawsInSoftware(rendererName) ? std::min(driverMaximum, 1) : driverMaximum;
}

mivoStatus mivoOpenGLExtensions::load(std::vector<mivoRendererRequirement>& records, const std::string& glExtensions,
                                      const Loader& loader)
{
    mivoStatus status;
    for (mivoRendererRequirement& record : records)
    {
        // The text is checked first because a driver's lookup may return an address even for a
        // function it does not support.
        record.supported = contains(glExtensions, record.extension) && loadEntryPoints(record.extension, loader);
        if (record.supported)
            continue;
        // The loop goes on after a failure, so every record gets its own answer.
        status.set(mivoStatus::kFailure);
        if (record.extension == kMultisampleExtension)
            mivoGL::multisampleAvailable = false;
        else if (record.extension == kCoverageExtension)
            mivoGL::coverageAvailable = false;
    }
    return status;
}

void mivoOpenGLExtensions::markAllUnsupported(std::vector<mivoRendererRequirement>& records)
{
    // Touches the records alone; loaded pointers and availability flags stay as they are.
    for (mivoRendererRequirement& record : records)
        record.supported = false;
}

void mivoOpenGLExtensions::appendCoverageModes(std::vector<std::string>& modes,
                                               const std::vector<std::pair<int32_t, int32_t>>& coverageColorPairs)
{
    for (const auto& [coverage, color] : coverageColorPairs)
    {
        if (coverage == 8 && color == 4)
            modes.push_back("CSAA 8x");
        else if (coverage == 8 && color == 8)
            modes.push_back("CSAA 8x(Quality)");
        else if (coverage == 16 && color == 4)
            modes.push_back("CSAA 16x");
        else if (coverage == 16 && color == 8)
            modes.push_back("CSAA 16x(Quality)");
    }
}

void mivoOpenGLExtensions::appendMultisampleModes(std::vector<std::string>& modes, int32_t maxSamples)
{
    // A maximum of 6 gives 2x and 4x, and one below 2 gives nothing. The 64-bit counter lets the
    // doubling pass the largest 32-bit maximum without overflow.
    for (int64_t samples = 2; samples <= maxSamples; samples *= 2)
        modes.push_back("MSAA " + std::to_string(samples) + "x");
}
