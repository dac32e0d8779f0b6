// The harbour's water and the tree on the cliff above it. The water is a
// plane textured by a deformation texture whose feedback loop keeps rings
// of light running outward; the tree is a growing plant drawn by a tree
// texture onto a panel of the cliff face, in the rock's colour around it.
// Both textures are sampled at the shapes' object positions: one unit of a
// shape is one repeat of its texture.

#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <array>

namespace
{
constexpr const char* kGrowthMaterialType = "mivoNativeShader";
// The texture nodes' coordinate source: the object position.
constexpr int32_t kObjectPosition = 6;

// A square of `size` units in the object's xy plane from the origin, facing +z.
mivoMeshGeometry panel(float size)
{
    mivoMeshGeometry g;
    g.positions = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
    g.normals.assign(4, {0, 0, 1});
    g.triangles = {0, 1, 2, 0, 2, 3};
    return g;
}

// A rough block of rock: a box from (x0, y0, z0) to (x1, y1, z1) whose top
// leans back.
mivoMeshGeometry cliff(float x0, float y0, float z0, float x1, float y1, float z1)
{
    mivoMeshGeometry g;
    const auto face = [&g](std::array<std::array<float, 3>, 4> c, std::array<float, 3> n)
    {
        const uint32_t first = static_cast<uint32_t>(g.positions.size());
        for (const auto& p : c)
        {
            g.positions.push_back(p);
            g.normals.push_back(n);
        }
        g.triangles.insert(g.triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    };
    const float lean = (z1 - z0) * 0.3f;
    face({{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1 - lean}, {x0, y1, z1 - lean}}}, {0.0f, 0.29f, 0.96f});
    face({{{x0, y1, z1 - lean}, {x1, y1, z1 - lean}, {x1, y1, z0}, {x0, y1, z0}}}, {0, 1, 0});
    face({{{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1 - lean}}}, {1, 0, 0});
    face({{{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1 - lean}, {x0, y1, z0}}}, {-1, 0, 0});
    return g;
}

// A material of the colour, or, when `texture` is given, of that texture's
// picture; false when no material can be made (the shape is then not drawn).
void growthMaterial(mivoSceneBuilder& scene, const std::string& name, float red, float green, float blue,
                    const std::string& texture = std::string())
{
    if (!scene.material(kGrowthMaterialType, name))
        return;
    scene.setFloat3(name, "col", red, green, blue);
    if (!texture.empty())
        scene.connect(texture, "os", name, "col");
}

// Rings of light on the calm water: each frame the feedback texture keeps
// the last picture, fading toward the water's colour ("itex") by 1 - "famo",
// and blends a ring of "fcol" into its centre while "fsiz" is not 0; the
// node's own picture is the feedback texture seen a little closer to the
// centre (u, v), so that every ring widens frame by frame, swaying with
// "t0". The rings come in waves, as "fsiz" opens and closes.
void water(mivoSceneBuilder& scene)
{
    scene.node("mivo2DDeformationTexture", "waterRipples");
    scene.setInt("waterRipples", "texw", 256);
    scene.setInt("waterRipples", "texh", 256);
    scene.setInt("waterRipples", "uf", 1);
    scene.setInt("waterRipples", "tct", kObjectPosition);
    scene.setFloat3("waterRipples", "itex", 0.16f, 0.42f, 0.58f);
    scene.setFloat3("waterRipples", "fcol", 0.7f, 0.85f, 0.95f);
    scene.setFloat("waterRipples", "famo", 0.95f);
    scene.setString("waterRipples", "ues", "0.5+x*0.985+0.002*sin(t0+y*20.0)");
    scene.setString("waterRipples", "ves", "0.5+y*0.985+0.002*cos(t0+x*20.0)");
    scene.animate("animCurveTU", "waterRipples", "t0", {{0.0f, 0.0f}, {16.0f, 32.0f}});
    scene.animate("animCurveTU", "waterRipples", "fsiz",
                  {{0.0f, 0.3f},
                   {0.2f, 0.0f},
                   {2.5f, 0.0f},
                   {2.7f, 0.3f},
                   {2.9f, 0.0f},
                   {5.5f, 0.0f},
                   {5.7f, 0.3f},
                   {5.9f, 0.0f},
                   {8.5f, 0.0f},
                   {8.7f, 0.3f},
                   {8.9f, 0.0f},
                   {11.5f, 0.0f},
                   {11.7f, 0.3f},
                   {11.9f, 0.0f},
                   {16.0f, 0.0f}});
    scene.shader("waterRipples", "sp", "deformationShader.cg");

    growthMaterial(scene, "waterSurface", 0.1f, 0.3f, 0.45f, "waterRipples");
    // The plane lies flat in the bay: its xy plane turned onto the water's xz plane.
    mivoDependencyNode* place = scene.transform("water", -30.0f, -1.6f, 20.0f);
    scene.setFloat3("water", "r", -1.5707964f, 0.0f, 0.0f);
    scene.setFloat3("water", "s", 10.0f, 10.0f, 1.0f);
    scene.mesh("water", place, panel(6.0f), "waterSurfaceSG");
}

// The plant grows from the start of the harbour's time; the view follows
// the root's tip, which crawls up the panel.
void tree(mivoSceneBuilder& scene)
{
    scene.node("mivo2DTreeTexture", "cliffTree");
    scene.setInt("cliffTree", "texw", 512);
    scene.setInt("cliffTree", "texh", 512);
    scene.setInt("cliffTree", "tct", kObjectPosition);
    scene.setFloat("cliffTree", "camzoom", 12.0f);
    scene.setFloat("cliffTree", "rootw", 0.12f);
    scene.setFloat("cliffTree", "rootrot", 0.4f);
    scene.setFloat3("cliffTree", "bcol", 0.25f, 0.17f, 0.1f);
    scene.setFloat3("cliffTree", "st", 0.5f, 0.8f, 0.3f);
    scene.setFloat3("cliffTree", "ht", 0.35f, 0.75f, 0.25f);
    scene.setFloat3("cliffTree", "bckg", 0.45f, 0.42f, 0.38f);
    scene.animate("animCurveTU", "cliffTree", "itime", {{0.0f, 0.0f}, {16.0f, 16.0f}});
    scene.shader("cliffTree", "sp", "2DTreeTexture.cg");

    growthMaterial(scene, "cliffRock", 0.45f, 0.42f, 0.38f);
    growthMaterial(scene, "treePicture", 1.0f, 1.0f, 1.0f, "cliffTree");
    mivoDependencyNode* rock = scene.transform("cliff", 0.0f, -2.0f, -14.0f);
    scene.mesh("cliff", rock, cliff(-20.0f, 0.0f, -4.0f, 20.0f, 14.0f, 0.0f), "cliffRockSG");
    // The panel stands just before the cliff's face, above the quay.
    mivoDependencyNode* place = scene.transform("treePanel", -4.0f, 2.5f, -13.8f);
    scene.setFloat3("treePanel", "s", 8.0f, 8.0f, 1.0f);
    scene.mesh("treePanel", place, panel(1.0f), "treePictureSG");
}

void growth(mivoSceneBuilder& scene)
{
    water(scene);
    tree(scene);
}
} // namespace

MIVO_PRODUCTION_SHOT("harbour", 200, growth);
