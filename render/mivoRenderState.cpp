/*
 * Turns a render state into readable lines for the log. Tables pair OpenGL code values with names,
 * one lookup serves them all, and each name function picks its table and the answer for a code not
 * listed. text() joins these names with plain fields and dumpRenderState logs the result; neither
 * changes the state.
 */
#include "render/mivoRenderState.h"

#include "core/mivoLog.h"

#include <span>
#include <sstream>

namespace
{
struct CodeName
{
    int32_t code;
    const char* name;
};

// Linear search in which the first match wins; a code that no entry holds gives `otherwise`.
const char* nameOf(std::span<const CodeName> names, int32_t code, const char* otherwise)
{
    for (const CodeName& entry : names)
    {
        if (entry.code == code)
            return entry.name;
    }
    return otherwise;
}

const CodeName kDepthFunctions[] = {{512, "MIVO_NEVER"},  {513, "MIVO_LESS"},    {514, "MIVO_EQUAL"},
                                    {515, "MIVO_LEQUAL"}, {516, "MIVO_GREATER"}, {517, "MIVO_NOTEQUAL"},
                                    {518, "MIVO_GEQUAL"}, {519, "MIVO_ALWAYS"}};

// Whole masks are matched, not single bits: 30 is 2 + 4 + 8 + 16, the colour channels without
// depth, while red with green, 6, has no entry and reads as unknown.
const CodeName kRenderingMasks[] = {{0, "MIVO_MASK_NONE"},   {1, "MIVO_MASK_DEPTH"}, {2, "MIVO_MASK_RED"},
                                    {4, "MIVO_MASK_GREEN"},  {8, "MIVO_MASK_BLUE"},  {16, "MIVO_MASK_ALPHA"},
                                    {30, "MIVO_MASK_COLOR"}, {31, "MIVO_MASK_ALL"}};

// 774 (the destination colour) has no name of its own.
const CodeName kBlendFactors[] = {{0, "MIVO_ZERO"},
                                  {1, "MIVO_ONE"},
                                  {768, "MIVO_SRC_COLOR"},
                                  {769, "MIVO_ONE_MINUS_SRC_COLOR"},
                                  {775, "MIVO_ONE_MINUS_DST_COLOR"},
                                  {770, "MIVO_SRC_ALPHA"},
                                  {771, "MIVO_ONE_MINUS_SRC_ALPHA"},
                                  {772, "MIVO_DST_ALPHA"},
                                  {773, "MIVO_ONE_MINUS_DST_ALPHA"},
                                  {776, "MIVO_SRC_ALPHA_SATURATE"}};
} // namespace

const char* mivoRenderState::depthFunctionName(int32_t code)
{
    return nameOf(kDepthFunctions, code, "MIVO_NONE");
}

const char* mivoRenderState::renderingMaskName(int32_t mask)
{
    return nameOf(kRenderingMasks, mask, "MIVO_MASK_UNKNOWN");
}

const char* mivoRenderState::blendFactorName(int32_t code)
{
    // The off value -1 and the unlisted 774 both read as MIVO_NONE, whereas factor 0 is MIVO_ZERO.
    return nameOf(kBlendFactors, code, "MIVO_NONE");
}

std::string mivoRenderState::text() const
{
    std::ostringstream out;
    // The matrices, the blend equation and the alpha test are left out. Any orientation other than
    // 1 reads as counter-clockwise, and the last line ends without a newline.
    out << "state:\n"
        << "viewport: " << viewportX << " " << viewportY << " " << viewportWidth << " " << viewportHeight << "\n"
        << "depth function: " << depthFunctionName(depthFunction) << "\n"
        << "rendering mask: " << renderingMaskName(renderingMask[0]) << "\n"
        << "clear color: " << clearColor[0] << " " << clearColor[1] << " " << clearColor[2] << " " << clearColor[3]
        << "\n"
        << "srcBlendFactor: " << blendFactorName(srcBlendFactor) << "\n"
        << "destBlendFactor: " << blendFactorName(destBlendFactor) << "\n"
        << "offset factor: " << polygonOffsetFactor << "\n"
        << "offset units: " << polygonOffsetUnits << "\n"
        << "face orientation: " << (faceOrientation == kClockwise ? "MIVO_CW" : "MIVO_CCW") << "\n"
        << "cull face: " << (cullFace ? "true" : "false");
    return out.str();
}

void mivoRenderState::dumpRenderState() const
{
    logInfo(text());
}
