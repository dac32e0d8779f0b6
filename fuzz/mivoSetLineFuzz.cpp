// Set lines and binary companion bytes from outside: attribute names are
// resolved as paths (making elements and children on demand) and each
// attribute reads its value from the text and the bytes.
// Input: one byte giving the share of the binary part, then the text, then
// the bytes.

#include "core/mivoMatrix.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoBinaryCursor.h"
#include "graph/mivoDependencyNode.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace
{
// One attribute of every kind that reads set lines.
class mivoFuzzNode : public mivoDependencyNode
{
public:
    mivoFuzzNode() : mivoDependencyNode("fuzz", nullptr) { registerNodeType(0x9F2000); }
    ~mivoFuzzNode() override { unregisterNodeType(0x9F2000); }

    void initializeAttributes() override
    {
        mivoStatus status;
        mivoAttributeBlueprint* points = createCompoundBlueprint("pts");
        points->addChild(status, createFloatBlueprint("ptsx", 0.0f));
        points->addChild(status, createIntBlueprint("ptsn", 0));
        points->setArray(status, true);
        mivoAttributeBlueprint* output = createFloatBlueprint("o", 0.0f);
        output->setWritable(status, false);
        for (mivoAttributeBlueprint* blueprint :
             {createFloatBlueprint("f", 0.0f), createIntBlueprint("i", 0), createStringBlueprint("s", ""),
              createMatrixBlueprint("m", mivoMatrix::identity), createVectorBlueprint("t", 0, 0, 0), points, output})
            addAttribute(status, blueprint);
    }

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override
    {
        float value = 0.0f;
        findAttribute("f").getFloat(status, value);
        attribute.setFloat(status, value);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t rest = size - 1;
    const size_t binarySize = rest * data[0] / 255;
    const std::string text(reinterpret_cast<const char*>(data + 1), rest - binarySize);
    mivoBinaryCursor cursor(data + 1 + (rest - binarySize), binarySize);

    auto node = std::make_unique<mivoFuzzNode>();
    std::istringstream script(text);
    std::string word;
    int lines = 0;
    while (script >> word && ++lines < 64)
    {
        const mivoAttributeHandle attribute = node->findAttribute(word);
        if (attribute.isNull())
            continue;
        mivoStatus status;
        attribute.unSerialize(status, script, cursor);
        float value = 0.0f;
        node->findAttribute("o").getFloat(status, value);
    }

    // Nodes leave their attributes to the pools; give them back here so that
    // every input starts from the same memory.
    mivoAttributeList attributes = node->staticAttributes();
    attributes.insert(attributes.end(), node->dynamicAttributes().begin(), node->dynamicAttributes().end());
    node.reset();
    for (mivoAttribute* attribute : attributes)
        mivoAttribute::destroyAttribute(attribute);
    return 0;
}
