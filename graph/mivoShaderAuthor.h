#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <map>
#include <string>

class mivoDependencyNode;

// The authoring side of the shader cache. The player never makes shader
// text: it reads a shader's description ("<scene>/shaders/<node>_<shader>.shd",
// or "staticShaders/<name>.shd" for a shader without owner) and the Cg
// programs it names ("compiledShaders/<n>.vs" and ".fs"). This class makes
// those files from a Cg template and the shading-code generators of the
// shader's owning node: its defines (appendProgramDefines), its varyings
// (declareVaryings), the vertex values it is asked for (generateVertexCode)
// and the expressions of its attributes (generateOutputCode), which bind
// uniforms ("vp<k>" in vertex programs, "p<k>" in fragment programs) to the
// attributes in the description.
//
// A template holds one pass or more: the section after a line "@vertex" is
// the vertex program, after "@fragment" the fragment program, and a further
// "@vertex" section begins the next pass. In a section:
//   @input <name> <floats> <semantic>  a per-vertex input (stream of the name)
//   @uniform <type> <name>             a uniform the body reads
//   @output <type> <name> <semantic>   an out parameter the body writes
//   @request <value> ...               asks the node for vertex values
//                                      ("normal", "viewVector", ...)
// and every other line is Cg, appended to the body after the code the
// node generated; "@{<attribute>}" in such a line stands for the expression
// of the owner's attribute (a uniform bound to it, unless it is computed in
// the program), "@sampler{<attribute>}" for the sampler that carries the
// attribute's texture (read at coordinates of the template's own). Lines beginning "//" before the first section are
// comments. Each program starts with one "#define NAME VALUE" per define of the node
// ("NAME = VALUE;"), then "void main(...)" with the declared parameters. A
// define's quoted value ("NAME = \"...\";") is written without its quotes,
// each "$attribute$" in it replaced by the attribute's expression inline.
//
// Programs with the same text share one number. Main thread only; no
// renderer is needed.
class mivoShaderAuthor
{
public:
    // Numbers are given from `firstProgramNumber` on; `vendorName` is the
    // graphics-chip class the programs are made for ("ATI" on Mesa).
    explicit mivoShaderAuthor(int32_t firstProgramNumber = 1, const std::string& vendorName = "ATI");

    // Makes the shader `shaderName` of the owner (null: a static shader) in
    // the scene `sceneName` from the template text and keeps its files.
    // Failure, with the reason in `error`, for a template without both
    // sections or with a malformed directive; nothing is kept then.
    mivoStatus author(mivoDependencyNode* owner, const std::string& sceneName, const std::string& shaderName,
                      const std::string& templateText, std::string& error);

    // The files made so far: path under the cache root ("mivo/") -> bytes.
    const std::map<std::string, std::string>& files() const { return m_files; }
    // Writes every file under the cache root folder; false at the first
    // that cannot be written.
    bool writeFiles(const std::string& cacheRoot) const;

private:
    int32_t programNumber(int32_t kind, const std::string& source);

    int32_t m_nextNumber;
    std::string m_vendorName;
    std::map<std::string, int32_t> m_numbers;
    std::map<std::string, std::string> m_files;
};
