// The production's scenes that hold expressions and controller bindings,
// loaded with the player's controllers, each output pulled as a frame pulls
// it: as written, nothing is named; with one fault put into one formula or
// binding, one line names the fault with the scene and the node.

#include "app/mivoControllerCallback.h"
#include "app/mivoControllerInput.h"
#include "app/mivoControllersManager.h"
#include "app/mivoPreviewPipeline.h"
#include "core/mivoLog.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoControllerNode.h"
#include "nodes/demo/mivoExpressionNode.h"
#include "nodes/demo/mivoExpressionParser.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

namespace
{
// Keeps one scene container for all the loads of a test. The controllers are registered once,
// before the first load, because the scenes' bindings look them up by name.
class ProductionFormulaFaults : public mivoTestFixture
{
protected:
    ProductionFormulaFaults()
    {
        mivoProductionData::installCacheFolders();
        m_app.pipeline()->registerEngineNodeTypes();
        createControllers();
    }
    ~ProductionFormulaFaults() override
    {
        // The bindings go before the controllers they were made on, and the node types are
        // unregistered last, when no node of them is left.
        unload();
        manager().deleteControllers();
        mivoBaseControllerCallback::clearPending();
        mivoExpressionParser::clearCache();
        m_app.pipeline()->unregisterEngineNodeTypes();
    }

    static mivoControllersManager& manager() { return mivoControllersManager::instance(); }
    static std::string scriptPath(const std::string& scene) { return "mivo/" + scene + "/" + scene + ".pa"; }

    // As a scene goes: its bindings first, then its nodes.
    void unload()
    {
        manager().deleteCallbacks(&m_scene);
        m_scene.clear();
    }
    // Loads the scene and pulls every expression's and every channel's output.
    void loadAndPull(const std::string& scene)
    {
        // Takes the previous scene out first, so its bindings and nodes cannot add lines to this
        // scene's log.
        unload();
        mivoStatus status;
        m_scene.load(status, scriptPath(scene));
        // A faulty formula or binding must still let the scene load; the fault shows in the log
        // and not in the status. A failed assertion here leaves this helper but not the test that
        // called it.
        ASSERT_TRUE(status.ok()) << scene;
        // Loading alone is not enough: a formula that parses but gives NaN or inf is named at its
        // output oe, so the outputs have to be computed.
        for (mivoDependencyNode* node : m_scene.nodes())
        {
            if (node->isOfType(mivoExpressionNode::kTypeId))
                getFloat(node, "oe");
            // A controller node has just the channels its scene gave it, so absent ones among ov0
            // to ov9 are skipped.
            if (node->isOfType(mivoControllerNode::kTypeId))
                for (int channel = 0; channel < 10; ++channel)
                    if (!node->findAttribute("ov" + std::to_string(channel)).isNull())
                        getFloat(node, "ov" + std::to_string(channel));
        }
    }
    // The log's lines about formulas and bindings.
    static std::vector<std::string> namingLines()
    {
        // Flushed first, so that lines still on their way are in the log when it is read.
        mivoLogFlush();
        // Repeated lines are kept, so a fault that is named twice fails the count of one below.
        std::vector<std::string> lines;
        for (const std::string& line : logLines())
            if (line.find("expression \"") != std::string::npos || line.find("controller binding") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    mivoTestApp m_app;
    mivoNodeContainer m_scene;
};

TEST_F(ProductionFormulaFaults, EachFaultIsNamedWithTheSceneAndTheNode)
{
    for (const char* scene : {"closing", "harbour", "lighthouse", "menu", "sea", "title", "tunnel"})
    {
        // Cleared for each scene, so a line found afterwards belongs to the scene just loaded.
        clearLog();
        loadAndPull(scene);
        // Compared with an empty list, not just tested for emptiness, so a failure prints the
        // lines that were found.
        EXPECT_EQ(namingLines(), std::vector<std::string>()) << scene;
    }

    // One fault: the text to replace, its replacement, and two parts of the line expected in the
    // log.
    struct Case
    {
        const char* what;
        const char* scene;
        const char* written; // in the scene's script, once
        const char* changed;
        const char* named; // in the line that names the fault
        const char* place; // at its end
    };
    // The attribute in the place tells where a fault is found: ie for a formula's text, oe for its
    // result, is and a channel number for a binding's input, ic for its mode. With the stick at
    // rest, -0 * 1.2 / 0 is zero over zero and gives NaN, while barRumble divides 0.9 by zero and
    // gives inf. Some texts take in a quote or the attribute's name so that they match one spot of
    // the script.
    const Case cases[] = {
        {"a misspelt variable", "harbour", "max($cross$, $space$)", "max($cros$, $space$)",
         "$cros$ names no attribute of the node and reads 0", "(scene harbour, node cameraShake, attribute ie)"},
        {"a misspelt function", "harbour", "\"inRange(menu($t$, 500)", "\"inRang(menu($t$, 500)",
         "Unexpected token \"inRang\" found at position 0.", "(scene harbour, node beatRumble, attribute ie)"},
        {"a misspelt function", "menu", "max($enter$, $cross$)", "mx($enter$, $cross$)",
         "Unexpected token \"mx\" found at position 0.", "(scene menu, node menuPress, attribute ie)"},
        {"a syntax error", "menu", "- $padUp$))\"", "- $padUp$)\"", "Missing parenthesis",
         "(scene menu, node menuSelection, attribute ie)"},
        {"a division by zero", "harbour", "\"-$stick$ * 1.2\"", "\"-$stick$ * 1.2 / 0\"",
         "\"-$stick$ * 1.2 / 0\" gives NaN", "(scene harbour, node cameraLook, attribute oe)"},
        {"a division by zero", "harbour", "0, 140) * 0.9\"", "0, 140) * 0.9 / 0\"", "\" gives inf",
         "(scene harbour, node barRumble, attribute oe)"},
        {"a misspelt input", "harbour", "is1 \"pad1.CROSS\"", "is1 \"pad1.CROSSS\"",
         "controller binding \"pad1.CROSSS\" names no input \"CROSSS\" of pad1: its inputs are \"CROSS\", ",
         "(scene harbour, node padControls, attribute is1)"},
        {"a misspelt input", "title", "\"keyboard1.P\"", "\"keyboard1.PP\"",
         "controller binding \"keyboard1.PP\" names no input \"PP\" of keyboard1: its inputs are \"A\", \"B\", ",
         "(scene title, node keyboard, attribute is4)"},
        {"a misspelt input", "closing", "\"pad1.RIGHT\"", "\"pad1.RIHGT\"", "names no input \"RIHGT\" of pad1",
         "(scene closing, node pad, attribute is1)"},
        {"a misspelt mode", "harbour", "ic1 \"forward\"", "ic1 \"forwrd\"",
         "controller binding \"pad1.CROSS\" names no mode \"forwrd\" and binds nothing: the modes are \"forward\", ",
         "(scene harbour, node padControls, attribute ic1)"},
        {"an unknown controller", "menu", "\"pad1.CROSS\"", "\"pad9.CROSS\"",
         "controller binding \"pad9.CROSS\" names no controller \"pad9\": the controllers are \"keyboard1\", "
         "\"mouse1\", \"pad1\"",
         "(scene menu, node menuKeys, attribute is5)"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.what) + " in " + test.scene);
        const std::string path = scriptPath(test.scene);
        // Kept to be written back at the end of the case, since several cases change the same
        // script and each must start from it as written.
        const std::string original = readFile(path);
        std::string script = original;
        const size_t at = script.find(test.written);
        ASSERT_NE(at, std::string::npos);
        // A second match would leave it open which node gets the fault, so the text must occur
        // once in the script.
        ASSERT_EQ(script.find(test.written, at + 1), std::string::npos);
        // Replaces the length of the old text, so the new one may be shorter or longer: "$cros$"
        // for "$cross$" moves the rest up by one character.
        script.replace(at, std::string(test.written).size(), test.changed);
        writeFile(path, script);

        clearLog();
        loadAndPull(test.scene);
        const std::vector<std::string> lines = namingLines();
        // Stops the test on any other count, because the checks below read lines[0]. One fault
        // must not bring further messages with it, such as one for each pull.
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_NE(lines[0].find(test.named), std::string::npos) << lines[0];
        // Compares the tail of the line, so the place must be the last thing in it, while the
        // named text may stand anywhere.
        EXPECT_EQ(lines[0].substr(lines[0].size() - std::string(test.place).size()), test.place) << lines[0];
        writeFile(path, original);
    }
}
} // namespace
