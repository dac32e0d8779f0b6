/*
 * Runs a two-pass full-screen effect over the texture on "st", using the depth texture on "sdt"
 * and a kernel of 3D sample offsets. A draw reads "sp", which makes compute load the shader if
 * needed, then runs pass 0 with the swap texture and pass 1 with the input texture. Sample count,
 * divisions and random rotation are written into the program's defines, so they affect "sp"; the
 * kernel and the view matrices are passed as parameters through setProgramParameters. The swap and
 * rotation textures are class-wide: initializeAttributes sets them up and releaseAttributes drops
 * them.
 */
#include "nodes/post/mivoSSAONode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoInitializationFile.h"
#include "core/mivoMatrix.h"
#include "core/mivoRandom.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoTypeAttributes.h"
#include "graph/mivoView.h"
#include "media/mivoImage.h"
#include "render/mivoRenderer.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kSsaoSwapName = "SSAOSwapTexture";
const char* const kSsaoRequirement = "shaderModel_2_0";

// Null when there are no engine services, so callers test the result before using it.
mivoView* ssaoCurrentView()
{
    mivoEngineServices* services = mivoEngineServices::instance();
    return services ? services->currentView() : nullptr;
}

// The low byte of the value truncated toward zero.
uint8_t signedByte(float value)
{
    // The step through int32_t matters: converting a negative float straight to uint8_t is
    // undefined. For example -127.0 becomes -127 and then 129, its two's complement byte.
    return static_cast<uint8_t>(static_cast<int32_t>(value) & 0xff);
}
} // namespace

mivoSSAONode::mivoSSAONode(const std::string& name, mivoNodeContainer* container)
    : mivoScreenSpacePassNode(name, container)
{
    registerNodeType<mivoSSAONode>();
}

mivoSSAONode::~mivoSSAONode()
{
    unregisterNodeType<mivoSSAONode>();
}

mivoDependencyNode* mivoSSAONode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoSSAONode(name, container);
}

// Any quality other than 0 or 1 gets the largest size.
std::array<int32_t, 2> mivoSSAONode::rotationTextureSize(int32_t quality)
{
    if (quality == 0)
        return {400, 225};
    if (quality == 1)
        return {640, 360};
    return {960, 540};
}

// Each pixel holds a 2x2 rotation by a random angle, row by row as c, -s, s, c, scaled to signed
// bytes. A quarter turn (c = 0, s = 1) is stored as 0, 129, 127, 0.
std::vector<uint8_t> mivoSSAONode::rotationTexturePixels(int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // The fixed seed yields the same pixels on every call for a given size.
    mivoRandom random(0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const float angle = static_cast<float>(random.uniform(0.0f, 1.0f) * 6.2831854820251465);
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            uint8_t* pixel = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            pixel[0] = signedByte(c * 127.0f);
            pixel[1] = signedByte(-s * 127.0f);
            pixel[2] = signedByte(s * 127.0f);
            pixel[3] = signedByte(c * 127.0f);
        }
    return pixels;
}

void mivoSSAONode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_samples = attributes.add(createIntBlueprint("nos", 16));
    s_kernelRadiusScale = attributes.add(createFloatBlueprint("krs", 1.0f));
    s_kernelRotation = attributes.add(createFloatBlueprint("krr", 0.0f));
    attributes.add(createFloatBlueprint("ds", 1.0f));
    attributes.add(createFloatBlueprint("drkn", 1.0f));
    attributes.add(createFloatBlueprint("cns", 0.0f));
    attributes.add(createColorBlueprint("lc", 1.0f, 1.0f, 1.0f));
    attributes.add(createColorBlueprint("sc", 0.0f, 0.0f, 0.0f));
    s_randomRotation = attributes.add(createIntBlueprint("urr", 0));
    s_divisions = attributes.add(createIntBlueprint("nod", 0));
    s_input = addTextureAttribute(attributes, "st");
    s_depth = addTextureAttribute(attributes, "sdt");
    s_rotationOutput =
        attributes.add(createFloat3Blueprint("rtex", 0.0f, 0.0f, 0.0f), mivoTypeAttributes::kNotStorable);
    s_swapOutput = addTextureAttribute(attributes, "swapt");
    // Shader loading hangs on this output: reading it runs compute, which calls loadShader.
    s_program =
        attributes.add(createIntBlueprint("sp", 0), mivoTypeAttributes::kOutput | mivoTypeAttributes::kStructural);
    // These inputs dirty "sp". The sample count, divisions and rotation switch must be here
    // because appendProgramDefines writes them into the program text; "krr" is absent because
    // sampleKernel reads it afresh and it reaches the program as a parameter.
    for (mivoAttributeBlueprint* input : {s_input, s_depth, s_samples, s_divisions, s_randomRotation})
        attributes.affects(input, s_program);
    s_swap = declareSwap(kSsaoRequirement, kSsaoSwapName, false,
                         [](mivoRenderer*)
                         {
                             const mivoInitializationFile* settings = mivoEngineServices::currentSettings();
                             // Without settings the quality counts as 2, which gives 960 x 540.
                             const std::array<int32_t, 2> size = rotationTextureSize(settings ? settings->quality : 2);
                             auto* image = new mivoImage("/internalImages/randTexImage", size[0], size[1], 1, 4,
                                                         UNCOMPRESSED_BYTES, false, 1);
                             const std::vector<uint8_t> pixels = rotationTexturePixels(size[0], size[1]);
                             // The image and the pixel vector must have the same size and four
                             // bytes per pixel, as this copy checks no bounds.
                             std::copy(pixels.begin(), pixels.end(), image->levelData(0, 0));
                             s_rotation = new mivoTextureHolder;
                             mivoStatus status;
                             s_rotation->setImage(status, image, eMivoTexture2D, eMivoSourceImage);
                             s_rotation->setSamplerState0(mivoSamplerState::kRepeat);
                             s_rotation->setSamplerState1(mivoSamplerState::kRepeat);
                             // Nearest sampling returns one stored rotation whole; a blend of two
                             // different rotations is in general no longer a rotation.
                             s_rotation->setSamplerState3(mivoSamplerState::kNearest);
                             s_rotation->setSamplerState4(mivoSamplerState::kNearest);
                             image->release();
                         });
}

void mivoSSAONode::releaseAttributes()
{
    delete s_rotation;
    // Cleared so that textureForAttribute returns null for "rtex" instead of a deleted holder.
    s_rotation = nullptr;
    releaseSwap(kSsaoRequirement, s_swap);
}

mivoTextureHolder* mivoSSAONode::textureForAttribute(const std::string& name)
{
    if (name == "swapt")
        return s_swap;
    if (name == "rtex")
        return s_rotation;
    return mivoScreenSpacePassNode::textureForAttribute(name);
}

void mivoSSAONode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_program)
        return mivoScreenSpacePassNode::compute(status, plug);
    loadShader();
    status.set(mivoStatus::kSuccess);
}

// Caps "nos" at kMaxSamples and raises it to at least kFixedSamples, since sampleKernel writes
// that many axis samples unconditionally. The define and the kernel both take their count from
// here, so the shader's number and the uploaded array agree.
int32_t mivoSSAONode::sampleCount() const
{
    return std::max(static_cast<int32_t>(clampToLimit("nos", intValue(s_samples), kMaxSamples)), kFixedSamples);
}

void mivoSSAONode::appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines)
{
    mivoScreenSpacePassNode::appendProgramDefines(program, defines);
    if (!program || program->kind() != 1)
        return;
    // With the default attributes this appends "NUM_SSAO_SAMPLES = 16; NUM_OF_DIVISIONS = 0;".
    defines += "NUM_SSAO_SAMPLES = " + std::to_string(sampleCount()) +
               "; NUM_OF_DIVISIONS = " + std::to_string(intValue(s_divisions)) + ";";
    if (intValue(s_randomRotation) != 0)
        defines += "USE_RANDOM_ROTATION = 1; ";
}

void mivoSSAONode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                      mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    textureReadCode(status, plug, program, inlineFlag, {s_input, s_depth, s_swapOutput, s_rotationOutput});
}

// Returns x, y, z triples: first the unrotated axis directions, then random directions turned by
// "krr" about the view direction.
std::vector<float> mivoSSAONode::sampleKernel() const
{
    const float rotation = floatValue(s_kernelRotation);
    floatValue(s_kernelRadiusScale);
    mivoMatrix matrix;
    if (mivoView* view = ssaoCurrentView())
    {
        mivoVector4 direction;
        view->viewDirection(direction);
        // A zero direction gives no axis to rotate about, so the matrix then stays as constructed.
        if (direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f)
            matrix.rotate(rotation, direction.x, direction.y, direction.z);
    }
    // Seeding with 0 on each call keeps the kernel from changing between draws. Every random
    // sample takes four draws in a fixed order, so a larger count only appends samples and leaves
    // the earlier ones as they were.
    mivoRandom random(0);
    const int32_t count = sampleCount();
    std::vector<float> kernel(static_cast<size_t>(count) * 3, 0.0f);
    static const float kAxes[kFixedSamples][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int32_t i = 0; i < kFixedSamples; ++i)
        std::copy(kAxes[i], kAxes[i] + 3, &kernel[i * 3]);
    for (int32_t i = kFixedSamples; i < count; ++i)
    {
        float x = random.uniform(-1.0f, 1.0f);
        float y = random.uniform(-1.0f, 1.0f);
        float z = random.uniform(-1.0f, 1.0f);
        const float norm = std::sqrt(x * x + y * y + z * z);
        // A zero vector is left alone, as dividing by its norm would give NaN.
        if (norm > 0.0f)
        {
            x /= norm;
            y /= norm;
            z /= norm;
        }
        // The length is applied after normalising: a draw of (0.3, 0, -0.4) has norm 0.5 and
        // becomes (0.6, 0, -0.8), and a length of 2 makes it (1.2, 0, -1.6) before rotation.
        const float length = random.uniform(0.5f, 3.5f);
        const mivoVector4 sample = matrix.transformVector({x * length, y * length, z * length, 1.0f});
        kernel[i * 3] = sample.x;
        kernel[i * 3 + 1] = sample.y;
        kernel[i * 3 + 2] = sample.z;
    }
    return kernel;
}

// Built from the view's points, not by inverting a projection. Multiplied by a column (x, y, z, 1)
// it gives, in xyz, eye + x(right - centre) + y(top - centre) + z(centre - eye): (0, 0, 0, 1)
// lands on the eye, (0, 0, 1, 1) on centre and (1, 0, 1, 1) on right.
mivoMatrix mivoSSAONode::viewRayMatrix()
{
    mivoMatrix matrix;
    mivoView* view = ssaoCurrentView();
    if (!view)
        return matrix;
    const mivoVector4& right = view->screenPoint(0);
    const mivoVector4& top = view->screenPoint(1);
    const mivoVector4& centre = view->screenPoint(2);
    mivoVector4 eye;
    view->position(eye);
    const float columns[4][4] = {{right.x - centre.x, right.y - centre.y, right.z - centre.z, 1.0f},
                                 {top.x - centre.x, top.y - centre.y, top.z - centre.z, 1.0f},
                                 {centre.x - eye.x, centre.y - eye.y, centre.z - eye.z, 1.0f},
                                 {eye.x, eye.y, eye.z, eye.w}};
    // The table above lists columns while m is filled row by row, hence the swapped indices; the
    // eye position ends up in m[3], m[7] and m[11].
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix.m[row * 4 + column] = columns[column][row];
    return matrix;
}

void mivoSSAONode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    mivoShadingProgramContainer* program = parameter ? parameter->container() : nullptr;
    if (!program)
        return mivoScreenSpacePassNode::setProgramParameters(status, parameter);
    const std::string& name = parameter->name();
    status.set(mivoStatus::kSuccess);
    if (name == "samples")
    {
        const std::vector<float> kernel = sampleKernel();
        // The count passed is in float3 elements, not floats: 16 samples are 48 floats.
        program->setFloat3ArrayParameter(name, kernel.data(), static_cast<int32_t>(kernel.size() / 3));
    }
    else if (name == "invProjMatrix")
        program->setMatrixParameter(name, viewRayMatrix());
    else if (name == "projMatrix")
    {
        mivoView* view = ssaoCurrentView();
        // Despite the parameter's name this is the combined view and projection matrix, or
        // identity without a view.
        program->setMatrixParameter(name, view ? view->viewProjectionMatrix() : mivoMatrix::identity);
    }
    else
        mivoScreenSpacePassNode::setProgramParameters(status, parameter);
}

void mivoSSAONode::drawLocator(mivoDagPath*)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    mivoTextureHolder* input = textureOf(s_input);
    mivoTextureHolder* depth = textureOf(s_depth);
    if (!renderer || !input || !depth)
        return;
    // The kernel and the programs take at most kMaxSamples samples; a larger "nos" is named once.
    static_cast<void>(sampleCount());
    float rect[32];
    // Must precede the passes: rect is uninitialised until this call fills it.
    beginSwapPasses(*renderer, s_swap, input, kSsaoSwapName, rect);
    // Read for its side effect: it pulls compute, so the shader is loaded before the first pass
    // uses it.
    intValue(s_program);
    fullScreenPass(*renderer, 0, s_swap, rect);
    float unit[32];
    unitQuad(unit);
    // Pass 1 is given the input texture itself, so the result replaces the picture on "st".
    fullScreenPass(*renderer, 1, input, unit);
    finishPasses(*renderer, input, s_swap, true);
}
