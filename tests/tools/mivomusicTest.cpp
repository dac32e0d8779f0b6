#include "core/mivoDigest.h"
#include "media/MpegAudioHeader.h"
#include "media/mivoSoundFile.h"
#include "platform/mivoMp3Decoder.h"
#include "platform/mivoWaveReader.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
// The digest of the 16-bit PCM the production's cuts are timed against. The
// synthesis uses no library mathematics, so it is the same on every machine;
// a deliberate change of the music changes it here too.
const char* const kPcmDigest = "6c19b5f3efafc8261af558992bb91faf";

constexpr int kRate = 44100;
constexpr double kBarSeconds = 2.0;
constexpr double kBeatSeconds = 0.5;

// One channel of the piece as samples in [-1, 1].
struct Channels
{
    std::vector<double> left;
    std::vector<double> right;
};

class MivomusicTest : public mivoTestFixture
{
protected:
    // Runs the tool in the working directory; what it printed, by line.
    static std::vector<std::string> run(const std::string& arguments, int& exitCode)
    {
        const std::string command = std::string(MIVO_MUSIC_TOOL) + " " + arguments + " > printed.txt 2> errors.txt";
        const int status = std::system(command.c_str());
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::vector<std::string> lines;
        std::istringstream printed(readFile("printed.txt"));
        for (std::string line; std::getline(printed, line);)
            lines.push_back(line);
        return lines;
    }

    // The lines that begin with a keyword, split into words.
    static std::vector<std::vector<std::string>> linesOf(const std::vector<std::string>& lines,
                                                         const std::string& keyword)
    {
        std::vector<std::vector<std::string>> found;
        for (const std::string& line : lines)
        {
            std::istringstream words(line);
            std::vector<std::string> split;
            for (std::string word; words >> word;)
                split.push_back(word);
            if (!split.empty() && split[0] == keyword)
                found.push_back(split);
        }
        return found;
    }

    // What one run of the tool with --wav alone gave.
    struct Synthesis
    {
        std::vector<std::string> printed;
        mivoPcmData pcm;
        bool encodedAnMp3 = false;
    };

    // The piece synthesised with its printed grid, once per program: the
    // synthesis is the same every time and takes seconds, so the tests that
    // look at it share the first run.
    static void synthesise(const Synthesis*& synthesis)
    {
        static Synthesis s_synthesis;
        static bool s_done = false;
        if (!s_done)
        {
            int exitCode = -1;
            s_synthesis.printed = run("--wav music.wav", exitCode);
            ASSERT_EQ(exitCode, 0) << readFile("errors.txt");
            s_synthesis.encodedAnMp3 = std::filesystem::exists("composer_-_glass_harbour.mp3");
            const std::string wave = readFile("music.wav");
            mivoPcmData& pcm = s_synthesis.pcm;
            ASSERT_EQ(mivoReadWave(reinterpret_cast<const uint8_t*>(wave.data()), wave.size(), pcm), mivoAudioOk);
            ASSERT_EQ(pcm.sampleRate, kRate);
            ASSERT_EQ(pcm.channels, 2);
            ASSERT_EQ(pcm.bitsPerSample, 16);
            s_done = true;
        }
        synthesis = &s_synthesis;
    }

    static Channels channels(const mivoPcmData& pcm)
    {
        Channels split;
        const int16_t* samples = reinterpret_cast<const int16_t*>(pcm.bytes.data());
        split.left.resize(pcm.frames);
        split.right.resize(pcm.frames);
        for (uint32_t i = 0; i < pcm.frames; ++i)
        {
            split.left[i] = samples[2 * i] / 32768.0;
            split.right[i] = samples[2 * i + 1] / 32768.0;
        }
        return split;
    }

    static size_t frameAt(double seconds) { return size_t(std::llround(seconds * kRate)); }

    static double rmsDecibels(const std::vector<double>& samples, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += samples[i] * samples[i];
        return 10.0 * std::log10(std::max(sum / double(to - from), 1e-20));
    }

    static double largestStep(const std::vector<double>& samples, size_t from, size_t to)
    {
        double largest = 0.0;
        for (size_t i = std::max<size_t>(from, 1); i < to && i < samples.size(); ++i)
            largest = std::max(largest, std::fabs(samples[i] - samples[i - 1]));
        return largest;
    }
};

TEST_F(MivomusicTest, PrintsTheBeatGridAndSectionsAndThePcmTheyBelongTo)
{
    const Synthesis* synthesis = nullptr;
    ASSERT_NO_FATAL_FAILURE(synthesise(synthesis));
    const std::vector<std::string>& printed = synthesis->printed;
    const mivoPcmData& pcm = synthesis->pcm;
    EXPECT_FALSE(synthesis->encodedAnMp3) << "--wav alone encodes nothing";

    const auto tempo = linesOf(printed, "tempo");
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0], (std::vector<std::string>{"tempo", "120", "4", "0.500", "2.000"}));
    const auto frames = linesOf(printed, "frames");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<std::string>{"frames", "9525600", "44100", "216.000"}));
    EXPECT_EQ(pcm.frames, 9525600u) << "at least 3:20, here 3:36";

    struct Expected
    {
        const char* name;
        int firstBar;
        int bars;
    };
    const Expected expected[] = {{"intro", 0, 16}, {"build", 16, 16},  {"main", 32, 24},
                                 {"calm", 56, 16}, {"finale", 72, 24}, {"outro", 96, 12}};
    const auto sections = linesOf(printed, "section");
    ASSERT_EQ(sections.size(), std::size(expected));
    for (size_t i = 0; i < sections.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        ASSERT_EQ(sections[i].size(), 6u);
        EXPECT_EQ(sections[i][1], expected[i].name);
        EXPECT_EQ(std::stoi(sections[i][2]), expected[i].firstBar);
        EXPECT_EQ(std::stoi(sections[i][3]), expected[i].bars);
        EXPECT_DOUBLE_EQ(std::stod(sections[i][4]), expected[i].firstBar * kBarSeconds);
        EXPECT_DOUBLE_EQ(std::stod(sections[i][5]), (expected[i].firstBar + expected[i].bars) * kBarSeconds);
    }

    mivoDigest digest;
    md5Digest(pcm.bytes.data(), int(pcm.bytes.size()), digest);
    const auto printedDigest = linesOf(printed, "pcm");
    ASSERT_EQ(printedDigest.size(), 1u);
    EXPECT_EQ(printedDigest[0][1], digest.toHexString()) << "the digest printed is that of the PCM written";
    EXPECT_EQ(digest.toHexString(), kPcmDigest);
}

TEST_F(MivomusicTest, TheMixStaysBelowFullScaleWithoutOffsetOrClicksAndEndsInSilence)
{
    const Synthesis* synthesis = nullptr;
    ASSERT_NO_FATAL_FAILURE(synthesise(synthesis));
    const std::vector<std::string>& printed = synthesis->printed;
    const mivoPcmData& pcm = synthesis->pcm;
    const Channels music = channels(pcm);

    for (const std::vector<double>* channel : {&music.left, &music.right})
    {
        const auto [low, high] = std::minmax_element(channel->begin(), channel->end());
        EXPECT_LE(std::max(-*low, *high), 0.98);
        const double whole = rmsDecibels(*channel, 0, channel->size());
        EXPECT_GT(whole, -22.0);
        EXPECT_LT(whole, -13.0);
        // Noise percussion makes steps of a tenth of full scale; a cut-off
        // voice or a jump between sections would make more.
        EXPECT_LT(largestStep(*channel, 0, channel->size()), 0.25);

        double louder[2] = {0.0, 0.0}; // quietest beat section, loudest calm one
        louder[0] = 1e9;
        louder[1] = -1e9;
        for (const auto& section : linesOf(printed, "section"))
        {
            SCOPED_TRACE(section[1]);
            const size_t from = frameAt(std::stod(section[4]));
            const size_t to = frameAt(std::stod(section[5]));
            const double level = rmsDecibels(*channel, from, to);
            EXPECT_GT(level, -30.0);
            EXPECT_LT(level, -12.0);
            double sum = 0.0;
            for (size_t i = from; i < to; ++i)
                sum += (*channel)[i];
            EXPECT_LT(std::fabs(sum / double(to - from)), 1e-3) << "no offset";
            if (section[1] == "main" || section[1] == "finale")
                louder[0] = std::min(louder[0], level);
            else if (section[1] == "intro" || section[1] == "calm")
                louder[1] = std::max(louder[1], level);

            // The join into this section is no rougher than the second around it.
            if (from > 0)
            {
                const size_t margin = frameAt(0.005);
                const double atJoin = largestStep(*channel, from - margin, from + margin);
                const double around = std::max(largestStep(*channel, from - frameAt(1.0), from - margin),
                                               largestStep(*channel, from + margin, from + frameAt(1.0)));
                EXPECT_LE(atJoin, around + 0.01);
            }
        }
        EXPECT_GT(louder[0], louder[1] + 4.0) << "the beat sections stand out from the calm ones";

        // It fades in from silence and out to it, so a loop or a cut at
        // either end does not click.
        EXPECT_LT(std::fabs(channel->front()), 1e-3);
        EXPECT_LT(rmsDecibels(*channel, channel->size() - frameAt(0.1), channel->size()), -60.0);
    }
}

TEST_F(MivomusicTest, KicksLandOnThePrintedBeatsAndNowhereElseInTheirBars)
{
    const Synthesis* synthesis = nullptr;
    ASSERT_NO_FATAL_FAILURE(synthesise(synthesis));
    const std::vector<std::string>& printed = synthesis->printed;
    const mivoPcmData& pcm = synthesis->pcm;
    const Channels music = channels(pcm);

    // The low end (below about 150 Hz) of the mono mix.
    std::vector<double> low(music.left.size());
    double state = 0.0;
    for (size_t i = 0; i < low.size(); ++i)
    {
        state += (0.5 * (music.left[i] + music.right[i]) - state) * 0.02;
        low[i] = state;
    }
    auto energy = [&](size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += low[i] * low[i];
        return sum;
    };
    // A kick lifts the low end of the 60 ms after its beat well above the
    // 60 ms before it, even over a held bass note; a beat without one does not.
    const size_t window = frameAt(0.06);

    const auto runs = linesOf(printed, "kicks");
    ASSERT_EQ(runs.size(), 4u);
    int kicked = 0;
    for (const auto& run : runs)
    {
        SCOPED_TRACE("kicks from bar " + run[1]);
        ASSERT_EQ(run.size(), 6u);
        const int firstBar = std::stoi(run[1]);
        const int bars = std::stoi(run[2]);
        const std::string beats = run[3];
        EXPECT_DOUBLE_EQ(std::stod(run[4]), firstBar * kBarSeconds);
        EXPECT_DOUBLE_EQ(std::stod(run[5]), (firstBar + bars) * kBarSeconds);
        for (int bar = firstBar; bar < firstBar + bars; ++bar)
            for (char beat = '1'; beat <= '4'; ++beat)
            {
                const size_t at = frameAt(bar * kBarSeconds + (beat - '1') * kBeatSeconds);
                const double rise = energy(at, at + window) / std::max(energy(at - window, at), 1e-12);
                if (beats.find(beat) != std::string::npos)
                {
                    EXPECT_GT(rise, 1.5) << "bar " << bar << " beat " << beat;
                    ++kicked;
                }
                else
                    EXPECT_LT(rise, 1.3) << "bar " << bar << " beat " << beat;
            }
    }
    EXPECT_EQ(kicked, 32 * 4 + 6 * 2 + 24 * 4 + 4 * 2);
}

TEST_F(MivomusicTest, TheMp3StartsWithAFrameAndDecodesThroughTheEngineToThePcm)
{
    int exitCode = -1;
    const std::vector<std::string> printed = run("composer_-_glass_harbour.mp3 --wav music.wav", exitCode);
    ASSERT_EQ(exitCode, 0) << readFile("errors.txt");
    const std::string mp3 = readFile("composer_-_glass_harbour.mp3");
    ASSERT_GT(mp3.size(), 1000000u);
    EXPECT_EQ(linesOf(printed, "mp3").size(), 1u);

    // The engine's recognition looks at every fourth byte: no tag in front.
    const uint32_t first = uint32_t(uint8_t(mp3[0])) << 24 | uint32_t(uint8_t(mp3[1])) << 16 |
                           uint32_t(uint8_t(mp3[2])) << 8 | uint32_t(uint8_t(mp3[3]));
    EXPECT_TRUE(MpegAudioHeader::isValid(first));
    MpegAudioHeader header;
    ASSERT_TRUE(header.read("composer_-_glass_harbour.mp3"));
    EXPECT_EQ(header.word(), first);
    mivoSoundFile* file = createMP3SoundFile("composer_-_glass_harbour.mp3");
    ASSERT_NE(file, nullptr);
    file->release();

    const std::string wave = readFile("music.wav");
    mivoPcmData original;
    ASSERT_EQ(mivoReadWave(reinterpret_cast<const uint8_t*>(wave.data()), wave.size(), original), mivoAudioOk);
    mivoPcmData decoded;
    ASSERT_EQ(mivoDecodeMp3(reinterpret_cast<const uint8_t*>(mp3.data()), mp3.size(), decoded), mivoAudioOk);
    EXPECT_EQ(decoded.sampleRate, kRate);
    EXPECT_EQ(decoded.channels, 2);
    // The encoder's delay and padding are dropped: the length is exact.
    ASSERT_EQ(decoded.frames, original.frames);

    // Sample for sample the decoded music follows the PCM closely (a shift
    // of even a few samples would not), and never reaches full scale.
    const int16_t* a = reinterpret_cast<const int16_t*>(original.bytes.data());
    const int16_t* b = reinterpret_cast<const int16_t*>(decoded.bytes.data());
    double signal = 0.0;
    double error = 0.0;
    int clipped = 0;
    for (size_t i = 0; i < size_t(original.frames) * 2; ++i)
    {
        signal += double(a[i]) * a[i];
        error += double(a[i] - b[i]) * (a[i] - b[i]);
        clipped += b[i] == 32767 || b[i] == -32768;
    }
    EXPECT_GT(10.0 * std::log10(signal / error), 20.0);
    EXPECT_EQ(clipped, 0);
}
} // namespace
