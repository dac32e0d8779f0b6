/*
 * Fills engine templates for a node and writes the resulting shaders below the working directory.
 * Both public functions make one mivoShaderAuthor, pass each template through authorInto, and call
 * writeFiles only once all of them succeeded.
 */
#include "tests/support/mivoAuthoredShaders.h"

#include "graph/mivoAttributeHandle.h"
#include "graph/mivoShaderAuthor.h"
#include "nodes/post/mivoPPEffect.h"
#include "nodes/post/mivoPostProcessingNode.h"
#include "tests/support/mivoTestMaterialNode.h"

#include <gtest/gtest.h>
#include <set>

namespace
{
bool authorInto(mivoShaderAuthor& author, mivoDependencyNode* node, const std::string& sceneName,
                const std::string& shaderName, const std::string& templateFile,
                const std::map<std::string, std::string>& renamed)
{
    std::string text = mivoTestMaterialNode::engineTemplate(templateFile);
    // The 3 covers "@{" and "}". The search goes on behind the replaced text's start, so "@{efp}"
    // turned into "@{efp[2]}" is not matched again.
    for (const auto& [from, to] : renamed)
        for (size_t at = text.find("@{" + from + "}"); at != std::string::npos;
             at = text.find("@{" + from + "}", at + to.size()))
            text.replace(at, from.size() + 3, "@{" + to + "}");
    std::string error;
    const bool made = author.author(node, sceneName, shaderName, text, error).ok();
    EXPECT_TRUE(made) << templateFile << ": " << error;
    return made;
}
} // namespace

bool mivoAuthoredShaders::author(mivoDependencyNode* node, const std::string& sceneName, const std::string& shaderName,
                                 const std::string& templateFile, const std::map<std::string, std::string>& renamed,
                                 int32_t firstProgramNumber)
{
    mivoShaderAuthor author(firstProgramNumber);
    if (!authorInto(author, node, sceneName, shaderName, templateFile, renamed))
        return false;
    const bool written = author.writeFiles("mivo");
    EXPECT_TRUE(written);
    return written;
}

bool mivoAuthoredShaders::authorPostProcessing(mivoPostProcessingNode* node, const std::string& sceneName,
                                               int32_t firstProgramNumber)
{
    mivoStatus status;
    // Has to run before node->effects() is read below, since it brings the effect chain up to
    // date.
    node->findAttribute("cea").evaluate(status);
    mivoShaderAuthor author(firstProgramNumber);
    bool made = authorInto(author, node, sceneName, mivoPostProcessingNode::kLastStageShaderName,
                           "postProcessingLastStage.cg", {});
    // Effects that share a file get one shader, authored with the index of the first of them.
    std::set<std::string> files;
    for (const auto& effect : node->effects())
        if (files.insert(effect->fileName()).second)
            made = made && authorInto(author, node, sceneName, effect->fileName(), effect->fileName(),
                                      {{"efp", "efp[" + std::to_string(effect->index()) + "]"}});
    // After a failure the && skips the remaining templates and the writing, yet "eft" is still
    // made dirty.
    made = made && author.writeFiles("mivo");
    node->findAttribute("eft").propagateDirty();
    EXPECT_TRUE(made);
    return made;
}
