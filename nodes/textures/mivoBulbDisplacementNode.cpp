/*
 * Draws a repeatable list of random bulbs, adds their bumps into a row of heights, uploads the row
 * as a float texture and writes the vertex code that reads it. The work is split over two outputs:
 * "initattr" fills m_bulbs, and "texattr" evaluates it first and then builds m_profile and the
 * texture from the list. A change of time therefore rebuilds the row without drawing new bulbs.
 * m_resolution ties the two sides together: it sizes the row and is sent to the program as
 * "textureResolution", which the generated code uses to find texels.
 */
#include "nodes/textures/mivoBulbDisplacementNode.h"

#include "core/mivoRandom.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace
{
// Profile image names are numbered per node: two live nodes never share a
// texture of the pool.
int32_t s_nextImageNumber = 0;

// Reads one float by attribute name, such as "ip0" for the first half of the pair "ip". The status
// stays local, so a caller is not told of a failed read.
float floatValue(mivoDependencyNode& node, const std::string& name)
{
    float value = 0.0f;
    mivoStatus status;
    node.findAttribute(name).getFloat(status, value);
    return value;
}
} // namespace

mivoBulbDisplacementNode::mivoBulbDisplacementNode(const std::string& name, mivoNodeContainer* container)
    : mivoDisplacementNode(name, container)
{
    registerNodeType<mivoBulbDisplacementNode>();
    m_imageName = "/internalImages/bulbDisplacement" + std::to_string(s_nextImageNumber++);
}

mivoBulbDisplacementNode::~mivoBulbDisplacementNode()
{
    // The holder is made by the first profile build; before that the pointer is null and the
    // delete does nothing.
    delete m_holder;
    unregisterNodeType<mivoBulbDisplacementNode>();
}

mivoDependencyNode* mivoBulbDisplacementNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoBulbDisplacementNode(name, container);
}

void mivoBulbDisplacementNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_resolution = attributes.add(createIntBlueprint("texr", 1));
    s_time = attributes.add(createFloatBlueprint("t", 0.0f));
    s_bulbSize = attributes.add(createIntBlueprint("bs", 2));
    s_count = attributes.add(createIntBlueprint("nob", 10));
    s_positions = attributes.add(createFloat2Blueprint("ip", 0.0f, 1.0f));
    s_velocities = attributes.add(createFloat2Blueprint("vel", 0.0f, 1.0f));
    s_magnitudes = attributes.add(createFloat2Blueprint("mag", 0.0f, 1.0f));
    s_bulbList = attributes.add(createFloatBlueprint("initattr", 0.0f), mivoTypeAttributes::kOutput);
    s_texture = attributes.add(createFloatBlueprint("texattr", 0.0f), mivoTypeAttributes::kOutput);
    s_repeats = attributes.add(createFloatBlueprint("tcs", 1.0f));
    // The dependencies form a chain: the bulb settings reach the texture only through s_bulbList.
    // s_repeats is in neither list because only the generated vertex code uses it, not the row.
    for (mivoAttributeBlueprint* input : {s_count, s_positions, s_velocities, s_magnitudes})
        attributes.affects(input, s_bulbList);
    for (mivoAttributeBlueprint* input : {s_resolution, s_time, s_bulbSize, s_bulbList})
        attributes.affects(input, s_texture);
}

void mivoBulbDisplacementNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_bulbList)
        drawBulbs();
    else if (plug.blueprint() == s_texture)
        buildProfile();
    else
        return mivoDependencyNode::compute(status, plug);
    status.set(mivoStatus::kSuccess);
}

void mivoBulbDisplacementNode::drawBulbs()
{
    mivoStatus read;
    int32_t count = 0;
    attribute(s_count).getInt(read, count);
    // A negative count is no bulbs; so is one beyond the most, refused.
    if (count > 0 && !withinLimit("nob", static_cast<int64_t>(count), kMaxBulbs))
        count = 0;
    m_bulbs.resize(static_cast<size_t>(std::max(count, 0)));
    const double ip0 = floatValue(*this, "ip0"), ip1 = floatValue(*this, "ip1");
    const double vel0 = floatValue(*this, "vel0"), vel1 = floatValue(*this, "vel1");
    const double mag0 = floatValue(*this, "mag0"), mag1 = floatValue(*this, "mag1");
    mivoCrtRandom& random = mivoCrtRandom::process();
    // Seeding on every draw makes the result depend on the settings alone. Each bulb takes three
    // numbers in turn, so raising "nob" from 10 to 20 keeps the first ten bulbs as they were. The
    // generator is held by reference, so its other users also see the new seed.
    random.seed(0);
    const double maximum = mivoCrtRandom::kMaximum;
    for (Bulb& bulb : m_bulbs)
    {
        const int32_t r1 = random.next();
        const int32_t r2 = random.next();
        const int32_t r3 = random.next();
        // Maps 0 to the maximum onto the range: with a range of 2 to 6, a draw at half the maximum
        // gives 4. A pair given in descending order works too.
        bulb.position = static_cast<float>(r1 / maximum * (ip1 - ip0) + ip0);
        bulb.velocity = static_cast<float>(r2 / maximum * (vel1 - vel0) + vel0);
        bulb.magnitude = static_cast<float>(r3 / maximum * (mag1 - mag0) + mag0);
    }
}

std::vector<float> mivoBulbDisplacementNode::profile(const std::vector<Bulb>& bulbs, float t, int32_t resolution,
                                                     int32_t halfWidth)
{
    std::vector<float> row(static_cast<size_t>(std::max(resolution, 0)), 0.0f);
    if (resolution <= 0)
        return row;
    const int64_t r = resolution;
    const float pi = 3.1415927410125732f;
    for (const Bulb& bulb : bulbs)
    {
        const float p = bulb.position + bulb.velocity * t;
        // Converting a NaN or an infinity to an integer below would be undefined, so such a bulb
        // adds nothing.
        if (!std::isfinite(p))
            continue;
        // Keeps the part of the position within one lap of the row: 2.25 becomes 0.25, and -0.25
        // becomes 0.75.
        float fraction = p - std::trunc(p);
        if (p < 0.0f)
            fraction += 1.0f;
        // The remainder is needed because the fraction can be exactly 1: a position of -1
        // truncates to a fraction of 0 and then gains 1, which would index one past the end. It
        // lands on texel 0 instead.
        const int64_t centre = static_cast<int64_t>(std::trunc(static_cast<float>(resolution) * fraction)) % r;
        row[static_cast<size_t>(centre)] += bulb.magnitude;
        for (int32_t j = 0; j < halfWidth; ++j)
        {
            // Heights fall off from the centre along a sine: with a half width of 2 the neighbours
            // get sin 60° = 0.866 and sin 30° = 0.5 of the magnitude. Dividing by halfWidth + 1
            // puts the zero one texel beyond the bump.
            const float angle = static_cast<float>(halfWidth - j) * pi / static_cast<float>(2 * (halfWidth + 1));
            const float s = std::sin(angle);
            row[static_cast<size_t>((centre + j + 1) % r)] += bulb.magnitude * s;
            // Adding r before the remainder keeps the index from going negative: centre 0 and j =
            // 0 give r - 1, the last texel. This holds for half widths up to the resolution.
            row[static_cast<size_t>((centre - j + r - 1) % r)] += bulb.magnitude * s;
        }
    }
    return row;
}

void mivoBulbDisplacementNode::buildProfile()
{
    mivoStatus read;
    // Brings m_bulbs up to date before the row is laid out from it.
    attribute(s_bulbList).evaluate(read);
    int32_t selector = 1;
    attribute(s_resolution).getInt(read, selector);
    static const int32_t kResolutions[] = {512, 1024, 2048};
    // A selector outside 0 to 2 leaves the previous resolution in place, 1024 at first.
    if (selector >= 0 && selector < 3)
        m_resolution = kResolutions[selector];
    int32_t size = 2;
    attribute(s_bulbSize).getInt(read, size);
    // The half width passed on is width / 2, so a valid size comes back unchanged; a size out of
    // range gives 5 texels, a half width of 2.
    const int32_t width = size >= 0 && size <= 12 ? 2 * size + 1 : 5;
    float t = 0.0f;
    attribute(s_time).getFloat(read, t);

    m_profile = profile(m_bulbs, t, m_resolution, width / 2);
    const std::vector<float>& row = m_profile;
    auto* image =
        new mivoImage(m_imageName, static_cast<uint32_t>(m_resolution), 1, 1, 1, UNCOMPRESSED_FLOAT32, false, 1);
    // The row has exactly m_resolution floats, the size of the one-component image.
    std::copy(row.begin(), row.end(), reinterpret_cast<float*>(image->levelData(0, 0)));
    if (!m_holder)
        m_holder = new mivoTextureHolder;
    mivoStatus status;
    m_holder->setImage(status, image, eMivoTexture2D, eMivoSourceImage);
    m_holder->setSamplerState0(mivoSamplerState::kRepeat);
    m_holder->setSamplerState1(mivoSamplerState::kClampToEdge);
    m_holder->setSamplerState2(mivoSamplerState::kClampToEdge);
    // Nearest lookups return single heights; the vertex code blends two of them itself.
    m_holder->setSamplerState3(mivoSamplerState::kNearest);
    m_holder->setSamplerState4(mivoSamplerState::kNearest);
    image->release();
}

mivoTextureHolder* mivoBulbDisplacementNode::textureForAttribute(const std::string& name)
{
    return name == "texattr" ? m_holder : nullptr;
}

void mivoBulbDisplacementNode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    mivoShadingProgramContainer* program = parameter ? parameter->container() : nullptr;
    // A null parameter leaves the program null, so the first test fails before the name is read.
    if (!program || parameter->name() != "textureResolution")
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    program->setFloatParameter("textureResolution", static_cast<float>(m_resolution));
    status.set(mivoStatus::kSuccess);
}

void mivoBulbDisplacementNode::generateDisplacementCode(mivoStatus& status, const std::string& name,
                                                        mivoShadingProgramContainer* program)
{
    mivoShadingProgramContainer* vertex = program ? program->otherProgram(0) : nullptr;
    if (name != "vertexWorldPos" || !vertex)
    {
        status.set(mivoStatus::kFailure);
        return;
    }
    vertex->generateVertexCode("position");
    vertex->declareUniform("mivoModelView", "float4x4");
    const std::string s = vertex->samplerNameForAttribute(attribute(s_texture).attribute());
    const std::string q = vertex->samplerNameForAttribute(attribute(s_repeats).attribute());
    vertex->declareUniform("textureResolution", "float");
    program->generateVertexCode("texCoord0");
    program->generateVertexCode("normal");

    std::ostream& code = vertex->codeStream();
    const std::string t1 = vertex->newTemporary("float");
    // Each statement reads the temporary before it. With u = 0.3, 2 repeats and 1024 texels the
    // position is 614.4, so texels 614 and 615 are read and blended with weight 0.4. The floor
    // keeps that weight from 0 up to 1 for negative coordinates as well.
    code << t1 << "=texCoord0.x*" << q << ";\n";
    const std::string t2 = vertex->newTemporary("float");
    code << t2 << "=" << t1 << "*textureResolution;\n";
    const std::string t3 = vertex->newTemporary("float");
    code << t3 << "=floor(" << t2 << ");\n";
    const std::string t4 = vertex->newTemporary("float4");
    const std::string t5 = vertex->newTemporary("float4");
    code << t4 << "=tex2D(" << s << ",float2(" << t3 << "/textureResolution,0.5));\n";
    code << t5 << "=tex2D(" << s << ",float2((" << t3 << "+1)/textureResolution,0.5));\n";
    code << "float4 vertexWorldPos = mul(mivoModelView,position);\n";
    code << "vertexWorldPos.xyz += normal.xyz * lerp(" << t4 << "," << t5 << "," << t2 << "-" << t3 << ").x;\n";
    status.set(mivoStatus::kSuccess);
}
