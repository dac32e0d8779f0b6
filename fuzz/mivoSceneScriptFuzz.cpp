// A scene script and its binary companion from outside, run into a scene
// whose pipeline knows the plain DAG and transform types and a test type
// with attributes of every kind.
// Input: one byte giving the share of the binary part, then the script text,
// then the companion bytes.

#include "app/mivoOfflineApp.h"
#include "app/mivoPreviewPipeline.h"
#include "app/mivoWindow.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAsciiScript.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTransformNode.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
class mivoFuzzApp : public mivoOfflineApp
{
public:
    mivoFuzzApp() { m_window = new mivoWindow; }
};

// Float "f" (affects "o"), int "i", string "s", matrix "m", vector "t" and
// the array compound "pts".
class mivoFuzzSceneNode : public mivoDependencyNode
{
public:
    mivoFuzzSceneNode(const std::string& name, mivoNodeContainer* container) : mivoDependencyNode(name, container)
    {
        registerNodeType(0x9F2100);
    }
    ~mivoFuzzSceneNode() override { unregisterNodeType(0x9F2100); }

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container)
    {
        return new mivoFuzzSceneNode(name, container);
    }

    void initializeAttributes() override
    {
        mivoStatus status;
        mivoAttributeBlueprint* points = createCompoundBlueprint("pts");
        points->addChild(status, createFloatBlueprint("ptsx", 0.0f));
        points->setArray(status, true);
        mivoAttributeBlueprint* input = createFloatBlueprint("f", 0.0f);
        mivoAttributeBlueprint* output = createFloatBlueprint("o", 0.0f);
        output->setWritable(status, false);
        for (mivoAttributeBlueprint* blueprint :
             {input, createIntBlueprint("i", 0), createStringBlueprint("s", ""),
              createMatrixBlueprint("m", mivoMatrix::identity), createVectorBlueprint("t", 0, 0, 0), points, output})
            addAttribute(status, blueprint);
        attributeAffects(status, input, output);
    }
    void releaseAttributes() override {}

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override
    {
        float value = 0.0f;
        findAttribute("f").getFloat(status, value);
        attribute.setFloat(status, value * 2.0f);
    }
};

mivoFuzzApp& application()
{
    static mivoFuzzApp* app = []
    {
        auto* made = new mivoFuzzApp;
        mivoPreviewPipeline* pipeline = made->pipeline();
        pipeline->registerBuiltinNodeTypes();
        pipeline->registerType(kMivoDagNodeId, "dagNode", &mivoDagNode::creator);
        pipeline->registerType(kMivoTransformNodeId, "transform", &mivoTransformNode::creator);
        pipeline->registerType(0x9F2100, "fuzzNode", &mivoFuzzSceneNode::creator);
        return made;
    }();
    return *app;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    application();
    const size_t rest = size - 1;
    const size_t binarySize = rest * data[0] / 255;
    const std::string text(reinterpret_cast<const char*>(data + 1), rest - binarySize);
    mivoBinaryCursor cursor(data + 1 + (rest - binarySize), binarySize);

    mivoNodeContainer scene;
    mivoAsciiScript script(text, &cursor, &scene);
    mivoStatus status;
    script.run(status);
    scene.setTimeMs(40);
    scene.evaluateRoots();

    // Nodes leave their attributes to the pools; give them back here so that
    // every input starts from the same memory.
    mivoAttributeList attributes;
    for (mivoDependencyNode* node : scene.nodes())
    {
        attributes.insert(attributes.end(), node->staticAttributes().begin(), node->staticAttributes().end());
        attributes.insert(attributes.end(), node->dynamicAttributes().begin(), node->dynamicAttributes().end());
    }
    scene.clear();
    for (mivoAttribute* attribute : attributes)
        mivoAttribute::destroyAttribute(attribute);
    return 0;
}
