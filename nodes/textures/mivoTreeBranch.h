#pragma once

#include "core/mivoVector4.h"

#include <cstdint>
#include <memory>
#include <vector>

class mivoRandom;
struct mivoTreeParameters;

// What a whole plant holds: its branches count themselves in when they are
// made and out when they are deleted. `full` tells that a child was not
// sprouted because the plant held its most.
struct mivoTreePlantSize
{
    int64_t vertices = 0;
    int32_t branches = 0;
    bool full = false;
};

// What one growth step of the plant reads: the plant's one generator, the
// parameters as they are at this step and the plant's wobble clock, and the
// plant's size (none: a branch on its own, bounded by no plant's most).
struct mivoTreeGrowth
{
    mivoRandom& random;
    const mivoTreeParameters& parameters;
    float wobbleClock;
    mivoTreePlantSize* plant = nullptr;
};

// The square opening at the tip of a fully grown branch: it grows to its
// target size, wobbles there, and shrinks away once its branch starts dying.
// Its vertex block is one quad: 4 texture coordinates, then 4 positions; the
// third texture coordinate is its cell (1 to 4) in the head texture's 2 x 2
// atlas.
class mivoTreeBranchHead
{
public:
    // At the branch's last point, facing along its direction; draws nothing
    // from the generator (the caller draws the size and the cell).
    mivoTreeBranchHead(const mivoVector4& position, const mivoVector4& direction, const mivoVector4& side,
                       float targetSize, int32_t cell);

    void update(const mivoTreeGrowth& growth);
    void startClosing() { m_closing = true; }

    const mivoVector4& position() const { return m_position; }
    const mivoVector4& direction() const { return m_direction; }
    const mivoVector4& side() const { return m_side; }
    float size() const { return m_size; }
    float targetSize() const { return m_targetSize; }
    float amplitude() const { return m_amplitude; }
    bool closing() const { return m_closing; }
    const mivoVector4* vertices() const { return m_vertices; }
    const float* vertexBlock() const { return &m_vertices[0].x; }

private:
    void wobble(float clock);
    void build(float size, const mivoVector4& direction, const mivoVector4& side);

    mivoVector4 m_position;
    mivoVector4 m_direction;
    mivoVector4 m_side;
    mivoVector4 m_vertices[8];
    float m_size;
    float m_targetSize;
    float m_amplitude;
    bool m_closing = false;
};

// One branch of the plant: a centre line of at most N points and the quads
// drawn along it. The root (K = 4, separate quads) keeps only its last N
// points as a ring and crawls on for ever; a child (K = 2, a quad strip)
// grows segment by segment, sprouts children of its own, opens a head
// square when fully grown, and after its life dies back: its children die,
// its head closes, then it retracts until it is removed. Every random
// number comes from the plant's one generator, in the order of the steps.
class mivoTreeBranch
{
public:
    using Children = std::vector<std::unique_ptr<mivoTreeBranch>>;

    // The most points one branch holds (the root's "nseg", a child's count
    // from "ctps"): a root of 2^18 vertices, some 10 MB.
    static constexpr int32_t kMaxSegmentCount = 1 << 16;
    // The most one plant holds: 2^22 vertices (some 170 MB with their
    // points) in at most 2^14 branches, each one draw of the picture. A plant
    // whose children grow longer than their parents ("ctps" above 1) or live
    // on and on ("lt") would otherwise grow without end.
    static constexpr int64_t kMaxPlantVertices = int64_t(1) << 22;
    static constexpr int32_t kMaxPlantBranches = 1 << 14;

    // Stores the values (direction normalised), allocates the N points and
    // the vertex block, then resets, which draws life, period and growth
    // rate. N must be at least 2.
    mivoTreeBranch(const mivoTreeGrowth& growth, const mivoVector4& start, const mivoVector4& direction,
                   int32_t segmentCount, int32_t verticesPerSegment, float halfWidth, float initialAngle,
                   bool canSprout);
    ~mivoTreeBranch();

    mivoTreeBranch(const mivoTreeBranch&) = delete;
    mivoTreeBranch& operator=(const mivoTreeBranch&) = delete;

    // Back to the start: tip, direction, angle, an empty shape, no children,
    // no head; draws life, sprout period and growth rate anew.
    void reset(const mivoTreeGrowth& growth);
    // The root's step: one segment turned by "rootrot", a sprout when the
    // countdown runs out, then the children's steps. The root's texture
    // coordinates are left to writeRootTexCoords.
    void stepRoot(const mivoTreeGrowth& growth);
    // The root's texture coordinates as a step leaves them: all cleared,
    // then the head ramp of N x "headTextureLength" quads behind the tip.
    // A step would rewrite them whole, so a run of steps writes them once,
    // after its last, with that step's "headTextureLength".
    void writeRootTexCoords(float headTextureLength);
    // A child's step: grows, or dies back once its life has run out (its
    // children and head first, then its length), then its children's steps.
    void stepChild(const mivoTreeGrowth& growth);

    // Sprouts a child at the next sprout index; a child that would have fewer
    // than 2 points, or more than kMaxSegmentCount, or not fit the plant's
    // most, is not made.
    void sprout(const mivoTreeGrowth& growth);
    // Draws the sprout period (and countdown) from the scale given.
    void drawSproutPeriod(const mivoTreeGrowth& growth, float scale);

    int32_t segmentCount() const { return m_segmentCount; }
    int32_t length() const { return m_length; }
    int32_t life() const { return m_life; }
    int32_t verticesPerSegment() const { return m_verticesPerSegment; }
    int32_t vertexCount() const { return m_segmentCount * m_verticesPerSegment; }
    int32_t tipIndex() const { return m_tipIndex; }
    const mivoVector4& start() const { return m_start; }
    const mivoVector4& initialDirection() const { return m_initialDirection; }
    const mivoVector4& direction() const { return m_direction; }
    const mivoVector4& tipPoint() const { return m_tipPoint; }
    const std::vector<mivoVector4>& points() const { return m_points; }
    // N x K texture coordinates, then N x K positions.
    const std::vector<mivoVector4>& vertices() const { return m_vertices; }
    const float* vertexBlock() const { return &m_vertices[0].x; }
    const mivoVector4& texCoord(int32_t vertex) const { return m_vertices[vertex]; }
    const mivoVector4& position(int32_t vertex) const { return m_vertices[vertexCount() + vertex]; }
    float halfWidth() const { return m_halfWidth; }
    int32_t sproutPeriod() const { return m_sproutPeriod; }
    int32_t sproutCountdown() const { return m_sproutCountdown; }
    int32_t sproutIndex() const { return m_sproutIndex; }
    float initialAngle() const { return m_initialAngle; }
    float angle() const { return m_angle; }
    bool dying() const { return m_dying; }
    int32_t growthRate() const { return m_growthRate; }
    bool canSprout() const { return m_canSprout; }
    const Children& children() const { return m_children; }
    const mivoTreeBranchHead* head() const { return m_head.get(); }

private:
    void stepChildren(const mivoTreeGrowth& growth);
    void startDying();
    void growChild(const mivoTreeGrowth& growth);
    void growChildSegment(const mivoTreeGrowth& growth);
    void growRootSegment(const mivoTreeGrowth& growth);
    void writeHeadRamp(int32_t rampLength);
    bool dead() const { return m_life <= 0 && m_length <= 0; }

    mivoVector4& texCoordAt(int32_t vertex) { return m_vertices[vertex]; }
    mivoVector4& positionAt(int32_t vertex) { return m_vertices[vertexCount() + vertex]; }

    int32_t m_segmentCount;
    int32_t m_length = 0;
    int32_t m_life = 0;
    int32_t m_verticesPerSegment;
    int32_t m_tipIndex = 0;
    mivoVector4 m_start;
    mivoVector4 m_initialDirection;
    mivoVector4 m_direction;
    mivoVector4 m_tipPoint;
    std::vector<mivoVector4> m_points;
    std::vector<mivoVector4> m_vertices;
    float m_halfWidth;
    int32_t m_sproutPeriod = 0;
    int32_t m_sproutCountdown = 0;
    int32_t m_sproutIndex = -1;
    float m_initialAngle;
    float m_angle;
    bool m_dying = false;
    int32_t m_growthRate = 0;
    bool m_canSprout;
    Children m_children;
    std::unique_ptr<mivoTreeBranchHead> m_head;
    mivoTreePlantSize* m_plant;
};
