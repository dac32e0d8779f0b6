#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class mivoBinaryCursor;

// Tangent type codes of animation-curve keys. 6 and 7 become smooth; the
// codes not listed keep the direction they were given.
enum mivoTangentType
{
    kMivoTangentFixed = 1,
    kMivoTangentLinear = 2,
    kMivoTangentFlat = 3,
    kMivoTangentSmooth = 4,
    kMivoTangentStep = 5,
    kMivoTangentClamped = 8,
};

// What a curve gives before its first key and after its last.
enum mivoInfinityMode
{
    kMivoInfinityConstant = 0,
    kMivoInfinityLinear = 1,
    kMivoInfinityCycle = 3,
    kMivoInfinityCycleWithOffset = 4,
    kMivoInfinityOscillate = 5,
};

// One key of an animation curve: time, value, and the directions of the two
// tangents as angles (lengths are not kept), with a tangent type each.
class mivoAnimCurveKey
{
public:
    // Angle stored for a tangent that is not set.
    static constexpr float kNotSet = 6.2831855f;

    mivoAnimCurveKey() = default;
    mivoAnimCurveKey(float time, float value, float inX, float inY, float outX, float outY, int inType, int outType);

    float time() const { return m_time; }
    float value() const { return m_value; }
    void setTime(float time) { m_time = time; }
    void setValue(float value) { m_value = value; }

    // Unit direction of a tangent, or (0, 0) when it is not set.
    void inTangent(float& x, float& y) const;
    void outTangent(float& x, float& y) const;
    // Keeps only the direction; (0, 0) unsets the tangent.
    void setInTangent(float x, float y);
    void setOutTangent(float x, float y);

    int inTangentType() const { return m_tangentTypes >> 4; }
    int outTangentType() const { return m_tangentTypes & 0xF; }
    // Types are four bits wide; higher bits are dropped.
    void setInTangentType(int type);
    void setOutTangentType(int type);

    // The key's 32-byte record of the binary form.
    void write(std::ostream& file) const;
    // Reads a 32-byte record and advances the cursor; false (logged, key
    // unchanged) when the record is incomplete. A record holding a float
    // that is no finite number leaves the key unchanged too, and says
    // which in nonFinite (see firstNonFinite); it is emptied otherwise.
    bool read(mivoBinaryCursor& cursor, std::string& nonFinite);

private:
    float m_inAngle = kNotSet;
    float m_outAngle = kNotSet;
    float m_time = 0.0f;
    float m_value = 0.0f;
    uint8_t m_tangentTypes = 0;
};

// A default key from the process-wide key pool. Keys are never given back:
// freeAnimCurveKey does nothing and keys live until the program ends.
mivoAnimCurveKey* allocateAnimCurveKey();
void freeAnimCurveKey(mivoAnimCurveKey* key);

// A function of time given by keys in ascending time order. Between two keys
// it is a cubic (Hermite, or Bezier in time and value for weighted curves);
// outside them it follows the pre- and post-infinity modes.
//
// Whoever sets keys calls computeTangents once afterwards. Evaluation keeps
// the last key and segment found, so evaluating near the previous time is
// cheap; the caches make a curve unfit for two threads at once.
class mivoAnimCurve
{
public:
    mivoAnimCurve();
    ~mivoAnimCurve();

    mivoAnimCurve(const mivoAnimCurve&) = delete;
    mivoAnimCurve& operator=(const mivoAnimCurve&) = delete;

    void clearKeys();
    // n fresh default keys.
    void resizeKeys(int count);
    int keyCount() const { return static_cast<int>(m_keys.size()); }
    mivoAnimCurveKey* key(int index) const { return m_keys[index]; }

    bool isWeighted() const { return m_weighted != 0; }
    void setWeighted(bool weighted) { m_weighted = weighted ? 1 : 0; }
    // Set by computeTangents: one value everywhere and flat tangents.
    bool isStatic() const { return m_static != 0; }
    int32_t preInfinity() const { return m_preInfinity; }
    int32_t postInfinity() const { return m_postInfinity; }
    void setPreInfinity(int32_t mode) { m_preInfinity = mode; }
    void setPostInfinity(int32_t mode) { m_postInfinity = mode; }

    // The binary form: pre- and post-infinity, weighted flag, key count, keys.
    void write(std::ostream& file) const;
    // Replaces the keys by those of the binary form and computes the
    // tangents. A key count that the remaining bytes cannot hold is refused
    // (logged, no keys, cursor at the end) and gives false. A key holding a
    // float that is no finite number is left out, with a warning.
    bool read(mivoBinaryCursor& cursor);
    // Moves the cursor over one binary form without reading it into a curve;
    // a bad key count is refused as by read.
    static bool skip(mivoBinaryCursor& cursor);

    // Turns the tangent types into directions (linear, flat, smooth, clamped,
    // step ...) and decides whether the curve is static.
    void computeTangents();
    // Recomputes only the smooth tangents, for keys moved by code.
    void recomputeSmoothTangents();

    float evaluate(float x);

private:
    void emptyCaches();
    float evaluateAt(float x, int depth);
    float infinityValue(float x, bool afterLast, int depth);
    void buildSegment(int startKey);
    void buildHermite(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
    void buildBezier(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
    float bezierValue(float x) const;

    std::vector<mivoAnimCurveKey*> m_keys;
    int32_t m_weighted = 0;
    int32_t m_static = 0;
    int32_t m_preInfinity = kMivoInfinityConstant;
    int32_t m_postInfinity = kMivoInfinityConstant;

    int m_cachedKey = -1;

    int m_segmentStart = -1;
    uint8_t m_segmentIsStep = 0;
    uint8_t m_segmentIsLinear = 0;
    float m_segmentStartTime = 0.0f;
    float m_segmentEndTime = 0.0f;
    // Time coefficients of a Bezier segment, or the Hermite coefficients,
    // constant term first.
    float m_segmentCoefficients[4] = {};
    float m_valueCoefficients[4] = {};
};
