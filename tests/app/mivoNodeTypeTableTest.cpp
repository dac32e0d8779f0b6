/*
 * Checks the two tables of node types, the built-in rows and the engine rows, first as plain data
 * and then through a pipeline. The first two tests read the rows alone and pin their counts, ids
 * and abstract marks. The later ones start a test application, whose pipeline already knows the
 * built-in types, register the engine types on top, and create nodes into a local container. The
 * rows thus serve both as the input and as the expected answer. Engine registration also brings in
 * the sound-file loaders, which a test has to clear or unregister before it ends.
 */
#include "app/mivoNodeTypeTable.h"

#include "graph/mivoDependencyNode.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoSoundFileManager.h"
#include "tests/support/mivoSoundData.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <map>
#include <set>

namespace
{
using NodeTypeTableTest = mivoTestFixture;

TEST(NodeTypeTable, RowsAreUniqueAndInTheirIdRanges)
{
    // Both counts are pinned, so adding or removing a row means changing a number here, and for an
    // engine row also the map in the next test.
    EXPECT_EQ(builtinNodeTypeRows().size(), 24u);
    EXPECT_EQ(engineNodeTypeRows().size(), 64u);
    // Both sets live outside the loop over the tables, so an id or a name that appears once in
    // each table counts as a duplicate too.
    std::set<int32_t> ids;
    std::set<std::string> names;
    // Each table travels with the base of its own id range, so one loop body can check both.
    for (const auto& [rows, base] : {std::pair{builtinNodeTypeRows(), kMivoBuiltinTypeIdBase},
                                     std::pair{engineNodeTypeRows(), kMivoEngineTypeIdBase}})
    {
        for (const mivoNodeTypeRow& row : rows)
        {
            // insert() returns false in second when the value is already there, which makes the
            // insertion itself the duplicate check.
            EXPECT_TRUE(ids.insert(row.typeId).second) << row.name;
            EXPECT_TRUE(names.insert(row.name).second) << row.name;
            EXPECT_GE(row.typeId, base) << row.name;
            // The range is half-open: offsets 0 to 255 from the base are allowed. Offset 0 is in
            // use, by mivoController, so the lower bound has to include the base itself.
            EXPECT_LT(row.typeId, base + 0x100) << row.name;
            // Abstract rows must have no creator, but the reverse is not demanded: a row that is
            // not abstract may lack one and still pass here.
            EXPECT_FALSE(row.isAbstract && row.creator) << row.name;
        }
    }
    const std::set<std::string> abstract = {"dependNode", "surfaceShader", "animCurve",
                                            "mivoLight",  "mivoTexture",   "mivoDisplacement"};
    // The comparison works in both directions: a row marked abstract but absent from the set
    // fails, and so does a row in the set that is not marked.
    for (const auto rows : {builtinNodeTypeRows(), engineNodeTypeRows()})
        for (const mivoNodeTypeRow& row : rows)
            EXPECT_EQ(row.isAbstract, abstract.count(row.name) == 1) << row.name;
}

TEST(NodeTypeTable, EngineTypesKeepTheirScriptNamesAndIds)
{
    // Scene files name these types and their nodes count under these ids.
    const std::map<std::string, int32_t> expected = {{"mivoLight", 13},
                                                     {"mivoTexture", 2},
                                                     {"mivoDisplacement", 83},
                                                     {"mivoController", 0},
                                                     {"mivoRumble", 71},
                                                     {"mivoExpression", 1},
                                                     {"mivoNativeShader", 65},
                                                     {"mivo2DRenderableTexture", 48},
                                                     {"mivoFurShader", 21},
                                                     {"mivoParticleShader", 7},
                                                     {"mivoBlitterObjectShader", 27},
                                                     {"mivoCloudShader", 8},
                                                     {"mivo1DRampTexture", 9},
                                                     {"mivo2DFileTexture", 3},
                                                     {"mivo2DCloudColorTexture", 28},
                                                     {"mivo2DDeformationTexture", 35},
                                                     {"mivo2DTreeTexture", 81},
                                                     {"mivoCubeMapFileTexture", 4},
                                                     {"mivoCubeMapCrossTexture", 22},
                                                     {"mivoTextureMixer", 62},
                                                     {"mivoProceduralMarble", 88},
                                                     {"mivoProceduralBlood", 89},
                                                     {"mivoPostProcessing", 23},
                                                     {"mivoOneAxisDisplacement", 84},
                                                     {"mivoStupidBoidsDisplacement", 85},
                                                     {"mivoStupidSkinnedBoidsDisplacement", 18},
                                                     {"mivoBulbDisplacement", 87},
                                                     {"mivoTentacleDisplacement", 90},
                                                     {"mivoClipImage", 30},
                                                     {"mivoHint", 69},
                                                     {"mivoTimeLineDisplay", 70},
                                                     {"mivoDisplayCredit", 73},
                                                     {"mivoMenu", 74},
                                                     {"mivoKuwaharaFilter", 58},
                                                     {"mivoDepthOfField", 77},
                                                     {"mivoMotionBlur", 79},
                                                     {"mivoSSAO", 78},
                                                     {"mivoScreenSpaceVolumetricLight", 86},
                                                     {"mivoParticleEngine", 14},
                                                     {"mivoInstancer", 19},
                                                     {"mivoGeometryInstancer", 38},
                                                     {"mivoCreditNotifier", 72},
                                                     {"mivoPointLight", 15},
                                                     {"mivoSphericalAmbientLight", 63},
                                                     {"mivoDirectionalLight", 16},
                                                     {"mivoUberLight", 17},
                                                     {"mivoNativeMesh", 5},
                                                     {"mivoDifferentialSurface", 6},
                                                     {"mivoCloudSurface", 10},
                                                     {"mivoSphereFlakeSurface", 37},
                                                     {"mivoTentacleSurface", 57},
                                                     {"mivoTunnelSurface", 59},
                                                     {"mivoRibbonsSurface", 54},
                                                     {"mivoAttractorsSurface", 80},
                                                     {"mivoInstancingSurface", 60},
                                                     {"mivoStupidBoids", 82},
                                                     {"mivoDLAGeometry", 33},
                                                     {"mivoMetaballVolumizer", 40},
                                                     {"mivoMetaObject", 41},
                                                     {"mivoMetaball", 42},
                                                     {"mivoMusicStream", 53},
                                                     {"mivoSceneEvent", 68},
                                                     {"mivoTimeLineControl", 75},
                                                     {"mivoTextSurface", 76}};
    // Comparing whole maps reports a missing row, an extra row and a changed id alike. A name used
    // twice would collapse into one entry here, which is why uniqueness is tested separately.
    std::map<std::string, int32_t> registered;
    // Ids are reduced to offsets from the engine base, the form the expected map uses:
    // mivoTimeLineControl is registered as base + 75 and listed as 75.
    for (const mivoNodeTypeRow& row : engineNodeTypeRows())
        registered[row.name] = row.typeId - kMivoEngineTypeIdBase;
    EXPECT_EQ(registered, expected);
}

// The type a row's creator makes when that differs from the row's own.
int32_t createdTypeId(const mivoNodeTypeRow& row)
{
    // Held as a string so that the comparisons below go by content.
    const std::string name = row.name;
    // These rows have ids of their own, yet their creators make a plain DAG node. The locator row
    // is built-in offset 9, for example, while the node it makes reports offset 8.
    if (name == "locator" || name == "mivoNativeMesh" || name == "mivoMetaObject")
        return kMivoBuiltinTypeIdBase + 8;
    if (name == "mivoInstancer")
        return kMivoBuiltinTypeIdBase + 7;
    return row.typeId;
}

// Tries each row of both tables, so a new row is covered without a change here, unless its creator
// makes another type; createdTypeId() then needs a case for it.
TEST_F(NodeTypeTableTest, EveryCreatableTypeMakesANodeOfItsClass)
{
    mivoTestApp app;
    mivoPreviewPipeline& pipeline = *app.pipeline();
    // The application starts with the built-in types only; without this call the engine names
    // would be unknown and their nodes would come back null.
    pipeline.registerEngineNodeTypes();
    // Declared after the application, so it is destroyed before it.
    mivoNodeContainer scene;

    // Counts on across both tables, so no two nodes in the container share an id. Rows that make
    // nothing use up a number too.
    int32_t id = 1;
    for (const auto rows : {builtinNodeTypeRows(), engineNodeTypeRows()})
    {
        for (const mivoNodeTypeRow& row : rows)
        {
            mivoDependencyNode* node = createNode(&scene, row.name, row.name, id++, -1, pipeline);
            // Null is expected exactly when the row has no creator. ASSERT stops the test on a
            // mismatch, so the checks below do not run on an unexpected null.
            ASSERT_EQ(node != nullptr, row.creator != nullptr) << row.name;
            if (!node)
                continue;
            // Compared with the type actually made, not the row's own: for mivoInstancer that is
            // built-in offset 7, the transform.
            EXPECT_EQ(node->typeId(), createdTypeId(row)) << row.name;
            EXPECT_EQ(node->typeName(), pipeline.nodeTypeName(createdTypeId(row))) << row.name;
        }
    }
    // The loaders are cleared through the class, not through this application's pipeline, so they
    // are removed here rather than left for the next test.
    mivoSoundFileManager::clearLoaders();
}

TEST_F(NodeTypeTableTest, ATypeWithoutCreatorIsLoggedByNameAndMakesNothing)
{
    mivoTestApp app;
    mivoPreviewPipeline& pipeline = *app.pipeline();
    pipeline.registerEngineNodeTypes();
    mivoNodeContainer scene;

    // Counts the rows tried, because the loop would also pass if it skipped all of them.
    int32_t withoutCreator = 0;
    for (const auto rows : {builtinNodeTypeRows(), engineNodeTypeRows()})
    {
        for (const mivoNodeTypeRow& row : rows)
        {
            if (row.creator)
                continue;
            ++withoutCreator;
            // The log grows from row to row, so its length is noted first and only the lines added
            // by this call are compared.
            const size_t before = logLines().size();
            EXPECT_EQ(createNode(&scene, row.name, "wanted", 1, -1, pipeline), nullptr) << row.name;
            const std::vector<std::string> lines = logLines();
            // Comparing whole vectors demands exactly one new line. For mivoLight it reads "ERROR:
            // node type has no creator: mivoLight (node wanted not created)".
            EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                      std::vector<std::string>{std::string("ERROR: node type has no creator: ") + row.name +
                                               " (node wanted not created)"});
        }
    }
    EXPECT_GT(withoutCreator, 0);
    // The failed calls must leave no trace in the container, which is also why they can all use id
    // 1.
    EXPECT_EQ(scene.size(), 0u);
    EXPECT_EQ(scene.rootNode(), nullptr);

    // A name no row registers is the caller's to report.
    const size_t before = logLines().size();
    // An unknown name gives null just as a missing creator does; the unchanged log length is what
    // tells the two cases apart.
    EXPECT_EQ(createNode(&scene, "neverRegistered", "wanted", 1, -1, pipeline), nullptr);
    EXPECT_EQ(logLines().size(), before);
    mivoSoundFileManager::clearLoaders();
}

// Walks through the stages in order: built-in types only, both tables, built-in types again, then
// neither. Each stage relies on the one before.
TEST_F(NodeTypeTableTest, RegistrationAddsAndRemovesExactlyItsRows)
{
    mivoTestApp app;
    mivoPreviewPipeline& pipeline = *app.pipeline();
    EXPECT_EQ(pipeline.nodeTypeName(kMivoBuiltinTypeIdBase + 9), "locator");
    // An id that is not registered yields an empty name, so the same lookup shows both absence and
    // presence.
    EXPECT_EQ(pipeline.nodeTypeName(kMivoEngineTypeIdBase + 75), "");

    pipeline.registerEngineNodeTypes();
    EXPECT_EQ(pipeline.nodeTypeName(kMivoEngineTypeIdBase + 75), "mivoTimeLineControl");
    // Offset 9 is also the locator's in the built-in range; the different bases keep the two
    // apart.
    EXPECT_EQ(pipeline.nodeTypeName(kMivoEngineTypeIdBase + 9), "mivo1DRampTexture");
    EXPECT_EQ(pipeline.nodeTypeName(0x123456), "");
    // A null creator does not mean an unknown type: mivoLight is registered, but abstract. The
    // loop below therefore checks registration, name and creator separately.
    EXPECT_EQ(pipeline.creator("mivoLight"), nullptr);
    for (const auto rows : {builtinNodeTypeRows(), engineNodeTypeRows()})
    {
        for (const mivoNodeTypeRow& row : rows)
        {
            EXPECT_TRUE(pipeline.isTypeRegistered(row.typeId)) << row.name;
            EXPECT_EQ(pipeline.nodeTypeName(row.typeId), row.name);
            EXPECT_EQ(pipeline.creator(row.name), row.creator) << row.name;
        }
    }

    // The sound-file loaders come with the engine types: bank, WAV, MP3.
    writeFile("mivo/a.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    writeFile("mivo/b.mp3", mivoMakeSilentMp3(2, 48000, false));
    EXPECT_NE(pipeline.soundFileManager().getSoundFile("a.wav"), nullptr);
    EXPECT_NE(pipeline.soundFileManager().getSoundFile("b.mp3"), nullptr);

    pipeline.unregisterEngineNodeTypes();
    for (const mivoNodeTypeRow& row : engineNodeTypeRows())
    {
        EXPECT_FALSE(pipeline.isTypeRegistered(row.typeId)) << row.name;
        EXPECT_EQ(pipeline.nodeTypeName(row.typeId), "") << row.name;
        EXPECT_EQ(pipeline.creator(row.name), nullptr) << row.name;
    }
    // A new file name, so the answer cannot come from the earlier requests. The file exists, and
    // null therefore means that no loader took it.
    writeFile("mivo/c.wav", mivoMakeWav(22050, 1, 16, 10, 0));
    EXPECT_EQ(pipeline.soundFileManager().getSoundFile("c.wav"), nullptr);
    // The built-in types stay.
    EXPECT_EQ(pipeline.nodeTypeName(kMivoBuiltinTypeIdBase + 9), "locator");

    pipeline.unregisterBuiltinNodeTypes();
    for (const mivoNodeTypeRow& row : builtinNodeTypeRows())
        EXPECT_FALSE(pipeline.isTypeRegistered(row.typeId)) << row.name;
}

TEST_F(NodeTypeTableTest, CreatorsMakeTheirClassUnderTheScriptName)
{
    mivoTestApp app;
    mivoPreviewPipeline& pipeline = *app.pipeline();
    pipeline.registerEngineNodeTypes();
    mivoNodeContainer scene;

    // "locator" is a plain DAG node, "mivoInstancer" a plain transform.
    mivoDependencyNode* locator = createNode(&scene, "locator", "l", 1, -1, pipeline);
    // The lines below use the pointer, so a null has to end the test here.
    ASSERT_NE(locator, nullptr);
    EXPECT_EQ(locator->name(), "l");
    EXPECT_EQ(locator->container(), &scene);
    EXPECT_EQ(locator->typeName(), "dagNode");
    // Instances are counted under the type made, so the locator adds to the DAG node's count.
    EXPECT_EQ(pipeline.typeInstanceCount(kMivoDagNodeId), 1);
    mivoDependencyNode* instancer = createNode(&scene, "mivoInstancer", "i", 2, -1, pipeline);
    ASSERT_NE(instancer, nullptr);
    EXPECT_EQ(instancer->typeName(), "transform");
    EXPECT_EQ(createNode(&scene, "mivoLight", "light", 3, -1, pipeline), nullptr);
    // Only the locator and the instancer were added; the refused mivoLight left nothing behind.
    EXPECT_EQ(scene.size(), 2u);

    // An abstract type can also be registered without a table row. Its id then has a name, but
    // creating a node of it still gives null.
    pipeline.registerAbstractType(0x9F0300, "abstractThing");
    EXPECT_EQ(createNode(&scene, "abstractThing", "a", 4, -1, pipeline), nullptr);
    EXPECT_EQ(pipeline.nodeTypeName(0x9F0300), "abstractThing");
    pipeline.unregisterAbstractType(0x9F0300, "abstractThing");
    EXPECT_EQ(pipeline.nodeTypeName(0x9F0300), "");
    // Removing what is not there changes nothing.
    pipeline.unregisterType(0x9F0301, "neverRegistered");
    EXPECT_EQ(pipeline.nodeTypeName(kMivoDagNodeId), "dagNode");
    mivoSoundFileManager::clearLoaders();
}
} // namespace
