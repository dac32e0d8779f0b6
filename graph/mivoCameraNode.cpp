/*
 * Renders the scene as one camera sees it into up to three textures found through the camera's
 * output connections. The attributes supply lens, clipping, film fit and picture portion; a
 * projection helper turns them into a viewport and a view volume, and the view object keeps the
 * resulting matrices, frustum and targets. Shaders, the noise picture and the camera shake are
 * static and so shared by all cameras: initializeAttributes loads them and releaseAttributes frees
 * them. Drawing needs a current renderer, and each render leaves the renderer's targets and state
 * as it found them.
 */
#include "graph/mivoCameraNode.h"

#include "core/mivoDigest.h"
#include "core/mivoEngineServices.h"
#include "core/mivoFrustum.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoCameraProjection.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoView.h"
#include "media/mivoImage.h"
#include "media/mivoImageManager.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoVertexArray.h"

#include <cstring>
#include <utility>

namespace
{
const char* const kNoisePicture = "textures/1Dnoise.jpg";

// The image manager knows the picture by the MD5 of its path. Loading and releasing both take the
// name from here, so they refer to the same image.
std::string noisePictureName()
{
    return md5DigestOfString(kNoisePicture).toHexString();
}

// A static shader of the shader cache, loaded and compiled; failures are
// logged and the shader kept, as drawing with it is the shader's concern.
mivoShader* loadStaticShader(mivoRenderer& renderer, const std::string& name)
{
    mivoShader* shader = renderer.createShader(nullptr, name);
    if (shader == nullptr)
        return nullptr;
    if (shader->load("shaders/" + name + ".cg", 1).failed())
        logError("error while loading " + name);
    else if (shader->compile().failed())
        logError("error while linking " + name);
    return shader;
}

// The vertex program's combined-matrix parameter of pass 0 from the renderer.
void setCombinedMatrix(mivoShader* shader)
{
    // The first argument of program picks the stage, 0 for vertex and 1 for fragment, and the
    // second the pass. A shader without a vertex program is left as it is.
    if (mivoShadingProgramContainer* vertex = shader->program(0, 0))
        vertex->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                        mivoShadingProgramContainer::kMatrixUnchanged);
}
} // namespace

// The view is owned by the node and deleted in its destructor. The type id registered here is
// unregistered there, so the two calls must stay paired.
mivoCameraNode::mivoCameraNode(const std::string& name, mivoNodeContainer* container)
    : mivoDagNode(name, container), m_view(new mivoView(this))
{
    registerNodeType(kMivoCameraNodeId);
}

mivoCameraNode::~mivoCameraNode()
{
    unregisterNodeType(kMivoCameraNodeId);
    delete m_view;
}

mivoDependencyNode* mivoCameraNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoCameraNode(name, container);
}

// Creates the blueprints with their short names and default values, adds them to the node type and
// then loads what the cameras share. The blueprints are static, so the reading methods further
// down depend on this having run.
void mivoCameraNode::initializeAttributes()
{
    mivoStatus status;
    s_color = createColorBlueprint("col", 0.0f, 0.0f, 0.0f);
    s_focalLength = createFloatBlueprint("fl", 35.0f);
    s_focusDistance = createFloatBlueprint("fd", 5.0f);
    s_depthOfField = createIntBlueprint("dof", 0);
    s_fStop = createFloatBlueprint("fs", 5.6f);
    s_focusRegionScale = createFloatBlueprint("frs", 1.0f);
    s_filmFit = createIntBlueprint("ff", 1);
    s_nearClip = createFloatBlueprint("ncp", 0.1f);
    s_farClip = createFloatBlueprint("fcp", 1000.0f);
    s_orthographic = createIntBlueprint("o", 0);
    s_orthographicWidth = createFloatBlueprint("ow", 10.0f);
    s_aperture = createCompoundBlueprint("cap");
    // The order of the children matters: aspectRatio and renderView read child 0 as the horizontal
    // aperture and child 1 as the vertical one.
    s_aperture->addChild(status, createFloatBlueprint("hfa", 3.6f));
    s_aperture->addChild(status, createFloatBlueprint("vfa", 2.4f));
    s_renderLayer = createIntBlueprint("rl", -1);
    s_colorOutput = createIntBlueprint("os", 0);
    s_secondOutput = createIntBlueprint("ods", 0);
    s_thirdOutput = createIntBlueprint("opps", 0);
    // The outputs stand for rendered textures, so they are neither saved with the scene nor
    // written to.
    for (mivoAttributeBlueprint* output : {s_colorOutput, s_secondOutput, s_thirdOutput})
    {
        output->setStorable(status, false);
        output->setWritable(status, false);
    }
    s_portionWidth = createFloatBlueprint("pw", 1.0f);

    for (mivoAttributeBlueprint* blueprint :
         {s_color, s_focalLength, s_focusDistance, s_depthOfField, s_fStop, s_focusRegionScale, s_filmFit, s_nearClip,
          s_farClip, s_orthographic, s_orthographicWidth, s_aperture, s_renderLayer, s_colorOutput, s_secondOutput,
          s_thirdOutput, s_portionWidth})
        addAttribute(status, blueprint);
    // A change of the render layer makes these two outputs dirty.
    attributeAffects(status, s_renderLayer, s_colorOutput);
    attributeAffects(status, s_renderLayer, s_secondOutput);

    loadSharedResources();
}

void mivoCameraNode::releaseAttributes()
{
    releaseSharedResources();
}

// Works without a renderer too: the shaders and the texture holder are then left out, while the
// picture is still loaded and its pixels kept for the shake.
void mivoCameraNode::loadSharedResources()
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (renderer != nullptr)
    {
        // The context made current here is given back by restoreContext at the end, so no return
        // may be put in between.
        renderer->makeCurrent();
        s_cameraShader = loadStaticShader(*renderer, "cameraShader");
        s_backgroundShader = loadStaticShader(*renderer, "backgroundShader");
        s_colorShader = loadStaticShader(*renderer, "colorShader");
        // The renderer is lent the colour shader, which stays owned here; releaseSharedResources
        // takes it back.
        mivoRenderer::setDebugLineShader(s_colorShader);
    }

    const std::string name = noisePictureName();
    // The picture is the type's; the camera that loads it asks for it.
    const mivoImageRequester requester{kNoisePicture, this->name()};
    mivoImageManager* images = mivoEngineServices::currentImageManager();
    mivoImage* noise = images ? images->getImage(name, true, requester) : nullptr;
    if (noise != nullptr)
    {
        const std::string picture = describeImageRequest(noise->name(), requester);
        noise->setExportName(name);
        noise->keepFirstSlice(picture);
        noise->createMipmaps(picture);
        // The shake reads the first row's texels, three bytes or more each;
        // any other layout keeps it still, and says so.
        const int32_t bytesPerTexel = mivoImage::bytesPerTexel(noise->format(), noise->componentCount());
        const size_t size = noise->dataSize();
        if (mivoImage::isByteFormat(noise->format()) && bytesPerTexel >= 3 && size > 0 && noise->levelData(0, 0))
        {
            // The shake needs pixels it can read at any later time, so it gets its own copy before
            // the image is handed to a texture holder below.
            s_noisePixels = new uint8_t[size];
            std::memcpy(s_noisePixels, noise->levelData(0, 0), size);
            // The shake walks along one row, so the width of the top level bounds it.
            s_noiseWidth = static_cast<int32_t>(noise->width(0));
            s_noiseBytesPerTexel = bytesPerTexel;
            // Swapping bytes 0 and 2 puts red first, as in the other layouts: 10 20 30 255 becomes
            // 30 20 10 255. The bound keeps all three colour bytes of the last texel inside the
            // copy.
            if (noise->format() == UNCOMPRESSED_BYTES_BGRA)
                for (size_t texel = 0; texel + 3 <= size; texel += static_cast<size_t>(bytesPerTexel))
                    std::swap(s_noisePixels[texel], s_noisePixels[texel + 2]);
        }
        else
            logWarning(picture + " cannot shake the camera: it has " + std::to_string(noise->componentCount()) +
                       " components of " + textureFormatName(noise->format()) +
                       (noise->levelData(0, 0) ? "" : ", its pixels gone to a texture") +
                       ", and the shake reads three bytes or more a texel");
        if (renderer != nullptr)
        {
            s_noiseHolder = new mivoTextureHolder();
            s_noiseHolder->setSamplerState0(1);
            s_noiseHolder->setSamplerState1(1);
            s_noiseHolder->setSamplerState2(1);
            s_noiseHolder->setSamplerState3(0);
            s_noiseHolder->setSamplerState4(3);
            mivoStatus status;
            s_noiseHolder->setImage(status, noise, 1, 0, requester);
        }
    }
    if (renderer != nullptr)
        renderer->restoreContext();
}

// Can be called when loading got only part of the way, as deleting null does nothing. Each pointer
// and size is then cleared, which is what the drawing and shake methods test.
void mivoCameraNode::releaseSharedResources()
{
    delete s_cameraShader;
    delete s_backgroundShader;
    delete s_colorShader;
    s_cameraShader = s_backgroundShader = s_colorShader = nullptr;
    // The renderer would otherwise keep a pointer to the colour shader deleted above.
    mivoRenderer::setDebugLineShader(nullptr);
    // The holder goes before the image it was given is released at the end of the method.
    delete s_noiseHolder;
    s_noiseHolder = nullptr;
    delete[] s_noisePixels;
    s_noisePixels = nullptr;
    s_noiseWidth = 0;
    s_noiseBytesPerTexel = 0;
    // The shake goes with the picture it walks: the next camera type's
    // shake starts again still, at the picture's start.
    resetCameraShake();
    s_shakeCounter = 0;
    if (mivoImageManager* images = mivoEngineServices::currentImageManager())
        images->releaseImage(noisePictureName());
}

// The status is dropped, so a read that stores nothing shows up as 0 and not as the attribute's
// default.
float mivoCameraNode::floatValue(const mivoAttributeBlueprint* blueprint) const
{
    float value = 0.0f;
    mivoStatus status;
    mivoAttributeHandle(this, blueprint).getFloat(status, value);
    return value;
}

int32_t mivoCameraNode::intValue(const mivoAttributeBlueprint* blueprint) const
{
    int32_t value = 0;
    mivoStatus status;
    mivoAttributeHandle(this, blueprint).getInt(status, value);
    return value;
}

// Answers with the targets renderView last put into the view; names other than the three outputs
// have no texture.
mivoTextureHolder* mivoCameraNode::textureForAttribute(const std::string& name)
{
    if (name == "os")
        return m_view->targetTexture(0);
    if (name == "ods")
        return m_view->targetTexture(1);
    if (name == "opps")
        return m_view->targetTexture(2);
    return nullptr;
}

float mivoCameraNode::aspectRatio() const
{
    const mivoAttributeHandle aperture(this, s_aperture);
    float horizontal = 0.0f;
    float vertical = 0.0f;
    mivoStatus status;
    aperture.child(0).getFloat(status, horizontal);
    aperture.child(1).getFloat(status, vertical);
    return mivoCameraProjection::aspectRatio(intValue(s_orthographic) == 1, horizontal, vertical);
}

int32_t mivoCameraNode::filmFit(int32_t width, int32_t height) const
{
    return mivoCameraProjection::filmFit(intValue(s_filmFit), width, height);
}

void mivoCameraNode::viewport(int32_t frameWidth, int32_t frameHeight, int32_t& x, int32_t& y, int32_t& width,
                              int32_t& height)
{
    // The caller passes the size of the whole target; the portion to be rendered is applied by the
    // helper through renderedFraction.
    const mivoCameraProjection::Viewport box =
        mivoCameraProjection::viewport(frameWidth, frameHeight, renderedFraction(), intValue(s_filmFit), aspectRatio());
    x = box.x;
    y = box.y;
    width = box.width;
    height = box.height;
}

float mivoCameraNode::renderedFraction() const
{
    // A render resets the shake before it places its picture, so a shake
    // left by the last frame's drawing never shrinks what it fills. Asked
    // before the render (a render-to-texture node's picture region), the
    // answer is the render's own.
    return mivoCameraProjection::renderedFraction(0.0f, floatValue(s_portionWidth));
}

void mivoCameraNode::boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box)
{
    status.set(mivoStatus::kSuccess);
    if (isHiddenBox(path, box))
        return;
    // The result is kept on the path and then copied out. A path without a parent has no matrix to
    // apply, so its box stays as ownBox gives it.
    path->boundingBox() = path->parent() != nullptr ? ownBox().transformed(path->parent()->worldMatrix()) : ownBox();
    box = path->boundingBox();
}

// Maps an output to the one that belongs to a given source. An empty source or plain "rl" keeps
// the name. Otherwise the first two characters are cut off and the rest becomes a suffix: with
// "rl12", "os" turns into "ct12" and "ods" into "dt12", while "opps" gives an empty name.
std::string mivoCameraNode::outputNameForSource(const std::string& name, const std::string& sourceName)
{
    if (sourceName.empty() || sourceName == "rl")
        return name;
    const std::string suffix = sourceName.size() > 2 ? sourceName.substr(2) : std::string();
    if (name == "os")
        return "ct" + suffix;
    if (name == "ods")
        return "dt" + suffix;
    return std::string();
}

// Follows the output to its first destination and takes the texture of that node's "os" attribute;
// further destinations are not looked at. An empty name, an unconnected output or a node without
// "os" gives null, which renderView takes as no target in that slot.
mivoTextureHolder* mivoCameraNode::targetOf(const std::string& outputName)
{
    if (outputName.empty())
        return nullptr;
    const mivoAttributeHandle output = findAttribute(outputName);
    if (output.isNull() || output.numDestinations() == 0)
        return nullptr;
    mivoDependencyNode* destination = output.destination(0).node();
    const mivoAttributeHandle texture = destination ? destination->findAttribute("os") : mivoAttributeHandle();
    return texture.isNull() ? nullptr : texture.texture();
}

// Fills the viewport with the background colour. The caller must have checked the renderer and set
// the viewport, and it has to set the projection again afterwards, because this one replaces it.
void mivoCameraNode::drawBackground()
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    renderer->setDepthFunction(-1);
    renderer->setRenderingMask(30, 0);
    mivoMatrix projection;
    // This projection spans 0 to 1 in both directions, so a unit square covers the whole viewport.
    projection.setOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    renderer->setMatrix(mivoRenderer::kProjection, projection);
    renderer->setMatrix(mivoRenderer::kModelView, mivoMatrix());
    if (s_backgroundShader == nullptr)
        return;

    setCombinedMatrix(s_backgroundShader);
    mivoVector4 color(0.0f, 0.0f, 0.0f, 1.0f);
    mivoStatus status;
    mivoAttributeHandle(this, s_color).getVector(status, color);
    // The alpha is fixed at 1, whatever the colour attribute returned in its fourth component.
    if (mivoShadingProgramContainer* fragment = s_backgroundShader->program(1, 0))
        fragment->setFloat4Parameter("backgroundColor", color.x, color.y, color.z, 1.0f);
    if (s_backgroundShader->bindPass(0).ok())
    {
        // Four corners of x, y, z, w, going round from (0, 0) by (1, 0) and (1, 1) to (0, 1).
        const float corners[16] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
        renderer->drawQuad(corners, eMivoVertexPosition);
    }
    s_backgroundShader->unbindPass(0);
}

// Renders one picture for the given source: finds the targets, clears them, draws the background,
// sets up the camera's matrices and visits the scene from its root. Without a renderer it does
// nothing and still reports success. The scene is drawn with the projection and viewport left by
// the earlier steps, so their order has to be kept.
void mivoCameraNode::renderView(mivoStatus& status, const std::string& sourceName)
{
    status.set(mivoStatus::kSuccess);
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (renderer == nullptr)
        return;
    resetCameraShake();
    // Each way out below this point must pop both stacks, as the early return for an unusable
    // portion does.
    renderer->pushRenderTargets();
    renderer->pushRenderState();

    mivoTextureHolder* targets[3];
    const char* const outputs[3] = {"os", "ods", "opps"};
    for (int i = 0; i < 3; ++i)
        targets[i] = targetOf(outputNameForSource(outputs[i], sourceName));
    // The first target alone decides the size; without it width and height are 0, even if the
    // second or third is present.
    int32_t width = targets[0] ? targets[0]->width() : 0;
    int32_t height = targets[0] ? targets[0]->height() : 0;
    const float fraction = renderedFraction();

    // The view is told the targets before anything is drawn, so textureForAttribute answers with
    // this render's textures.
    for (int i = 0; i < 3; ++i)
        m_view->setTargetTexture(i, targets[i]);
    const mivoRenderTargetSet set(targets[0], targets[1], targets[2], static_cast<mivoTextureHolder*>(nullptr));
    s_lastRenderTargets = set;
    mivoStatus bound;
    renderer->setRenderTargets(bound, set);

    renderer->resetRenderState();
    renderer->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // The clear colour is set after the reset and has to be applied before the clear.
    renderer->applyRenderState();
    renderer->clear(3);
    // A portion that is no number, below 0 or far beyond the target renders
    // nothing into the cleared targets.
    if (!withinLimit("pw", static_cast<double>(floatValue(s_portionWidth)), kMaxPortionWidth))
    {
        renderer->popRenderTargets();
        renderer->popRenderState();
        return;
    }

    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    viewport(width, height, x, y, w, h);
    // The viewport is worked out from the full target size, so the size is reduced only after that
    // call. The view volume below needs the reduced size, as that is the picture being filled.
    width = mivoCameraProjection::renderedSize(width, fraction);
    height = mivoCameraProjection::renderedSize(height, fraction);
    renderer->setViewport(x, y, w, h);

    drawBackground();

    renderer->setDepthFunction(515);
    renderer->setRenderingMask(31, 0);
    const float nearClip = floatValue(s_nearClip);
    const float farClip = floatValue(s_farClip);
    mivoCameraProjection::Box box;
    if (intValue(s_orthographic) == 1)
        box = mivoCameraProjection::orthographic(floatValue(s_orthographicWidth), intValue(s_filmFit), width, height,
                                                 nearClip, farClip);
    else
    {
        const mivoAttributeHandle aperture(this, s_aperture);
        float horizontal = 0.0f;
        float vertical = 0.0f;
        aperture.child(0).getFloat(status, horizontal);
        aperture.child(1).getFloat(status, vertical);
        box = mivoCameraProjection::perspective(floatValue(s_focalLength), horizontal, vertical, intValue(s_filmFit),
                                                width, height, nearClip, farClip);
    }
    // The mult calls multiply onto what is there, so the matrix has to start as the identity or
    // the background's projection would remain in it.
    renderer->setMatrix(mivoRenderer::kProjection, mivoMatrix());
    if (intValue(s_orthographic) == 1)
        renderer->multOrtho(mivoRenderer::kProjection, box.left, box.right, box.bottom, box.top, box.nearClip,
                            box.farClip);
    else
        renderer->multFrustum(mivoRenderer::kProjection, box.left, box.right, box.bottom, box.top, box.nearClip,
                              box.farClip);

    // A camera without a path renders with no view transform, and the view keeps the matrices and
    // screen points it had.
    if (mivoDagPath* path = dagPath())
    {
        const mivoMatrix world = path->worldMatrix();
        m_view->setWorldMatrix(world);
        // The inverse world matrix goes into the projection and not into the model-view matrix.
        // From here on kProjection takes world space straight to clip space.
        renderer->multMatrix(mivoRenderer::kProjection, world.inverse());
        mivoMatrix viewProjection;
        renderer->getMatrix(mivoRenderer::kProjection, viewProjection);
        m_view->setViewProjectionMatrix(viewProjection);
        const mivoMatrix toWorld = viewProjection.inverse();
        // In clip space these are the middle of the right edge, the middle of the top edge and the
        // centre. Taken back to world space, they tell where the picture's plane lies and how it
        // is turned.
        const mivoVector4 devicePoints[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}};
        for (int i = 0; i < 3; ++i)
        {
            mivoVector4 point = toWorld.transformVector(devicePoints[i]);
            // The divisor is saved first because set overwrites the point: (2, 4, 6, 2) becomes
            // (1, 2, 3, 1). This w hides the viewport width of the same name within the loop.
            const float w = point.w;
            point.set(point.x / w, point.y / w, point.z / w, 1.0f);
            m_view->setScreenPoint(i, point);
        }
    }

    // With the view already in the projection, the model-view matrix starts as the identity. The
    // frustum is taken after both are set, so its planes are in world space.
    renderer->setMatrix(mivoRenderer::kModelView, mivoMatrix());
    renderer->frustumPlanes(m_view->frustum());

    if (mivoNodeContainer* scene = container())
    {
        mivoDependencyNode* root = scene->rootNode();
        // The scene is visited while the targets, viewport and matrices of this camera are still
        // in force; a scene without a root path leaves just the background.
        if (root != nullptr && root->dagPath() != nullptr)
            root->dagPath()->visit(2, 0);
    }

    // Comes before the pops, so the lines land in this camera's targets.
    renderer->drawDebugLines();
    renderer->popRenderTargets();
    renderer->popRenderState();
    status.set(mivoStatus::kSuccess);
}

// Draws a quad with the given texture through the shared camera shader. The vertices must carry a
// position and one set of texture coordinates, as the draw flags say.
void mivoCameraNode::drawTexturedQuad(const float* vertices, mivoTextureHolder* holder)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (renderer == nullptr || s_cameraShader == nullptr)
        return;
    setCombinedMatrix(s_cameraShader);
    mivoShadingProgramContainer* fragment = s_cameraShader->program(1, 0);
    if (fragment != nullptr)
        fragment->setTextureParameter("cameraSampler", holder);
    if (s_cameraShader->bindPass(0).ok())
        renderer->drawQuad(vertices, eMivoVertexPosition | eMivoVertexTexCoord0);
    // The shader is shared by all cameras and outlives this call, so it must not go on pointing to
    // a texture holder that may be deleted.
    if (fragment != nullptr)
        fragment->setTextureParameter("cameraSampler", nullptr);
    s_cameraShader->unbindPass(0);
}

// Takes the next shake offset from the noise row. The offset and the counter are static, so a call
// for any camera moves the shake on for all of them.
void mivoCameraNode::updateCameraShake(float phase, float amplitude)
{
    // Without a usable picture the shake is set to zero, not left at its last value, and the
    // counter stands still.
    if (s_noisePixels == nullptr || s_noiseWidth <= 0)
    {
        resetCameraShake();
        return;
    }
    const int32_t texel = mivoCameraProjection::shakeTexel(s_shakeCounter, s_noiseWidth, phase);
    // The texel must lie within the first row; at 3 bytes a texel, texel 10 starts at byte 30.
    const uint8_t* bytes = s_noisePixels + static_cast<size_t>(texel) * s_noiseBytesPerTexel;
    // Red, green and blue drive x, y and z. A byte of 0 gives -1, 127 gives 0 and 254 gives 1, so
    // 255 goes slightly beyond 1. With an amplitude of 0.5, a byte of 254 shifts by 0.5.
    for (int i = 0; i < 3; ++i)
        s_shake[i] = (static_cast<float>(bytes[i]) / 127.0f - 1.0f) * amplitude;
    ++s_shakeCounter;
}

void mivoCameraNode::cameraShakeOffset(float& x, float& y, float& z)
{
    x = s_shake[0];
    y = s_shake[1];
    z = s_shake[2];
}

// The mean keeps the signs, so opposite offsets cancel: 0.3, -0.3 and 0.6 give 0.2.
float mivoCameraNode::cameraShakeAmount()
{
    return (s_shake[0] + s_shake[1] + s_shake[2]) / 3.0f;
}

// Clears the offset but leaves the counter alone. renderView calls this for each picture, and the
// next update then goes on from the following count and does not repeat the first one.
void mivoCameraNode::resetCameraShake()
{
    s_shake[0] = s_shake[1] = s_shake[2] = 0.0f;
}
