#pragma once

#include "core/mivoStatus.h"
#include "render/mivoRenderer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The rules that turn a driver's extension list into the renderer's
// requirement records, entry points, graphics-chip class and multisample
// modes. The driver is reached only through the text and loader given, so
// the rules can be checked against any driver.
class mivoOpenGLExtensions
{
public:
    // Resolves the entry point `name` of `extension`; null when missing.
    using Loader = std::function<void*(const std::string& extension, const char* name)>;

    // The names of the capabilities the renderer requires, in order.
    static std::vector<const char*> capabilities();

    // Appends one record per extension a named capability needs, unsupported
    // until loaded. An unknown capability adds nothing.
    static void addRequirement(std::vector<mivoRendererRequirement>& records, const std::string& capability);

    // "ATI", "NVIDIA8", "NVIDIA" or "OTHERS" from the GL_EXTENSIONS text.
    static std::string chipClass(const std::string& glExtensions);

    // Whether the renderer of that GL_RENDERER text samples block-compressed
    // textures slowly: Mesa's software renderers keep the blocks and decode
    // them as a shader reads their texels.
    static bool samplesBlocksSlowly(const std::string& rendererName);

    // The largest anisotropy textures are sampled with on the renderer of
    // that GL_RENDERER text, given the driver's maximum (below 1 when it has
    // no anisotropic filtering): the driver's, but 1, none, on Mesa's
    // software renderers. Their anisotropic filter is not bounded by the
    // anisotropy asked: it reads a pixel's whole footprint, and a face seen
    // edge-on, a sliver under a pixel wide, costs minutes a frame.
    static int32_t usableMaxAnisotropy(const std::string& rendererName, int32_t driverMaximum);

    // For each record in order: supported when the text lists it and every
    // entry point of it loads (loading of an extension stops at its first
    // missing entry point). A missing framebuffer multisample or coverage
    // extension clears its availability flag. Fails when any record is
    // unsupported.
    static mivoStatus load(std::vector<mivoRendererRequirement>& records, const std::string& glExtensions,
                           const Loader& loader);

    static void markAllUnsupported(std::vector<mivoRendererRequirement>& records);

    // Appends "CSAA ..." for each known (coverage samples, colour samples)
    // pair in the order given; other pairs add nothing.
    static void appendCoverageModes(std::vector<std::string>& modes,
                                    const std::vector<std::pair<int32_t, int32_t>>& coverageColorPairs);
    // Appends "MSAA 2x", "MSAA 4x", ... up to maxSamples.
    static void appendMultisampleModes(std::vector<std::string>& modes, int32_t maxSamples);
};
