#pragma once

#include "render/mivoShader.h"

#include <iosfwd>
#include <string>

// A shader of Cg programs read from the shader cache under the application's
// cache root (ending in "/"):
//   node shader:   <root><scene name>/shaders/<owner name>_<shader name>.shd
//   static shader: <root>staticShaders/<static name>.shd
// A description holds the pass count, then per pass the vertex program's
// bindings (count, then "<node id> <plug name>" per binding; binding k feeds
// the uniform "p<k>") and its compiled-program number (-1 for none), then the
// same for the fragment program, each count, binding and number on a line of
// its own (mivoReadShaderDescription). Program n is the Cg source
// "<root>compiledShaders/<n>.vs" (vertex) or ".fs" (fragment), compiled once
// and shared by every shader naming n.
class mivoCgShader : public mivoShader
{
public:
    using mivoShader::mivoShader;

    // profile mode := the argument; static name := the path's file name
    // without its extension ("shaders/cameraShader.cg" gives cameraShader);
    // the passes are replaced by those of the description. The path's own
    // file is never read.
    mivoStatus load(const std::string& path, int32_t profileMode) override;
    // A description lists a few passes' parameter bindings: a larger one is
    // refused unread.
    static constexpr uint32_t kMaxDescriptionBytes = uint32_t(1) << 20;

    // A description that is missing, past kMaxDescriptionBytes or refused by
    // its reader leaves the shader without passes, reports 1, and is named
    // with the shader's owner, saying that the meshes the shader shades are
    // not drawn (reportUnusable). Words after the last pass are named and the
    // passes kept.
    mivoStatus loadDescription() override;
    // Writes the description and records it with the pipeline as a generated
    // cache file; 1, with the error logged, when the file cannot be written.
    mivoStatus serialize() override;
    // The description text of the passes as they are.
    void writeDescription(std::ostream& out) const;

    // Where the description of this shader lives.
    std::string descriptionPath() const;
};
