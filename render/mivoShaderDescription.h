#pragma once

#include "render/mivoShadingProgramContainer.h"

#include <cstdint>
#include <string>
#include <vector>

// One program of a pass as a shader description names it.
struct mivoDescribedProgram
{
    // In order: binding k feeds the program's uniform of binding k. Each
    // keeps the line it stands on.
    std::vector<mivoParameterBinding> bindings;
    // The compiled-program number; -1 for none.
    int32_t number = -1;
    // The line the number stands on.
    int32_t line = 0;
};

struct mivoDescribedPass
{
    // The vertex program, then the fragment program.
    mivoDescribedProgram programs[2];
};

// Reads the text of a shader description (".shd"), as mivoCgShader writes it:
// every count, number and binding on a line of its own,
//   <pass count>
//   per pass, the vertex program, then the fragment program:
//     <binding count>
//     <node id> <plug name>     one line per binding
//     <program number>          -1 for none
// so that a binding is told from a program number by its line alone. The
// text is read through mivoTextSource (its lines, mark and numbers).
//
// A fault is logged as "broken shader description: <what> in shader
// description <path> line <N>" followed by `owner` (mivoShader::place()).
// A count that disagrees with the lines that follow it, a word that is no
// number where one stands, a line with words left over, or a text that ends
// early refuses the whole description: no passes, result false. A binding
// moved by one line would feed a uniform from another attribute, and a
// program number read from a binding line would bind another program.
// Words after the last pass are named and not read; the passes before them
// are whole and are kept.
bool mivoReadShaderDescription(std::string text, const std::string& path, const std::string& owner,
                               std::vector<mivoDescribedPass>& passes);
