/*
 * Evaluates keyframed curves and carries them to and from a little-endian binary form. Reading
 * fills the key list, leaves out keys with non-finite floats, then settles tangent types and
 * directions and notes whether the curve is constant. Evaluation finds the two keys around a time,
 * turns them into polynomial coefficients and computes the value from those; a time outside the
 * keys is held, extended along a tangent or mapped back inside. The last key and segment are
 * cached between calls, so evaluating changes the object, and code that alters keys must empty the
 * caches before the next evaluation.
 */
#include "graph/mivoAnimCurve.h"

#include "core/mivoLog.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoObjectPool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

namespace
{
// Upper bound of a usable tangent angle: angleToDirection reads anything not below it as "no
// direction".
constexpr float kPi = 3.1415927f;
// Slope that stands for "vertical" where a real one would be infinite.
constexpr float kSteepSlope = 5729578.0f;
// The Hermite segment's stand-in for a vertical end slope.
constexpr float kHermiteSteepSlope = 729577.9375f;
// An absolute difference in value, not a fraction of the curve's range.
constexpr float kClampedNearness = 0.05f;
constexpr double kRootTolerance = 1e-7;
// Evaluations at depth 0 and 1 may enter infinityValue; at depth 2 the end values are held
// instead.
constexpr int kMaxInfinityDepth = 2;

// Converts both ways, since swapping the bytes twice restores the word; writeWord and wordAt share
// it.
uint32_t littleEndian(uint32_t word)
{
    if constexpr (std::endian::native == std::endian::big)
        return __builtin_bswap32(word);
    return word;
}

void writeWord(std::ostream& file, uint32_t word)
{
    const uint32_t bytes = littleEndian(word);
    file.write(reinterpret_cast<const char*>(&bytes), sizeof(bytes));
}

// Stores the float's exact bit pattern, so a value read back is identical, negative zero included.
void writeFloat(std::ostream& file, float value)
{
    writeWord(file, std::bit_cast<uint32_t>(value));
}

// The index counts words, not bytes. Copying with memcpy lets the bytes start at any address,
// where a cast pointer would need alignment.
uint32_t wordAt(const uint8_t* bytes, int index)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes + 4 * index, sizeof(word));
    return littleEndian(word);
}

struct Tangent
{
    float x = 0.0f;
    float y = 0.0f;
};

// Gives a unit vector, or the zero vector for an angle of kPi or more. A NaN angle fails the
// comparison and gives zero too. buildSegment takes a zero outgoing direction as a step, so this
// result carries meaning.
void angleToDirection(float angle, float& x, float& y)
{
    if (angle < kPi)
    {
        x = std::cos(angle);
        y = std::sin(angle);
    }
    else
    {
        x = 0.0f;
        y = 0.0f;
    }
}

// Keeps only the direction: (3, 3) and (1, 1) both become a quarter of pi, and angleToDirection
// returns about (0.707, 0.707) for either. The zero vector has no angle and gets the marker
// instead.
float directionToAngle(float x, float y)
{
    return x == 0.0f && y == 0.0f ? mivoAnimCurveKey::kNotSet : std::atan2(y, x);
}

// Unit length; a vertical direction is tilted just off the vertical so that
// slopes stay finite.
Tangent normalized(Tangent t)
{
    const float length = std::sqrt(t.x * t.x + t.y * t.y);
    if (length != 0.0f)
    {
        t.x /= length;
        t.y /= length;
    }
    // Replaces a vertical by x = 0.0001 and y = 572.9578 with its sign kept, a slope of about
    // 5729578. This result is not of unit length, but storing it as an angle drops the length
    // anyway. The zero vector passes through unchanged, which keeps step tangents recognisable.
    if (t.x == 0.0f && t.y != 0.0f)
    {
        t.y = 0.0001f * kSteepSlope * (t.y > 0.0f ? 1.0f : -1.0f);
        t.x = 0.0001f;
    }
    return t;
}

Tangent towards(const mivoAnimCurveKey& from, const mivoAnimCurveKey& to)
{
    return {to.time() - from.time(), to.value() - from.value()};
}

// The smooth direction at k: along the line through its neighbours, or
// towards the only neighbour.
void smoothDirections(const mivoAnimCurveKey* p, const mivoAnimCurveKey& k, const mivoAnimCurveKey* q, Tangent& in,
                      Tangent& out)
{
    if (p == nullptr && q == nullptr)
    {
        in = out = {1.0f, 0.0f};
    }
    else if (p == nullptr)
    {
        in = out = towards(k, *q);
    }
    else if (q == nullptr)
    {
        in = out = towards(*p, k);
    }
    else
    {
        // The key's own value plays no part here. With neighbours at (0, 0) and (3, 6) and the key
        // at time 1, the slope is 2, so in is (1, 2) and out is (2, 4): one direction, with
        // lengths following the distance to each neighbour.
        const float span = q->time() - p->time();
        // Neighbours at nearly the same time would divide by almost zero, so the steep slope
        // stands in, upwards whichever way the values go.
        const float slope = span < 0.0001f ? kSteepSlope : (q->value() - p->value()) / span;
        const float before = k.time() - p->time();
        const float after = q->time() - k.time();
        in = {before, slope * before};
        out = {after, slope * after};
    }
}

// --- Real roots of polynomials of degree 3 at most.

struct Roots
{
    static constexpr int kCapacity = 8;
    double values[kCapacity] = {};
    int count = 0;

    // A root within the tolerance of the previous one merges with it.
    void add(double root, double tolerance)
    {
        // Only the last root is compared, so merging works only if roots arrive in ascending
        // order. Without it, a root on the border of two pieces could be counted twice, and
        // bezierValue accepts a single root only.
        if (count > 0 && std::fabs(root - values[count - 1]) <= tolerance)
        {
            values[count - 1] = 0.5 * (values[count - 1] + root);
            return;
        }
        // Roots beyond the capacity are dropped.
        if (count < kCapacity)
            values[count++] = root;
    }
};

// Horner's scheme, constant coefficient first: for {1, 2, 3} at x = 2 it computes 3, then 3 * 2 +
// 2 = 8, then 8 * 2 + 1 = 17.
double polynomialValue(const double* coefficients, int degree, double x)
{
    double value = coefficients[degree];
    for (int i = degree - 1; i >= 0; --i)
        value = value * x + coefficients[i];
    return value;
}

// Brent's method on [a, b], where the polynomial changes sign.
double zeroin(const double* coefficients, int degree, double a, double b, double fa, double fb)
{
    // Through the loop b is the best estimate, a the one before it, and c a point where the sign
    // is opposite to b's, so the root stays between b and c. The caller must pass fa and fb with
    // opposite signs. d is the current step and e the one before.
    double c = a;
    double fc = fa;
    double d = b - a;
    double e = d;
    for (int iteration = 0; iteration < 100; ++iteration)
    {
        // The new estimate has fallen on c's side of the root, so the previous one becomes the far
        // end of the bracket.
        if ((fb > 0.0) == (fc > 0.0))
        {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        // Swaps so that b has the smaller absolute value; the returned estimate is then the better
        // end of the bracket.
        if (std::fabs(fc) < std::fabs(fb))
        {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        // Relative to the size of b, so it shrinks towards zero for a root near zero; the exact
        // test for fb and the iteration cap also end the loop.
        const double tolerance = 2.0 * kRootTolerance * std::fabs(b);
        const double middle = 0.5 * (c - b);
        if (std::fabs(middle) <= tolerance || fb == 0.0)
            return b;
        if (std::fabs(e) >= tolerance && std::fabs(fa) > std::fabs(fb))
        {
            // Inverse quadratic interpolation, or secant when only two points differ.
            const double s = fb / fa;
            double p;
            double q;
            if (a == c)
            {
                p = 2.0 * middle * s;
                q = 1.0 - s;
            }
            else
            {
                const double qa = fa / fc;
                const double r = fb / fc;
                p = s * (2.0 * middle * qa * (qa - r) - (b - a) * (r - 1.0));
                q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
            }
            // Makes p non-negative and moves the sign into q, so the test below can compare sizes.
            if (p > 0.0)
                q = -q;
            else
                p = -p;
            // Takes the interpolated step only if it stays within three quarters of the way to c
            // and is less than half of the step before last. Otherwise it bisects, which halves
            // the bracket whatever the polynomial's shape.
            if (2.0 * p < std::min(3.0 * middle * q - std::fabs(tolerance * q), std::fabs(e * q)))
            {
                e = d;
                d = p / q;
            }
            else
            {
                d = middle;
                e = d;
            }
        }
        else
        {
            d = middle;
            e = d;
        }
        a = b;
        fa = fb;
        // Moves at least by the tolerance, towards c; a smaller step could leave b practically in
        // place.
        b += std::fabs(d) > tolerance ? d : (middle > 0.0 ? tolerance : -tolerance);
        fb = polynomialValue(coefficients, degree, b);
    }
    return b;
}

// Appends the roots in [a, b] (ends included or not) in ascending order.
// The derivative's roots split the range into pieces on which the
// polynomial is monotonic. False when the coefficients are too small
// against the range to say anything.
bool findRoots(const double* given, int degree, double a, bool includeA, double b, bool includeB, Roots& roots)
{
    double c[4] = {};
    double sum = 0.0;
    for (int i = 0; i <= degree; ++i)
    {
        c[i] = given[i];
        sum += std::fabs(c[i]);
    }
    // Grows with the range and the degree: for a cubic on [0, 1] it is 1 * 4 * 1e-7 = 4e-7. After
    // the division by sum the absolute coefficients add up to 1, so this one threshold suits large
    // and small polynomials alike.
    const double e = (std::fabs(a) + std::fabs(b)) * (degree + 1) * kRootTolerance;
    if (e >= sum)
        return false;
    for (int i = 0; i <= degree; ++i)
        c[i] /= sum;
    // A negligible leading coefficient would make the division below blow up or add meaningless
    // turning points, so the polynomial is treated as one of lower degree.
    while (degree > 0 && std::fabs(c[degree]) < e)
        --degree;
    // What remains is a constant that is not near zero, so it has no roots; this is still a valid
    // answer.
    if (degree == 0)
        return true;

    if (degree == 1)
    {
        double r = -c[0] / c[1];
        // An included end widens the range by e and an excluded one narrows it by e. For [0, 1]
        // with both ends included, a root computed as -1e-8 is accepted and then moved to 0, so
        // callers get no value outside the range.
        const bool aboveA = includeA ? a < r + e : a < r - e;
        const bool belowB = includeB ? b > r - e : b > r + e;
        if (aboveA && belowB)
        {
            if (includeA && r < a)
                r = a;
            if (includeB && r > b)
                r = b;
            roots.add(r, e);
        }
        return true;
    }

    double derivative[3] = {};
    for (int i = 1; i <= degree; ++i)
        derivative[i - 1] = i * c[i];
    // Turning points on the ends themselves would split nothing, so both ends are excluded. The
    // recursion stops at degree 1, which is solved directly.
    Roots turning;
    if (!findRoots(derivative, degree - 1, a, false, b, false, turning))
        return false;

    // Room for as many turning points as Roots can hold, plus b as the end of the last piece.
    double ends[Roots::kCapacity + 1];
    int endCount = 0;
    for (int i = 0; i < turning.count; ++i)
        ends[endCount++] = turning.values[i];
    ends[endCount++] = b;

    double start = a;
    double startValue = polynomialValue(c, degree, a);
    if (includeA && std::fabs(startValue) <= e)
        roots.add(a, e);
    for (int k = 0; k < endCount; ++k)
    {
        const bool last = k == endCount - 1;
        const double end = ends[k];
        const double endValue = polynomialValue(c, degree, end);
        // Catches a root where the curve touches zero without crossing it, which the sign test
        // further down cannot see.
        if (std::fabs(endValue) < e && (!last || includeB))
        {
            roots.add(end, e);
            // The next piece starts at a root; look no further into it
            // unless it is the last.
            if (k + 1 < endCount - 1)
                ++k;
            start = ends[k];
            startValue = polynomialValue(c, degree, start);
            continue;
        }
        // The piece is monotonic, so a sign change means exactly one root in it and no change
        // means none.
        if (startValue * endValue < 0.0)
        {
            if (std::fabs(startValue) < kRootTolerance)
                roots.add(start, e);
            else if (std::fabs(endValue) < kRootTolerance)
                roots.add(end, e);
            else
                roots.add(zeroin(c, degree, start, end, startValue, endValue), e);
        }
        start = end;
        startValue = endValue;
    }
    return true;
}

// Power-form coefficients (constant first) of the cubic Bezier over four
// control values.
void bezierPowerForm(double p0, double p1, double p2, double p3, float* coefficients)
{
    // Works from differences of neighbouring controls. Controls 0, 0, 1, 1 give differences 0, 1,
    // 0 and coefficients 0, 0, 3, -2, that is 3t^2 - 2t^3.
    const double first = p1 - p0;
    const double second = p2 - p1;
    const double third = p3 - p2;
    coefficients[0] = static_cast<float>(p0);
    coefficients[1] = static_cast<float>(3.0 * first);
    coefficients[2] = static_cast<float>(3.0 * (second - first));
    coefficients[3] = static_cast<float>(third - second - (second - first));
}

// Keeps the Bezier's inner time controls u1 <= 4/3 and w = 1 - u2 in the
// region where the time curve stays monotonic.
void constrainTimeControls(double& u1, double& u2)
{
    constexpr double kEpsilon = 1e-7;
    double w = 1.0 - u2;
    if (u1 < 0.0)
        u1 = 0.0;
    if (w < 0.0)
        w = 0.0;
    if ((u1 > 1.0 || w > 1.0) && u1 * (u1 + w - 2.0) + w * (w - 2.0) + 1.0 + kEpsilon > 0.0)
    {
        // At u1 = 4/3 the two bounds on w meet at 1/3, and beyond it the square root below would
        // have a negative argument. This branch must therefore come first.
        if (u1 + kEpsilon >= 4.0 / 3.0)
        {
            u1 = 4.0 / 3.0 - kEpsilon;
            w = 1.0 / 3.0 - kEpsilon;
        }
        else
        {
            // Solves the border of the region for w with u1 fixed, then moves w just inside. For
            // u1 = 1.2 and w = 1: b = -0.8, a = 0.2, c is about 0.693 and r about 0.746, so w
            // drops to about 0.746 and u2 rises from 0 to about 0.254.
            const double b = u1 - 2.0;
            const double a = u1 - 1.0;
            const double c = std::sqrt(b * b - 4.0 * a * a);
            const double r = (c - b) / 2.0;
            if (r < w + kEpsilon)
                w = r - kEpsilon;
            else
                w = std::max(w, kEpsilon + (-b - c) / 2.0);
        }
    }
    u2 = 1.0 - w;
}
} // namespace

// --- Keys.

mivoAnimCurveKey::mivoAnimCurveKey(float time, float value, float inX, float inY, float outX, float outY, int inType,
                                   int outType)
    : m_time(time), m_value(value)
{
    setInTangent(inX, inY);
    setOutTangent(outX, outY);
    setInTangentType(inType);
    setOutTangentType(outType);
}

void mivoAnimCurveKey::inTangent(float& x, float& y) const
{
    angleToDirection(m_inAngle, x, y);
}

void mivoAnimCurveKey::outTangent(float& x, float& y) const
{
    angleToDirection(m_outAngle, x, y);
}

void mivoAnimCurveKey::setInTangent(float x, float y)
{
    m_inAngle = directionToAngle(x, y);
}

void mivoAnimCurveKey::setOutTangent(float x, float y)
{
    m_outAngle = directionToAngle(x, y);
}

void mivoAnimCurveKey::setInTangentType(int type)
{
    // Two types share one byte, the incoming one in the high four bits and the outgoing one in the
    // low four. Types 2 and 3 give 0x23. Higher bits of a type are cut off, so a value from a file
    // cannot disturb the other side.
    m_tangentTypes = static_cast<uint8_t>((m_tangentTypes & 0x0F) | ((type & 0xF) << 4));
}

void mivoAnimCurveKey::setOutTangentType(int type)
{
    m_tangentTypes = static_cast<uint8_t>((m_tangentTypes & 0xF0) | (type & 0xF));
}

// Writes 32 bytes: six floats and two words. readCurveHeader and skip count on this size. Tangents
// go out as direction vectors, not as the stored angles.
void mivoAnimCurveKey::write(std::ostream& file) const
{
    float inX;
    float inY;
    float outX;
    float outY;
    inTangent(inX, inY);
    outTangent(outX, outY);
    for (const float field : {m_time, m_value, inX, inY, outX, outY})
        writeFloat(file, field);
    writeWord(file, static_cast<uint32_t>(inTangentType()));
    writeWord(file, static_cast<uint32_t>(outTangentType()));
}

// False means the data ran out. A non-finite float still gives true, with the text in nonFinite
// filled and the key left as it was; both reads come first, so the cursor stands at the next key
// either way.
bool mivoAnimCurveKey::read(mivoBinaryCursor& cursor, std::string& nonFinite)
{
    float fields[6];
    uint8_t types[8];
    if (!cursor.readFloats(fields, 6) || !cursor.read(types, sizeof(types)))
        return false;
    nonFinite = firstNonFinite(fields, 6);
    if (!nonFinite.empty())
        return true;
    m_time = fields[0];
    m_value = fields[1];
    setInTangent(fields[2], fields[3]);
    setOutTangent(fields[4], fields[5]);
    setInTangentType(static_cast<int>(wordAt(types, 0)));
    setOutTangentType(static_cast<int>(wordAt(types, 1)));
    return true;
}

mivoAnimCurveKey* allocateAnimCurveKey()
{
    return mivoObjectPool<mivoAnimCurveKey>::create();
}

// Does nothing, so a key dropped from a curve is not destroyed by this call; its storage came from
// the pool.
void freeAnimCurveKey(mivoAnimCurveKey*) {}

// --- Curve.

mivoAnimCurve::mivoAnimCurve() = default;

mivoAnimCurve::~mivoAnimCurve()
{
    clearKeys();
}

void mivoAnimCurve::clearKeys()
{
    for (mivoAnimCurveKey* key : m_keys)
        freeAnimCurveKey(key);
    m_keys.clear();
    emptyCaches();
}

// Replaces every pointer, those already present included, with a new key. Callers that hold keys
// should clear them first, as read does.
void mivoAnimCurve::resizeKeys(int count)
{
    m_keys.resize(static_cast<size_t>(count));
    for (mivoAnimCurveKey*& key : m_keys)
        key = allocateAnimCurveKey();
    emptyCaches();
}

// A cached key of -1 sends evaluateAt to its full search, and a segment start of -1 equals no real
// index, so the next interpolation rebuilds the coefficients.
void mivoAnimCurve::emptyCaches()
{
    m_cachedKey = -1;
    m_segmentStart = -1;
}

// A header of four words, 16 bytes with the key count last, followed by the keys; readCurveHeader
// expects this order.
void mivoAnimCurve::write(std::ostream& file) const
{
    writeWord(file, static_cast<uint32_t>(m_preInfinity));
    writeWord(file, static_cast<uint32_t>(m_postInfinity));
    writeWord(file, static_cast<uint32_t>(m_weighted));
    writeWord(file, static_cast<uint32_t>(m_keys.size()));
    for (const mivoAnimCurveKey* key : m_keys)
        key->write(file);
}

namespace
{
// Reads the header of a binary form and checks that its keys fit the bytes
// that remain; a bad count is logged and moves the cursor to the end.
bool readCurveHeader(mivoBinaryCursor& cursor, uint8_t (&header)[16], int32_t& count)
{
    if (!cursor.read(header, sizeof(header)))
        return false;
    count = static_cast<int32_t>(wordAt(header, 3));
    if (count < 0)
    {
        logError("parseError animation curve: negative key count " + std::to_string(count));
        cursor.loseStep();
        return false;
    }
    // Checked before any key is allocated, so a false count cannot demand huge memory. The product
    // is taken in 64 bits because a count of 2147483647 times 32 would wrap in 32.
    if (static_cast<uint64_t>(count) * 32u > cursor.remaining())
    {
        logError("parseError animation curve: " + std::to_string(count) + " keys do not fit the binary data (" +
                 std::to_string(cursor.remaining()) + " bytes left)");
        cursor.loseStep();
        return false;
    }
    return true;
}
} // namespace

// Applies the same header checks as read but creates no keys, so both refuse the same counts and
// leave the cursor at the same place on success.
bool mivoAnimCurve::skip(mivoBinaryCursor& cursor)
{
    uint8_t header[16];
    int32_t count = 0;
    return readCurveHeader(cursor, header, count) && cursor.skip(static_cast<size_t>(count) * 32u);
}

bool mivoAnimCurve::read(mivoBinaryCursor& cursor)
{
    // Comes before the header is read, so after a failed read the curve has no keys and evaluates
    // to 0.
    clearKeys();
    uint8_t header[16];
    int32_t count = 0;
    if (!readCurveHeader(cursor, header, count))
        return false;
    m_preInfinity = static_cast<int32_t>(wordAt(header, 0));
    m_postInfinity = static_cast<int32_t>(wordAt(header, 1));
    m_weighted = wordAt(header, 2) != 0 ? 1 : 0;
    resizeKeys(count);
    int32_t leftOut = 0;
    std::string first;
    std::vector<mivoAnimCurveKey*> kept;
    for (int32_t k = 0; k < count; ++k)
    {
        std::string nonFinite;
        // The result can be ignored because the header check has already made sure that the bytes
        // of all keys are there.
        m_keys[k]->read(cursor, nonFinite);
        if (nonFinite.empty())
            kept.push_back(m_keys[k]);
        else if (leftOut++ == 0)
            first = "key " + std::to_string(k + 1) + ": " + nonFinite;
    }
    m_keys = std::move(kept);
    if (leftOut > 0)
        logWarning("animation curve: " + std::to_string(leftOut) + " of its " + std::to_string(count) +
                   " keys in the binary file hold a float that is no finite number (the first, " + first +
                   "): they are left out");
    // Has to wait until the bad keys are gone, since tangents depend on the neighbours that
    // remain.
    computeTangents();
    return true;
}

// Resolves each key's types and directions from the times and values of its neighbours, not from
// their tangents, so the loop order does not matter. The resolved types are written back: clamped
// becomes flat or smooth, and 6 and 7 become smooth. A second run therefore starts from the new
// types and can give 6 and 7 a different direction than the first did.
void mivoAnimCurve::computeTangents()
{
    const int count = keyCount();
    for (int i = 0; i < count; ++i)
    {
        mivoAnimCurveKey& k = *m_keys[i];
        const mivoAnimCurveKey* p = i > 0 ? m_keys[i - 1] : nullptr;
        const mivoAnimCurveKey* q = i + 1 < count ? m_keys[i + 1] : nullptr;
        int inType = k.inTangentType();
        int outType = k.outTangentType();
        Tangent in;
        Tangent out;
        k.inTangent(in.x, in.y);
        k.outTangent(out.x, out.y);
        bool wantSmooth = false;

        // A clamped key next to a neighbour of nearly the same value is flat.
        if (inType == kMivoTangentClamped && p != nullptr)
        {
            // One near neighbour is enough. With the key at 1.00 and neighbours at 1.04 and 9.00,
            // the first difference is within 0.05 and the side turns flat. A missing neighbour
            // repeats the other difference and so changes nothing.
            const float d1 = std::fabs(p->value() - k.value());
            const float d2 = q != nullptr ? std::fabs(q->value() - k.value()) : d1;
            if (d1 <= kClampedNearness || d2 <= kClampedNearness)
                inType = kMivoTangentFlat;
        }
        switch (inType)
        {
        case 6:
        case 7:
            // The type becomes smooth but the direction falls through to the linear one, which
            // stays unless the other side asks for smooth directions.
            inType = kMivoTangentSmooth;
            [[fallthrough]];
        case kMivoTangentLinear:
            in = p != nullptr ? towards(*p, k) : Tangent{1.0f, 0.0f};
            break;
        case kMivoTangentFlat:
            in = p != nullptr   ? Tangent{k.time() - p->time(), 0.0f}
                 : q != nullptr ? Tangent{q->time() - k.time(), 0.0f}
                                : Tangent{};
            break;
        case kMivoTangentSmooth:
        case kMivoTangentClamped:
            inType = kMivoTangentSmooth;
            wantSmooth = true;
            break;
        case kMivoTangentStep:
            in = {};
            break;
        default:
            break;
        }

        if (outType == kMivoTangentClamped && q != nullptr)
        {
            const float d1 = std::fabs(q->value() - k.value());
            const float d2 = p != nullptr ? std::fabs(p->value() - k.value()) : d1;
            if (d1 <= kClampedNearness || d2 <= kClampedNearness)
                outType = kMivoTangentFlat;
        }
        switch (outType)
        {
        case 6:
        case 7:
            outType = kMivoTangentSmooth;
            [[fallthrough]];
        case kMivoTangentLinear:
            out = q != nullptr ? towards(k, *q) : Tangent{1.0f, 0.0f};
            break;
        case kMivoTangentFlat:
            out = q != nullptr   ? Tangent{q->time() - k.time(), 0.0f}
                  : p != nullptr ? Tangent{k.time() - p->time(), 0.0f}
                                 : Tangent{};
            break;
        case kMivoTangentSmooth:
        case kMivoTangentClamped:
            outType = kMivoTangentSmooth;
            wantSmooth = true;
            break;
        case kMivoTangentStep:
            // The zero direction is what makes buildSegment treat the segment after this key as a
            // step.
            out = {};
            break;
        default:
            break;
        }

        // Keys turned smooth from 6 or 7 take the smooth direction too when
        // it was computed for the other side.
        if (wantSmooth)
        {
            Tangent smoothIn;
            Tangent smoothOut;
            smoothDirections(p, k, q, smoothIn, smoothOut);
            if (inType == kMivoTangentSmooth)
                in = smoothIn;
            if (outType == kMivoTangentSmooth)
                out = smoothOut;
        }

        // Tangents never point back in time.
        in.x = std::max(in.x, 0.0f);
        out.x = std::max(out.x, 0.0f);
        if (!isWeighted())
        {
            in = normalized(in);
            out = normalized(out);
        }
        k.setInTangentType(inType);
        k.setOutTangentType(outType);
        k.setInTangent(in.x, in.y);
        k.setOutTangent(out.x, out.y);
    }

    // Set while every value lies within 0.00001 of the first and no tangent rises or falls;
    // evaluateAt then skips interpolation inside the key range.
    m_static = 1;
    constexpr float kFlatness = 0.00001f;
    for (const mivoAnimCurveKey* key : m_keys)
    {
        Tangent in;
        Tangent out;
        key->inTangent(in.x, in.y);
        key->outTangent(out.x, out.y);
        if (std::fabs(key->value() - m_keys.front()->value()) > kFlatness || std::fabs(in.y) > kFlatness ||
            std::fabs(out.y) > kFlatness)
        {
            m_static = 0;
            break;
        }
    }
    emptyCaches();
}

// Refreshes the directions of sides whose type is already smooth, and leaves types and m_static
// alone. The other sides are only normalized again.
void mivoAnimCurve::recomputeSmoothTangents()
{
    const int count = keyCount();
    for (int i = 0; i < count; ++i)
    {
        mivoAnimCurveKey& k = *m_keys[i];
        const mivoAnimCurveKey* p = i > 0 ? m_keys[i - 1] : nullptr;
        const mivoAnimCurveKey* q = i + 1 < count ? m_keys[i + 1] : nullptr;
        Tangent in;
        Tangent out;
        k.inTangent(in.x, in.y);
        k.outTangent(out.x, out.y);
        Tangent smoothIn;
        Tangent smoothOut;
        smoothDirections(p, k, q, smoothIn, smoothOut);
        if (k.inTangentType() == kMivoTangentSmooth)
            in = smoothIn;
        if (k.outTangentType() == kMivoTangentSmooth)
            out = smoothOut;
        in = normalized(in);
        out = normalized(out);
        k.setInTangent(in.x, in.y);
        k.setOutTangent(out.x, out.y);
    }
    emptyCaches();
}

float mivoAnimCurve::evaluate(float x)
{
    return evaluateAt(x, 0);
}

// depth counts the infinity evaluations this one is nested in: beyond the
// second, the ends hold their values, so that no mode can recurse forever.
float mivoAnimCurve::evaluateAt(float x, int depth)
{
    if (m_keys.empty())
        return 0.0f;
    const mivoAnimCurveKey& first = *m_keys.front();
    const mivoAnimCurveKey& last = *m_keys.back();
    if (x < first.time())
    {
        if (m_preInfinity == kMivoInfinityConstant || depth >= kMaxInfinityDepth)
            return first.value();
        return infinityValue(x, false, depth);
    }
    if (x > last.time())
    {
        if (m_postInfinity == kMivoInfinityConstant || depth >= kMaxInfinityDepth)
            return last.value();
        return infinityValue(x, true, depth);
    }
    // Past this point there are at least two keys, which the clamp to 1 .. count - 1 and
    // buildSegment's access to the following key both need.
    if (m_static != 0 || m_keys.size() == 1)
        return first.value();

    // The key at x, or the first key after it (1 to count - 1).
    const int count = keyCount();
    int segmentEnd = -1;
    // Tries the neighbours of the last key first, so stepping steadily through time avoids the
    // search. With keys at 0, 10 and 20 and key 0 cached, x = 5 picks segment end 1, and x = 10
    // returns that key's value and moves the cache to it.
    if (m_cachedKey >= 0 && m_cachedKey < count)
    {
        const float cachedTime = m_keys[m_cachedKey]->time();
        if (x > cachedTime && m_cachedKey + 1 < count)
        {
            const mivoAnimCurveKey& next = *m_keys[m_cachedKey + 1];
            if (next.time() == x)
            {
                ++m_cachedKey;
                return next.value();
            }
            if (x < next.time())
                segmentEnd = m_cachedKey + 1;
        }
        else if (x < cachedTime && m_cachedKey > 0)
        {
            const mivoAnimCurveKey& previous = *m_keys[m_cachedKey - 1];
            if (previous.time() == x)
            {
                --m_cachedKey;
                return previous.value();
            }
            if (previous.time() < x)
                segmentEnd = m_cachedKey;
        }
    }
    if (segmentEnd < 0)
    {
        // Without an exact hit, low ends at the first key after x. For times 0, 10, 20, 30 and x =
        // 15, the middle is key 1, then key 2, and low stops at 2.
        int low = 0;
        int high = count - 1;
        while (low <= high)
        {
            const int middle = (low + high) / 2;
            const float time = m_keys[middle]->time();
            if (time == x)
            {
                m_cachedKey = middle;
                return m_keys[middle]->value();
            }
            if (x < time)
                high = middle - 1;
            else
                low = middle + 1;
        }
        // Keys out of order or a NaN time can leave the search anywhere.
        segmentEnd = std::clamp(low, 1, count - 1);
    }

    // Coefficients are kept while successive times fall in the same segment.
    if (segmentEnd - 1 != m_segmentStart)
        buildSegment(segmentEnd - 1);
    if (m_segmentIsStep != 0)
        return m_keys[m_segmentStart]->value();
    if (isWeighted())
        return bezierValue(x);
    // The unweighted polynomial runs over time since the segment's start, in the curve's own time
    // units.
    const float t = x - m_segmentStartTime;
    const float* a = m_segmentCoefficients;
    return ((a[3] * t + a[2]) * t + a[1]) * t + a[0];
}

float mivoAnimCurve::infinityValue(float x, bool afterLast, int depth)
{
    const mivoAnimCurveKey& first = *m_keys.front();
    const mivoAnimCurveKey& last = *m_keys.back();
    // Zero for a single key or when both ends share a time; the division by the range below would
    // then fail.
    const float range = last.time() - first.time();
    if (range == 0.0f)
        return first.value();

    const int32_t mode = afterLast ? m_postInfinity : m_preInfinity;
    if (mode == kMivoInfinityLinear)
    {
        float tx;
        float ty;
        if (afterLast)
        {
            last.outTangent(tx, ty);
            // Extends the line of the end tangent: a last key at time 10 with value 5 and slope 2
            // gives 5 + 3 * 2 = 11 at x = 13. A tangent without a time part has no usable slope,
            // so the value is held.
            return tx == 0.0f ? last.value() : last.value() + (x - last.time()) * ty / tx;
        }
        first.inTangent(tx, ty);
        return tx == 0.0f ? first.value() : first.value() - (first.time() - x) * ty / tx;
    }

    // Splits the distance beyond the keys into whole cycles and a rest. For keys from 0 to 10 and
    // x = 23, cycles is 1.3, so cycleNumber is 2 and offset is 3. Before the first key cycles is
    // negative, hence the absolute values.
    const float cycles = afterLast ? (x - last.time()) / range : (x - first.time()) / range;
    float whole = 0.0f;
    const float fraction = std::fabs(std::modf(cycles, &whole));
    const float cycleNumber = std::fabs(whole) + 1.0f;
    const float offset = range * fraction;
    const bool evenCycle = std::fmod(cycleNumber, 2.0f) == 0.0f;

    float local;
    switch (mode)
    {
    case kMivoInfinityCycle:
    case kMivoInfinityCycleWithOffset:
        local = afterLast ? first.time() + offset : last.time() - offset;
        break;
    case kMivoInfinityOscillate:
        // Odd cycles run backwards and even ones forwards. With keys from 0 to 10, x = 13 maps to
        // 7, x = 23 to 3 and x = -3 to 3, so the value joins without a jump at each turn.
        local = afterLast == evenCycle ? first.time() + offset : last.time() - offset;
        break;
    default:
        // For any other mode the offset itself serves as the time. It may lie outside the keys
        // again, and the depth limit ends that nesting.
        local = offset;
        break;
    }
    float value = evaluateAt(local, depth + 1);
    // Each cycle is shifted by the curve's total rise: with a rise of 4, x = 23 in the example
    // above adds 2 * 4 = 8, and a time in the first cycle before the keys subtracts 4.
    if (mode == kMivoInfinityCycleWithOffset)
        value += (afterLast ? cycleNumber : -cycleNumber) * (last.value() - first.value());
    return value;
}

// Needs a key after startKey. Sets the cached key as well, so the next evaluation starts its
// neighbour check here.
void mivoAnimCurve::buildSegment(int startKey)
{
    m_segmentStart = startKey;
    m_cachedKey = startKey;
    const mivoAnimCurveKey& s = *m_keys[startKey];
    const mivoAnimCurveKey& e = *m_keys[startKey + 1];
    m_segmentStartTime = s.time();
    m_segmentEndTime = e.time();
    m_segmentIsLinear = 0;

    Tangent out;
    Tangent in;
    s.outTangent(out.x, out.y);
    e.inTangent(in.x, in.y);
    // Only the start key's outgoing tangent decides on a step. The coefficients then stay those of
    // an earlier segment, so evaluateAt must test this flag before using them.
    m_segmentIsStep = out.x == 0.0f && out.y == 0.0f ? 1 : 0;
    if (m_segmentIsStep != 0)
        return;
    const float x0 = s.time();
    const float y0 = s.value();
    // Bezier handles lie a third of the tangent away from their keys, which makes the curve leave
    // and arrive along the tangents.
    const float x1 = x0 + out.x / 3.0f;
    const float y1 = y0 + out.y / 3.0f;
    const float x3 = e.time();
    const float y3 = e.value();
    const float x2 = x3 - in.x / 3.0f;
    const float y2 = y3 - in.y / 3.0f;
    if (isWeighted())
        buildBezier(x0, y0, x1, y1, x2, y2, x3, y3);
    else
        buildHermite(x0, y0, x1, y1, x2, y2, x3, y3);
}

void mivoAnimCurve::buildHermite(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    // Recovers the slopes from the handles. A handle with no time extent left after rounding gets
    // the finite steep slope instead of a division by zero.
    const float m0 = x1 - x0 == 0.0f ? kHermiteSteepSlope : (y1 - y0) / (x1 - x0);
    const float m1 = x3 - x2 == 0.0f ? kHermiteSteepSlope : (y3 - y2) / (x3 - x2);
    const float d = x3 - x0;
    const float g = d * m0;
    const float h = d * m1;
    const float dv = y3 - y0;
    // Solves for the cubic that meets both values and both slopes. With d = 2, values 0 and 4 and
    // flat ends, the coefficients are 0, 0, 3, -1, and at t = 2 the result is 12 - 8 = 4.
    const float l = 1.0f / (d * d);
    m_segmentCoefficients[3] = (g + h - 2.0f * dv) * l / d;
    m_segmentCoefficients[2] = l * (3.0f * dv - 2.0f * g - h);
    m_segmentCoefficients[1] = m0;
    m_segmentCoefficients[0] = y0;
}

void mivoAnimCurve::buildBezier(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float d = x3 - x0;
    if (d == 0.0f)
    {
        // Two keys at one time: nothing lies between them.
        m_segmentIsStep = 1;
        return;
    }
    // Time controls as fractions of the segment, so the key times become 0 and 1 whatever the
    // segment's length.
    double u1 = (x1 - x0) / d;
    double u2 = (x2 - x0) / d;
    m_segmentIsLinear = u1 - 1.0 / 3.0 < 0.00001 && u2 - 2.0 / 3.0 < 0.00001 ? 1 : 0;

    // The values before limiting are kept because the value controls are rescaled by the ratio of
    // new to old.
    const double given1 = u1;
    const double given2 = u2;
    if (u1 < 0.0)
        u1 = 0.0;
    if (u2 > 1.0)
        u2 = 1.0;
    if (u1 > 1.0 || u2 < -1.0)
        constrainTimeControls(u1, u2);
    // Moving a time control scales its value control along the same
    // handle, so the tangent keeps its direction.
    double v1 = y1;
    double v2 = y2;
    if (u1 != given1 && given1 != 0.0)
        v1 = y0 + (y1 - y0) * u1 / given1;
    // Mirrors the first handle, with distances measured from the end key. For the first one, a
    // rise of 6 at u1 = 1.5, cut to about 1.333, becomes about 5.333. The guards avoid dividing by
    // a handle of zero time length.
    if (u2 != given2 && given2 != 1.0)
        v2 = y3 - (y3 - y2) * (1.0 - u2) / (1.0 - given2);

    // In a weighted segment these coefficients describe time over the parameter, whereas
    // buildHermite stores the value over time in the same array. bezierValue may therefore only
    // read a segment built as weighted.
    bezierPowerForm(0.0, u1, u2, 1.0, m_segmentCoefficients);
    bezierPowerForm(y0, v1, v2, y3, m_valueCoefficients);
}

// Works in two stages: finds the parameter at which the time polynomial reaches x, then evaluates
// the value polynomial there. Both ends are compared exactly, so they give 0 and 1 without
// rounding.
float mivoAnimCurve::bezierValue(float x) const
{
    double s;
    if (x == m_segmentStartTime)
        s = 0.0;
    else if (x == m_segmentEndTime)
        s = 1.0;
    else
        s = (static_cast<double>(x) - m_segmentStartTime) /
            (static_cast<double>(m_segmentEndTime) - m_segmentStartTime);

    double t = s;
    if (m_segmentIsLinear == 0)
    {
        // Subtracting s from the constant turns "time equals s" into a search for a root between 0
        // and 1.
        const double timeMinusS[4] = {m_segmentCoefficients[0] - s, m_segmentCoefficients[1], m_segmentCoefficients[2],
                                      m_segmentCoefficients[3]};
        Roots roots;
        const bool found = findRoots(timeMinusS, 3, 0.0, true, 1.0, true, roots);
        // No answer, or several: the segment's start.
        t = found && roots.count == 1 ? roots.values[0] : 0.0;
    }
    const float* c = m_valueCoefficients;
    const float tf = static_cast<float>(t);
    return ((c[3] * tf + c[2]) * tf + c[1]) * tf + c[0];
}
