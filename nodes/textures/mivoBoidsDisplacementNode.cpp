/*
 * Fits a path through a set's members, hands its texels to the renderer as a float texture and
 * writes the shader steps that place and turn a boid. A derived class calls buildPathCurves, fills
 * m_texels and then calls setTexture, which loads them into the holder that textureForAttribute
 * gives out. On the code side boidsVertexProgram picks the program first; a normal then takes
 * beginNormal, the derived class's own steps and endNormal, in that order. Attribute values are
 * read anew at each call.
 */
#include "nodes/textures/mivoBoidsDisplacementNode.h"

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <ostream>

// The plugs are kept by reference, so they must outlive the node, and blueprints filled in after
// construction are still seen.
mivoBoidsDisplacementNode::mivoBoidsDisplacementNode(const std::string& name, mivoNodeContainer* container,
                                                     const mivoBoidsPlugs& plugs, const std::string& imageName)
    : mivoDisplacementNode(name, container), m_plugs(plugs), m_imageName(imageName)
{
}

mivoBoidsDisplacementNode::~mivoBoidsDisplacementNode()
{
    delete m_holder;
}

void mivoBoidsDisplacementNode::declareBoidsAttributes(mivoTypeAttributes& attributes, mivoBoidsPlugs& plugs)
{
    plugs.pathSet = attributes.add(createIntBlueprint("pcnr", 0), mivoTypeAttributes::kNotStorable);
    plugs.resolution = attributes.add(createIntBlueprint("texr", 2));
    plugs.wrap = attributes.add(createIntBlueprint("texw", 1));
    mivoAttributeBlueprint* texture = createCompoundBlueprint("texattr");
    for (const char* channel : {"texattrr", "texattrg", "texattrb", "texattra"})
        attributes.addChild(texture, createFloatBlueprint(channel, 0.0f));
    plugs.texture = attributes.add(texture, mivoTypeAttributes::kOutput);
    plugs.travel = attributes.add(createFloatBlueprint("toff", 0.0f));
    plugs.rotate = attributes.add(createIntBlueprint("rotb", 0));
    plugs.scale = attributes.add(createFloatBlueprint("bs", 1.0f));
    plugs.rotationOffset = attributes.add(createFloatBlueprint("rotoff", 0.0f));
    plugs.turnLast = attributes.add(createIntBlueprint("ukd", 0));
    // "toff", "bs" and "rotoff" get no relation here; a derived class whose outputs depend on them
    // has to declare it.
    for (mivoAttributeBlueprint* input : {plugs.pathSet, plugs.resolution, plugs.wrap})
        attributes.affects(input, plugs.texture);
    for (mivoAttributeBlueprint* input : {plugs.rotate, plugs.turnLast})
        attributes.affects(input, mivoDisplacementNode::s_output);
}

mivoTextureHolder* mivoBoidsDisplacementNode::textureForAttribute(const std::string& name)
{
    return name == "texattr" ? m_holder : nullptr;
}

void mivoBoidsDisplacementNode::buildPathCurves()
{
    // With nothing connected to "pcnr" the path is still built, from a null node.
    const mivoAttributeHandle source = attribute(m_plugs.pathSet).source();
    m_path.build(source.isNull() ? nullptr : source.node(), name());
}

int32_t mivoBoidsDisplacementNode::selectedResolution(int32_t otherwise) const
{
    static const int32_t kResolutions[] = {256, 512, 1024, 2048};
    const int32_t selector = intValue(m_plugs.resolution);
    // The range test comes before the lookup, so a stray value never indexes the table: 2 gives
    // 1024, while -1 or 4 gives `otherwise`.
    return selector >= 0 && selector < 4 ? kResolutions[selector] : otherwise;
}

void mivoBoidsDisplacementNode::setTexture(int32_t width, int32_t height)
{
    auto* image = new mivoImage(m_imageName, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 4,
                                UNCOMPRESSED_FLOAT32, false, 1);
    // Copies all of m_texels whatever the size passed in, so it may hold at most width x height x
    // 4 floats: 256 x 4 texels take 4096.
    std::copy(m_texels.begin(), m_texels.end(), reinterpret_cast<float*>(image->levelData(0, 0)));
    // An existing holder is reused, so pointers given out by textureForAttribute survive a
    // rebuild, but not dropTexture.
    if (!m_holder)
        m_holder = new mivoTextureHolder;
    mivoStatus status;
    m_holder->setImage(status, image, eMivoTexture2D, eMivoSourceRewrittenImage);
    m_holder->setSamplerState0(intValue(m_plugs.wrap));
    m_holder->setSamplerState1(mivoSamplerState::kClampToEdge);
    m_holder->setSamplerState2(mivoSamplerState::kClampToEdge);
    // The rows hold separate data, and linear filtering would blend neighbouring ones.
    m_holder->setSamplerState3(mivoSamplerState::kNearest);
    m_holder->setSamplerState4(mivoSamplerState::kNearest);
    image->release();
}

void mivoBoidsDisplacementNode::dropTexture()
{
    delete m_holder;
    // Null makes the next setTexture create a new holder and keeps the destructor from deleting
    // the old one twice.
    m_holder = nullptr;
    m_texels.clear();
}

mivoShadingProgramContainer* mivoBoidsDisplacementNode::boidsVertexProgram(mivoStatus& status, const std::string& name,
                                                                           mivoShadingProgramContainer* program)
{
    // A null program ends in the same failure as an unknown name. The status is written only then,
    // so callers must test the result before emitting code.
    mivoShadingProgramContainer* vertex = program ? program->otherProgram(0) : nullptr;
    if (!vertex || (name != "stupidBoidsData" && name != "vertexWorldPos" && name != "normal"))
    {
        status.set(mivoStatus::kFailure);
        return nullptr;
    }
    return vertex;
}

void mivoBoidsDisplacementNode::emitPlacedAndTurned(mivoShadingProgramContainer* vertex, const std::string& variable,
                                                    const std::function<void()>& place) const
{
    const bool rotate = intValue(m_plugs.rotate) != 0;
    const bool turnLast = intValue(m_plugs.turnLast) != 0;
    // Exactly one of the two tests calls `place`, so it runs once even with "rotb" at 0, when
    // "ukd" makes no difference.
    if (turnLast)
        place();
    if (rotate)
        mivoBoidsCode::emitRotation(vertex, variable);
    if (!turnLast)
        place();
}

void mivoBoidsDisplacementNode::beginNormal(mivoShadingProgramContainer* vertex)
{
    vertex->generateVertexCode("stupidBoidsData");
    // Four components, to match the float4x4 that endNormal multiplies it by.
    vertex->declareVertexInput("normal", 4, "COLOR");
    vertex->declareUniform("mivoModelViewIT", "float4x4");
}

void mivoBoidsDisplacementNode::endNormal(mivoShadingProgramContainer* vertex) const
{
    std::ostream& code = vertex->codeStream();
    code << "outNormal = mul(mivoModelViewIT,normal).xyz;\n";
    emitPlacedAndTurned(vertex, "outNormal",
                        [&] { code << "outNormal = mul(stupidBoidsMatrixT,float4(outNormal,0.0));\n"; });
    vertex->declareVarying("outNormal", "inNormal", 3);
    // Interpolation between vertices shortens the normal, so the fragment program normalizes it
    // again.
    if (mivoShadingProgramContainer* fragment = vertex->otherProgram(1))
        fragment->codeStream() << "float3 normal=normalize(inNormal);\n";
}

int32_t mivoBoidsDisplacementNode::intValue(const mivoAttributeBlueprint* blueprint) const
{
    int32_t value = 0;
    mivoStatus status;
    attribute(blueprint).getInt(status, value);
    return value;
}

std::string mivoBoidsDisplacementNode::parameterName(mivoShadingProgramContainer* vertex,
                                                     const mivoAttributeBlueprint* blueprint) const
{
    return vertex->samplerNameForAttribute(attribute(blueprint).attribute());
}
