/*
 * Grows a plant with a step-by-step simulation and draws its branches and heads as textured quads
 * into the node's own RGBA8 target. computePicture drives it all: it evaluates "isim", which
 * restarts the plant when needed, hands over the current parameters, sets up view and target,
 * evaluates the shader, steps the plant to "itime" and draws it from the root down. While
 * stepping, the simulation calls back through NodeScene to read or move the container's clock and
 * to read the parameters again. The simulation lives on between pictures, so what is drawn depends
 * on earlier pictures as well as on the inputs.
 */
#include "nodes/textures/mivo2DTreeTextureNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoVertexArray.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr uint32_t kTreeVertexFormat = eMivoVertexTexCoord0 | eMivoVertexPosition;
constexpr float kTreeDegreesToRadians = 0.01745329238474369f;
// Half the side of the square of the plane the picture shows at zoom 1.
constexpr float kViewHalfSide = 100.0f;
constexpr int32_t kTreeColorMask = 30;
constexpr int32_t kTreeSourceAlpha = 770;
constexpr int32_t kTreeOneMinusSourceAlpha = 771;

// The scene as the plant sees it while it steps: the node's container's
// clock and the node's attributes.
class NodeScene : public mivoTreeScene
{
public:
    // Holds a plain reference, which suffices because updateSimulation builds the scene on its
    // stack for one update.
    explicit NodeScene(mivo2DTreeTextureNode& node) : m_node(node) {}
    float time() override { return m_node.container() ? m_node.container()->time() : 0.0f; }
    void setTime(float seconds) override
    {
        // Moves the clock of the whole container, not only this node's view of it. A node without
        // a container reads time 0 and ignores the change.
        if (m_node.container())
            m_node.container()->setTime(seconds);
    }
    void readParameters(mivoTreeParameters& parameters) override { m_node.readParameters(parameters); }
    bool parametersFollowTime() override { return m_node.parametersFollowTime(); }

private:
    mivo2DTreeTextureNode& m_node;
};
} // namespace

mivo2DTreeTextureNode::mivo2DTreeTextureNode(const std::string& name, mivoNodeContainer* container)
    : mivoTextureNode(name, container), m_simulation(name)
{
    registerNodeType<mivo2DTreeTextureNode>();
    // The picture stays in its target until the node draws a new one.
    m_holder->keepRenderTarget(true);
    mivoStatus status;
    // Gives the holder a texture from the start; it stays in place as long as computePicture
    // returns early, for example while the window loads.
    m_holder->createRenderTarget(status, 1, 1, UNCOMPRESSED_BYTES, 4, "mivo2DAllocator", false);
    if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
    {
        renderer->makeCurrent();
        // Without a renderer there is no shader, which is why loadShader and computePicture test
        // the pointer.
        m_shader = renderer->createShader(this, "sp");
        renderer->restoreContext();
    }
}

mivo2DTreeTextureNode::~mivo2DTreeTextureNode()
{
    // The node owns the shader that createShader returned.
    delete m_shader;
    unregisterNodeType<mivo2DTreeTextureNode>();
}

mivoDependencyNode* mivo2DTreeTextureNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivo2DTreeTextureNode(name, container);
}

void mivo2DTreeTextureNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    // Attribute defaults come from a fresh mivoTreeParameters, so an untouched node grows the same
    // plant as the simulation's own defaults.
    const mivoTreeParameters defaults;
    s_height = attributes.add(createIntBlueprint("texh", 1024));
    s_width = attributes.add(createIntBlueprint("texw", 1024));
    s_cameraPosition = attributes.add(createFloat2Blueprint("campos", 0.0f, 0.0f));
    s_cameraRotation = attributes.add(createFloatBlueprint("camrot", 0.0f));
    s_cameraZoom = attributes.add(createFloatBlueprint("camzoom", 1.0f));
    s_segmentCount = attributes.add(createIntBlueprint("nseg", defaults.segmentCount));
    s_seed = attributes.add(createIntBlueprint("seed", defaults.seed));
    s_rootWidth = attributes.add(createFloatBlueprint("rootw", defaults.rootWidth));
    s_segmentLength = attributes.add(createFloatBlueprint("tstep", defaults.segmentLength));
    s_rootRotation = attributes.add(createFloatBlueprint("rootrot", defaults.rootRotation));
    s_time = attributes.add(createFloatBlueprint("itime", 0.0f));
    s_startTime = attributes.add(createFloatBlueprint("stime", 0.0f));
    // An output that serves as a trigger: evaluating it runs the branch of compute that starts the
    // plant, and no number is written to it there.
    s_start = attributes.add(createIntBlueprint("isim", 0), mivoTypeAttributes::kOutput);
    s_rootBranchPeriod = attributes.add(createFloatBlueprint("rootBranchPeriod", defaults.rootBranchPeriod));
    s_branchPeriod = attributes.add(createFloatBlueprint("bp", defaults.branchPeriod));
    s_childSegments = attributes.add(createFloatBlueprint("ctps", defaults.childSegments));
    s_childWidth = attributes.add(createFloatBlueprint("ctpw", defaults.childWidth));
    // The first component is the smallest head size and the second the range on top of it, not a
    // maximum.
    s_headSize = attributes.add(createFloat2Blueprint("mmas", defaults.headSizeMinimum, defaults.headSizeRange));
    s_sproutingSegments = attributes.add(createFloatBlueprint("msntb", defaults.sproutingSegments));
    s_initialBend = attributes.add(createFloatBlueprint("ibm", defaults.initialBend));
    s_followTip = attributes.add(createIntBlueprint("hc", defaults.viewFollowsTip));
    s_bending = attributes.add(createFloatBlueprint("brm", defaults.bending));
    s_branchAngle = attributes.add(createFloatBlueprint("ba", defaults.branchAngle));
    s_sinusoidalBending = attributes.add(createIntBlueprint("sb", defaults.sinusoidalBending));
    s_growthSpeed = attributes.add(createFloatBlueprint("us", defaults.growthSpeed));
    s_maximumChildren = attributes.add(createIntBlueprint("mcb", defaults.maximumChildren));
    s_headFraction = attributes.add(createFloatBlueprint("af", defaults.headFraction));
    s_lifeTime = attributes.add(createFloatBlueprint("lt", defaults.lifeTime));
    s_headTextureLength = attributes.add(createFloatBlueprint("headTextureLength", defaults.headTextureLength));
    s_shader =
        attributes.add(createIntBlueprint("sp", 0), mivoTypeAttributes::kOutput | mivoTypeAttributes::kStructural);
    s_branchColor = attributes.add(createColorBlueprint("bcol", 1.0f, 1.0f, 1.0f));
    s_background = attributes.add(createColorBlueprint("bckg", 0.0f, 0.0f, 0.0f));
    s_stemTexture = attributes.add(createColorBlueprint("st", 1.0f, 1.0f, 1.0f));
    s_stemAlpha = attributes.add(createFloatBlueprint("sta", 1.0f));
    s_headTexture = attributes.add(createColorBlueprint("ht", 1.0f, 1.0f, 1.0f));

    // The other parameters are read at every computation of the picture,
    // which the time drives.
    for (mivoAttributeBlueprint* input : {s_width, s_height, s_segmentLength, s_start, s_time, s_startTime})
        attributes.affects(input, s_output);
    // Only these two restart the plant. Other growth parameters reach the running plant through
    // setParameters at the next picture, and "stime" is handed to each update.
    attributes.affects(s_segmentCount, s_start);
    attributes.affects(s_seed, s_start);
    for (mivoAttributeBlueprint* input : {s_stemTexture, s_stemAlpha, s_headTexture})
        attributes.affects(input, s_shader);
}

float mivo2DTreeTextureNode::floatValue(const mivoAttributeBlueprint* blueprint) const
{
    mivoStatus status;
    float value = 0.0f;
    attribute(blueprint).getFloat(status, value);
    return value;
}

void mivo2DTreeTextureNode::readParameters(mivoTreeParameters& parameters)
{
    mivoStatus status;
    parameters.segmentCount = intValue(s_segmentCount);
    parameters.seed = intValue(s_seed);
    parameters.rootWidth = floatValue(s_rootWidth);
    parameters.rootRotation = floatValue(s_rootRotation);
    parameters.segmentLength = floatValue(s_segmentLength);
    parameters.rootBranchPeriod = floatValue(s_rootBranchPeriod);
    parameters.branchPeriod = floatValue(s_branchPeriod);
    parameters.childSegments = floatValue(s_childSegments);
    // A child has fewer points than the root times "ctps": more than a
    // branch may hold sprouts no children.
    const int64_t rootPoints =
        std::clamp<int64_t>(m_simulation.root() ? m_simulation.segmentCount() : parameters.segmentCount, 2,
                            mivoTreeBranch::kMaxSegmentCount);
    // The lower clamp of 2 keeps the divisor at 1 or more; 101 root points allow kMaxSegmentCount
    // / 100. The count comes from the living plant when there is one, since it can differ from
    // "nseg" after a start was refused.
    if (!withinLimit("ctps", static_cast<double>(parameters.childSegments),
                     mivoTreeBranch::kMaxSegmentCount / (rootPoints - 1)))
        parameters.childSegments = 0.0f;
    parameters.childWidth = floatValue(s_childWidth);
    const mivoAttributeHandle headSize = attribute(s_headSize);
    headSize.child(0).getFloat(status, parameters.headSizeMinimum);
    headSize.child(1).getFloat(status, parameters.headSizeRange);
    parameters.sproutingSegments = floatValue(s_sproutingSegments);
    parameters.initialBend = floatValue(s_initialBend);
    parameters.viewFollowsTip = intValue(s_followTip);
    parameters.bending = floatValue(s_bending);
    parameters.branchAngle = floatValue(s_branchAngle);
    parameters.sinusoidalBending = intValue(s_sinusoidalBending);
    parameters.growthSpeed = floatValue(s_growthSpeed);
    parameters.maximumChildren = intValue(s_maximumChildren);
    parameters.headFraction = floatValue(s_headFraction);
    parameters.lifeTime = floatValue(s_lifeTime);
    parameters.headTextureLength = floatValue(s_headTextureLength);
}

void mivo2DTreeTextureNode::updateSimulation(float startTime, float currentTime)
{
    // The parameters are not passed here: the simulation got them from setParameters and can fetch
    // them again through the scene.
    NodeScene scene(*this);
    m_simulation.update(startTime, currentTime, scene);
}

void mivo2DTreeTextureNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    const mivoAttributeBlueprint* blueprint = plug.blueprint();
    if (blueprint != s_output && blueprint != s_shader && blueprint != s_start)
        return mivoDependencyNode::compute(status, plug);
    status.set(mivoStatus::kSuccess);
    if (blueprint == s_shader)
    {
        loadShader();
    }
    else if (blueprint == s_start)
    {
        mivoTreeParameters parameters;
        readParameters(parameters);
        // A refused count skips the start, so the plant there is, or none, stays and the status
        // still reports success.
        if (withinLimit("nseg", static_cast<int64_t>(parameters.segmentCount), mivoTreeBranch::kMaxSegmentCount,
                        std::numeric_limits<int32_t>::min()))
            m_simulation.start(parameters, floatValue(s_startTime));
    }
    else
    {
        computePicture();
    }
}

bool mivo2DTreeTextureNode::parametersFollowTime() const
{
    const mivoNodeContainer* scene = container();
    const auto timeDriven = [scene](const mivoAttributeHandle& plug)
    {
        // Without a container there is no list of time-driven plugs, so only connections can make
        // the answer true.
        if (!scene)
            return false;
        const auto& driven = scene->timeDrivenAttributes();
        return std::find(driven.begin(), driven.end(), plug) != driven.end();
    };
    // These are the attributes readParameters reads. One added there belongs here too, or its
    // animation would go unnoticed.
    for (const mivoAttributeBlueprint* blueprint :
         {s_segmentCount,      s_seed,         s_rootWidth,       s_rootRotation, s_segmentLength,
          s_rootBranchPeriod,  s_branchPeriod, s_childSegments,   s_childWidth,   s_headSize,
          s_sproutingSegments, s_initialBend,  s_followTip,       s_bending,      s_branchAngle,
          s_sinusoidalBending, s_growthSpeed,  s_maximumChildren, s_headFraction, s_lifeTime,
          s_headTextureLength})
    {
        const mivoAttributeHandle plug = attribute(blueprint);
        // A connected plug counts as following time whatever feeds it, because the source is not
        // examined further.
        if (plug.isDestination(true) || timeDriven(plug))
            return true;
        // Time may drive one component alone, such as the first of "mmas", and then only the child
        // plug is in the list.
        for (int i = 0; i < plug.numChildren(); ++i)
            if (timeDriven(plug.child(i)))
                return true;
    }
    return false;
}

void mivo2DTreeTextureNode::loadShader()
{
    // Compiling needs a loaded source, so a failed load ends here. Neither failure reaches the
    // status of compute, and the picture is then drawn with whatever bindPass makes of the shader.
    if (!m_shader || m_shader->load("shaders/2DTreeTexture.cg", 1).failed())
        return;
    if (m_shader->compile().failed())
        logError("error while linking program for: " + name());
}

void mivo2DTreeTextureNode::computePicture()
{
    mivoEngineServices* services = mivoEngineServices::instance();
    if (services && services->windowLoading())
        return;
    mivoStatus status;
    // Comes first so that a changed "nseg" or "seed" has restarted the plant before its clock,
    // root and segment count are read below.
    attribute(s_start).evaluate(status);
    // A size beyond the driver or the node's budget keeps the picture there is.
    if (!renderTargetSizeWithinLimit(s_width, s_height, kMaxTargetTexels))
        return;
    const float startTime = floatValue(s_startTime);
    const float currentTime = floatValue(s_time);
    // A time the plant's clock never reaches keeps the picture there is.
    const double clock = m_simulation.clock();
    // The limit matters only once the time is more than one step past the start; an earlier time
    // goes on without being checked.
    if (currentTime > startTime + mivoTreeSimulation::kStepSeconds &&
        !withinLimit("itime", static_cast<double>(currentTime), mivoTreeSimulation::kLatestClock,
                     std::numeric_limits<int64_t>::min()))
        return;

    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    m_width = intValue(s_width);
    m_height = intValue(s_height);
    if (renderer)
    {
        m_width = renderer->adjustRenderTargetSize(m_width);
        m_height = renderer->adjustRenderTargetSize(m_height);
    }
    // The id in the name keeps the targets of several tree nodes apart.
    m_holder->createRenderTarget(status, m_width, m_height, UNCOMPRESSED_BYTES, 4,
                                 "/generatedTextures/treeTexture" + std::to_string(id()), false);

    m_holder->setSamplerState0(intValue(s_wrapS));
    m_holder->setSamplerState1(intValue(s_wrapT));
    const int32_t minification = intValue(s_minFilter);
    const bool ati = renderer && renderer->graphicsChipClass() == "ATI";
    // On this chip class trilinear minification is replaced by plain linear; other filters pass
    // through unchanged.
    m_holder->setSamplerState3(ati && minification == mivoSamplerState::kLinearMipmapLinear ? mivoSamplerState::kLinear
                                                                                            : minification);
    m_holder->setSamplerState4(intValue(s_magFilter));

    mivoTreeParameters parameters;
    readParameters(parameters);
    m_simulation.setParameters(parameters);
    // Drawn again at the same time (a pause, a halted scrub), the plant
    // stays as it was: its heads wobble with its time, not per frame.
    const std::pair<float, float> times(startTime, currentTime);
    // Only the previous picture's times are remembered: drawing at 1, 1, 2 and 1 again advances
    // the clock on the first, third and fourth picture.
    if (!m_lastTimes || *m_lastTimes != times)
        m_simulation.advanceWobbleClock();
    m_lastTimes = times;

    const float zoom = floatValue(s_cameraZoom);
    // Zoom 2 shows the plane from -50 to 50, zoom 0.5 from -200 to 200. Zero and negative zooms
    // count as 1, which also avoids the division by zero. The same side serves both axes, so a
    // picture that is not square stretches the plane.
    const float side = zoom > 0.0f ? kViewHalfSide / zoom : kViewHalfSide;
    mivoMatrix orthographic;
    orthographic.setOrtho(-side, side, -side, side, -1.0f, 1.0f);
    m_lastProjection = mivoMatrix();
    m_lastProjection.postMultiply(orthographic);

    mivoStatus read;
    mivoVector4 centre(0.0f, 0.0f, 0.0f, 1.0f);
    attribute(s_cameraPosition).child(0).getFloat(read, centre.x);
    attribute(s_cameraPosition).child(1).getFloat(read, centre.y);
    if (parameters.viewFollowsTip == 1 && m_simulation.root())
    {
        // "campos" becomes an offset from the tip when the view follows it. The tip is the one
        // before this picture's steps, since updateSimulation runs further down.
        centre.x += m_simulation.root()->tipPoint().x;
        centre.y += m_simulation.root()->tipPoint().y;
        centre.z += m_simulation.root()->tipPoint().z;
    }
    m_lastModelView = mivoMatrix();
    m_lastModelView.translate(-centre.x, -centre.y, -centre.z);
    // "camrot" is in degrees: 90 turns the view by about 1.5708 radians.
    m_lastModelView.rotateZ(floatValue(s_cameraRotation) * kTreeDegreesToRadians);

    if (renderer)
    {
        // Drawing may happen in the middle of another node's rendering, so the caller's targets
        // and state are saved here. Both pops at the end must be reached, so no return may come
        // between them while a renderer exists.
        renderer->pushRenderTargets();
        renderer->pushRenderState();
        renderer->setRenderTargets(
            status, mivoRenderTargetSet(m_holder, nullptr, nullptr, static_cast<mivoTextureHolder*>(nullptr)));
        renderer->setViewport(0, 0, m_width, m_height);
        mivoVector4 background;
        attribute(s_background).getVector(read, background);
        // Alpha is cleared to 0 whatever "bckg" holds, so texels the plant does not cover stay
        // transparent.
        renderer->setClearColor(background.x, background.y, background.z, 0.0f);
        // Applied before the clear so that the clear sees the new colour. The blending, depth and
        // mask settings made after it wait for the second applyRenderState, just before the
        // drawing.
        renderer->applyRenderState();
        renderer->clear(1);
        renderer->setBlendFunction(kTreeSourceAlpha, kTreeOneMinusSourceAlpha);
        renderer->setDepthFunction(-1);
        renderer->setRenderingMask(kTreeColorMask, 0);
        renderer->setMatrix(mivoRenderer::kProjection, m_lastProjection);
        renderer->setMatrix(mivoRenderer::kModelView, m_lastModelView);
    }

    // Loads the shader if "sp" is dirty, which has to happen before bindPass.
    attribute(s_shader).evaluate(status);
    // Takes the times read at the top, because the simulation can move the container's clock
    // through NodeScene while it steps.
    updateSimulation(startTime, currentTime);
    // A jump further than one picture steps is caught up over the next
    // pictures, and said once.
    if (m_simulation.behind() && !m_behindReported)
    {
        // clock was read before the update, so this counts all the steps the jump needs, not just
        // those left over. The cap of 4.0e18 lies below the int64_t maximum of about 9.2e18 and
        // keeps the cast defined. The call is made for its report; its result is not used.
        const double steps = std::ceil((double(currentTime) - clock) / double(mivoTreeSimulation::kStepSeconds));
        clampToLimit("itime catch-up steps", static_cast<int64_t>(std::min(steps, 4.0e18)),
                     mivoTreeSimulation::kMaxStepsPerUpdate);
    }
    // Goes back to false once the plant has caught up, so a later jump is reported again.
    m_behindReported = m_simulation.behind();

    // Without a renderer the plant has still been stepped; only the drawing is skipped.
    if (!renderer)
        return;
    renderer->applyRenderState();
    const bool bound = m_shader && m_shader->bindPass(0).ok();
    // Before the first successful start there is no root, and the picture is just the cleared
    // background.
    if (const mivoTreeBranch* root = m_simulation.root())
        drawBranch(*root, true);
    if (bound)
        m_shader->unbindPass(0);
    renderer->popRenderTargets();
    renderer->popRenderState();
    // Built last, from the finished picture, after the node's target has been replaced by the
    // caller's.
    m_holder->generateMipmaps(status);
}

void mivo2DTreeTextureNode::drawBranch(const mivoTreeBranch& branch, bool root)
{
    // Not tested for null: computePicture calls this only when a renderer exists.
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    const int32_t vertices = branch.vertexCount();
    if (root)
    {
        // The root's block is drawn as separate quads and gets the full length as its count, while
        // the strip of a child gets one less: length 5 passes 5 here and 4 there. A branch of
        // length 1 has nothing to span and is left out in both cases.
        if (branch.length() > 1)
            renderer->drawQuads(branch.vertexBlock(), kTreeVertexFormat, vertices, branch.length());
    }
    else
    {
        if (branch.length() > 1)
            renderer->drawQuadStrip(branch.vertexBlock(), kTreeVertexFormat, vertices, branch.length() - 1);
        // A head appears only once the branch has grown to its full segment count; the root never
        // draws one.
        if (branch.length() >= branch.segmentCount() && branch.head())
            renderer->drawQuad(branch.head()->vertexBlock(), kTreeVertexFormat);
    }
    // Children follow their parent because blending depends on order: they are laid over the
    // branch they grow from. The recursion goes as deep as the plant has generations.
    for (const auto& child : branch.children())
        drawBranch(*child, false);
}

void mivo2DTreeTextureNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                               mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    emit2DSampling(status, plug, program, inlineFlag, false);
    status.set(mivoStatus::kSuccess);
}

void mivo2DTreeTextureNode::declareVaryings(mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    // Of these two names generateVertexCode below handles "texCoord0" itself and leaves
    // "vertexWorldPos" to the base class.
    program->generateVertexCode(program->kind() == 0 ? "vertexWorldPos" : "texCoord0");
}

void mivo2DTreeTextureNode::generateVertexCode(const std::string& name, mivoShadingProgramContainer* program)
{
    if (name != "texCoord0" || !program)
        return mivoDependencyNode::generateVertexCode(name, program);
    // Written by the vertex program, read by the fragment program.
    const std::string value = program->interpolatedTemporary(4);
    // Both halves share the one temporary: the vertex program assigns its TEXCOORD input to it,
    // and the fragment program declares a local texCoord0 from it. If either program is absent,
    // its half is left out.
    mivoShadingProgramContainer* vertex = program->otherProgram(0);
    mivoShadingProgramContainer* fragment = program->otherProgram(1);
    if (vertex)
    {
        vertex->declareVertexInput("texCoord0", 4, "TEXCOORD");
        vertex->codeStream() << value << " = " << vertex->vertexInputName("texCoord0") << ";\n";
    }
    if (fragment)
        fragment->codeStream() << "float4 texCoord0 = " << value << ";\n";
}
