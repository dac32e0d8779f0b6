#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class mivoDependencyNode;
class mivoNodeContainer;
class mivoShader;
class mivoShadingProgramContainer;

// One pass of a shader: at most one program container per kind.
class mivoShaderPass
{
public:
    explicit mivoShaderPass(mivoShader* shader);
    ~mivoShaderPass();

    mivoShaderPass(const mivoShaderPass&) = delete;
    mivoShaderPass& operator=(const mivoShaderPass&) = delete;

    // The first container of that kind; null when none.
    mivoShadingProgramContainer* program(int32_t kind) const;
    // Takes the container: 0 when appended; 1 when the pass already had one
    // of that kind, and the new one is deleted.
    int32_t add(mivoShadingProgramContainer* container);
    mivoShader* shader() const { return m_shader; }
    // Compiles every container in order; 1 at the first that fails, and 1,
    // named, when the fragment program reads what the vertex program does
    // not write (mivoProgramsMisfit). Once the program has been asked to end
    // it compiles nothing more and answers 0: a stop is not a failure, and
    // what it left out is never drawn.
    mivoStatus compile(mivoNodeContainer* scene);

private:
    std::vector<std::unique_ptr<mivoShadingProgramContainer>> m_containers;
    mivoShader* m_shader;
};

// A named sequence of passes, each with a vertex and a fragment program
// container, made by the renderer's shader pool for an owning node (or none
// for a static shader). Shaders come from the shader cache (mivoCgShader):
//
//   mivoShader* shader = renderer->createShader(node, "sp");   // or (nullptr, name)
//   shader->load("shaders/cameraShader.cg", 1);  // reads the ".shd" description
//   shader->compile();                            // programs from "compiledShaders/"
//   per draw, for each pass i with isPassValid(i) after bindPass(i) succeeded:
//       bindPass(i); bind streams; draw; unbind streams; unbindPass(i);
//
// Main thread only, with the renderer's context current for compile and binds.
class mivoShader
{
public:
    mivoShader(mivoDependencyNode* owner, const std::string& name);
    // Deletes the passes and leaves the renderer's shader pool.
    virtual ~mivoShader();

    mivoShader(const mivoShader&) = delete;
    mivoShader& operator=(const mivoShader&) = delete;

    // Replaces the passes by those of the description named after the path.
    virtual mivoStatus load(const std::string& path, int32_t profileMode) = 0;
    virtual mivoStatus loadDescription() = 0;
    // Writes the shader's description to the shader cache.
    virtual mivoStatus serialize() = 0;

    mivoStatus precompile() { return mivoStatus(); }
    // Compiles every pass in order with the owner's scene; 1 at the first
    // pass that fails. A shader without passes compiles, and so does one
    // whose compiling the program's end stopped (see mivoShaderPass::compile).
    mivoStatus compile();
    // Reads the parameters of pass i's two containers, applies the
    // renderer's render state and binds the vertex, then the fragment
    // program; 1 when i is out of range or a bind fails. A pass whose
    // parameters could not all be read is bound anyway (see isPassValid).
    mivoStatus bindPass(int32_t i);
    // True when pass i exists and both its containers were valid at their
    // last parameter update: drawing code draws only valid passes.
    bool isPassValid(int32_t i) const;

    mivoDependencyNode* owner() const { return m_owner; }
    const std::string& name() const { return m_name; }
    // Whose shader this is, as messages about it end: " (scene title, node
    // titleGlass, shader sp)", or " (static shader cameraShader)". Names
    // are written printable.
    std::string place() const;
    // Where a message about a line of the shader's description ends: " in
    // shader description <path> line <N>" and place(); place() alone for
    // line 0 or a shader read from no description.
    std::string placeOfLine(int32_t line) const;
    // Says once, until the next load, that the shader cannot be used (why,
    // when given, leads the line) and that the meshes it shades are
    // therefore not drawn.
    void reportUnusable(const std::string& why = std::string());
    const std::string& staticName() const { return m_staticName; }
    void setStaticName(const std::string& name) { m_staticName = name; }
    int32_t profileMode() const { return m_profileMode; }

    int32_t passCount() const { return static_cast<int32_t>(m_passes.size()); }
    mivoShaderPass* pass(int32_t i) const;
    // -1 when the pass is not one of this shader's.
    int32_t indexOfPass(const mivoShaderPass* pass) const;
    // A new empty pass at the end.
    mivoShaderPass* addPass();
    // The container of that kind in the pass; null when the index is not below the pass count.
    mivoShadingProgramContainer* program(int32_t kind, int32_t passIndex) const;
    // Unbinds the vertex container, then the fragment container; 1 when the
    // index is out of range or an unbind fails.
    mivoStatus unbindPass(int32_t i);

protected:
    std::vector<std::unique_ptr<mivoShaderPass>> m_passes;
    mivoDependencyNode* m_owner;
    std::string m_name;
    std::string m_staticName;
    int32_t m_profileMode = 1;
    // The description the passes were read from; empty before a load.
    std::string m_description;
    bool m_unusableReported = false;
};
