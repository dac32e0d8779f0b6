// mivomusic: composes the production's music and writes it as an MP3:
//
//   mivomusic <out.mp3> [--wav <out.wav>]
//   mivomusic --wav <out.wav>          (the PCM only, no encoding)
//
// The piece is made here from nothing but oscillators, envelopes, filters and
// noise: a night at the harbour, 120 beats a minute in 4/4, 108 bars (3:36).
// It prints its tempo, sections and beat events so that the production's
// cuts and rumble can follow the beat. The production's timeline is cut to
// its sections: the intro under the title and the harbour, the build under
// the lighthouse, the main theme in the tunnel, the calm on the open sea, the
// finale back through the harbour, the tunnel and the lighthouse, and the
// outro under the closing shot.
//
// The 16-bit PCM is the same on every machine: the synthesis uses only IEEE
// additions, multiplications and divisions, floor, ldexp and sqrt, with sine
// and exponent polynomials of its own instead of the C library's (whose
// results may differ between versions and CPUs), and integer random numbers.
// Its MD5 is printed. The MP3 encoder may round differently on another CPU.
#include "core/mivoDigest.h"
#include "core/mivoLog.h"
#include "platform/mivoWholeFileWriter.h"
#include "tools/mivoToolArguments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <lame/lame.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// ---------------------------------------------------------------- timing

constexpr int kRate = 44100;
constexpr int kTempo = 120;
constexpr int kBeatsPerBar = 4;
// The integer division comes out exact here: 22050 samples a beat, so 88200 a bar and 9525600
// frames (216 s) in all. A tempo that does not divide 44100 * 60 would be cut to a whole sample,
// and the grid would slowly run ahead of the nominal beat.
constexpr int64_t kBeat = int64_t(kRate) * 60 / kTempo;
constexpr int64_t kBar = kBeat * kBeatsPerBar;
constexpr int kBars = 108;
constexpr int64_t kFrames = kBar * kBars;

// Sample of an eighth-note position (0 = the first beat of bar 0).
int64_t eighthAt(double eighths)
{
    // One eighth is 11025 samples. Rounding to the nearest sample matters for fractions: half an
    // eighth is 5512.5 and becomes 5513.
    return int64_t(std::floor(eighths * double(kBeat) / 2.0 + 0.5));
}

// Also used for lengths, since position 0 is sample 0: barAt(0.9) is 7.2 eighths, or 79380
// samples.
int64_t barAt(double bars)
{
    return eighthAt(bars * 2 * kBeatsPerBar);
}

// ---------------------------------------------------------------- arithmetic

constexpr double kTwoPi = 6.283185307179586;
// 1 / ln 2, which turns a power of e into a power of two for exp2Exact.
constexpr double kLog2E = 1.4426950408889634;

// sin(2 pi x): reduced to a quarter wave, then a Taylor polynomial (error
// below 1e-9 over the quarter wave).
double sinCycle(double x)
{
    // The reduction, by example: 1.6 becomes 0.6, then 0.1 with the sign flipped. 0.4 is past the
    // quarter, so it is mirrored to 0.1 with the sign kept. The polynomial below therefore sees x
    // from 0 to 0.25.
    x -= std::floor(x);
    double sign = 1.0;
    if (x >= 0.5)
    {
        x -= 0.5;
        sign = -1.0;
    }
    if (x > 0.25)
        x = 0.5 - x;
    const double t = kTwoPi * x;
    const double t2 = t * t;
    const double p =
        t * (1.0 + t2 * (-1.0 / 6.0 +
                         t2 * (1.0 / 120.0 +
                               t2 * (-1.0 / 5040.0 +
                                     t2 * (1.0 / 362880.0 + t2 * (-1.0 / 39916800.0 + t2 * (1.0 / 6227020800.0)))))));
    return sign * p;
}

// The cosine is the sine a quarter cycle ahead, so it has the same error and needs no polynomial
// of its own.
double cosCycle(double x)
{
    return sinCycle(x + 0.25);
}

// The oscillators' sine: a table of sinCycle, linearly interpolated (error
// below 3e-7).
class SineTable
{
public:
    // Must stay a power of two, because the lookup wraps the index with a bit mask.
    static constexpr int kSize = 4096;
    SineTable()
    {
        // One entry more than a full cycle: the last step interpolates from entry 4095 to entry
        // 4096.
        for (int i = 0; i <= kSize; ++i)
            m_values[i] = sinCycle(double(i) / kSize);
    }
    // x >= 0 (truncation replaces floor, which is a library call here).
    double operator()(double x) const
    {
        const double position = x * kSize;
        const int64_t whole = int64_t(position);
        // The mask drops whole cycles, so callers may pass phases above 1, as the harmonics 2 x
        // and 3 x do. For x = 1.25 the position is 5120, which masks to 1024, the crest of the
        // wave.
        const int i = int(whole & (kSize - 1));
        return m_values[i] + (m_values[i + 1] - m_values[i]) * (position - double(whole));
    }

private:
    std::array<double, kSize + 1> m_values;
};

const SineTable sine;

// 2^x: the integer part is exact (ldexp), the fraction a Taylor polynomial of
// e^(f ln 2) with f in [0, 1).
double exp2Exact(double x)
{
    // Cuts off values too small to matter before they reach ldexp, and gives an exact 0.
    if (x < -1000.0)
        return 0.0;
    // floor, not truncation, keeps the fraction in [0, 1) for negative x too: -0.5 splits into -1
    // and 0.5, giving 1.4142 halved, 0.7071.
    const double whole = std::floor(x);
    const double y = (x - whole) * 0.6931471805599453;
    // Horner's scheme from the innermost term outwards: each turn wraps the sum so far in 1 + y /
    // n * (...), so thirteen divisions give the series up to y^13.
    double p = 1.0;
    for (int n = 13; n >= 1; --n)
        p = 1.0 + p * y / double(n);
    return std::ldexp(p, int(whole));
}

double expExact(double x)
{
    return exp2Exact(x * kLog2E);
}

// Computed as (e^2x - 1) / (e^2x + 1). Beyond 20 either way the result equals 1 or -1 in a double,
// and returning early keeps the exponential from overflowing into infinity over infinity.
double tanhExact(double x)
{
    if (x > 20.0)
        return 1.0;
    if (x < -20.0)
        return -1.0;
    const double e = expExact(2.0 * x);
    return (e - 1.0) / (e + 1.0);
}

// Equal temperament from A = 440 Hz at note 69: note 33 lies 36 semitones lower, three octaves, so
// 55 Hz.
double midiHz(double note)
{
    return 440.0 * exp2Exact((note - 69.0) / 12.0);
}

// Per-sample factor of an exponential decay with time constant seconds.
double decayFactor(double seconds)
{
    // Multiplying by this once a sample brings a value down to 1/e, about 37 %, after the given
    // time. The time must not be zero.
    return expExact(-1.0 / (seconds * kRate));
}

// xorshift32: white noise that is the same everywhere.
struct Noise
{
    // Must never be zero: xorshift maps 0 to 0 and the noise would stay constant. The constructor
    // replaces a zero seed, and the steps below never lead from a non-zero state to zero.
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state runs from 1 to 2^32 - 1, so the result lies strictly between -1 and 1.
        return double(state) / 2147483648.0 - 1.0;
    }
};

// State-variable filter (trapezoidal integration): low, band and high pass.
struct Filter
{
    // a1 to a3 and k are coefficients set by tune(); ic1 and ic2 are the filter's memory. Until
    // tune() is called the coefficients are zero, and so are low and band.
    double a1 = 0, a2 = 0, a3 = 0, k = 1, ic1 = 0, ic2 = 0;
    // The outputs of the latest run(), all three computed from the same sample; callers read
    // whichever they need.
    double low = 0, band = 0, high = 0;

    // damping k = 1/Q.
    void tune(double hz, double damping)
    {
        // The upper bound, 19845 Hz, stays clear of half the sample rate, where the tangent below
        // goes to infinity.
        hz = std::clamp(hz, 10.0, 0.45 * kRate);
        const double angle = hz / (2.0 * kRate);
        // g is tan(pi hz / rate): the angle is in cycles, so half of hz / rate stands for pi hz /
        // rate radians. This prewarping puts the cutoff at the requested frequency in spite of the
        // discrete time step.
        const double g = sinCycle(angle) / cosCycle(angle);
        k = damping;
        // Only coefficients change here, not ic1 and ic2, so a filter can be retuned while it
        // sounds without losing its state.
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void run(double v0)
    {
        const double v3 = v0 - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        // The trapezoidal rule's state update: twice the new value less the old state. It needs v1
        // and v2 from the old ic1 and ic2, so it must come after both are computed.
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        low = v2;
        band = v1;
        high = v0 - k * v1 - v2;
    }
};

// Band-limited sawtooth (polynomial step correction at the wrap).
double sawStep(double& phase, double increment)
{
    // The phase is advanced before it is used, and one subtraction is enough to wrap it as long as
    // the increment is below one cycle.
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
    double value = 2.0 * phase - 1.0;
    // The first sample after the wrap lies within one increment of it. Exactly at the wrap t is 0
    // and the raw -1 is raised to 0, halfway through the jump.
    if (phase < increment)
    {
        const double t = phase / increment;
        value -= t + t - t * t - 1.0;
    }
    else if (phase > 1.0 - increment)
    {
        // The mirror case just before the wrap: t runs from -1 to 0, and close to the wrap the raw
        // 1 is lowered to 0. The two sides meet in the middle, which rounds off the step that
        // would alias.
        const double t = (phase - 1.0) / increment;
        value -= t * t + t + t + 1.0;
    }
    return value;
}

// A value that follows straight lines between points given in bars.
class Curve
{
public:
    // The points must be in ascending order of bar, and there must be at least one, since at()
    // reads the first and the last without checking.
    Curve(std::initializer_list<std::pair<double, double>> points) : m_points(points) {}
    double at(double bar) const
    {
        // Before the first point and after the last the curve stays level instead of extending its
        // lines.
        if (bar <= m_points.front().first)
            return m_points.front().second;
        for (size_t i = 1; i < m_points.size(); ++i)
            if (bar < m_points[i].first)
            {
                const auto& [x0, y0] = m_points[i - 1];
                const auto& [x1, y1] = m_points[i];
                // For the pad cutoff at bar 8, between {0, 320} and {16, 1300}: 320 + 980 * 8 / 16
                // = 810.
                return y0 + (y1 - y0) * (bar - x0) / (x1 - x0);
            }
        return m_points.back().second;
    }

private:
    std::vector<std::pair<double, double>> m_points;
};

// ---------------------------------------------------------------- the score

enum Instrument
{
    kPad,
    kBass,
    kLead,
    kBell,
    kKick,
    kClap,
    kHat,
    kOpenHat,
    kCrash,
    kRiser,
    kFoghorn,
};

// One event of the score. The gate is the time until release begins; the voice sounds on after it
// until its envelope has died away.
struct Note
{
    int64_t start;
    int64_t length; // gate, in samples
    Instrument instrument;
    // May be fractional as far as midiHz is concerned. The drums, crash and riser are given 0,
    // because their voices do not use the frequency.
    double pitch; // MIDI note number
    double velocity;
    double pan; // -1 left .. 1 right
};

struct Section
{
    const char* name;
    int firstBar;
    int bars;
};

// The sections join without gaps and end at bar 108, the length of the piece. This table feeds the
// printed grid alone: the score below writes its bar numbers out itself, so moving a section means
// changing both.
const Section kSections[] = {
    {"intro", 0, 16}, {"build", 16, 16}, {"main", 32, 24}, {"calm", 56, 16}, {"finale", 72, 24}, {"outro", 96, 12},
};

// Bars in which the kick plays: every beat ("1234") or on beats 1 and 3.
struct KickRun
{
    int firstBar;
    int bars;
    // The beats as digits, read one character at a time: '3' becomes eighth 2 * ('3' - '1') = 4.
    // printGrid prints the same string.
    const char* beats;
    double velocityFrom;
    double velocityTo;
};

// Read both by the score and by printGrid, so the printed kick runs follow any change made here.
// The kicks also drive the ducking of pad, bass and sea.
const KickRun kKickRuns[] = {
    {24, 32, "1234", 0.75, 1.0},
    {64, 6, "13", 0.45, 0.55},
    {72, 24, "1234", 1.0, 1.0},
    {96, 4, "13", 0.7, 0.3},
};

const int kCrashBars[] = {32, 48, 72, 88};
const int kRiserBars[] = {30, 70}; // two bars each, ending on a section start
const int kFoghornBars[] = {4, 12, 57, 100};

// The chords: four-note pad voicings over a bass root (MIDI numbers).
struct Chord
{
    // In ascending pitch. The index in this array sets the pad note's place in the stereo field
    // and is what the arpeggio's order refers to.
    std::array<int, 4> pad;
    int root;
};

const Chord kAm{{57, 60, 64, 71}, 33};
const Chord kF{{53, 57, 60, 64}, 29};
const Chord kC{{52, 55, 60, 62}, 36};
const Chord kG{{55, 59, 62, 64}, 31};
const Chord kDm{{50, 53, 57, 64}, 38};
const Chord kAm7{{55, 60, 64, 69}, 33};
const Chord kE{{52, 56, 59, 64}, 28};

// Pads, bass and arpeggios all ask here for their harmony, so the parts agree in each bar. Outside
// the calm and the ending the four chords repeat by bar % 4, which puts Am on bars 32 and 72,
// where the theme starts.
const Chord& chordOfBar(int bar)
{
    static const Chord* const theme[] = {&kAm, &kF, &kC, &kG};
    static const Chord* const calm[] = {&kDm, &kAm7, &kF, &kE};
    // The calm counts its cycle from its own first bar; 56, 60, 64 and 68 are Dm, which is where
    // the bell tune's rounds begin over it.
    if (bar >= 56 && bar < 72)
        return *calm[(bar - 56) % 4];
    if (bar >= 100 && bar < 102)
        return *theme[(bar - 100) % 2];
    // From here to the end the harmony rests on Am, under the final bell chord.
    if (bar >= 102)
        return kAm;
    return *theme[bar % 4];
}

// The theme: eight bars over Am F C G Am F C G; (eighth from the phrase
// start, length in eighths, MIDI note).
struct Step
{
    // All in eighths from the start of the phrase or bar. The bass pattern reuses this type with
    // note as an offset in semitones from the chord's root.
    int at;
    int length;
    int note;
};

// Must stay sorted by position, because phrase() stops at the first step past its limit. The steps
// fill 64 eighths, eight bars.
const Step kTheme[] = {
    {0, 3, 69},  {3, 1, 72},  {4, 4, 76},               // Am
    {8, 3, 77},  {11, 1, 76}, {12, 4, 72},              // F
    {16, 2, 76}, {18, 2, 74}, {20, 3, 72}, {23, 1, 71}, // C
    {24, 6, 74}, {30, 2, 71},                           // G
    {32, 3, 69}, {35, 1, 72}, {36, 3, 76}, {39, 1, 81}, // Am
    {40, 3, 79}, {43, 1, 77}, {44, 4, 76},              // F
    {48, 2, 72}, {50, 2, 74}, {52, 2, 76}, {54, 2, 79}, // C
    {56, 3, 74}, {59, 1, 76}, {60, 4, 71},              // G
};

// The calm section's bell tune over Dm Am F E.
const Step kCalmTune[] = {
    {0, 4, 77}, {4, 4, 76}, {8, 4, 72}, {12, 4, 76}, {16, 6, 69}, {22, 2, 72}, {24, 4, 71}, {28, 4, 68},
};

// A diatonic third below in A minor.
int thirdBelow(int note)
{
    static const int scale[] = {0, 2, 3, 5, 7, 8, 10}; // A B C D E F G above A
    // Both this division and the remainder truncate towards zero, so the note must be 57 or
    // higher; the theme's lowest is 69.
    const int octave = (note - 57) / 12;
    const int within = (note - 57) % 12;
    int degree = 0;
    // Finds the highest scale degree not above the note, so a note outside the scale counts as the
    // degree beneath it.
    for (int i = 0; i < 7; ++i)
        if (scale[i] <= within)
            degree = i;
    const int lower = degree - 2;
    // Two degrees down, borrowing from the octave below when that passes A. For 76: octave 1, 7
    // semitones, degree 4, so degree 2 and 57 + 12 + 3 = 72. For 69: degree 0 goes to -2, which is
    // 8 - 12 = -4, so 65.
    return 57 + 12 * octave + (lower < 0 ? scale[lower + 7] - 12 : scale[lower]);
}

// Collects the notes of all parts in any order and then sorts them by start. Bar numbers are
// absolute throughout.
class Score
{
public:
    std::vector<Note> notes;

    void add(int64_t start, int64_t length, Instrument instrument, double pitch, double velocity, double pan)
    {
        notes.push_back({start, length, instrument, pitch, velocity, pan});
    }

    // The order of the calls is part of the result: bells() and drums() draw from the same random
    // generator, and notes that start together keep the order in which they were added.
    void compose()
    {
        pads();
        bass();
        themes();
        bells();
        drums();
        effects();
        // The synthesis walks the notes once from front to back and needs them by start. The sort
        // is stable because each voice's noise seed comes from its place in this list; ties in an
        // unspecified order could change the sound. It must follow pads(), which keeps indexes
        // into the vector.
        std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
    }

private:
    // A fixed seed, so the small variations in velocity are the same in each run.
    Noise m_random{20240917u};

    // Chord notes that carry on into the next chord are held, not struck again.
    void pads()
    {
        // Indexes rather than pointers, because add() may move the vector's storage.
        std::map<int, size_t> held; // pitch -> its note, whose gate ends at the current bar
        // The pads stop at bar 106, leaving two bars, 4 s, for their release to fade before the
        // piece ends.
        for (int bar = 0; bar < 106; ++bar)
        {
            const Chord& chord = chordOfBar(bar);
            std::map<int, size_t> holding;
            for (size_t i = 0; i < chord.pad.size(); ++i)
            {
                const auto carried = held.find(chord.pad[i]);
                if (carried != held.end())
                {
                    // From Am to F the pitches 57, 60 and 64 are lengthened by a bar, 53 is struck
                    // and 71 is let go. A held note keeps the pan it was first given.
                    notes[carried->second].length += kBar;
                    holding[chord.pad[i]] = carried->second;
                    continue;
                }
                // The four voices are spread from -0.5 to 0.5 in steps of a third.
                add(barAt(bar), kBar, kPad, chord.pad[i], 1.0, -0.5 + double(i) / 3.0);
                holding[chord.pad[i]] = notes.size() - 1;
            }
            // Replacing the map drops the pitches that this chord does not contain. A pitch that
            // returns after a bar's absence is struck again, since lengthening its old note would
            // end it in the wrong place.
            held = std::move(holding);
        }
    }

    void bass()
    {
        // Build, first half: one long note a bar.
        for (int bar = 16; bar < 24; ++bar)
            add(barAt(bar), barAt(0.9), kBass, chordOfBar(bar).root, 0.55 + 0.03 * (bar - 16), 0.0);
        // Pulsing eighths under the beat.
        static const Step pattern[] = {{0, 3, 0}, {3, 1, 0}, {4, 2, 0}, {6, 1, 12}, {7, 1, 0}};
        // Adds the pattern for bars [from, to). Gates are 85 % of the step, so repeated notes are
        // heard apart, and the steps on odd eighths, 3 and 7, are played at 0.8 of the velocity.
        auto pulse = [&](int from, int to, double velocity)
        {
            for (int bar = from; bar < to; ++bar)
                for (const Step& step : pattern)
                    add(barAt(bar) + eighthAt(step.at), eighthAt(step.length * 0.85), kBass,
                        chordOfBar(bar).root + step.note, velocity * (step.at % 2 ? 0.8 : 1.0), 0.0);
        };
        pulse(24, 56, 0.9);
        pulse(72, 96, 1.0);
        // Calm: soft held roots.
        for (int bar = 56; bar < 72; ++bar)
            add(barAt(bar), barAt(0.95), kBass, chordOfBar(bar).root + 12, 0.4, 0.0);
        for (int bar = 96; bar < 100; ++bar)
            add(barAt(bar), barAt(0.95), kBass, chordOfBar(bar).root, 0.55 - 0.08 * (bar - 96), 0.0);
    }

    void phrase(int firstBar, int transpose, double velocity, bool harmony, int eighths = 64)
    {
        for (const Step& step : kTheme)
        {
            if (step.at >= eighths)
                break;
            const int64_t start = barAt(firstBar) + eighthAt(step.at);
            // A quarter of an eighth, 2756 samples, is taken off each gate so that neighbouring
            // notes do not run into one another. The shortest step keeps 11025 - 2756 = 8269
            // samples.
            const int64_t length = eighthAt(step.length) - eighthAt(0.25);
            // The first eighth of each bar is stressed.
            const double accent = step.at % 8 == 0 ? 1.0 : 0.85;
            add(start, length, kLead, step.note + transpose, velocity * accent, 0.1);
            if (harmony)
                add(start, length, kLead, thirdBelow(step.note) + transpose, 0.6 * velocity * accent, -0.3);
        }
    }

    void themes()
    {
        // Three phrases of eight bars fill the main section, 32 to 56, and three more fill the
        // finale, 72 to 96. Each section builds up by velocity, an added harmony or a higher
        // octave.
        phrase(32, 0, 0.8, false);
        phrase(40, 0, 0.85, false);
        phrase(48, 0, 0.9, true);
        phrase(72, 0, 0.9, false);
        phrase(80, 0, 0.9, true);
        phrase(88, 12, 0.75, true);
        // A last reminder of the theme in the outro.
        phrase(100, 0, 0.55, false, 16);
    }

    void bells()
    {
        // The lighthouse: one high bell at the start of every other bar.
        for (int bar = 4; bar < 16; bar += 2)
            add(barAt(bar), barAt(1), kBell, 81, 0.5, 0.4);
        // Arpeggios over the chords: quarters in the intro, eighths later.
        static const int order[] = {0, 1, 2, 3, 2, 1, 3, 2};
        auto arpeggio = [&](int from, int to, int perBar, double velocity, int transpose)
        {
            for (int bar = from; bar < to; ++bar)
            {
                const Chord& chord = chordOfBar(bar);
                for (int i = 0; i < perBar; ++i)
                {
                    // The notes at the start and middle of the bar are at full strength and draw
                    // no random number; the others fall between 0.7 and 0.9. Changing which notes
                    // are accented therefore shifts the random values of all later ones, the hats
                    // included. perBar must be at least 2.
                    const double accent = i % (perBar / 2) == 0 ? 1.0 : 0.7 + 0.2 * (m_random.next() * 0.5 + 0.5);
                    // With four notes a bar, i = 3 lands on eighth 6 and takes chord note 3.
                    // Successive notes alternate between right and left, starting on the left.
                    add(barAt(bar) + eighthAt(8.0 * i / perBar), eighthAt(8.0 / perBar), kBell,
                        chord.pad[order[i % 8]] + transpose, velocity * accent, i % 2 ? 0.55 : -0.55);
                }
            }
        };
        arpeggio(8, 16, 4, 0.3, 12);
        arpeggio(16, 32, 8, 0.32, 12);
        arpeggio(32, 56, 8, 0.26, 12);
        arpeggio(72, 96, 8, 0.28, 12);
        arpeggio(96, 102, 4, 0.25, 12);
        // The calm tune, twice, then once an octave higher.
        for (int bar : {60, 64, 68})
            for (const Step& step : kCalmTune)
                add(barAt(bar) + eighthAt(step.at), eighthAt(step.length), kBell, step.note + (bar == 68 ? 12 : 0),
                    0.55, 0.2);
        // The final chord, struck once.
        for (size_t i = 0; i < kAm.pad.size(); ++i)
            add(barAt(102) + eighthAt(double(i)), barAt(2), kBell, kAm.pad[i] + 12, 0.35, -0.4 + 0.27 * double(i));
    }

    void drums()
    {
        for (const KickRun& run : kKickRuns)
            for (int bar = run.firstBar; bar < run.firstBar + run.bars; ++bar)
            {
                // Dividing by one bar less than the run lets its last bar reach velocityTo: the
                // outro's four bars go 0.7, 0.57, 0.43, 0.3. A run of one bar would divide by zero
                // and keeps velocityFrom.
                const double progress = run.bars > 1 ? double(bar - run.firstBar) / (run.bars - 1) : 0.0;
                const double velocity = run.velocityFrom + (run.velocityTo - run.velocityFrom) * progress;
                for (const char* beat = run.beats; *beat; ++beat)
                    add(barAt(bar) + eighthAt(2.0 * (*beat - '1')), kBeat, kKick, 0, velocity, 0.0);
            }
        // Claps on two and four.
        auto claps = [&](int from, int to, double velocity)
        {
            for (int bar = from; bar < to; ++bar)
                for (int beat : {1, 3})
                    add(barAt(bar) + eighthAt(2.0 * beat), kBeat, kClap, 0, velocity, 0.05);
        };
        claps(28, 56, 0.8);
        claps(72, 96, 0.85);
        // Hats: off-beat eighths, then sixteenths with accents.
        auto hats = [&](int from, int to, double velocityFrom, double velocityTo, bool sixteenths, bool open)
        {
            for (int bar = from; bar < to; ++bar)
            {
                const double velocity =
                    velocityFrom + (velocityTo - velocityFrom) * double(bar - from) / std::max(1, to - from - 1);
                for (int sixteenth = 0; sixteenth < 16; ++sixteenth)
                {
                    // Of the four sixteenths in a beat, number 2 is the eighth between the beats:
                    // positions 2, 6, 10 and 14.
                    const bool offBeat = sixteenth % 4 == 2;
                    // Skipping before the random draw means that the sparse pattern uses four
                    // numbers a bar and the full one sixteen.
                    if (!offBeat && !sixteenths)
                        continue;
                    const double accent = offBeat ? 1.0 : (sixteenth % 2 ? 0.35 : 0.5);
                    // Varies each hit between 0.9 and 1.0 of its velocity.
                    const double humanise = 0.9 + 0.1 * (m_random.next() * 0.5 + 0.5);
                    const Instrument kind = open && offBeat ? kOpenHat : kHat;
                    add(barAt(bar) + eighthAt(sixteenth / 2.0), eighthAt(0.5), kind, 0, velocity * accent * humanise,
                        0.25);
                }
            }
        };
        hats(16, 20, 0.25, 0.5, false, false);
        hats(20, 32, 0.5, 0.7, true, false);
        hats(32, 56, 0.75, 0.75, true, false);
        hats(64, 70, 0.25, 0.3, false, false);
        hats(72, 80, 0.75, 0.75, true, false);
        hats(80, 96, 0.75, 0.8, true, true);
        hats(96, 100, 0.5, 0.2, false, false);
    }

    void effects()
    {
        for (int bar : kCrashBars)
            add(barAt(bar), barAt(1), kCrash, 0, 0.6, 0.0);
        // The length matters beyond the gate: the riser's voice measures its swell against it, so
        // two bars from bar 30 peak just before bar 32.
        for (int bar : kRiserBars)
            add(barAt(bar), barAt(2), kRiser, 0, 0.5, 0.0);
        for (int bar : kFoghornBars)
            add(barAt(bar), barAt(1.5), kFoghorn, 33, 0.8, 0.0);
    }
};

// ---------------------------------------------------------------- voices

// Where a voice's sound goes.
enum Bus
{
    kPadBus,
    kBassBus,
    kMelodyBus,
    kDrumBus,
    // Kept last, as the number of buses; it sizes the arrays in Block.
    kBusCount
};

// 64 samples are about 1.5 ms, the step at which the mix curves and the sea's filters are updated.
// The piece is not a whole number of blocks: the last one has 32 samples.
constexpr int kBlock = 64;

// One block of sound for each bus and channel. Voices add to it, so it must be cleared before the
// first of them renders. The buses stay apart because the mix treats them differently: filter,
// ducking, echo and reverb share.
struct Block
{
    double left[kBusCount][kBlock];
    double right[kBusCount][kBlock];
    // Zero bytes are 0.0 for IEEE doubles. This holds as long as the struct has nothing but plain
    // arrays.
    void clear() { std::memset(this, 0, sizeof *this); }
};

// A straight attack to 1, then an exponential approach to the sustain level, then an exponential
// release from wherever the value is at that moment, even in the middle of the attack.
struct Envelope
{
    double attackStep = 1.0;
    double decay = 1.0; // per-sample factor towards sustain
    double sustain = 1.0;
    double release = 1.0;
    double value = 0.0;
    bool attacking = true;
    bool releasing = false;

    void set(double attackSeconds, double decaySeconds, double sustainLevel, double releaseSeconds)
    {
        // An attack shorter than a sample, zero included, becomes a step of 1, so the first value
        // is already the peak.
        attackStep = 1.0 / std::max(1.0, attackSeconds * kRate);
        decay = decayFactor(decaySeconds);
        sustain = sustainLevel;
        release = decayFactor(releaseSeconds);
    }
    double next()
    {
        if (releasing)
            value *= release;
        else if (attacking)
        {
            value += attackStep;
            if (value >= 1.0)
            {
                value = 1.0;
                attacking = false;
            }
        }
        else
            value = sustain + (value - sustain) * decay;
        return value;
    }
    // The release never quite reaches zero, so it is cut at 0.002, about -54 dB. With the pad's
    // 0.5 s that takes 0.5 * ln 500, about 3.1 s. A sound that has decayed to a sustain of 0 still
    // counts as alive until its gate ends.
    bool done() const { return releasing && value < 2e-3; }
};

// One sounding note. The constructor sets envelope, filters and starting phases for the
// instrument, and render() then continues from that state block after block, so the blocks must
// come in order and without gaps. A voice can be copied, which the synthesis uses to close holes
// in its list.
class Voice
{
public:
    Voice(const Note& note, uint32_t seed) : m_note(note), m_noise(seed), m_noise2(seed * 2654435761u + 1u)
    {
        m_frequency = midiHz(note.pitch);
        // Equal-power panning over a quarter cycle: -1 gives left 1 and right 0, the centre gives
        // 0.7071 to both, 1 gives right alone. The squares add up to 1, so the loudness stays even
        // across the field.
        const double angle = 0.125 * (note.pan + 1.0);
        m_left = cosCycle(angle);
        m_right = sinCycle(angle);
        switch (note.instrument)
        {
        case kPad:
            m_envelope.set(1.2, 1.0, 1.0, 0.5);
            // Each pad note starts its two saws at random phases, so the notes of a chord struck
            // together do not begin with their jumps lined up.
            m_phase = 0.5 * (m_noise.next() + 1.0);
            m_phase2 = 0.5 * (m_noise.next() + 1.0);
            break;
        case kBass:
            m_envelope.set(0.005, 0.25, 0.6, 0.04);
            break;
        case kLead:
            m_envelope.set(0.04, 0.5, 0.75, 0.2);
            break;
        case kBell:
            m_envelope.set(0.002, 0.8, 0.0, 0.35);
            // For bell, kick and clap m_index is a second, faster decay beside the envelope:
            // modulation depth, pitch drop and body tone respectively.
            m_index = 1.0;
            m_indexDecay = decayFactor(0.3);
            break;
        case kKick:
            m_envelope.set(0.002, 0.3, 0.0, 0.05);
            m_index = 1.0;
            m_indexDecay = decayFactor(0.03);
            break;
        case kClap:
            m_envelope.set(0.001, 0.12, 0.0, 0.05);
            m_filter.tune(1300.0, 0.9);
            m_index = 1.0;
            m_indexDecay = decayFactor(0.04);
            break;
        case kHat:
        case kOpenHat:
            m_envelope.set(0.0005, note.instrument == kHat ? 0.035 : 0.16, 0.0, 0.03);
            m_filter.tune(8500.0, 0.8);
            break;
        case kCrash:
            m_envelope.set(0.002, 1.1, 0.0, 0.4);
            m_filter.tune(6000.0, 1.4);
            // Slightly different tunings, with a separate noise for each, make the two channels
            // differ, so the cymbal sounds wide.
            m_filter2.tune(6500.0, 1.4);
            break;
        case kRiser:
            // Shaped by its own swell; the envelope only ends it.
            m_envelope.set(0.0, 1.0, 1.0, 0.0001);
            break;
        case kFoghorn:
            m_envelope.set(0.7, 1.0, 1.0, 0.6);
            m_filter.tune(240.0, 1.1);
            break;
        }
    }

    const Note& note() const { return m_note; }

    // Adds samples [from, to) of the block; false once the voice has died away.
    bool render(Block& block, int from, int to)
    {
        switch (m_note.instrument)
        {
        case kPad:
        {
            const double increment = m_frequency / kRate;
            const double level = 0.06 * m_note.velocity;
            return run(block, kPadBus, from, to,
                       [&](double envelope, double& left, double& right)
                       {
                           // The two saws are about 8 cents below and above the note, which makes
                           // them beat slowly, and each leans towards one side.
                           const double a = sawStep(m_phase, increment * 0.9954);
                           const double b = sawStep(m_phase2, increment * 1.0046);
                           left = level * envelope * (0.8 * a + 0.45 * b);
                           right = level * envelope * (0.45 * a + 0.8 * b);
                       });
        }
        case kBass:
        {
            const double increment = m_frequency / kRate;
            const double level = 0.3 * m_note.velocity;
            return run(block, kBassBus, from, to,
                       [&](double envelope, double& left, double& right)
                       {
                           advance(m_phase, increment);
                           const double wave = sine(m_phase) + 0.4 * sine(2.0 * m_phase) + 0.15 * sine(3.0 * m_phase);
                           left = right = level * envelope * wave;
                       });
        }
        case kLead:
        {
            const double level = 0.14 * m_note.velocity;
            return run(block, kMelodyBus, from, to,
                       [&](double envelope, double& left, double& right)
                       {
                           advance(m_phase2, 5.2 / kRate);
                           // The vibrato grows in over the first 0.6 s.
                           const double depth = 0.004 * std::min(1.0, double(m_age) / (0.6 * kRate));
                           advance(m_phase, m_frequency * (1.0 + depth * sine(m_phase2)) / kRate);
                           const double wave = sine(m_phase) + 0.28 * sine(2.0 * m_phase) + 0.1 * sine(3.0 * m_phase);
                           left = right = level * envelope * wave;
                       });
        }
        case kBell:
        {
            const double increment = m_frequency / kRate;
            const double level = 0.12 * m_note.velocity;
            return run(block, kMelodyBus, from, to,
                       [&](double envelope, double& left, double& right)
                       {
                           advance(m_phase, increment);
                           advance(m_phase2, 3.5 * increment);
                           m_index *= m_indexDecay;
                           // The modulation index starts near 1.45 and settles at 0.25, so the
                           // strike is bright and the tail nearly pure. Dividing by 2 pi turns
                           // radians into the cycles the table takes.
                           const double modulation = (0.25 + 1.2 * m_index) * sine(m_phase2) / kTwoPi;
                           // The modulation can be as low as -0.23, and the table needs x >= 0.
                           // Adding a whole cycle keeps the argument positive and does not change
                           // the sine.
                           left = right = level * envelope * sine(1.0 + m_phase + modulation);
                       });
        }
        case kKick:
        {
            const double level = 0.5 * m_note.velocity;
            return run(block, kDrumBus, from, to,
                       [&](double envelope, double& left, double& right)
                       {
                           // The pitch falls from 156 Hz to 46 Hz.
                           m_index *= m_indexDecay;
                           // m_index falls with a time constant of 0.03 s, so the drop is over
                           // long before the envelope's 0.3 s and the drum ends on a steady low
                           // tone.
                           advance(m_phase, (46.0 + 110.0 * m_index) / kRate);
                           left = right = level * envelope * sine(m_phase);
                       });
        }
        case kClap:
        {
            const double level = 0.35 * m_note.velocity;
            return run(block, kDrumBus, from, to,
                       [&](double envelope, double& left, double& right)
                       {
                           m_filter.run(m_noise.next());
                           m_index *= m_indexDecay;
                           advance(m_phase, 185.0 / kRate);
                           const double body = 0.3 * m_index * sine(m_phase);
                           // The noise band around 1300 Hz carries the clap; the 185 Hz body dies
                           // first, having the envelope's decay and its own.
                           left = right = level * envelope * (m_filter.band + body);
                       });
        }
        case kHat:
        case kOpenHat:
        {
            const double level = 0.14 * m_note.velocity;
            return run(block, kDrumBus, from, to,
                       [&](double envelope, double& left, double& right)
                       {
                           m_filter.run(m_noise.next());
                           left = right = level * envelope * m_filter.band;
                       });
        }
        case kCrash:
        {
            const double level = 0.1 * m_note.velocity;
            return run(block, kDrumBus, from, to,
                       [&](double envelope, double& left, double& right)
                       {
                           m_filter.run(m_noise.next());
                           m_filter2.run(m_noise2.next());
                           left = level * envelope * m_filter.band;
                           right = level * envelope * m_filter2.band;
                       });
        }
        case kRiser:
        {
            const double level = 0.12 * m_note.velocity;
            return run(block, kDrumBus, from, to,
                       [&](double, double& left, double& right)
                       {
                           // Once the gate is over this exceeds 1 and the falling branch of the
                           // swell turns negative; the clamp to 0 below keeps the last samples
                           // silent until the envelope ends the voice.
                           const double progress = double(m_age) / double(m_note.length);
                           // Retuning costs two sines, an exponential and several divisions, so it
                           // is done every 32 samples. Age 0 is included, so the filter is tuned
                           // before its first sample. The cutoff climbs 4.3 octaves, from 250 Hz
                           // to about 4900 Hz.
                           if (m_age % 32 == 0)
                               m_filter.tune(250.0 * exp2Exact(4.3 * progress), 0.7);
                           m_filter.run(m_noise.next());
                           m_filter2.run(m_noise2.next());
                           // Swells up to the downbeat and falls away in its last 5 %.
                           const double swell =
                               progress < 0.95 ? progress * progress / (0.95 * 0.95) : (1.0 - progress) / 0.05;
                           left = level * std::max(0.0, swell) * m_filter.band;
                           right = level * std::max(0.0, swell) * m_filter2.band;
                       });
        }
        case kFoghorn:
        {
            const double increment = m_frequency / kRate;
            const double level = 0.16 * m_note.velocity;
            // On the pad bus the horn also passes through the pad's cutoff, level and ducking, so
            // changes to those curves alter it too.
            return run(block, kPadBus, from, to,
                       [&](double envelope, double& left, double& right)
                       {
                           m_filter.run(sawStep(m_phase, increment * 0.998) + sawStep(m_phase2, increment * 1.002));
                           left = right = level * envelope * m_filter.low;
                       });
        }
        }
        return false;
    }

private:
    // Increments are below one cycle.
    static void advance(double& phase, double increment)
    {
        // A single subtraction is enough to bring the phase back below 1.
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }

    // The loop all instruments share: it runs gate, envelope, panning and age, while the sample
    // callback writes one stereo pair into left and right. The callback may read m_age as the
    // number of samples already rendered.
    template <class Sample> bool run(Block& block, int bus, int from, int to, Sample sample)
    {
        double* left = block.left[bus];
        double* right = block.right[bus];
        for (int i = from; i < to; ++i)
        {
            // The age grows by one a sample from 0, so it meets the gate length exactly once.
            // Setting this before the envelope steps makes the sample at the gate's end the first
            // of the release.
            if (m_age == m_note.length)
                m_envelope.releasing = true;
            double l = 0.0;
            double r = 0.0;
            sample(m_envelope.next(), l, r);
            // Added, not assigned, because several voices share a bus.
            left[i] += l * m_left;
            right[i] += r * m_right;
            ++m_age;
            // The rest of the block is left as it was, and the caller is expected to drop the
            // voice.
            if (m_envelope.done())
                return false;
        }
        return true;
    }

    Note m_note;
    Noise m_noise;
    Noise m_noise2;
    Envelope m_envelope;
    Filter m_filter;
    Filter m_filter2;
    double m_frequency = 0.0;
    double m_phase = 0.0;
    double m_phase2 = 0.0;
    double m_index = 0.0;
    double m_indexDecay = 1.0;
    double m_left = 1.0;
    double m_right = 1.0;
    // Samples rendered since the note began, and so its clock for gate, vibrato and swell.
    int64_t m_age = 0;
};

// ---------------------------------------------------------------- effects

class DelayLine
{
public:
    explicit DelayLine(size_t length) : m_buffer(length, 0.0) {}
    // The oldest value, written a full buffer length ago. Read before write() for the same sample:
    // the write replaces this value and moves on. The length must be at least 1.
    double read() const { return m_buffer[m_position]; }
    void write(double value)
    {
        m_buffer[m_position] = value;
        if (++m_position == m_buffer.size())
            m_position = 0;
    }

private:
    std::vector<double> m_buffer;
    size_t m_position = 0;
};

// A plate-like reverb: parallel damped combs into serial all-passes, one set
// per channel with slightly different lengths. Works a block at a time, one
// delay line after the other.
class Reverb
{
public:
    Reverb()
    {
        static const int combs[] = {1427, 1601, 1699, 1867, 1951, 2111};
        static const int passes[] = {557, 441, 341};
        for (int channel = 0; channel < 2; ++channel)
        {
            // The second channel's combs are 23 samples longer and its all-passes 13, so the two
            // sides ring differently although both get the same mono input.
            for (int length : combs)
                m_combs[channel].push_back({DelayLine(size_t(length + 23 * channel)), 0.0});
            for (int length : passes)
                m_passes[channel].emplace_back(size_t(length + 13 * channel));
        }
    }

    // Gives the reverberation alone, without the dry signal. The outputs are cleared and filled
    // before the input is last read, so neither may share its memory.
    void run(const double* input, double* left, double* right, int count)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            double* out = channel ? right : left;
            std::fill(out, out + count, 0.0);
            for (Comb& comb : m_combs[channel])
            {
                // The damping state is held in a local for the loop and stored afterwards, so that
                // the next block carries on from it.
                double damped = comb.damped;
                for (int i = 0; i < count; ++i)
                {
                    const double delayed = comb.line.read();
                    // A one-pole low-pass in the feedback path: treble fades faster than bass with
                    // each round. Its two weights add up to 1, so the 0.85 below bounds the loop
                    // gain and the tail dies out.
                    damped = delayed * 0.65 + damped * 0.35;
                    comb.line.write(input[i] + damped * 0.85);
                    out[i] += delayed;
                }
                comb.damped = damped;
            }
            for (DelayLine& pass : m_passes[channel])
                for (int i = 0; i < count; ++i)
                {
                    const double delayed = pass.read();
                    // The all-pass form: the same 0.5 must be used here and in the output line
                    // with the opposite sign. It spreads echoes in time without favouring
                    // frequencies.
                    const double fed = out[i] + 0.5 * delayed;
                    pass.write(fed);
                    out[i] = delayed - 0.5 * fed;
                }
        }
    }

private:
    struct Comb
    {
        DelayLine line;
        double damped;
    };
    std::vector<Comb> m_combs[2];
    std::vector<DelayLine> m_passes[2];
};

// Dotted-eighth echoes bouncing between the channels.
class PingPong
{
public:
    // One and a half eighths are 16537.5 samples, rounded to 16538, or 0.375 s.
    PingPong() : m_left(size_t(eighthAt(1.5))), m_right(size_t(eighthAt(1.5))) {}
    void run(double input, double& left, double& right)
    {
        // Both lines are read before either is written, so each channel's feedback uses the
        // other's echo from the same moment.
        left = m_left.read();
        right = m_right.read();
        m_dampLeft += (left - m_dampLeft) * 0.35;
        m_dampRight += (right - m_dampRight) * 0.35;
        // New sound enters on the left only. The first echo comes there after 0.375 s, the next on
        // the right after 0.75 s at 0.4 of the level, and so on, duller each time.
        m_left.write(input + 0.4 * m_dampRight);
        m_right.write(0.4 * m_dampLeft);
    }

private:
    DelayLine m_left;
    DelayLine m_right;
    double m_dampLeft = 0.0;
    double m_dampRight = 0.0;
};

// ---------------------------------------------------------------- the mix

const Curve kPadCutoff{{0, 320},   {16, 1300}, {31, 3000}, {56, 3400}, {57, 1100},
                       {71, 2200}, {72, 3600}, {95, 4000}, {96, 1800}, {108, 450}};
// The curves take effect at section starts: steep pairs such as 71 to 72 move the level within the
// last bar before a section.
const Curve kPadLevel{{0, 1.4},  {16, 1.2}, {32, 0.75}, {56, 0.75}, {58, 1.4},
                      {71, 1.3}, {72, 0.8}, {96, 1.0},  {100, 1.3}};
const Curve kSeaLevel{{0, 0.0},  {3, 0.9},   {16, 0.9}, {24, 0.35}, {32, 0.2},  {56, 0.2}, {60, 0.8},
                      {70, 0.8}, {72, 0.25}, {96, 0.3}, {100, 0.9}, {105, 0.7}, {108, 0.0}};
// The fade-out takes the last half bar, one second.
const Curve kMaster{{0, 1.0}, {107.5, 1.0}, {108, 0.0}};

// Waves against the harbour wall: band-passed noise that swells and brightens.
class Sea
{
public:
    void run(int64_t frame, double level, double& left, double& right)
    {
        const double seconds = double(frame) / kRate;
        // The frames must come in order from 0, one call each: frame 0 tunes the filters before
        // they are first used, and later multiples of the block size retune them.
        if (frame % kBlock == 0)
            for (int channel = 0; channel < 2; ++channel)
            {
                // The offset shifts the second channel's waves, so the swell seems to move between
                // the sides.
                const double swell = wave(seconds, 0.37 * channel);
                m_swell[channel] = swell;
                // From 350 Hz at rest to 1250 Hz at the crest. Squaring holds the brightness back
                // until the wave is nearly full.
                m_filters[channel].tune(350.0 + 900.0 * swell * swell, 1.3);
            }
        double out[2];
        for (int channel = 0; channel < 2; ++channel)
        {
            m_filters[channel].run(m_noise[channel].next());
            // The 0.2 keeps some of the sea audible between waves.
            out[channel] = level * 0.3 * (0.2 + 0.8 * m_swell[channel]) * m_filters[channel].band;
        }
        left = out[0];
        right = out[1];
    }

private:
    static double wave(double seconds, double offset)
    {
        // Two sines of 7.3 s and 4.1 s, so that the waves do not come at an even pace. The weights
        // reach from 0 to 1 exactly; the clamp takes care of rounding.
        const double w = 0.5 + 0.3 * sine(seconds / 7.3 + offset) + 0.2 * sine(seconds / 4.1 + 2.0 * offset);
        return std::clamp(w, 0.0, 1.0);
    }

    Noise m_noise[2] = {Noise(71u), Noise(9173u)};
    Filter m_filters[2];
    double m_swell[2] = {0.0, 0.0};
};

// Pumping: the pad and bass give way briefly to every kick.
class Ducker
{
public:
    // Set, not added, so kicks close together do not duck deeper than a single one.
    void trigger() { m_impulse = 1.0; }
    double next()
    {
        m_impulse *= m_decay;
        // Follows the impulse with a time constant of 200 samples, about 4.5 ms; without it the
        // gain would jump at each kick and click.
        m_smooth += (m_impulse - m_smooth) * 0.005;
        return m_smooth;
    }

private:
    double m_impulse = 0.0;
    double m_smooth = 0.0;
    const double m_decay = decayFactor(0.16);
};

// A soft knee: unchanged below 0.7, approaching 0.95 above it.
double softLimit(double x)
{
    constexpr double knee = 0.7;
    constexpr double ceiling = 0.95;
    const double magnitude = std::fabs(x);
    if (magnitude <= knee)
        return x;
    // The slope is 1 at the knee, so the curve has no corner there. For 1.0: 0.7 + 0.25 *
    // tanh(1.2) = 0.908.
    const double limited = knee + (ceiling - knee) * tanhExact((magnitude - knee) / (ceiling - knee));
    return x < 0.0 ? -limited : limited;
}

// Rounds to the nearest 16-bit value; |x| stays below 1.
int16_t toSample(double x)
{
    const double scaled = x * 32767.0;
    // The conversion to int cuts towards zero, so the half is added away from zero on each side:
    // 1.6 becomes 2 and -1.6 becomes -2.
    return int16_t(scaled < 0.0 ? -int(0.5 - scaled) : int(scaled + 0.5));
}

// Renders the whole piece block by block: voices onto the buses, then the mix sample by sample,
// then reverb, rumble filter and limiter. The filters, delays, noise and ducker carry state from
// one block to the next, so a block cannot be rendered on its own.
std::vector<int16_t> synthesise()
{
    Score score;
    score.compose();

    std::vector<int16_t> pcm(size_t(kFrames) * 2);
    // The voices now sounding, in no particular order.
    std::vector<Voice> voices;
    size_t nextNote = 0;
    uint32_t seed = 1;
    Block block;
    Filter padFilter[2];
    // Keeps the kick's and the sea's lowest rumble (and any offset) out.
    Filter rumbleFilter[2];
    for (Filter& filter : rumbleFilter)
        filter.tune(28.0, 1.4);
    Reverb reverb;
    PingPong echo;
    Sea sea;
    Ducker ducker;
    std::vector<int64_t> kicks;
    // Taken from the sorted score, so the starts are ascending, as the single pass of nextKick
    // needs.
    for (const Note& note : score.notes)
        if (note.instrument == kKick)
            kicks.push_back(note.start);
    size_t nextKick = 0;

    for (int64_t blockStart = 0; blockStart < kFrames; blockStart += kBlock)
    {
        block.clear();
        // The last block may be shorter; the buffers below are then filled and read only up to
        // count.
        const int count = int(std::min<int64_t>(kBlock, kFrames - blockStart));
        // Voices starting in this block join where their note begins.
        while (nextNote < score.notes.size() && score.notes[nextNote].start < blockStart + count)
        {
            const Note& note = score.notes[nextNote++];
            // Each voice gets a different seed by its place in the score, so adding or removing a
            // note changes the noise and pad phases of all later voices, and with them the MD5.
            voices.emplace_back(note, seed++ * 747796405u);
            voices.back().render(block, int(note.start - blockStart), count);
        }
        for (size_t i = 0; i < voices.size();)
        {
            // Voices added just above have already rendered their part of this block, and
            // rendering them again would double it.
            const bool started = voices[i].note().start < blockStart;
            if (started && !voices[i].render(block, 0, count))
            {
                // Fills the hole with the last voice instead of shifting the list. The index stays
                // put, because the voice moved in has yet to be rendered in this block.
                voices[i] = voices.back();
                voices.pop_back();
            }
            else
                ++i;
        }

        const double bar = double(blockStart) / kBar;
        const double cutoff = kPadCutoff.at(bar);
        for (Filter& filter : padFilter)
            filter.tune(cutoff, 1.1);
        const double padLevel = kPadLevel.at(bar);
        const double seaLevel = kSeaLevel.at(bar);
        const double masterFrom = kMaster.at(bar);
        // The gain at the block's end is the next block's start, so the fade runs in a straight
        // line across blocks instead of in steps.
        const double masterTo = kMaster.at(double(blockStart + count) / kBar);

        double dryLeft[kBlock];
        double dryRight[kBlock];
        double send[kBlock];
        for (int i = 0; i < count; ++i)
        {
            const int64_t frame = blockStart + i;
            // Compared per sample, so the ducking starts on the kick's own sample and not at the
            // block's edge.
            while (nextKick < kicks.size() && kicks[nextKick] <= frame)
            {
                ducker.trigger();
                ++nextKick;
            }
            const double duck = ducker.next();
            padFilter[0].run(block.left[kPadBus][i]);
            padFilter[1].run(block.right[kPadBus][i]);
            // At full ducking the pad loses 35 %, the bass 50 % and the sea 30 %; melody and drums
            // are left alone.
            const double padGain = padLevel * (1.0 - 0.35 * duck);
            const double padLeft = padGain * padFilter[0].low;
            const double padRight = padGain * padFilter[1].low;
            const double bassGain = 1.0 - 0.5 * duck;
            const double melodyLeft = block.left[kMelodyBus][i];
            const double melodyRight = block.right[kMelodyBus][i];
            const double drumLeft = block.left[kDrumBus][i];
            const double drumRight = block.right[kDrumBus][i];
            double seaLeft = 0.0;
            double seaRight = 0.0;
            sea.run(frame, seaLevel * (1.0 - 0.3 * duck), seaLeft, seaRight);
            double echoLeft = 0.0;
            double echoRight = 0.0;
            // The echo takes a mono mix of the melody bus and returns the delayed sound alone,
            // which is added at 0.45 below.
            echo.run(0.5 * (melodyLeft + melodyRight), echoLeft, echoRight);

            dryLeft[i] =
                padLeft + bassGain * block.left[kBassBus][i] + melodyLeft + drumLeft + seaLeft + 0.45 * echoLeft;
            dryRight[i] =
                padRight + bassGain * block.right[kBassBus][i] + melodyRight + drumRight + seaRight + 0.45 * echoRight;
            send[i] =
                0.05 * (0.6 * (padLeft + padRight) + 0.8 * (melodyLeft + melodyRight) + 0.25 * (drumLeft + drumRight) +
                        0.3 * (echoLeft + echoRight) + 0.2 * (seaLeft + seaRight));
        }
        double roomLeft[kBlock];
        double roomRight[kBlock];
        reverb.run(send, roomLeft, roomRight, count);
        for (int i = 0; i < count; ++i)
        {
            const double master = masterFrom + (masterTo - masterFrom) * double(i) / count;
            // The room is added first, so its low end is filtered and limited together with the
            // dry sound.
            rumbleFilter[0].run(dryLeft[i] + roomLeft[i]);
            rumbleFilter[1].run(dryRight[i] + roomRight[i]);
            // The limiter is the last stage before rounding and holds the value to 0.95 or less
            // either way, which toSample relies on.
            const double left = softLimit(master * rumbleFilter[0].high);
            const double right = softLimit(master * rumbleFilter[1].high);
            const size_t frame = size_t(blockStart + i);
            pcm[frame * 2] = toSample(left);
            pcm[frame * 2 + 1] = toSample(right);
        }
    }
    return pcm;
}
} // namespace

namespace
{
// Lines starting with # name the fields of the lines that follow. The times come from the same
// barAt() as the score, and the events from the same tables, so both move together.
void printGrid(const std::string& digest)
{
    std::printf("# tempo <beats a minute> <beats a bar> <seconds a beat> <seconds a bar>\n");
    std::printf("tempo %d %d %.3f %.3f\n", kTempo, kBeatsPerBar, double(kBeat) / kRate, double(kBar) / kRate);
    std::printf("# frames <sample frames> <sample rate> <seconds>\n");
    std::printf("frames %lld %d %.3f\n", (long long)kFrames, kRate, double(kFrames) / kRate);
    std::printf("# section <name> <first bar> <bars> <start s> <end s>\n");
    for (const Section& section : kSections)
        std::printf("section %s %d %d %.3f %.3f\n", section.name, section.firstBar, section.bars,
                    double(barAt(section.firstBar)) / kRate, double(barAt(section.firstBar + section.bars)) / kRate);
    std::printf("# kicks <first bar> <bars> <beats of the bar> <start s> <end s>\n");
    for (const KickRun& run : kKickRuns)
        std::printf("kicks %d %d %s %.3f %.3f\n", run.firstBar, run.bars, run.beats,
                    double(barAt(run.firstBar)) / kRate, double(barAt(run.firstBar + run.bars)) / kRate);
    std::printf("# <event> <bar> <seconds>: crash cymbal, riser (two bars up to its end), foghorn\n");
    for (int bar : kCrashBars)
        std::printf("crash %d %.3f\n", bar, double(barAt(bar)) / kRate);
    for (int bar : kRiserBars)
        std::printf("riser %d %.3f\n", bar, double(barAt(bar)) / kRate);
    for (int bar : kFoghornBars)
        std::printf("foghorn %d %.3f\n", bar, double(barAt(bar)) / kRate);
    std::printf("pcm %s\n", digest.c_str());
}

// A file the music is written into: made before the music is composed, so
// that one that cannot be made is said at once, and kept only when whole.
class MusicFile
{
public:
    explicit MusicFile(const std::string& path)
    {
        if (!path.empty())
            m_writer =
                std::make_unique<mivoWholeFileWriter>(path, "mivomusic: cannot write ", "mivomusic: cannot write ");
    }
    // Whether the file could be made, or none is asked for.
    bool made() const { return !m_writer || m_writer->isOpen(); }
    // Must be checked before write(), which uses the writer without testing it.
    bool wanted() const { return m_writer != nullptr; }
    bool write(const std::vector<uint8_t>& bytes)
    {
        // The commit is tried only after all the bytes were accepted, and both must succeed.
        return m_writer->write(bytes.data(), bytes.size()) && m_writer->commit();
    }

private:
    std::unique_ptr<mivoWholeFileWriter> m_writer;
};

void putLittle(std::vector<uint8_t>& bytes, uint32_t value, int size)
{
    // Lowest byte first whatever the machine's own order: 44100 in four bytes is 44 AC 00 00 in
    // hex. The size may be at most 4.
    for (int i = 0; i < size; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> pcmBytes(const std::vector<int16_t>& pcm)
{
    std::vector<uint8_t> bytes(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
    {
        // Going through uint16_t keeps the two's complement bits of negative samples: -2 gives FE,
        // FF. These bytes are both the WAV's data and what the MD5 is taken of, so the digest does
        // not depend on the machine's byte order.
        bytes[2 * i] = uint8_t(uint16_t(pcm[i]));
        bytes[2 * i + 1] = uint8_t(uint16_t(pcm[i]) >> 8);
    }
    return bytes;
}

std::vector<uint8_t> waveFile(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: the header's 44 less 8 are 36, plus the
    // data. For this piece that is 36 + 38102400.
    putLittle(bytes, uint32_t(36 + data.size()), 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLittle(bytes, 16, 4);
    putLittle(bytes, 1, 2); // PCM
    // Then, in the order the format requires: channels, sample rate, bytes a second, bytes a frame
    // and bits a sample. Two channels of 16 bits make 4 bytes a frame and 176400 a second.
    putLittle(bytes, 2, 2);
    putLittle(bytes, kRate, 4);
    putLittle(bytes, kRate * 4, 4);
    putLittle(bytes, 4, 2);
    putLittle(bytes, 16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    putLittle(bytes, uint32_t(data.size()), 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// 160 kbit/s joint stereo with the LAME information frame first, which lets
// decoders drop the encoder's delay and padding, so the decoded length is the
// PCM's. No ID3 tag: the file starts with a frame header at offset 0, where
// the engine's header search (which looks at every fourth byte) finds it.
bool encodeMp3(std::vector<int16_t>& pcm, std::vector<uint8_t>& mp3)
{
    lame_t lame = lame_init();
    if (!lame)
        return false;
    lame_set_in_samplerate(lame, kRate);
    lame_set_out_samplerate(lame, kRate);
    lame_set_num_channels(lame, 2);
    lame_set_mode(lame, JOINT_STEREO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, 160);
    lame_set_quality(lame, 5);
    // Reserves the information frame, also at a constant bit rate. Like the other settings it must
    // be made before lame_init_params.
    lame_set_bWriteVbrTag(lame, 1);
    // Without a tag in front, the information frame lies at the very start of the stream, which
    // the copy at the end relies on.
    lame_set_write_id3tag_automatic(lame, 0);
    if (lame_init_params(lame) < 0)
    {
        lame_close(lame);
        return false;
    }
    constexpr int chunk = 1152 * 32;
    // LAME's stated worst case for one call: 1.25 bytes a sample plus 7200. The flush needs no
    // more than that.
    std::vector<unsigned char> buffer(chunk * 5 / 4 + 7200);
    bool ok = true;
    for (size_t frame = 0; ok && frame < pcm.size() / 2; frame += chunk)
    {
        const int frames = int(std::min<size_t>(chunk, pcm.size() / 2 - frame));
        // The count is in frames, not single values, while the pointer moves by two values a
        // frame. A negative result is an error; 0 only means that LAME is still holding the input
        // back.
        const int made =
            lame_encode_buffer_interleaved(lame, pcm.data() + 2 * frame, frames, buffer.data(), int(buffer.size()));
        ok = made >= 0;
        if (ok)
            mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + made);
    }
    // Brings out the samples LAME still holds; without it the end of the music would be missing.
    const int flushed = ok ? lame_encode_flush(lame, buffer.data(), int(buffer.size())) : -1;
    ok = flushed >= 0;
    if (ok)
        mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + flushed);
    // The information frame was written as a placeholder; now it is complete.
    unsigned char tag[2880];
    // Asked for after the flush, since the frame records totals that are not known before.
    const size_t tagSize = ok ? lame_get_lametag_frame(lame, tag, sizeof tag) : 0;
    // Overwrites the placeholder in place, so the stream's length and the frames behind it stay as
    // they are.
    if (tagSize > 0 && tagSize <= mp3.size())
        std::memcpy(mp3.data(), tag, tagSize);
    lame_close(lame);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    std::string mp3Path;
    std::string wavPath;
    mivoToolArguments arguments("mivomusic", "Composes the production's music, 3:36 at 120 beats a minute, and "
                                             "prints its tempo, sections, beat events and the MD5 of its PCM.");
    arguments.forms({"<out.mp3> [--wav <out.wav>]", "--wav <out.wav>"});
    arguments.optionalOperand("out.mp3", "the MP3 file to write", "when left out, only the WAV file is written",
                              mivoToolArguments::text(mp3Path));
    arguments.option("--wav", "<out.wav>", "the WAV file to write the PCM into, unencoded", "",
                     mivoToolArguments::text(wavPath));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    // Both operands are optional to the parser, so the rule that at least one output must be named
    // is checked here.
    if (mp3Path.empty() && !arguments.given("--wav"))
        return arguments.refuse("missing <out.mp3> or --wav <out.wav>");
    return arguments.run("composing the music",
                         [&]
                         {
                             MusicFile wav(wavPath);
                             MusicFile mp3File(mp3Path);
                             // A file that cannot be made or written is named, with the cause, by its
                             // writer; the score is printed once the music is written.
                             if (!wav.made() || !mp3File.made())
                                 return 1;
                             // Not const, because LAME's interleaved call takes a pointer to
                             // non-const samples.
                             std::vector<int16_t> pcm = synthesise();
                             const std::vector<uint8_t> bytes = pcmBytes(pcm);
                             mivoDigest digest;
                             md5Digest(bytes.data(), int(bytes.size()), digest);

                             // The WAV is finished before encoding begins, so it does not depend
                             // on the encoder's success.
                             if (wav.wanted() && !wav.write(waveFile(bytes)))
                                 return 1;
                             std::vector<uint8_t> mp3;
                             if (mp3File.wanted())
                             {
                                 if (!encodeMp3(pcm, mp3))
                                 {
                                     arguments.say("the MP3 encoder failed");
                                     return 1;
                                 }
                                 if (!mp3File.write(mp3))
                                     return 1;
                             }
                             printGrid(digest.toHexString());
                             if (!mp3Path.empty())
                                 std::printf("mp3 %s %zu\n", mp3Path.c_str(), mp3.size());
                             return 0;
                         });
}
