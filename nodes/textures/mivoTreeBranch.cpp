/*
 * Grows the branches of an animated plant as strips of vertices, one step at a time. The root runs
 * through stepRoot: its segments live in a ring, so it creeps forward for good while its oldest
 * quads are overwritten. Children are made by sprout and run through stepChild, which grows them
 * to full length, may give them a head, and shrinks them away once their life is spent. Each step
 * recurses into the children, and dead ones are erased after their siblings have stepped. The
 * branches draw from the random source of the growth object and count themselves in its plant
 * totals, so the order of the draws shapes the plant.
 */
#include "nodes/textures/mivoTreeBranch.h"

#include "core/mivoMatrix.h"
#include "core/mivoRandom.h"
#include "nodes/textures/mivoTreeSimulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kBranchPi = 3.1415927410125732f;
// The third texture coordinate of the root's head ramp.
constexpr float kRampMarker = 9.0f;

// The direction turned clockwise by a right angle.
const mivoMatrix& quarterTurn()
{
    // Built once on the first call and shared afterwards. Clockwise means that a direction of (0,
    // 1) gives the side (1, 0).
    static const mivoMatrix turn = []
    {
        mivoMatrix m;
        m.rotateZ(-kBranchPi / 2.0f);
        return m;
    }();
    return turn;
}

mivoVector4 perpendicular(const mivoVector4& v)
{
    return quarterTurn().transformVector(v);
}

// v turned clockwise by `degrees` about z.
mivoVector4 rotated(float degrees, const mivoVector4& v)
{
    mivoMatrix turn;
    turn.rotateZ(-degrees * kBranchPi / 180.0f);
    return turn.transformVector(v);
}

// Float to int toward zero; values out of the int range (and not-a-number,
// which become 0) are held at its ends instead of being undefined.
int32_t truncated(float value)
{
    if (!(value == value))
        return 0;
    // As a float this constant rounds up to 2147483648, the first value an int32_t cannot hold, so
    // the test has to include equality.
    if (value >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// One count down; true when it reaches 0. A count that has passed below
// zero goes on falling and never sprouts again.
bool countDown(int32_t& countdown)
{
    // Stops at the lowest integer, since one more decrement would overflow. A countdown of 3
    // reports true on its third call; one that starts at 0 goes to -1 and does not report at all.
    if (countdown == std::numeric_limits<int32_t>::min())
        return false;
    return --countdown == 0;
}

// nextInt(1000) - 499 > 0.
bool drawSide(mivoRandom& random)
{
    // The cast to signed comes before the subtraction: an unsigned draw below 499 would wrap to a
    // huge number and count as positive.
    return static_cast<int32_t>(random.nextInt(1000)) - 499 > 0;
}
} // namespace

mivoTreeBranchHead::mivoTreeBranchHead(const mivoVector4& position, const mivoVector4& direction,
                                       const mivoVector4& side, float targetSize, int32_t cell)
    : m_position(position), m_direction(direction.normalized()), m_side(side.normalized()), m_size(0.1f * targetSize),
      m_targetSize(targetSize), m_amplitude(0.4f * targetSize)
{
    // The cells 1 to 4 are the quarters of a two by two texture: 1 starts at (0, 0), 2 at (0.5,
    // 0), 3 at (0, 0.5) and 4 at (0.5, 0.5).
    const float cellX = (cell - 1) % 2 == 0 ? 0.0f : 0.5f;
    const float cellY = (cell - 1) / 2 == 0 ? 0.0f : 0.5f;
    const float k = static_cast<float>(cell);
    m_vertices[0] = {cellX, cellY, k, 1.0f};
    m_vertices[1] = {cellX + 0.5f, cellY, k, 1.0f};
    m_vertices[2] = {cellX + 0.5f, cellY + 0.5f, k, 1.0f};
    m_vertices[3] = {cellX, cellY + 0.5f, k, 1.0f};
    for (int i = 4; i < 8; ++i)
        m_vertices[i] = {0.0f, 0.0f, 0.0f, 0.0f};
}

void mivoTreeBranchHead::update(const mivoTreeGrowth& growth)
{
    const float rate = growth.parameters.segmentLength;
    if (!m_closing)
    {
        // Growth may overshoot by less than one step. With a target of 1 and a rate of 0.25 the
        // size goes 0.1, 0.35, 0.6, 0.85, 1.1, and the wobble starts on the next update.
        if (m_size < m_targetSize)
        {
            m_size += rate;
            build(m_size, m_direction, m_side);
        }
        else
        {
            wobble(growth.wobbleClock);
        }
    }
    else if (m_size > 0.0f)
    {
        m_size -= rate;
        build(m_size, m_direction, m_side);
    }
}

void mivoTreeBranchHead::wobble(float clock)
{
    const float size = std::sin(clock) * m_amplitude + m_size;
    const float turn = std::sin(clock * 10.5f) * m_amplitude;
    // The amplitude halves on each call, so the wobble fades out. For a target size of 1 it goes
    // 0.4, 0.2, 0.1, and from the third call on the turn no longer passes the threshold below.
    m_amplitude = m_amplitude - m_amplitude * 0.5f;
    if (std::fabs(turn) > 0.1f)
    {
        mivoMatrix rotation;
        rotation.rotateZ(turn * 0.1f);
        build(size, rotation.transformVector(m_direction), rotation.transformVector(m_side));
    }
    else
    {
        build(size, m_direction, m_side);
    }
}

void mivoTreeBranchHead::build(float size, const mivoVector4& direction, const mivoVector4& side)
{
    const mivoVector4 across = side * size;
    const mivoVector4 along = direction * size;
    // The corners run around the quad in the same order as the texture coordinates in entries 0 to
    // 3.
    m_vertices[4] = m_position - across - along;
    m_vertices[5] = m_position + across - along;
    m_vertices[6] = m_position + across + along;
    m_vertices[7] = m_position - across + along;
}

mivoTreeBranch::mivoTreeBranch(const mivoTreeGrowth& growth, const mivoVector4& start, const mivoVector4& direction,
                               int32_t segmentCount, int32_t verticesPerSegment, float halfWidth, float initialAngle,
                               bool canSprout)
    : m_segmentCount(segmentCount), m_verticesPerSegment(verticesPerSegment), m_start(start),
      m_initialDirection(direction.normalized()), m_direction(m_initialDirection), m_tipPoint(start),
      m_points(static_cast<size_t>(segmentCount)),
      m_vertices(2 * static_cast<size_t>(segmentCount) * static_cast<size_t>(verticesPerSegment),
                 mivoVector4(0.0f, 0.0f, 0.0f, 0.0f)),
      m_halfWidth(halfWidth), m_initialAngle(initialAngle), m_angle(initialAngle), m_canSprout(canSprout),
      m_plant(growth.plant)
{
    if (m_plant)
    {
        // Each vertex takes two vectors, a texture coordinate and a position, hence the halving.
        // The destructor subtracts the same expression, so m_vertices must keep its size for the
        // life of the branch.
        m_plant->vertices += static_cast<int64_t>(m_vertices.size()) / 2;
        ++m_plant->branches;
    }
    reset(growth);
}

mivoTreeBranch::~mivoTreeBranch()
{
    if (m_plant)
    {
        m_plant->vertices -= static_cast<int64_t>(m_vertices.size()) / 2;
        --m_plant->branches;
    }
}

void mivoTreeBranch::reset(const mivoTreeGrowth& growth)
{
    m_tipIndex = 0;
    m_tipPoint = m_start;
    m_direction = m_initialDirection;
    m_angle = m_initialAngle;
    // A restarted branch shows nothing of its earlier growth: no length, and
    // no points or quads left over to be drawn again.
    m_length = 0;
    std::fill(m_points.begin(), m_points.end(), mivoVector4());
    std::fill(m_vertices.begin(), m_vertices.end(), mivoVector4(0.0f, 0.0f, 0.0f, 0.0f));
    m_points[0] = m_start;

    const mivoVector4 edge = perpendicular(m_initialDirection) * m_halfWidth;
    // Both pairs start on the same edge, which gives a quad of no length. In a ring of quads the
    // second pair is the front edge the next segment attaches to; in a child's strip it belongs to
    // point 1 and is overwritten when that point grows.
    positionAt(0) = m_start - edge;
    positionAt(1) = m_start + edge;
    positionAt(2) = m_start + edge;
    positionAt(3) = m_start - edge;

    m_children.clear();

    const mivoTreeParameters& parameters = growth.parameters;
    m_life = truncated(growth.random.uniform(40.0f, 160.0f) * parameters.lifeTime);
    drawSproutPeriod(growth, parameters.rootBranchPeriod);
    const int32_t halfCount = m_segmentCount / 2;
    // Segments grown in one step: with 20 segments, a draw of 4 and a speed of 1 the rate is 5.
    // The same number is taken off the length in each step of withering.
    m_growthRate = truncated(static_cast<float>(growth.random.nextInt(halfCount) + 1) * parameters.growthSpeed);
    // Starting one before the first point makes a first period of 7 sprout at point 6. Point 7 has
    // just been grown by then, so the tangent between them exists.
    m_sproutIndex = -1;
    m_dying = false;
    m_head.reset();
}

void mivoTreeBranch::drawSproutPeriod(const mivoTreeGrowth& growth, float scale)
{
    const uint32_t drawn = growth.random.nextInt(m_segmentCount);
    // With 20 segments, a draw of 5 and a scale of 1 the period is 5 + 10 = 15 segments.
    m_sproutPeriod = truncated(static_cast<float>(drawn + m_segmentCount / 2) * scale);
    m_sproutCountdown = m_sproutPeriod;
}

void mivoTreeBranch::stepRoot(const mivoTreeGrowth& growth)
{
    // Angle and width are read again at each step, so a changed parameter shapes the segments
    // grown from now on and leaves the older ones as they are.
    m_angle = growth.parameters.rootRotation;
    m_halfWidth = growth.parameters.rootWidth;
    growRootSegment(growth);
    if (countDown(m_sproutCountdown))
    {
        sprout(growth);
        // Drawn after the sprout, because sprout moves its index on by the period that has just
        // run out.
        drawSproutPeriod(growth, growth.parameters.rootBranchPeriod);
    }
    stepChildren(growth);
}

void mivoTreeBranch::growRootSegment(const mivoTreeGrowth& growth)
{
    const int32_t count = m_segmentCount;
    m_direction = rotated(m_angle, m_direction).normalized();
    const mivoVector4 side = perpendicular(m_direction);
    // The tip wraps round the ring, so once the ring is full the new segment replaces the oldest
    // one.
    m_tipIndex = (m_tipIndex + 1) % count;

    m_tipPoint = m_tipPoint + m_direction * growth.parameters.segmentLength;
    m_points[m_tipIndex] = m_tipPoint;

    const int32_t quad = 4 * m_tipIndex;
    const int32_t previous = 4 * (m_tipIndex == 0 ? count - 1 : m_tipIndex - 1);
    const mivoVector4 across = side * m_halfWidth;
    // The back edge copies the front edge of the previous quad, leaving no gap at a bend. The
    // corners cross over, 3 to 0 and 2 to 1, because they run around each quad.
    positionAt(quad) = positionAt(previous + 3);
    positionAt(quad + 1) = positionAt(previous + 2);
    positionAt(quad + 2) = m_tipPoint + across;
    positionAt(quad + 3) = m_tipPoint - across;
    if (m_length < count)
        ++m_length;
}

void mivoTreeBranch::writeRootTexCoords(float headTextureLength)
{
    // The ramp moves with the tip, so the coordinates of the previous one are cleared before it is
    // written again.
    std::fill(m_vertices.begin(), m_vertices.begin() + vertexCount(), mivoVector4(0.0f, 0.0f, 0.0f, 0.0f));
    const int32_t rampLength = truncated(static_cast<float>(m_segmentCount) * headTextureLength);
    if (rampLength != 0)
        writeHeadRamp(rampLength);
}

void mivoTreeBranch::writeHeadRamp(int32_t rampLength)
{
    // A ramp of one quad spans the whole texture.
    const float step = rampLength == 1 ? 1.0f : 1.0f / (static_cast<float>(rampLength) - 1.0f);
    // For ten quads the step is 1/9: the tip quad runs from 8/9 to 1, the one behind it stays at
    // 8/9, and the tenth ends at 0.
    float t = 1.0f - step;
    int32_t quad = m_tipIndex;
    texCoordAt(4 * quad) = {0.0f, t, kRampMarker, 1.0f};
    texCoordAt(4 * quad + 1) = {1.0f, t, kRampMarker, 1.0f};
    texCoordAt(4 * quad + 2) = {1.0f, 1.0f, kRampMarker, 1.0f};
    texCoordAt(4 * quad + 3) = {0.0f, 1.0f, kRampMarker, 1.0f};

    bool wrapped = false;
    for (int32_t i = 1; i < rampLength; ++i)
    {
        int32_t previous = quad - 1;
        if (previous < 0)
        {
            // Passing the start of the ring once is normal, as the tip may be anywhere in it; a
            // second pass ends the walk.
            if (wrapped)
                break;
            wrapped = true;
            previous = m_segmentCount - 1;
        }
        texCoordAt(4 * previous) = {0.0f, t, kRampMarker, 1.0f};
        texCoordAt(4 * previous + 1) = {1.0f, t, kRampMarker, 1.0f};
        // The front edge takes the coordinates of the newer quad's back edge, so the ramp is
        // continuous across the joint.
        texCoordAt(4 * previous + 2) = texCoordAt(4 * quad + 1);
        texCoordAt(4 * previous + 3) = texCoordAt(4 * quad);
        quad = previous;
        t = t - step;
        if (t < 0.0f)
            break;
    }
}

void mivoTreeBranch::sprout(const mivoTreeGrowth& growth)
{
    const mivoTreeParameters& parameters = growth.parameters;
    const int32_t count = m_segmentCount;
    // The sum is made in 64 bits because a period may be as large as an int32_t allows. The
    // remainder of a negative sum is negative and is shifted back into the range of the points.
    const int64_t index = (static_cast<int64_t>(m_sproutIndex) + m_sproutPeriod) % count;
    m_sproutIndex = static_cast<int32_t>(index < 0 ? index + count : index);
    const int32_t i = m_sproutIndex;
    const mivoVector4& next = i == count - 1 ? m_points[0] : m_points[i + 1];
    const mivoVector4 tangent = (next - m_points[i]).normalized();

    const float sign = drawSide(growth.random) ? -1.0f : 1.0f;
    const mivoVector4 direction = rotated(sign * parameters.branchAngle, tangent);
    const float initialAngle = growth.random.uniform(-50.0f, 50.0f) * 0.01f * parameters.initialBend;
    const int32_t halfCount = count / 2;
    // With 20 segments, a draw of 5 and a factor of 0.5 the child gets (5 + 10) x 0.5 = 7
    // segments. Its share of 7/20 = 0.35 then decides whether it may sprout in turn.
    const int32_t childCount =
        truncated(static_cast<float>(growth.random.nextInt(halfCount) + halfCount) * parameters.childSegments);
    const bool childCanSprout =
        parameters.sproutingSegments <= static_cast<float>(childCount) / static_cast<float>(count);
    // A branch needs two points to have a direction and a half to draw from.
    bool made = childCount >= 2 && childCount <= kMaxSegmentCount;
    mivoTreePlantSize* plant = growth.plant;
    // Checked before the child exists, because its constructor adds it to the totals. A child
    // takes two vertices a segment, and a refusal is recorded in the full flag.
    if (made && plant &&
        (plant->branches >= kMaxPlantBranches || plant->vertices + 2 * int64_t(childCount) > kMaxPlantVertices))
    {
        plant->full = true;
        made = false;
    }
    if (made)
    {
        m_children.push_back(std::make_unique<mivoTreeBranch>(growth, m_points[i], direction, childCount, 2,
                                                              m_halfWidth * parameters.childWidth, initialAngle,
                                                              childCanSprout));
    }
    // growChild asks this flag before it counts down to a sprout, while stepRoot does not ask it.
    // It is not raised again when children die.
    if (static_cast<int64_t>(m_children.size()) >= parameters.maximumChildren)
        m_canSprout = false;
}

void mivoTreeBranch::stepChildren(const mivoTreeGrowth& growth)
{
    for (const std::unique_ptr<mivoTreeBranch>& child : m_children)
        child->stepChild(growth);
    // Erasing waits until the loop is done, as it would invalidate the iteration. Destroying a
    // child also takes its vertices and branches off the plant totals, which makes room for new
    // ones.
    std::erase_if(m_children, [](const std::unique_ptr<mivoTreeBranch>& child) { return child->dead(); });
}

void mivoTreeBranch::stepChild(const mivoTreeGrowth& growth)
{
    if (!m_dying)
    {
        if (m_life <= 0)
            startDying();
        else
            growChild(growth);
    }
    // Withering goes from the outside in: the children have to be gone and the head closed before
    // the branch itself gets shorter.
    if (m_dying && m_children.empty() && (!m_head || m_head->size() <= 0.0f))
    {
        if (m_length > 0)
            m_length -= m_growthRate;
    }
    // A head is made at full length, and the length does not shrink until the head has closed, so
    // this test still holds while the head is closing.
    if (m_length >= m_segmentCount && m_head)
        m_head->update(growth);
    stepChildren(growth);
}

void mivoTreeBranch::startDying()
{
    m_dying = true;
    m_life = 0;
    if (m_head)
        m_head->startClosing();
    // The whole subtree starts dying at once, whatever life its branches have left, since the
    // parent waits for them before it shrinks.
    for (const std::unique_ptr<mivoTreeBranch>& child : m_children)
        child->startDying();
}

void mivoTreeBranch::growChild(const mivoTreeGrowth& growth)
{
    const mivoTreeParameters& parameters = growth.parameters;
    const int32_t count = m_segmentCount;
    if (m_length < count)
    {
        // Stops at full length even in the middle of a step: at length 18 of 20 with a rate of 5,
        // two segments grow. They cost two of life, and the step itself one more.
        for (int32_t grown = 0; grown < m_growthRate && m_length < count; ++grown)
        {
            growChildSegment(growth);
            --m_life;
            if (m_canSprout && countDown(m_sproutCountdown))
            {
                sprout(growth);
                drawSproutPeriod(growth, parameters.branchPeriod);
            }
            ++m_length;
        }
    }
    else if (count <= truncated(parameters.headFraction * 100.0f) && !m_head)
    {
        const float drawn = static_cast<float>(growth.random.nextInt(count));
        // A draw of 5 out of 20 with a range of 2 and a minimum of 1 gives a size of 5/20 x 2 + 1
        // = 1.5.
        const float targetSize =
            drawn / static_cast<float>(count) * parameters.headSizeRange + parameters.headSizeMinimum;
        const int32_t cell = static_cast<int32_t>(growth.random.nextInt(4)) + 1;
        m_head = std::make_unique<mivoTreeBranchHead>(m_points[count - 1], m_direction, perpendicular(m_direction),
                                                      targetSize, cell);
    }
    --m_life;
}

void mivoTreeBranch::growChildSegment(const mivoTreeGrowth& growth)
{
    const int32_t count = m_segmentCount;
    // The start already fills point 0, so a branch of 20 segments has 19 points to add. The
    // twentieth call returns here while the caller still counts it into the length.
    if (m_tipIndex >= count - 1)
        return;
    const mivoTreeParameters& parameters = growth.parameters;
    // Past three quarters of the branch the bend is seven times stronger, which curls the end:
    // with 20 segments this begins after tip 15.
    const int32_t lastQuarter = static_cast<int32_t>(static_cast<int64_t>(count) * 3 / 4);
    m_direction = rotated(m_angle, m_direction).normalized();
    const mivoVector4 side = perpendicular(m_direction);

    const int32_t tip = m_tipIndex;
    if (parameters.sinusoidalBending == 1)
    {
        const uint32_t drawn = growth.random.nextInt(count);
        const float period = 6.2831854820251465f / static_cast<float>(static_cast<int64_t>(drawn) + count);
        const float sign = drawSide(growth.random) ? 1.0f : -1.0f;
        const float phase = static_cast<float>(static_cast<int32_t>(growth.random.nextInt(100)) - 49) * 0.02f;
        // The angle is set afresh from the sine here, whereas the other case adds to the previous
        // angle. In both cases it turns the next segment, as this one's direction is already
        // fixed.
        m_angle = std::sin(static_cast<float>(tip) * period + phase) * sign * 8.0f * parameters.bending;
        if (tip > lastQuarter)
            m_angle *= 7.0f;
    }
    else
    {
        float increment = growth.random.uniform(-100.0f, 100.0f) * 0.002f * parameters.bending;
        if (tip > lastQuarter)
            increment *= 7.0f;
        m_angle += increment;
    }

    ++m_tipIndex;
    m_tipPoint = m_tipPoint + m_direction * parameters.segmentLength;
    m_points[m_tipIndex] = m_tipPoint;
    // The width narrows toward half of its start: with 20 segments the factor is 0.75 at point 10
    // and 0.525 at point 19.
    const float taper = 1.0f - static_cast<float>(m_tipIndex) / (2.0f * static_cast<float>(count));
    const mivoVector4 across = side * m_halfWidth * taper;
    positionAt(2 * m_tipIndex) = m_tipPoint - across;
    positionAt(2 * m_tipIndex + 1) = m_tipPoint + across;
}
