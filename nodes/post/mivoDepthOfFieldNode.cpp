/*
 * Blurs a picture by depth in two stages when the node draws: a half-size Gaussian copy made with
 * a shader the whole type shares, then passes that go back and forth between the input and a swap
 * texture with the node's own program. Evaluating the kernel output loads the sample offsets, and
 * their count goes into the program's defines, so the kernel has to be ready before the shader
 * loads. The offsets are rotated and scaled when the shader asks for its parameters. Textures,
 * half-size shader and blueprints are static; the kernel and its image reference belong to the
 * node.
 */
#include "nodes/post/mivoDepthOfFieldNode.h"

#include "core/mivoDigest.h"
#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "core/mivoRandom.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoTypeAttributes.h"
#include "graph/mivoView.h"
#include "media/mivoImage.h"
#include "media/mivoImageManager.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <utility>

namespace
{
const char* const kSwapName = "depthOfFieldSwapTexture";
const char* const kDownsampleNames[2] = {"downsample1_Texture", "downsample2_Texture"};
const char* const kRequirement = "shaderModel_2_0";

// The eight neighbours, counter-clockwise from the upper left.
const float kRing[16] = {-1, 1, 0, 1, 1, 1, 1, 0, 1, -1, 0, -1, -1, -1, -1, 0};

// Offsets in texels and weights of the Gaussian blur.
const float kTapOffsets[mivoDepthOfFieldNode::kGaussianTaps] = {0.0f, 1.3366f, 3.4295f, 5.4264f, 7.4359f, 9.4436f};
// The values of the standard normal density at 0, 1, 2, 3, 4 and 5. They cover one side of the
// curve: the first counted once and the other five twice add up to about 1.
const float kTapWeights[mivoDepthOfFieldNode::kGaussianTaps] = {
    0.3989422917366028f, 0.2419707179069519f, 0.05399096757173538f, 0.004431848414242268f, 0.0001338302f, 1.4867e-06f};
} // namespace

mivoDepthOfFieldNode::mivoDepthOfFieldNode(const std::string& name, mivoNodeContainer* container)
    : mivoScreenSpacePassNode(name, container)
{
    registerNodeType<mivoDepthOfFieldNode>();
}

mivoDepthOfFieldNode::~mivoDepthOfFieldNode()
{
    // The image manager still counts this node's reference under m_kernelKey, so it has to be
    // given back before the key is lost with the node.
    releaseKernelImage();
    unregisterNodeType<mivoDepthOfFieldNode>();
}

mivoDependencyNode* mivoDepthOfFieldNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoDepthOfFieldNode(name, container);
}

void mivoDepthOfFieldNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_passes = attributes.add(createIntBlueprint("nop", 2));
    s_downsampleIterations = attributes.add(createIntBlueprint("nodsi", 2));
    s_kernelRadiusScale = attributes.add(createFloatBlueprint("krs", 1.0f));
    s_kernelRotation = attributes.add(createFloatBlueprint("kr", 2.0f));
    s_kernelFileName = attributes.add(createStringBlueprint("kfn", ""));
    s_kernelOutput = attributes.add(createIntBlueprint("ki", 0), mivoTypeAttributes::kOutput);
    s_input = addTextureAttribute(attributes, "st");
    s_depth = addTextureAttribute(attributes, "sdt");
    s_swapOutput = addTextureAttribute(attributes, "swapt");
    s_downsampleOutput = addTextureAttribute(attributes, "dwns");
    s_program =
        attributes.add(createIntBlueprint("sp", 0), mivoTypeAttributes::kOutput | mivoTypeAttributes::kStructural);
    // The chain runs from file name to kernel to program. A new kernel file can change the sample
    // count from 8 to 9 or back, and that number is compiled into the program, so the kernel
    // output has to affect "sp".
    attributes.affects(s_input, s_program);
    attributes.affects(s_depth, s_program);
    attributes.affects(s_kernelFileName, s_kernelOutput);
    attributes.affects(s_kernelOutput, s_program);
    s_swap = declareSwap(kRequirement, kSwapName, false,
                         [](mivoRenderer* renderer)
                         {
                             // The holders are made even without a renderer, the shader only with
                             // one. Code that uses s_downsampleShader must therefore expect null,
                             // as downsamplePass does.
                             for (int i = 0; i < 2; ++i)
                                 s_downsample[i] = createSwapHolder(kDownsampleNames[i], false);
                             if (!renderer)
                                 return;
                             s_downsampleShader = renderer->createShader(nullptr, "");
                             if (s_downsampleShader->load("shaders/depthOfFieldDownSample.cg", 1).failed())
                                 logError("error while loading depthOfFieldDownSampleShader");
                             // A failed load or compile is only logged: the shader object stays in
                             // s_downsampleShader, so a pointer that is not null does not prove
                             // that the shader compiled.
                             if (s_downsampleShader->compile().failed())
                                 logError("error while linking depthOfFieldDownSampleShader");
                         });
}

void mivoDepthOfFieldNode::releaseAttributes()
{
    releaseSwap(kRequirement, s_swap);
    for (mivoTextureHolder*& holder : s_downsample)
    {
        // The holders are static, so the pointers are cleared as well as deleted; otherwise
        // downsampleTexture and textureForAttribute would hand out freed memory until the
        // attributes are initialized again.
        delete holder;
        holder = nullptr;
    }
    // The renderer of the next node of the type may be another one.
    delete s_downsampleShader;
    s_downsampleShader = nullptr;
}

mivoTextureHolder* mivoDepthOfFieldNode::textureForAttribute(const std::string& name)
{
    if (name == "swapt")
        return s_swap;
    // The first of the two holders is the finished one: every blur round in downsample ends with
    // the vertical pass writing into it. The second only carries the half-blurred picture between
    // the two directions.
    if (name == "dwns")
        return s_downsample[0];
    return mivoScreenSpacePassNode::textureForAttribute(name);
}

void mivoDepthOfFieldNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_program)
    {
        // The kernel comes first because loading the program needs its defines, and NUM_SAMPLES is
        // taken from m_sampleCount. The other order could build the program for the previous
        // kernel's count.
        attribute(s_kernelOutput).evaluate(status);
        loadShader();
    }
    else if (plug.blueprint() == s_kernelOutput)
        loadKernel();
    else
        return mivoScreenSpacePassNode::compute(status, plug);
    status.set(mivoStatus::kSuccess);
}

void mivoDepthOfFieldNode::releaseKernelImage()
{
    // An empty key means that no reference is held, which makes a second call harmless. The key is
    // cleared even when there is no image manager left to take the reference back.
    if (m_kernelKey.empty())
        return;
    if (mivoImageManager* images = mivoEngineServices::currentImageManager())
        images->releaseImage(m_kernelKey);
    m_kernelKey.clear();
}

void mivoDepthOfFieldNode::useRing()
{
    // Eight samples of two floats each. m_sampleCount and m_kernel have to change together: the
    // first sizes the array in the program, the second fills it.
    m_sampleCount = 8;
    m_kernel.assign(kRing, kRing + 16);
}

// Returns the end of a sentence that loadKernel starts with the image's description, for example
// "is 32 x 32 texels; a kernel is 19 x 19". The checks also guard the pixel loop there: the last
// texel read starts at byte (18 * 19 + 18) * 3 = 1080 of the 1083 that a 19 x 19 image of three
// bytes a texel holds.
std::string mivoDepthOfFieldNode::kernelRefusal(const mivoImage& image)
{
    // The kernel is read a byte a component from level 0 of the first face
    // (of a volume, its first slice).
    const std::string size = std::to_string(image.width()) + " x " + std::to_string(image.height());
    if (image.width() != kKernelImageSize || image.height() != kKernelImageSize)
        return "is " + size + " texels; a kernel is " + std::to_string(kKernelImageSize) + " x " +
               std::to_string(kKernelImageSize);
    if (image.componentCount() != 3 || !mivoImage::isByteFormat(image.format()))
        return "has " + std::to_string(image.componentCount()) + " components of " + textureFormatName(image.format()) +
               "; a kernel has 3 components of bytes";
    if (!image.levelData(0, 0))
        return "has given its pixels to a texture already";
    return std::string();
}

// Replaces the node's kernel, either with nine marked pixels of the named image or with the ring.
// Each way out leaves a usable kernel, so a missing or refused image changes the look of the blur
// but does not stop it.
void mivoDepthOfFieldNode::loadKernel()
{
    mivoStatus status;
    std::string path;
    attribute(s_kernelFileName).getString(status, path);
    m_kernelImage = nullptr;
    const mivoImageRequester requester{path, name()};
    if (!path.empty())
    {
        // The key is a digest of the path, not of the pixels, so the same path leads to the same
        // entry in the image manager.
        const std::string key = md5DigestOfString(path).toHexString();
        mivoImageManager* images = mivoEngineServices::currentImageManager();
        m_kernelImage = images ? images->getImage(key, false, requester) : nullptr;
        if (m_kernelImage)
        {
            m_kernelImage->setExportName(key);
            m_kernelImage->keepFirstSlice(describeImageRequest(m_kernelImage->name(), requester));
        }
        // The old reference goes back only after the new one is taken. When the path has not
        // changed, both are for the same image, which this node then never lets go of in between.
        releaseKernelImage();
        // Only a reference taken is held under the key.
        m_kernelKey = m_kernelImage ? key : std::string();
    }
    else
        releaseKernelImage();

    const std::string refusal = m_kernelImage ? kernelRefusal(*m_kernelImage) : std::string();
    if (!refusal.empty())
    {
        logError("wrong image format for kernel image: " + describeImageRequest(m_kernelImage->name(), requester) +
                 " " + refusal);
        // A refused image was already counted under m_kernelKey, so its reference is returned here
        // and the pointer dropped, which sends the code below to the ring.
        releaseKernelImage();
        m_kernelImage = nullptr;
    }
    // Reached with null for an empty path, a missing image manager, an image that could not be had
    // and one that was refused.
    if (!m_kernelImage)
        return useRing();

    const int32_t w = kKernelImageSize;
    const int32_t h = kKernelImageSize;
    const uint8_t* pixels = m_kernelImage->levelData(0, 0);
    std::vector<std::pair<float, float>> marked;
    // A texel is marked when its first component is not 0; the other two are ignored. The row i
    // becomes x and the column j becomes y, each mapped from 0..18 to -1..0.895: row 0 gives -1,
    // row 9 gives 18 / 19 - 1 = -0.053 and row 18 gives 36 / 19 - 1 = 0.895.
    for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < h; ++j)
            if (pixels[(i * w + j) * 3] != 0)
                marked.emplace_back(2.0f * static_cast<float>(i) / static_cast<float>(w) - 1.0f,
                                    2.0f * static_cast<float>(j) / static_cast<float>(h) - 1.0f);
    // Too few marked pixels for the program's nine samples: the ring serves.
    if (static_cast<int32_t>(marked.size()) < kImageSamples)
    {
        logWarning("kernel image marks fewer than 9 pixels: " + describeImageRequest(m_kernelImage->name(), requester));
        return useRing();
    }
    mivoCrtRandom& random = mivoCrtRandom::process();
    // A Fisher-Yates shuffle: the last of the n open places is swapped with one drawn from 0..n-1,
    // then n shrinks. With 20 marked pixels it draws 19 numbers. The first nine entries are then a
    // random choice spread over the image instead of its first rows, and loading the same file
    // again may choose others.
    for (size_t n = marked.size(); n > 1; --n)
    {
        const size_t k = static_cast<size_t>(random.next()) % n;
        std::swap(marked[k], marked[n - 1]);
    }
    m_sampleCount = kImageSamples;
    m_kernel.clear();
    for (int32_t k = 0; k < kImageSamples; ++k)
    {
        m_kernel.push_back(marked[k].first);
        m_kernel.push_back(marked[k].second);
    }
}

void mivoDepthOfFieldNode::appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines)
{
    mivoScreenSpacePassNode::appendProgramDefines(program, defines);
    if (!program || program->kind() != 1)
        return;
    // A count of 0 means that no kernel has been loaded yet. Evaluating the output normally loads
    // one; should the count still be 0 afterwards, the ring steps in, so the program is not built
    // with an empty sample array.
    if (m_sampleCount == 0)
    {
        mivoStatus status;
        attribute(s_kernelOutput).evaluate(status);
        if (m_sampleCount == 0)
            useRing();
    }
    // With an image kernel and blur rounds switched on, the text added is "NUM_SAMPLES = 9;
    // USE_DOWNSAMPLING = 1; ".
    defines += "NUM_SAMPLES = " + std::to_string(m_sampleCount) + "; ";
    if (intValue(s_downsampleIterations) > 0)
        defines += "USE_DOWNSAMPLING = 1; ";
}

void mivoDepthOfFieldNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                              mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    textureReadCode(status, plug, program, inlineFlag, {s_input, s_depth, s_swapOutput, s_downsampleOutput});
}

std::vector<float> mivoDepthOfFieldNode::scaledKernel() const
{
    float tx = 0.0f;
    float ty = 0.0f;
    if (s_swap && s_swap->width() > 0 && s_swap->height() > 0)
    {
        // The size of one texel, corrected by the part of the texture the picture covers. For a
        // region value of 1, a width of 1280 and "krs" at 100, tx ends as 1 / 1280, so a kernel
        // offset of 1 reaches one texel. Without a sized swap texture both factors stay 0 and all
        // samples fall on the pixel itself.
        tx = s_swap->pictureRegion[2] / static_cast<float>(s_swap->width());
        ty = s_swap->pictureRegion[3] / static_cast<float>(s_swap->height());
    }
    const float s = floatValue(s_kernelRadiusScale) * 0.01f;
    tx *= s;
    ty *= s;
    mivoMatrix rotation;
    rotation.rotateZ(floatValue(s_kernelRotation));
    std::vector<float> scaled(m_kernel.size());
    // Rotation comes before the scaling by tx and ty. Those two differ when the texture is not
    // square, so turning the scaled offsets instead would distort the kernel.
    for (size_t k = 0; k + 1 < m_kernel.size(); k += 2)
    {
        const mivoVector4 turned = rotation.transformVector({m_kernel[k], m_kernel[k + 1], 0.0f, 1.0f});
        scaled[k] = tx * turned.x;
        scaled[k + 1] = ty * turned.y;
    }
    return scaled;
}

std::array<float, mivoDepthOfFieldNode::kGaussianTaps * 3> mivoDepthOfFieldNode::gaussianTaps(bool horizontal,
                                                                                              int32_t size)
{
    std::array<float, kGaussianTaps * 3> taps{};
    // A size of 0 or below counts as 1 to avoid a division by zero. For 640 texels the second tap
    // lies at 1.3366 / 640 = 0.00209 along the blur direction; the other axis keeps the 0 from the
    // initialization.
    const float texels = static_cast<float>(size > 0 ? size : 1);
    for (int32_t k = 0; k < kGaussianTaps; ++k)
    {
        taps[k * 3 + (horizontal ? 0 : 1)] = kTapOffsets[k] / texels;
        taps[k * 3 + 2] = kTapWeights[k];
    }
    return taps;
}

void mivoDepthOfFieldNode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    mivoShadingProgramContainer* program = parameter ? parameter->container() : nullptr;
    if (!program)
        return mivoScreenSpacePassNode::setProgramParameters(status, parameter);
    const std::string& name = parameter->name();
    status.set(mivoStatus::kSuccess);
    if (name == "texelKernel")
    {
        const std::vector<float> scaled = scaledKernel();
        program->setFloat2ArrayParameter(name, scaled.data(), static_cast<int32_t>(scaled.size() / 2));
    }
    else if (name == "focusRegionScale")
    {
        // The scale stays 0 unless there is a current view whose camera has an "frs" attribute; an
        // "frs" of 0.5 gives 10. The read has its own status, so a failure there does not change
        // the one returned to the caller.
        float scale = 0.0f;
        mivoEngineServices* services = mivoEngineServices::instance();
        mivoView* view = services ? services->currentView() : nullptr;
        mivoDependencyNode* camera = view ? view->node() : nullptr;
        const mivoAttributeHandle frs = camera ? camera->findAttribute("frs") : mivoAttributeHandle();
        if (!frs.isNull())
        {
            mivoStatus read;
            frs.getFloat(read, scale);
            scale *= 20.0f;
        }
        program->setFloatParameter(name, scale);
    }
    else
        mivoScreenSpacePassNode::setProgramParameters(status, parameter);
}

void mivoDepthOfFieldNode::downsamplePass(mivoRenderer& renderer, int32_t pass, mivoTextureHolder* source,
                                          mivoTextureHolder* target, const float* taps, const float* quad)
{
    setTarget(renderer, target);
    setPassMatrices(renderer);
    if (!s_downsampleShader)
        return;
    if (mivoShadingProgramContainer* vertex = s_downsampleShader->program(0, pass))
        vertex->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                        mivoShadingProgramContainer::kMatrixUnchanged);
    mivoShadingProgramContainer* fragment = s_downsampleShader->program(1, pass);
    if (fragment)
    {
        fragment->setTextureParameter("colorSampler", source);
        // Pass 0 is called with null taps because it only shrinks the picture; the blur pass gets
        // its six triples here.
        if (taps)
            fragment->setFloat3ArrayParameter("texelKernel", taps, kGaussianTaps);
    }
    s_downsampleShader->bindPass(pass);
    renderer.drawQuad(quad, 0x11);
    s_downsampleShader->unbindPass(pass);
}

int32_t mivoDepthOfFieldNode::passCount() const
{
    return static_cast<int32_t>(clampToLimit("nop", intValue(s_passes), kMaxPasses));
}

int32_t mivoDepthOfFieldNode::blurRoundCount() const
{
    return static_cast<int32_t>(clampToLimit("nodsi", intValue(s_downsampleIterations), kMaxBlurRounds));
}

// Leaves the blurred half-size copy in s_downsample[0] and puts the viewport back to the input's
// size. Without a renderer or an input it returns before touching either texture.
void mivoDepthOfFieldNode::downsample()
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    mivoTextureHolder* input = textureOf(s_input);
    if (!renderer || !input)
        return;
    // Integer division rounds odd sizes down: an input of 1281 x 721 gives 640 x 360.
    for (int i = 0; i < 2; ++i)
        matchInput(s_downsample[i], input, input->width() / 2, input->height() / 2, kDownsampleNames[i]);
    mivoTextureHolder* first = s_downsample[0];
    mivoTextureHolder* second = s_downsample[1];

    beginPasses(*renderer);
    renderer->setMatrix(mivoRenderer::kModelView, mivoMatrix::identity);
    float quad[32];
    rectQuad(first->pictureRegion, quad);
    renderer->setViewport(0, 0, first->width(), first->height());

    downsamplePass(*renderer, 0, input, first, nullptr, quad);
    const int32_t iterations = blurRoundCount();
    const auto horizontal = gaussianTaps(true, first->width());
    const auto vertical = gaussianTaps(false, first->height());
    // Each round blurs horizontally into the second texture and vertically back into the first, so
    // the result is in the first after any number of rounds. With none it is the plain half-size
    // copy. A texture is not read and written in the same pass.
    for (int32_t i = 0; i < iterations; ++i)
    {
        downsamplePass(*renderer, 1, first, second, horizontal.data(), quad);
        downsamplePass(*renderer, 1, second, first, vertical.data(), quad);
    }

    renderer->popRenderTargets();
    renderer->popRenderState();
    renderer->setViewport(0, 0, input->width(), input->height());
    renderer->applyRenderState();
    first->releaseRenderTarget();
    second->releaseRenderTarget();
}

void mivoDepthOfFieldNode::drawLocator(mivoDagPath*)
{
    // The half-size copy has to be made first: it is drawn from the input before the loop below
    // overwrites that, and the program can read it through "dwns".
    downsample();
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    mivoTextureHolder* input = textureOf(s_input);
    mivoTextureHolder* depth = textureOf(s_depth);
    if (!renderer || !input || !depth)
        return;
    float rect[32];
    beginSwapPasses(*renderer, s_swap, input, kSwapName, rect);
    // The value is not used. Reading "sp" makes it evaluate, and compute then loads the kernel and
    // the program if they are out of date.
    intValue(s_program);
    const int32_t passes = passCount();
    float unit[32];
    unitQuad(unit);
    // Each turn filters the input into the swap texture and brings it back, so the next turn
    // starts from an already blurred picture. With 0 passes the input keeps its pixels.
    for (int32_t i = 0; i < passes; ++i)
    {
        fullScreenPass(*renderer, 0, s_swap, rect);
        fullScreenPass(*renderer, 1, input, unit);
    }
    finishPasses(*renderer, input, s_swap, true);
}
