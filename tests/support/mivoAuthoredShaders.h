#pragma once

#include <cstdint>
#include <map>
#include <string>

class mivoDependencyNode;
class mivoPostProcessingNode;

// Node shaders made for tests from the engine's templates (shaders/) through
// the shader-cache authoring, as the production builder makes them, and
// written under "mivo/" of the working directory. Each function reports a
// failure as a test failure and returns false.
namespace mivoAuthoredShaders
{
// The shader `shaderName` of the node from the template, each "@{<key>}" of
// it read as "@{<value>}" of `renamed`.
// Programs are numbered from `firstProgramNumber`: the renderer keeps a
// compiled program by its number, so programs that differ need numbers apart.
bool author(mivoDependencyNode* node, const std::string& sceneName, const std::string& shaderName,
            const std::string& templateFile, const std::map<std::string, std::string>& renamed = {},
            int32_t firstProgramNumber = 9500);

// The last stage and the shader of every effect of the node's chain (built
// now from "eft"), each effect's "@{efp}" read as its own element of "efp";
// "eft" is left dirty, so that the next draw builds the chain again and
// loads what was written.
bool authorPostProcessing(mivoPostProcessingNode* node, const std::string& sceneName,
                          int32_t firstProgramNumber = 9500);
} // namespace mivoAuthoredShaders
