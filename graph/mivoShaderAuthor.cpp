#include "graph/mivoShaderAuthor.h"

#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"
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

// Splits the template into its two sections; false when one is missing or
// a directive is unknown or short of words.
bool parseTemplate(const std::string& text, Section sections[2], std::string& error)
{
    std::istringstream in(text);
    int32_t current = -1;
    bool seen[2] = {false, false};
    int32_t number = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string stripped = trimmed(line);
        if (stripped == "@vertex" || stripped == "@fragment")
        {
            current = stripped == "@vertex" ? 0 : 1;
            seen[current] = true;
            continue;
        }
        if (current < 0)
        {
            if (stripped.empty() || stripped.rfind("//", 0) == 0)
                continue;
            error = "line " + std::to_string(number) + ": code before \"@vertex\" or \"@fragment\"";
            return false;
        }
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
            sections[current].directives.push_back(std::move(directive));
            continue;
        }
        sections[current].lines.push_back(line);
    }
    if (!seen[0] || !seen[1])
    {
        error = "the template needs an \"@vertex\" and an \"@fragment\" section";
        return false;
    }
    return true;
}

// "NAME = VALUE;NAME2 = VALUE2;" as preprocessor lines.
std::string defineLines(const std::string& defines)
{
    std::string lines;
    std::istringstream in(defines);
    for (std::string entry; std::getline(in, entry, ';');)
    {
        const size_t equals = entry.find('=');
        const std::string name = trimmed(entry.substr(0, equals));
        if (name.empty())
            continue;
        const std::string value = equals == std::string::npos ? "1" : trimmed(entry.substr(equals + 1));
        lines += "#define " + name + " " + value + "\n";
    }
    return lines;
}

// The line with every "@sampler{attribute}" replaced by the sampler bound
// to a texture attribute of the owner; false with the error when the owner
// lacks the attribute.
bool expandSamplers(std::string& line, mivoDependencyNode* owner, mivoShadingProgramContainer* program,
                    std::string& error)
{
    static const std::string kMark = "@sampler{";
    for (size_t at = line.find(kMark); at != std::string::npos; at = line.find(kMark, at))
    {
        const size_t end = line.find('}', at);
        const size_t first = at + kMark.size();
        const std::string name = end == std::string::npos ? std::string() : line.substr(first, end - first);
        const mivoAttributeHandle attribute =
            owner && !name.empty() ? owner->findAttribute(name) : mivoAttributeHandle();
        const std::string sampler =
            attribute.isNull() ? std::string() : program->samplerNameForAttribute(attribute.attribute());
        if (sampler.empty())
        {
            error = "no sampler for \"" + name + "\" in \"" + line + "\"";
            return false;
        }
        line.replace(at, end - at + 1, sampler);
        at += sampler.size();
    }
    return true;
}

// The line with every "@{attribute}" replaced by the attribute's expression
// in the program; false with the error when the owner lacks the attribute.
bool expandAttributes(std::string& line, mivoDependencyNode* owner, mivoShadingProgramContainer* program,
                      std::string& error)
{
    if (!expandSamplers(line, owner, program, error))
        return false;
    for (size_t at = line.find("@{"); at != std::string::npos; at = line.find("@{", at))
    {
        const size_t end = line.find('}', at);
        const std::string name = end == std::string::npos ? std::string() : line.substr(at + 2, end - at - 2);
        const mivoAttributeHandle attribute =
            owner && !name.empty() ? owner->findAttribute(name) : mivoAttributeHandle();
        if (attribute.isNull())
        {
            error = "no attribute \"" + name + "\" for \"" + line + "\"";
            return false;
        }
        std::string expression;
        mivoStatus status;
        attribute.outputExpression(status, expression, program, 0);
        if (status.failed() || expression.empty())
        {
            error = "no expression for the attribute \"" + name + "\"";
            return false;
        }
        line.replace(at, end - at + 1, expression);
        at += expression.size();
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
    // Lines "@pass" separate the passes; each pass has both sections.
    std::vector<std::string> passTexts(1);
    {
        std::istringstream in(templateText);
        for (std::string line; std::getline(in, line);)
        {
            if (trimmed(line) == "@pass")
                passTexts.emplace_back();
            else
                passTexts.back() += line + "\n";
        }
    }
    std::vector<std::array<Section, 2>> passSections(passTexts.size());
    for (size_t i = 0; i < passTexts.size(); ++i)
        if (!parseTemplate(passTexts[i], passSections[i].data(), error))
        {
            if (passTexts.size() > 1)
                error = "pass " + std::to_string(i) + ": " + error;
            return failed;
        }

    // A pass that fails takes back the programs of the passes before it.
    const std::map<std::string, int32_t> numbers = m_numbers;
    const std::map<std::string, std::string> files = m_files;
    const int32_t nextNumber = m_nextNumber;
    const auto fail = [&]
    {
        m_numbers = numbers;
        m_files = files;
        m_nextNumber = nextNumber;
        return failed;
    };
    mivoCgShader shader(owner, shaderName);
    shader.setStaticName(shaderName);
    for (const std::array<Section, 2>& sections : passSections)
    {
        mivoShaderPass* pass = shader.addPass();
        mivoShadingProgramContainer* programs[2];
        for (int32_t kind = 0; kind < 2; ++kind)
        {
            programs[kind] = new mivoAuthoringProgramContainer(pass, kind, m_vendorName);
            pass->add(programs[kind]);
        }

        // What the node generates comes first, so that the template's own lines
        // may read every value it declared.
        for (int32_t kind = 0; kind < 2; ++kind)
        {
            if (owner)
                owner->declareVaryings(programs[kind]);
            for (const std::vector<std::string>& directive : sections[kind].directives)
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
            for (std::string line : sections[kind].lines)
            {
                if (!expandAttributes(line, owner, programs[kind], error))
                    return fail();
                programs[kind]->codeStream() << line << '\n';
            }

        for (int32_t kind = 0; kind < 2; ++kind)
        {
            std::string defines;
            if (owner)
                owner->appendProgramDefines(programs[kind], defines);
            else
                defines = std::string(kind == 0 ? "VERTEX_PROFILE = 1;" : "FRAGMENT_PROFILE = 1;") +
                          "VENDOR_NAME = " + m_vendorName + ";";
            programs[kind]->setProgramId(programNumber(kind, defineLines(defines) + programs[kind]->programSource()));
        }
    }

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
        std::ofstream file(target, std::ios::binary);
        file << bytes;
        if (!file)
            return false;
    }
    return true;
}
