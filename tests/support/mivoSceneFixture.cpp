/*
 * Sets up scenes for tests and turns a scene back into comparable text. The constructor gives the
 * application's pipeline a creator, id and script name for each node type, which has to happen
 * before a script or buildSampleScene asks for a node by type name. A scene is then filled from
 * script text with companion bytes, from a pair of files, or by direct graph calls, and sceneText
 * writes it out through the container's own writer.
 */
#include "tests/support/mivoSceneFixture.h"

#include "app/mivoPreviewPipeline.h"
#include "graph/mivoAsciiScript.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoDagPath.h"
#include "tests/support/mivoTestDagNodes.h"
#include "tests/support/mivoTestNodes.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace
{
// One instantiation's address serves as a type's creator, so a type constructed from a name and a
// container needs no creator function of its own.
template <class T> mivoDependencyNode* make(const std::string& name, mivoNodeContainer* container)
{
    return new T(name, container);
}
} // namespace

mivoSceneFixture::mivoSceneFixture()
{
    mivoPreviewPipeline& pipeline = *m_app.pipeline();
    registerTestDagNodeTypeNames(pipeline);
    pipeline.registerType(kMivoTestBaseNodeId, "testBase", &make<mivoTestBaseNode>);
    pipeline.registerType(kMivoTestDerivedNodeId, "testDerived", &make<mivoTestDerivedNode>);
    pipeline.registerType(kMivoCountingNodeId, "countingNode", &make<mivoCountingNode>);
    pipeline.registerType(kMivoAdderNodeId, "adderNode", &make<mivoAdderNode>);
    pipeline.registerType(kMivoDagNodeId, "dagNode", &mivoDagNode::creator);
    pipeline.registerType(kMivoTransformNodeId, "transform", &mivoTransformNode::creator);
    pipeline.registerType(kMivoTestShapeNodeId, "testShape", &make<mivoTestShapeNode>);
}

size_t mivoSceneFixture::runScript(const std::string& text, const std::string& binary)
{
    mivoBinaryCursor cursor(binary.data(), binary.size());
    mivoAsciiScript script(text, &cursor, &m_scene);
    // The status starts as a failure, so a run that never sets it fails the check below instead of
    // passing by default.
    mivoStatus status(mivoStatus::kFailure);
    script.run(status);
    EXPECT_TRUE(status.ok());
    return cursor.remaining();
}

mivoStatus mivoSceneFixture::loadFiles(const std::string& name, const std::string& text, const std::string& binary)
{
    writeFile(name + ".pa", text);
    // The companion has to be on disk before the load, which is given the .pa name alone.
    writeFile(name + ".pb", binary);
    mivoStatus status;
    m_scene.load(status, name + ".pa");
    return status;
}

std::string binaryFloats(std::initializer_list<float> values)
{
    std::string bytes;
    for (float value : values)
    {
        char raw[4];
        // The bytes are taken in the machine's own order; on a little-endian one 1.0f becomes 00
        // 00 80 3f.
        std::memcpy(raw, &value, 4);
        bytes.append(raw, 4);
    }
    return bytes;
}

void buildSampleScene(mivoNodeContainer& scene)
{
    // The pipeline is reached through the global application, so one must be installed before this
    // is called.
    mivoPreviewPipeline& pipeline = *mivoBaseApp::instance()->pipeline();
    mivoStatus status;
    scene.setStartTime(250);
    scene.setEndTime(9000);
    // The two numbers are the node's id and its parent's id, with -1 for no parent; parents are
    // made before their children.
    createNode(&scene, "testShape", "world", 1, -1, pipeline);
    mivoDependencyNode* a = createNode(&scene, "transform", "a", 2, 1, pipeline);
    mivoDependencyNode* b = createNode(&scene, "testShape", "b", 3, 2, pipeline);
    mivoDependencyNode* c = createNode(&scene, "transform", "c", 4, 1, pipeline);
    // This second parent gives "c" two DAG paths, one directly under "world" and one through "a".
    static_cast<mivoDagNode*>(c)->addParent(status, a->dagPath());

    a->findAttribute("tx").setFloat(status, 1.25f);
    a->findAttribute("ry").setFloat(status, 0.5f);
    b->findAttribute("sz").setFloat(status, 3.0f);

    mivoDependencyNode* base = createNode(&scene, "testBase", "base", 10, -1, pipeline);
    base->findAttribute("a").setFloat(status, -2.5f);
    base->findAttribute("n").setInt(status, 42);
    base->findAttribute("s").setString(status, "two words");
    base->findAttribute("pts[0].ptsx").setFloat(status, 0.25f);
    // Only elements 0 and 3 are written, so the sample also covers an array with skipped indexes.
    base->findAttribute("pts[3].ptsy").setFloat(status, 7.0f);

    mivoDependencyNode* derived = createNode(&scene, "testDerived", "derived", 11, -1, pipeline);
    mivoMatrix matrix;
    matrix.m[12] = 4.0f;
    matrix.m[5] = 2.0f;
    derived->findAttribute("mat").setMatrix(status, matrix);
    derived->findAttribute("b").setInt(status, -3);
    mivoAttributeBlueprint* dynamic = createFloatBlueprint("gain", 0.5f);
    dynamic->setDynamic(status, true);
    createAttributeInstance(derived, dynamic).setFloat(status, 0.75f);
    mivoAttributeBlueprint* label = createStringBlueprint("label", "x y");
    label->setDynamic(status, true);
    // "label" is left with what its blueprint gives, whereas "gain" was moved from 0.5 to 0.75.
    createAttributeInstance(derived, label);

    mivoDependencyNode* adder = createNode(&scene, "adderNode", "adder", 12, -1, pipeline);
    adder->findAttribute("b").setFloat(status, 5.0f);
    // Connections name their ends by node id and attribute name, so "derived" must already carry
    // its dynamic "gain". They chain base.o through the adder into derived.gain, and base.a drives
    // a.tz.
    connectNodeAttributes(&scene, 10, "o", 12, "a", true, pipeline);
    connectNodeAttributes(&scene, 12, "sum", 11, "gain", true, pipeline);
    connectNodeAttributes(&scene, 10, "a", 2, "tz", true, pipeline);
}

std::string sceneText(const mivoNodeContainer& scene)
{
    std::ostringstream script;
    std::ostringstream binary;
    mivoStatus status;
    scene.writeScene(status, script, binary);
    EXPECT_TRUE(status.ok());
    std::string text = script.str() + "--binary--\n";
    // The byte is unsigned so that 0xff prints as "ff"; a negative char would widen to ffffffff
    // and be cut to three digits by the buffer.
    for (unsigned char byte : binary.str())
    {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02x", byte);
        text += hex;
    }
    return text;
}
