#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoTransformNode.h"
#include "nodes/geometry/mivoAttractorsSurfaceNode.h"
#include "nodes/geometry/mivoCloudSurfaceNode.h"
#include "nodes/geometry/mivoDLAGeometryNode.h"
#include "nodes/geometry/mivoDifferentialSurfaceNode.h"
#include "nodes/geometry/mivoInstancingSurfaceNode.h"
#include "nodes/geometry/mivoMetaballNode.h"
#include "nodes/geometry/mivoMetaballVolumizerNode.h"
#include "nodes/geometry/mivoParticleEngineNode.h"
#include "nodes/geometry/mivoRibbonsSurfaceNode.h"
#include "nodes/geometry/mivoSphereFlakeSurfaceNode.h"
#include "nodes/geometry/mivoStupidBoidsNode.h"
#include "nodes/geometry/mivoTextSurfaceNode.h"
#include "nodes/geometry/mivoTunnelSurfaceNode.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoTestMeshes.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
enum class GeometryKind
{
    kVolumizer,
    kDla,
    kBoids,
    kAttractors,
    kRibbons,
    kTunnel,
    kSphereFlake,
    kDifferential,
    kCloud,
    kText,
    kParticleEngine,
    kInstancingSurface,
};

// One attribute of the node set to a value.
struct GeometryLimitSetting
{
    const char* attribute;
    double value;
    bool isFloat = false;
};

constexpr double kIntMax = std::numeric_limits<int32_t>::max();
constexpr double kIntMin = std::numeric_limits<int32_t>::min();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every geometry node type in a scene with what it needs to build: a
// metaball in the set its "pcnr" reads, a quad as its input mesh, a font and
// a text for the text surface.
class GeometryLimitsTest : public mivoDagFixture
{
protected:
    GeometryLimitsTest() : m_set("limitSet", &m_scene), m_pointSet("limitPoints", &m_scene)
    {
        m_set.setId(900);
        m_pointSet.setId(901);
        auto* place = add<mivoTransformNode>("ballPlace", m_world);
        m_ball = add<mivoMetaballNode>("ball", place);
        mivoStatus status;
        place->findAttribute("iog[0]").connect(status, m_set.findAttribute("dsm[0]"));
        m_quad = add<mivoMeshNode>("quadShape", m_world);
        mivoTestMeshes::build(meshOf(m_quad), {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}}, false,
                              {0, 1, 2, 0, 2, 3});
        m_quad->findAttribute("o").setMesh(status, &meshOf(m_quad));
        // Two points in a set, for the particle engine to merge.
        auto* pointsPlace = add<mivoTransformNode>("pointsPlace", m_world);
        m_points = add<mivoMeshNode>("pointsShape", pointsPlace);
        mivoTestMeshes::build(meshOf(m_points), {{{0, 0, 0}}, {{1, 0, 0}}}, false);
        m_points->findAttribute("o").setMesh(status, &meshOf(m_points));
        pointsPlace->findAttribute("iog[0]").connect(status, m_pointSet.findAttribute("dsm[0]"));
        writeFile("fonts/limits.fdes", "100 50 1\na 0 0 10 25\n");
    }

    static mivoMesh& meshOf(mivoDependencyNode* node)
    {
        mivoMesh* mesh = nullptr;
        mivoStatus status;
        node->findAttribute("o").getMesh(status, mesh);
        return *mesh;
    }

    void connect(mivoDependencyNode* from, const char* output, mivoDependencyNode* to, const char* input)
    {
        mivoStatus status;
        from->findAttribute(output).connect(status, to->findAttribute(input));
        ASSERT_TRUE(status.ok()) << to->name() << "." << input;
    }

    // A text of `characters` letters for the text surface.
    void text(mivoDependencyNode* node, size_t characters)
    {
        const std::string file = "text/limits" + std::to_string(characters) + ".xml";
        writeFile(file, "<Document width=\"200\" height=\"100\"><Page number=\"1\"><TextRegion posX=\"0\" "
                        "posY=\"0\"><p>" +
                            std::string(characters, 'a') + "</p></TextRegion></Page></Document>");
        mivoStatus status;
        node->findAttribute("td").setString(status, file);
        node->findAttribute("td").propagateDirty();
        node->findAttribute("fd").setString(status, "fonts/limits.fdes");
        node->findAttribute("fd").propagateDirty();
    }

    // The mesh's streams claiming `count` elements each; it is refused
    // before anything reads them.
    void claim(mivoMeshNode* shape, int32_t count)
    {
        for (mivoVertexStream* stream : meshOf(shape).vertexStreams())
            stream->setCount(count);
        shape->findAttribute("o").propagateDirty();
    }

    mivoDependencyNode* make(GeometryKind kind)
    {
        const std::string name = "node" + std::to_string(m_made++);
        switch (kind)
        {
        case GeometryKind::kVolumizer:
        {
            auto* node = add<mivoMetaballVolumizerNode>(name, m_world);
            connect(&m_set, "pcnr", node, "pcnr");
            return node;
        }
        case GeometryKind::kDla:
            return add<mivoDLAGeometryNode>(name, m_world);
        case GeometryKind::kBoids:
        {
            auto* node = add<mivoStupidBoidsNode>(name, m_world);
            connect(m_quad, "o", node, "ig");
            return node;
        }
        case GeometryKind::kAttractors:
        {
            auto* node = add<mivoAttractorsSurfaceNode>(name, m_world);
            connect(&m_set, "pcnr", node, "pcnr");
            return node;
        }
        case GeometryKind::kRibbons:
        {
            auto* node = add<mivoRibbonsSurfaceNode>(name, m_world);
            connect(m_quad, "o", node, "igeom");
            return node;
        }
        case GeometryKind::kTunnel:
            return add<mivoTunnelSurfaceNode>(name, m_world);
        case GeometryKind::kSphereFlake:
            return add<mivoSphereFlakeSurfaceNode>(name, m_world);
        case GeometryKind::kDifferential:
            return add<mivoDifferentialSurfaceNode>(name, m_world);
        case GeometryKind::kCloud:
        {
            auto* node = add<mivoCloudSurfaceNode>(name, m_world);
            setFloat(node, "noic", 0.0f);
            return node;
        }
        case GeometryKind::kText:
        {
            auto* node = add<mivoTextSurfaceNode>(name, m_world);
            text(node, 3);
            return node;
        }
        case GeometryKind::kParticleEngine:
        {
            auto* node = add<mivoParticleEngineNode>(name, m_world);
            connect(&m_pointSet, "pcnr", node, "pcnr");
            return node;
        }
        case GeometryKind::kInstancingSurface:
        {
            auto* node = add<mivoInstancingSurfaceNode>(name, m_world);
            connect(m_quad, "o", node, "inm");
            connect(m_quad, "o", node, "iig");
            return node;
        }
        }
        return nullptr;
    }

    // What the node draws: the indices of its mesh's drawn range.
    static int64_t drawn(mivoDependencyNode* node)
    {
        mivoMesh* mesh = static_cast<mivoNativeMeshNode*>(node)->outputMesh();
        if (mesh == nullptr || !mesh->hasIndexStreams() || mesh->firstIndexStreamSet().empty())
            return 0;
        int32_t first = 0, end = 0, mode = 0;
        mesh->firstIndexStreamSet().front()->drawRange(first, end, mode);
        return end - first;
    }

    // The elements of every vertex stream of the node's mesh, in order.
    static std::vector<float> elements(mivoDependencyNode* node)
    {
        std::vector<float> values;
        mivoMesh* mesh = static_cast<mivoNativeMeshNode*>(node)->outputMesh();
        for (mivoVertexStream* stream : mesh != nullptr ? mesh->vertexStreams() : mivoVertexStreams())
            if (const float* data = stream->lock(stream->count(), false))
                values.insert(values.end(), data, data + size_t(4) * size_t(stream->count()));
        return values;
    }

    // "text" writes a text of that many letters, "claim" makes the input
    // mesh's positions claim that many elements; anything else is the
    // node's attribute.
    void apply(GeometryKind kind, mivoDependencyNode* node, const GeometryLimitSetting& setting)
    {
        const std::string attribute = setting.attribute;
        if (attribute == "text")
            return text(node, size_t(setting.value));
        if (attribute == "claim" && kind == GeometryKind::kParticleEngine)
        {
            // The engine gathers its meshes anew when its set changes.
            claim(m_points, int32_t(setting.value));
            return node->findAttribute("pcnr").propagateDirty();
        }
        if (attribute == "claim")
            return claim(m_quad, int32_t(setting.value));
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(attribute);
        ASSERT_FALSE(plug.isNull()) << attribute;
        if (setting.isFloat)
            plug.setFloat(status, static_cast<float>(setting.value));
        else
            plug.setInt(status, static_cast<int32_t>(setting.value));
        plug.propagateDirty();
    }

    mivoObjectSetNode m_set;
    mivoObjectSetNode m_pointSet;
    mivoMetaballNode* m_ball = nullptr;
    mivoMeshNode* m_quad = nullptr;
    mivoMeshNode* m_points = nullptr;
    int32_t m_made = 0;
};

// A value beyond what a count or size may be: the node draws nothing and
// writes the one warning naming the attribute, the value and the bound, at
// its first evaluation and at none of the later ones. A count of 0 is a
// plain value: nothing drawn, nothing said. Before the values are set, each
// node draws, so that "nothing drawn" is the refusal's doing.
TEST_F(GeometryLimitsTest, ValuesBeyondTheirBoundsDrawNothingWithOneWarning)
{
    using K = GeometryKind;
    const struct
    {
        GeometryKind kind;
        std::vector<GeometryLimitSetting> settings;
        const char* warning;
    } kCases[] = {
        {K::kVolumizer, {{"sz", 65536}}, "\"sz\" 65536 is above its limit 256"},
        {K::kVolumizer, {{"sz", 257}}, "\"sz\" 257 is above its limit 256"},
        {K::kVolumizer, {{"sz", kIntMin}}, "\"sz\" -2147483648 is not within 3 to 256"},
        {K::kDla, {{"noi", -1}}, "\"noi\" -1 is not within 0 to 65536"},
        {K::kDla, {{"noi", 0}}, nullptr},
        {K::kBoids, {{"nb", 0}}, nullptr},
        {K::kBoids, {{"nb", -1}}, "\"nb\" -1 is not within 0 to 16384"},
        {K::kBoids, {{"nb", kIntMin}}, "\"nb\" -2147483648 is not within 0 to 16384"},
        {K::kBoids, {{"nb", kIntMax}}, "\"nb\" 2147483647 is above its limit 16384"},
        {K::kBoids, {{"nb", 16385}}, "\"nb\" 16385 is above its limit 16384"},
        {K::kBoids, {{"claim", 65536}}, "\"nb x vertices\" 655360 is above its limit 524288"},
        {K::kAttractors, {{"nppring", 65536}}, "\"nppring\" 65536 is above its limit 1024"},
        {K::kAttractors, {{"nppring", kIntMax}}, "\"nppring\" 2147483647 is above its limit 1024"},
        {K::kAttractors, {{"nseg", kIntMax}}, "\"nseg\" 2147483647 is above its limit 524288"},
        {K::kAttractors, {{"nseg", 262145}}, "\"nseg x nppring\" 524290 is above its limit 524288"},
        {K::kRibbons, {{"nrails", 65536}}, "\"nrails\" 65536 is above its limit 1024"},
        {K::kRibbons, {{"nrails", kIntMax}}, "\"nrails\" 2147483647 is above its limit 1024"},
        {K::kRibbons, {{"nos", kIntMax}}, "\"nos\" 2147483647 is above its limit 32768"},
        {K::kRibbons, {{"nos", 16385}}, "\"nos x nrails\" 32770 is above its limit 32768"},
        {K::kRibbons, {{"nos", 4097}}, "\"seeds x nos x nrails\" 32776 is above its limit 32768"},
        {K::kTunnel, {{"ud", 1}}, "\"ud\" 1 is not within 2 to 32768"},
        {K::kTunnel, {{"vd", kIntMax}}, "\"vd\" 2147483647 is above its limit 32768"},
        {K::kTunnel, {{"ud", 200}, {"vd", 200}}, "\"ud x vd\" 40000 is above its limit 32768"},
        {K::kTunnel, {{"ud", 65536}, {"vd", 65536}}, "\"ud\" 65536 is above its limit 32768"},
        {K::kSphereFlake, {{"lrs", kIntMax}}, "\"lrs + hrs\" 2147483650 is above its limit 32"},
        {K::kSphereFlake, {{"numi", 6}}, "\"numi\" 6 is above its limit 5"},
        {K::kSphereFlake, {{"numi", 65536}}, "\"numi\" 65536 is above its limit 5"},
        {K::kDifferential, {{"ndU", 65536}, {"ndV", 65536}}, "\"ndU x ndV\" 4294967296 is above its limit 524288"},
        {K::kDifferential, {{"ndU", 1024}, {"ndV", 513}}, "\"ndU x ndV\" 525312 is above its limit 524288"},
        {K::kDifferential, {{"ndV", kIntMin}}, "\"ndV\" -2147483648 is not within 1 to 524288"},
        {K::kCloud, {{"nump", kIntMax}}, "\"nump\" 2147483647 is above its limit 16384"},
        {K::kCloud, {{"nump", 16385}}, "\"nump\" 16385 is above its limit 16384"},
        {K::kCloud, {{"nump", -1}}, "\"nump\" -1 is not within 0 to 16384"},
        {K::kCloud, {{"nump", 0}}, nullptr},
        {K::kCloud, {{"nois0", 1e30, true}}, "\"noise coordinates\" 1.000000015e+30 is above its limit 1073741824"},
        {K::kCloud, {{"noio1", -kInfinity, true}}, "\"noise coordinates\" infinity is above its limit 1073741824"},
        {K::kCloud, {{"noit", 1}, {"noif", 1e30, true}}, "\"noise coordinates\" "},
        {K::kCloud, {{"noio1", kNaN, true}}, "\"noise coordinates\" NaN is not within 0 to 1073741824"},
        {K::kCloud, {{"nois2", kNaN, true}}, "\"noise coordinates\" NaN is not within 0 to 1073741824"},
        {K::kText, {{"text", 131073}}, "\"td\" 131073 is above its limit 131072"},
        {K::kParticleEngine, {{"claim", 524289}}, "\"pcnr points\" 524289 is above its limit 524288"},
        {K::kInstancingSurface, {{"claim", 725}}, "\"iig x inm vertices\" 525625 is above its limit 524288"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.warning != nullptr ? c.warning : c.settings.front().attribute);
        m_scene.setTime(0.0f);
        mivoDependencyNode* node = make(c.kind);
        ASSERT_GT(drawn(node), 0) << logText();
        clearLog();
        // Set, evaluated, then set anew and evaluated at another time.
        for (const float time : {0.0f, 1.0f})
        {
            m_scene.setTime(time);
            for (const GeometryLimitSetting& setting : c.settings)
                apply(c.kind, node, setting);
            EXPECT_EQ(drawn(node), 0) << time;
        }
        if (c.warning != nullptr)
        {
            EXPECT_EQ(logCount(c.warning), 1) << logText();
        }
        EXPECT_EQ(logCount("; refused"), c.warning != nullptr ? 1 : 0) << logText();
        EXPECT_TRUE(errorLines().empty()) << logText();
        // The inputs come back whole for the next case.
        claim(m_quad, 4);
        claim(m_points, 2);
    }
}

// A count whose cap bounds only the time a build takes is clamped: the node
// computes what the cap computes (the DLA grows the first points of the
// larger cloud, the ribbons take the most sub-steps their points may take,
// the turbulence its first octaves) and writes one warning, and no other
// while the value stays. A space aggregate at its default count grows every
// point and says nothing.
TEST_F(GeometryLimitsTest, CountsAboveAFrameTimeCapAreClampedWithOneWarning)
{
    using K = GeometryKind;
    const struct
    {
        GeometryKind kind;
        std::vector<GeometryLimitSetting> settings;
        int64_t drawn;
        const char* warning;
        // Set anew and evaluated at another time (where that is cheap).
        bool again = false;
        // Settings at the cap: the node's streams and drawn range are those
        // of a node with these (`drawn` then only needs to be above 0).
        std::vector<GeometryLimitSetting> sameAs = {};
    } kCases[] = {
        {K::kDla, {{"type", 2}}, 10000, nullptr},
        {K::kDla, {{"type", 2}, {"noi", 16385}}, 16384, "\"noi\" 16385 is above its limit 16384; clamped"},
        {K::kDla, {{"noi", 65537}}, 65536, "\"noi\" 65537 is above its limit 65536; clamped", true},
        // Spring ribbons of 3 x 2 points from each of the quad's 4 corners.
        {K::kRibbons,
         {{"ribbtype", 1}, {"nos", 3}, {"noi", 1025}},
         1,
         "\"noi\" 1025 is above its limit 1024; clamped",
         true,
         {{"ribbtype", 1}, {"nos", 3}, {"noi", 1024}}},
        {K::kRibbons,
         {{"ribbtype", 1}, {"nos", 3}, {"noi", kIntMax}},
         1,
         "\"noi\" 2147483647 is above its limit 1024; clamped",
         true,
         {{"ribbtype", 1}, {"nos", 3}, {"noi", 1024}}},
        // 128 points, each moved 257 times a step: 256 times.
        {K::kRibbons,
         {{"ribbtype", 1}, {"nos", 16}, {"noi", 257}},
         1,
         "\"seeds x nos x nrails x noi\" 32896 is above its limit 32768; clamped",
         true,
         {{"ribbtype", 1}, {"nos", 16}, {"noi", 256}}},
        {K::kCloud,
         {{"noit", 1}, {"noioc", 33}},
         1,
         "\"noioc\" 33 is above its limit 32; clamped",
         true,
         {{"noit", 1}, {"noioc", 32}}},
        {K::kCloud,
         {{"noit", 1}, {"noioc", 65536}},
         1,
         "\"noioc\" 65536 is above its limit 32; clamped",
         false,
         {{"noit", 1}, {"noioc", 32}}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.warning != nullptr ? c.warning : c.settings.front().attribute);
        // The node set, evaluated, and when asked set anew and evaluated at time 1.
        const auto run = [&](const std::vector<GeometryLimitSetting>& settings)
        {
            m_scene.setTime(0.0f);
            mivoDependencyNode* node = make(c.kind);
            for (const float time : {0.0f, 1.0f})
            {
                m_scene.setTime(time);
                for (const GeometryLimitSetting& setting : settings)
                    apply(c.kind, node, setting);
                if (c.sameAs.empty())
                {
                    EXPECT_EQ(drawn(node), c.drawn);
                }
                else
                {
                    EXPECT_GE(drawn(node), c.drawn);
                }
                if (!c.again)
                    break;
            }
            return node;
        };
        clearLog();
        mivoDependencyNode* node = run(c.settings);
        if (c.warning != nullptr)
        {
            EXPECT_EQ(logCount(c.warning), 1) << logText();
        }
        EXPECT_EQ(logCount("; clamped"), c.warning != nullptr ? 1 : 0) << logText();
        EXPECT_EQ(logCount("; refused"), 0) << logText();
        EXPECT_TRUE(errorLines().empty()) << logText();
        if (!c.sameAs.empty())
        {
            mivoDependencyNode* atCap = run(c.sameAs);
            EXPECT_EQ(drawn(node), drawn(atCap));
            EXPECT_EQ(elements(node), elements(atCap));
        }
    }
}
} // namespace
