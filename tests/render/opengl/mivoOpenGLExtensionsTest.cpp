/*
 * Checks how driver strings and limits become requirement records, loaded entry points, a chip
 * class, a usable anisotropy and lists of antialiasing modes. The driver is replaced by plain
 * strings and a loader callback that notes what it is asked for, so these tests create no GL
 * context. Records are built from capability names first; loading then marks them supported or not
 * while it fills the entry points and flags in mivoGL. That state belongs to the process, so the
 * tests that load run in a fixture that resets it, while the others work on values they pass in.
 */
#include "render/opengl/mivoOpenGLExtensions.h"

#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "tests/support/mivoGLEntryPointsReset.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace
{
// The order matters: records are appended in this order and compared by index with
// kRequiredExtensions. The two lists differ in length because a capability can need several
// extensions or none: shaderModel_2_0 adds two, floatingPointTexture adds nothing.
const char* const kCapabilities[] = {
    "vertexBufferObjects",
    "frameBufferObject",
    "frameBufferMultisample",
    "frameBufferMultisampleCoverage",
    "frameBufferBlit",
    "drawBuffers",
    "multitexturing",
    "depthTexture",
    "extendedTextureBorders",
    "extendedBlending",
    "shaderModel_2_0",
    "cubeMap",
    "3Dtextures",
    "floatingPointTexture",
    "anisotropicFiltering",
    "textureCompression",
};

// Serves both as the expected records, in order, and, once joined, as the extension string of a
// driver that lists everything. The buffer extension must stay first, since a load test expects
// the first request to be one of its entry points.
const std::vector<std::string> kRequiredExtensions = {"GL_ARB_vertex_buffer_object",
                                                      "GL_EXT_framebuffer_object",
                                                      "GL_EXT_framebuffer_multisample",
                                                      "GL_NV_framebuffer_multisample_coverage",
                                                      "GL_EXT_framebuffer_blit",
                                                      "GL_ARB_draw_buffers",
                                                      "GL_ARB_multitexture",
                                                      "GL_ARB_depth_texture",
                                                      "GL_EXT_texture_edge_clamp",
                                                      "GL_ARB_texture_border_clamp",
                                                      "GL_ARB_texture_mirrored_repeat",
                                                      "GL_EXT_blend_minmax",
                                                      "GL_ARB_vertex_program",
                                                      "GL_ARB_fragment_program",
                                                      "GL_ARB_texture_cube_map",
                                                      "GL_EXT_texture3D",
                                                      "GL_EXT_texture_filter_anisotropic",
                                                      "GL_ARB_texture_compression",
                                                      "GL_EXT_texture_compression_s3tc"};

// Builds a fresh list on each call because load changes the records in place.
std::vector<mivoRendererRequirement> allRequirements()
{
    std::vector<mivoRendererRequirement> records;
    for (const char* capability : kCapabilities)
        mivoOpenGLExtensions::addRequirement(records, capability);
    return records;
}

// Makes the space-separated form in which a driver lists its extensions. A space follows the last
// name too, so load has to accept a trailing separator.
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

TEST(mivoOpenGLExtensionsRequirements, CapabilitiesAddTheirExtensionsInOrder)
{
    const auto records = allRequirements();
    // Stops the test on a mismatch, as the loop below indexes kRequiredExtensions by the number of
    // records.
    ASSERT_EQ(records.size(), kRequiredExtensions.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ(records[i].extension, kRequiredExtensions[i]);
        EXPECT_FALSE(records[i].supported);
    }

    std::vector<mivoRendererRequirement> more;
    // A capability that needs no extension and an unknown name have the same effect: no record and
    // no error.
    mivoOpenGLExtensions::addRequirement(more, "floatingPointTexture");
    mivoOpenGLExtensions::addRequirement(more, "noSuchCapability");
    EXPECT_TRUE(more.empty());
    mivoOpenGLExtensions::addRequirement(more, "shaderModel_2_0");
    // Repeated capabilities are not merged: two calls of two extensions each leave four records.
    mivoOpenGLExtensions::addRequirement(more, "shaderModel_2_0");
    EXPECT_EQ(more.size(), 4u);
}

TEST(mivoOpenGLExtensionsChip, ClassComesFromTheFirstIdentifyingExtension)
{
    // First means first in the order of the checks, not in the string: ATI wins whether its
    // extension stands before or after GL_NV_fragment_program3, and the third row gives NVIDIA8
    // although GL_NV_fragment_program2 is listed earlier. GL_NV_fragment_program alone identifies
    // nothing, although it is a prefix of the longer names.
    const std::pair<const char*, const char*> cases[] = {
        {"GL_ARB_multitexture GL_ATI_fragment_shader GL_NV_fragment_program3", "ATI"},
        {"GL_NV_fragment_program3 GL_ATI_fragment_shader", "ATI"},
        {"GL_NV_fragment_program2 GL_NV_fragment_program3", "NVIDIA8"},
        {"GL_NV_fragment_program GL_NV_fragment_program2", "NVIDIA"},
        {"GL_NV_fragment_program GL_ARB_fragment_program", "OTHERS"},
        {"", "OTHERS"},
    };
    for (const auto& [extensions, chip] : cases)
        EXPECT_EQ(mivoOpenGLExtensions::chipClass(extensions), chip) << extensions;
}

// Mesa's software renderers sample without anisotropy, whatever their
// driver offers; any other renderer keeps the driver's maximum, and a driver
// without anisotropic filtering stays without.
TEST(mivoOpenGLExtensionsAnisotropy, SoftwareRenderersSampleWithoutIt)
{
    // The zink row needs the software renderer's name to be found inside the string, not just at
    // its start, and the AMD row shows that LLVM alone does not count. A maximum of 0 must stay 0
    // instead of being raised to 1, and an empty name keeps the driver's maximum.
    const struct
    {
        const char* renderer;
        int32_t driverMaximum;
        int32_t usable;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 16, 1},
        {"llvmpipe (LLVM 11.0.1, 128 bits)", 16, 1},
        {"softpipe", 16, 1},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", 16, 1},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 0, 0},
        {"AMD Radeon RX 6800 (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", 16, 16},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", 16, 16},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 16, 16},
        {"Radeon X1950 Series", 8, 8},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", 0, 0},
        {"", 16, 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mivoOpenGLExtensions::usableMaxAnisotropy(c.renderer, c.driverMaximum), c.usable)
            << c.renderer << " offering " << c.driverMaximum;
}

// A driver: the names it lists and the entry points it refuses.
class FakeDriver
{
public:
    explicit FakeDriver(std::set<std::string> missing = {}) : m_missing(std::move(missing)) {}

    // The returned function captures this, so the driver must outlive every call of it. A name is
    // noted before it is refused, so refused entry points appear in requested as well.
    mivoOpenGLExtensions::Loader loader()
    {
        return [this](const std::string& extension, const char* name) -> void*
        {
            requested.push_back(name);
            extensionOf[name] = extension;
            return m_missing.count(name) ? nullptr : &m_entry;
        };
    }

    void* entry() { return &m_entry; }

    std::vector<std::string> requested;
    // Holds the extension each name was last requested for. A count of 0 proves that load never
    // asked for that name.
    std::map<std::string, std::string> extensionOf;

private:
    std::set<std::string> m_missing;
    // Only its address is used, as the one non-null answer for every entry point. It is not a
    // function, so entry points loaded from this driver may be compared but not called.
    char m_entry = 0;
};

// Loading sets the process-wide entry points and flags: each test starts
// from none and leaves none.
class mivoOpenGLExtensionsLoad : public ::testing::Test
{
protected:
    void SetUp() override { mivoResetGLEntryPoints(); }
    void TearDown() override { mivoResetGLEntryPoints(); }
};

TEST_F(mivoOpenGLExtensionsLoad, EveryListedExtensionLoadsItsEntryPoints)
{
    auto records = allRequirements();
    FakeDriver driver;
    const mivoStatus status = mivoOpenGLExtensions::load(records, joined(kRequiredExtensions), driver.loader());
    EXPECT_TRUE(status.ok());
    for (const auto& record : records)
        EXPECT_TRUE(record.supported) << record.extension;
    // Ties the requests to the whole table: an entry point that no extension loads, or one
    // requested twice, would by itself make the numbers differ.
    EXPECT_EQ(driver.requested.size(), mivoGL::entryPoints().size());
    EXPECT_EQ(driver.requested.front(), "glBindBufferARB"); // the first record's first entry point
    EXPECT_EQ(driver.extensionOf["glRenderbufferStorageMultisampleCoverageNV"],
              "GL_NV_framebuffer_multisample_coverage");
    EXPECT_EQ(reinterpret_cast<void*>(mivoGL::glBindBufferARB), driver.entry());
    EXPECT_EQ(reinterpret_cast<void*>(mivoGL::glDisableVertexAttribArrayARB), driver.entry());
    EXPECT_TRUE(mivoGL::multisampleAvailable);
    EXPECT_TRUE(mivoGL::coverageAvailable);
}

TEST_F(mivoOpenGLExtensionsLoad, AnUnlistedExtensionIsNeitherLoadedNorSupported)
{
    auto records = allRequirements();
    std::vector<std::string> listed = kRequiredExtensions;
    std::erase(listed, "GL_NV_framebuffer_multisample_coverage");
    std::erase(listed, "GL_ARB_depth_texture");
    FakeDriver driver;
    const mivoStatus status = mivoOpenGLExtensions::load(records, joined(listed), driver.loader());
    // One unsupported record is enough to fail the status, yet the loop below shows that the
    // remaining records are still loaded.
    EXPECT_TRUE(status.failed());
    for (const auto& record : records)
    {
        const bool expected =
            record.extension != "GL_NV_framebuffer_multisample_coverage" && record.extension != "GL_ARB_depth_texture";
        EXPECT_EQ(record.supported, expected) << record.extension;
    }
    // The driver would have supplied this entry point, so its absence shows that the listing is
    // checked before the loader is called.
    EXPECT_EQ(driver.extensionOf.count("glRenderbufferStorageMultisampleCoverageNV"), 0u);
    EXPECT_FALSE(mivoGL::coverageAvailable);
    EXPECT_TRUE(mivoGL::multisampleAvailable);
}

TEST_F(mivoOpenGLExtensionsLoad, AMissingEntryPointStopsItsExtensionAndClearsTheFlag)
{
    auto records = allRequirements();
    // Each name breaks a different extension: the first one clears a flag, the second one stops a
    // load partway through.
    FakeDriver driver({"glRenderbufferStorageMultisampleEXT", "glGenBuffersARB"});
    const mivoStatus status = mivoOpenGLExtensions::load(records, joined(kRequiredExtensions), driver.loader());
    EXPECT_TRUE(status.failed());
    for (const auto& record : records)
    {
        const bool expected =
            record.extension != "GL_EXT_framebuffer_multisample" && record.extension != "GL_ARB_vertex_buffer_object";
        EXPECT_EQ(record.supported, expected) << record.extension;
    }
    EXPECT_FALSE(mivoGL::multisampleAvailable);
    // The two flags are independent: losing the multisample entry point leaves coverage available.
    EXPECT_TRUE(mivoGL::coverageAvailable);
    // Loading of the buffer extension ended at its first missing entry point.
    EXPECT_EQ(driver.extensionOf.count("glIsBufferARB"), 0u);
    EXPECT_EQ(driver.extensionOf.count("glBufferDataARB"), 0u);
    // Entry points loaded before the missing one keep their values, so a non-null pointer does not
    // prove that its extension is supported; the record's supported field does.
    EXPECT_EQ(reinterpret_cast<void*>(mivoGL::glDeleteBuffersARB), driver.entry());
    EXPECT_EQ(mivoGL::glGenBuffersARB, nullptr);
    EXPECT_EQ(mivoGL::glBufferDataARB, nullptr);
}

TEST_F(mivoOpenGLExtensionsLoad, NoRecordsSucceed)
{
    std::vector<mivoRendererRequirement> records;
    FakeDriver driver;
    EXPECT_TRUE(mivoOpenGLExtensions::load(records, "", driver.loader()).ok());
    EXPECT_TRUE(driver.requested.empty());
}

TEST(mivoOpenGLExtensionsModes, MultisampleModesDoubleUpToTheMaximum)
{
    // Modes start at 2 and double while they do not exceed the maximum: for 6, 2 and 4 fit but 8
    // does not, so 6 itself gets no mode. Anything below 2, negative values included, adds
    // nothing.
    const std::pair<int32_t, std::vector<std::string>> cases[] = {
        {-1, {}},
        {0, {}},
        {1, {}},
        {2, {"MSAA 2x"}},
        {4, {"MSAA 2x", "MSAA 4x"}},
        {6, {"MSAA 2x", "MSAA 4x"}},
        {8, {"MSAA 2x", "MSAA 4x", "MSAA 8x"}},
        {16, {"MSAA 2x", "MSAA 4x", "MSAA 8x", "MSAA 16x"}},
    };
    for (const auto& [maxSamples, expected] : cases)
    {
        // The list starts with an entry because modes are appended behind what is already there;
        // the comparison skips that entry.
        std::vector<std::string> modes = {"none"};
        mivoOpenGLExtensions::appendMultisampleModes(modes, maxSamples);
        EXPECT_EQ(std::vector<std::string>(modes.begin() + 1, modes.end()), expected) << maxSamples;
    }
}

TEST(mivoOpenGLExtensionsModes, CoverageModesKeepTheDriversOrder)
{
    std::vector<std::string> modes;
    // In each pair the first number gives the name and the second decides the suffix: {16, 8}
    // becomes "CSAA 16x(Quality)" and {16, 4} "CSAA 16x". {4, 4} and {32, 8} yield no mode, and
    // the other four stay in the order given, unsorted.
    mivoOpenGLExtensions::appendCoverageModes(modes, {{16, 8}, {4, 4}, {8, 4}, {16, 4}, {8, 8}, {32, 8}});
    EXPECT_EQ(modes, (std::vector<std::string>{"CSAA 16x(Quality)", "CSAA 8x", "CSAA 16x", "CSAA 8x(Quality)"}));
}
} // namespace
