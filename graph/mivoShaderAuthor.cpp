#include "graph/mivoShaderAuthor.h"

#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"
#include "platform/mivoWholeFileWriter.h"
#include "render/mivoAuthoringProgramContainer.h"
#include "render/mivoCgShader.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
struct Section
{
    std::vector<std::vector<std::string>> directives;
    std::vector<std::string> lines;
};

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// One pass of a template: its vertex and fragment sections.
struct PassSections
{
    Section sections[2];
};

// Splits the template into its passes, each an "@vertex" section followed
// by an "@fragment" section; false when a pass misses one or a directive is
// unknown or short of words.
bool parseTemplate(const std::string& text, std::vector<PassSections>& passes, std::string& error)
{
    std::istringstream in(text);
    int32_t current = -1;
    int32_t number = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string stripped = trimmed(line);
        if (stripped == "@vertex" || stripped == "@fragment")
        {
            const int32_t kind = stripped == "@vertex" ? 0 : 1;
            // A vertex section after a fragment section begins the next pass.
            if (passes.empty() || (kind == 0 && current == 1))
                passes.emplace_back();
            if (kind == 1 && current != 0)
            {
                error = "line " + std::to_string(number) + ": \"@fragment\" without its \"@vertex\" section";
                return false;
            }
            current = kind;
            continue;
        }
        if (current < 0)
        {
            if (stripped.empty() || stripped.rfind("//", 0) == 0)
                continue;
            error = "line " + std::to_string(number) + ": code before \"@vertex\" or \"@fragment\"";
            return false;
        }
        Section& section = passes.back().sections[current];
        if (stripped.rfind("@", 0) == 0 && stripped.rfind("@{", 0) != 0)
        {
            std::vector<std::string> directive = words(stripped);
            const std::string& keyword = directive.front();
            const size_t needed = keyword == "@input" || keyword == "@output" ? 4 : keyword == "@uniform" ? 3 : 2;
            if ((keyword != "@input" && keyword != "@output" && keyword != "@uniform" && keyword != "@request") ||
                directive.size() < needed)
            {
                error = "line " + std::to_string(number) + ": bad directive \"" + stripped + "\"";
                return false;
            }
            section.directives.push_back(std::move(directive));
            continue;
        }
        section.lines.push_back(line);
    }
    if (passes.empty() || current != 1)
    {
        error = "the template needs an \"@vertex\" and an \"@fragment\" section";
        return false;
    }
    return true;
}

// The entries of "NAME = VALUE;NAME2 = VALUE2;": a ';' inside a quoted
// value belongs to the value.
std::vector<std::string> defineEntries(const std::string& defines)
{
    std::vector<std::string> entries(1);
    bool quoted = false;
    for (const char c : defines)
    {
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted)
            entries.emplace_back();
        else
            entries.back() += c;
    }
    return entries;
}

// The line with every "@{attribute}" replaced by the attribute's expression
// in the program and every "@sampler{attribute}" by the sampler that carries
// the attribute's texture; false with the error when the owner lacks the
// attribute.
bool expandAttributes(std::string& line, mivoDependencyNode* owner, mivoShadingProgramContainer* program,
                      std::string& error, uint8_t inlineFlag = 0)
{
    static const std::string kSampler = "@sampler{";
    for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at))
    {
        const bool sampler = line.compare(at, kSampler.size(), kSampler) == 0;
        if (!sampler && line.compare(at, 2, "@{") != 0)
        {
            ++at;
            continue;
        }
        const size_t open = sampler ? at + kSampler.size() : at + 2;
        const size_t end = line.find('}', open);
        const std::string name = end == std::string::npos ? std::string() : line.substr(open, end - open);
        const mivoAttributeHandle attribute =
            owner && !name.empty() ? owner->findAttribute(name) : mivoAttributeHandle();
        if (attribute.isNull())
        {
            error = "no attribute \"" + name + "\" for \"" + line + "\"";
            return false;
        }
        std::string expression;
        mivoStatus status;
        if (sampler)
            expression = program->samplerNameForAttribute(attribute.attribute());
        else
            attribute.outputExpression(status, expression, program, inlineFlag);
        if (status.failed() || expression.empty())
        {
            error = "no " + std::string(sampler ? "sampler" : "expression") + " for the attribute \"" + name + "\"";
            return false;
        }
        line.replace(at, end - at + 1, expression);
        at += expression.size();
    }
    return true;
}

// "NAME = VALUE;NAME2 = VALUE2;" as preprocessor lines. A quoted value loses
// its quotes, and each "$attribute$" in it becomes the expression of the
// owner's attribute in the program (the sampling code of a texture, say), so
// that a node can name in a define which of its attributes a program reads.
bool defineLines(const std::string& defines, mivoDependencyNode* owner, mivoShadingProgramContainer* program,
                 std::string& lines, std::string& error)
{
    for (const std::string& entry : defineEntries(defines))
    {
        const size_t equals = entry.find('=');
        const std::string name = trimmed(entry.substr(0, equals));
        if (name.empty())
            continue;
        std::string value = equals == std::string::npos ? "1" : trimmed(entry.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        {
            value = value.substr(1, value.size() - 2);
            for (size_t open = value.find('$'); open != std::string::npos; open = value.find('$', open))
            {
                const size_t close = value.find('$', open + 1);
                if (close == std::string::npos)
                    break;
                std::string marked = "@{" + value.substr(open + 1, close - open - 1) + "}";
                // Inline: the value is used where the define is, before any line
                // the expression could add to the program.
                if (!expandAttributes(marked, owner, program, error, 1))
                    return false;
                value.replace(open, close - open + 1, marked);
                open += marked.size();
            }
            value = trimmed(value);
        }
        lines += "#define " + name + " " + value + "\n";
    }
    return true;
}
} // namespace

mivoShaderAuthor::mivoShaderAuthor(int32_t firstProgramNumber, const std::string& vendorName)
    : m_nextNumber(firstProgramNumber), m_vendorName(vendorName)
{
}

int32_t mivoShaderAuthor::programNumber(int32_t kind, const std::string& source)
{
    const std::string key = std::to_string(kind) + source;
    const auto found = m_numbers.find(key);
    if (found != m_numbers.end())
        return found->second;
    const int32_t number = m_nextNumber++;
    m_numbers.emplace(key, number);
    m_files["compiledShaders/" + std::to_string(number) + (kind == 0 ? ".vs" : ".fs")] = source;
    return number;
}

mivoStatus mivoShaderAuthor::author(mivoDependencyNode* owner, const std::string& sceneName,
                                    const std::string& shaderName, const std::string& templateText, std::string& error)
{
    const mivoStatus failed(mivoStatus::kFailure);
    std::vector<PassSections> passes;
    if (!parseTemplate(templateText, passes, error))
        return failed;

    mivoCgShader shader(owner, shaderName);
    shader.setStaticName(shaderName);
    // Every pass is made before any program gets its number: a failure keeps nothing.
    std::vector<std::array<std::string, 2>> sources;
    std::vector<std::array<mivoShadingProgramContainer*, 2>> containers;
    for (const PassSections& sections : passes)
    {
        mivoShaderPass* pass = shader.addPass();
        std::array<mivoShadingProgramContainer*, 2> programs{};
        for (int32_t kind = 0; kind < 2; ++kind)
        {
            programs[kind] = new mivoAuthoringProgramContainer(pass, kind, m_vendorName);
            pass->add(programs[kind]);
        }

        // What the node generates comes first, so that the template's own
        // lines may read every value it declared.
        for (int32_t kind = 0; kind < 2; ++kind)
        {
            if (owner)
                owner->declareVaryings(programs[kind]);
            for (const std::vector<std::string>& directive : sections.sections[kind].directives)
            {
                const std::string& keyword = directive[0];
                if (keyword == "@input")
                    programs[kind]->declareVertexInput(directive[1], std::atoi(directive[2].c_str()), directive[3]);
                else if (keyword == "@uniform")
                    programs[kind]->declareUniform(directive[2], directive[1]);
                else if (keyword == "@output")
                    programs[kind]->declareOutput(directive[2], directive[1], directive[3]);
                else
                    for (size_t i = 1; i < directive.size(); ++i)
                        programs[kind]->generateVertexCode(directive[i]);
            }
        }
        for (int32_t kind = 0; kind < 2; ++kind)
            for (std::string line : sections.sections[kind].lines)
            {
                if (!expandAttributes(line, owner, programs[kind], error))
                    return failed;
                programs[kind]->codeStream() << line << '\n';
            }

        std::array<std::string, 2> pair;
        for (int32_t kind = 0; kind < 2; ++kind)
        {
            std::string defines;
            if (owner)
                owner->appendProgramDefines(programs[kind], defines);
            else
                defines = std::string(kind == 0 ? "VERTEX_PROFILE = 1;" : "FRAGMENT_PROFILE = 1;") +
                          "VENDOR_NAME = " + m_vendorName + ";";
            std::string lines;
            if (!defineLines(defines, owner, programs[kind], lines, error))
                return failed;
            pair[kind] = lines + programs[kind]->programSource();
        }
        sources.push_back(pair);
        containers.push_back(programs);
    }
    for (size_t i = 0; i < passes.size(); ++i)
        for (int32_t kind = 0; kind < 2; ++kind)
            containers[i][kind]->setProgramId(programNumber(kind, sources[i][kind]));

    std::ostringstream description;
    shader.writeDescription(description);
    // A scene without a name finds its node shaders right under the root.
    const std::string folder = sceneName.empty() ? std::string() : sceneName + "/";
    const std::string path = owner ? folder + "shaders/" + owner->name() + "_" + shaderName + ".shd"
                                   : "staticShaders/" + shaderName + ".shd";
    m_files[path] = description.str();
    return mivoStatus();
}

bool mivoShaderAuthor::writeFiles(const std::string& cacheRoot) const
{
    for (const auto& [path, bytes] : m_files)
    {
        const std::filesystem::path relative(path);
        // Names come from scenes: nothing is written outside the root.
        if (relative.is_absolute() || relative.lexically_normal().string().rfind("..", 0) == 0)
            return false;
        const std::filesystem::path target = std::filesystem::path(cacheRoot) / relative;
        std::error_code ignored;
        std::filesystem::create_directories(target.parent_path(), ignored);
        if (!mivoWriteWholeFile(target.string(), bytes.data(), bytes.size(), "cannot write the shader cache file "))
            return false;
    }
    return true;
}
