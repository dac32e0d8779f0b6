/*
 * Tests the matrix composed from a list of named colour operations and their parameters, by
 * sending colours through it and comparing the results. Names and parameters pair up by position,
 * and an operation acts on the output of the one before it, so swapping two can change the colour.
 * A second test pins the matrix elements themselves for brightness.
 */
#include "nodes/post/mivoColorMatrix.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using Color = std::array<float, 3>;

Color transform(const mivoMatrix& m, const Color& c)
{
    // The fourth component is 1 so that the matrix's translation, which carries brightness, takes
    // effect.
    const mivoVector4 out = m.transformVector(mivoVector4(c[0], c[1], c[2], 1.0f));
    return {out.x, out.y, out.z};
}
} // namespace

TEST(mivoColorMatrix, OperationsActOnColoursInListOrder)
{
    // Black input shows the order: brightness first gives (0 + 0.5) * 2 = 1, balance first gives 0
    // * 2 + 0.5 = 0.5. Contrast works around 0.5, so a factor of 2 turns 0.75 into 0.25 * 2 + 0.5
    // = 1.
    const struct
    {
        const char* what;
        std::vector<std::string> names;
        // Entry k belongs to name k even when that name is unknown: "hue" uses up {9, 9, 9}, and
        // "brightness" then reads 0.25.
        std::vector<mivoColorMatrix::Parameters> parameters;
        Color in;
        Color out;
        // A tolerance of 0 makes EXPECT_NEAR demand exact equality.
        float tolerance;
    } cases[] = {
        {"no names", {}, {}, {0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f}, 0.0f},
        {"brightness adds", {"brightness"}, {{0.1f, 0.2f, 0.3f}}, {0, 0, 0}, {0.1f, 0.2f, 0.3f}, 0.0f},
        {"balance scales", {"balance"}, {{2, 3, 4}}, {0.5f, 0.5f, 0.25f}, {1.0f, 1.5f, 1.0f}, 0.0f},
        {"brightness then balance",
         {"brightness", "balance"},
         {{0.5f, 0.5f, 0.5f}, {2, 2, 2}},
         {0, 0, 0},
         {1, 1, 1},
         0.0f},
        {"balance then brightness",
         {"balance", "brightness"},
         {{2, 2, 2}, {0.5f, 0.5f, 0.5f}},
         {0, 0, 0},
         {0.5f, 0.5f, 0.5f},
         0.0f},
        {"contrast 0 is grey", {"contrast"}, {{0, 0, 0}}, {0.9f, 0.1f, 0.3f}, {0.5f, 0.5f, 0.5f}, 0.0f},
        {"contrast 2 around grey", {"contrast"}, {{2, 0, 0}}, {0.75f, 0.5f, 0.25f}, {1.0f, 0.5f, 0.0f}, 1e-6f},
        {"contrast 1 keeps", {"contrast"}, {{1, 0, 0}}, {0.3f, 0.6f, 0.9f}, {0.3f, 0.6f, 0.9f}, 1e-6f},
        // The tilt 0.9554002 is atan(sqrt 2) = 0.9553166 only to within 1e-4.
        {"saturation 1 keeps", {"saturation"}, {{1, 0, 0}}, {0.3f, 0.6f, 0.9f}, {0.3f, 0.6f, 0.9f}, 1e-6f},
        {"saturation 0 is the grey of the mean",
         {"saturation"},
         {{0, 0, 0}},
         {0.3f, 0.6f, 0.9f},
         {0.6f, 0.6f, 0.6f},
         2e-4f},
        {"saturation keeps grey", {"saturation"}, {{3, 0, 0}}, {0.4f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f}, 2e-4f},
        {"color shift 120 red to green", {"color shift"}, {{120, 0, 0}}, {1, 0, 0}, {0, 1, 0}, 1e-6f},
        {"color shift 120 green to blue", {"color shift"}, {{120, 0, 0}}, {0, 1, 0}, {0, 0, 1}, 1e-6f},
        {"color shift 360 keeps", {"color shift"}, {{360, 0, 0}}, {0.2f, 0.5f, 0.7f}, {0.2f, 0.5f, 0.7f}, 1e-6f},
        {"unknown name uses up its parameters",
         {"hue", "brightness"},
         {{9, 9, 9}, {0.25f, 0, 0}},
         {0, 0, 0},
         {0.25f, 0, 0},
         0.0f},
        {"case matters", {"Brightness"}, {{1, 1, 1}}, {0, 0, 0}, {0, 0, 0}, 0.0f},
        {"missing parameters read zero", {"balance"}, {}, {0.7f, 0.8f, 0.9f}, {0, 0, 0}, 0.0f},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        const Color out = transform(mivoColorMatrix::compose(item.names, item.parameters), item.in);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], item.out[c], item.tolerance) << "channel " << c;
    }
}

TEST(mivoColorMatrix, BrightnessIsThePlainTranslation)
{
    const mivoMatrix m = mivoColorMatrix::compose({"brightness"}, {{0.1f, 0.2f, 0.3f}});
    // Elements 12 to 14 are the translation; the other 13 must equal those of a default matrix
    // exactly.
    mivoMatrix expected;
    expected.m[12] = 0.1f;
    expected.m[13] = 0.2f;
    expected.m[14] = 0.3f;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], expected.m[i]) << i;
}
