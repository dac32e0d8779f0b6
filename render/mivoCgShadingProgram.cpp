/*
 * Compiles Cg source with the first profile that takes it, records the program's parameters and
 * later ties its uniforms to a container's bindings. build does the compiling: profileList names
 * the candidates, acceptSource screens the text and enumerateParameters fills the lists of
 * uniforms, varyings and passed values. When no profile works, m_program stays null, the program
 * is marked invalid and the reason is logged with the source name and user that build stored
 * first. linkParameters only reads the stored lists, so one program can be linked to several
 * containers in turn. The order of m_uniforms matters after that too, because the mirrors are
 * indexed by it.
 */
#include "render/mivoCgShadingProgram.h"

#include "core/mivoLog.h"
#include "core/mivoMemoryShortage.h"
#include "core/mivoShownText.h"
#include "core/mivoTextSource.h"
#include "render/mivoResourceFile.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoShadingProgramLinks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>

namespace
{
// Cg reads an argument list up to its null entry, so that entry has to stay last. Vertex programs
// are created with the empty list.
const char* const kFragmentArguments[] = {"-po", "ATI_draw_buffers", "-fastmath", "-O3", "-unroll", "all", nullptr};
const char* const kNoArguments[] = {nullptr};

// Why a binding finds no attribute: no node has its id, or its node has no
// attribute of its name.
std::string missingAttribute(mivoShadingProgramLinks& links, mivoDependencyNode* owner,
                             const mivoParameterBinding& binding)
{
    const std::string id = std::to_string(binding.nodeId);
    mivoDependencyNode* node = links.findNode(owner, binding.nodeId);
    if (!node)
        return "the scene holds no node of id " + id;
    return "node " + mivoPrintableText(links.nodeName(node)) + " (id " + id + ") has no attribute of that name";
}

// A semantic as values passed between programs are matched: upper case,
// with the number its unnumbered form stands for ("TEXCOORD" is TEXCOORD0).
std::string passedSemantic(std::string_view semantic)
{
    std::string upper;
    // One character more than the semantic leaves room for the "0" that may be appended:
    // "texcoord" becomes "TEXCOORD0", while "Color1" becomes "COLOR1" and gains nothing.
    upper.reserve(semantic.size() + 1);
    // toupper is undefined for negative values other than EOF, so a char above 127 has to pass
    // through unsigned char first.
    for (const char c : semantic)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (upper == "TEXCOORD" || upper == "COLOR" || upper == "POSITION")
        upper.push_back('0');
    return upper;
}

int32_t floatsOfCgType(int32_t type)
{
    // The subtraction relies on the codes from kTypeFloat to kTypeFloat4 being consecutive: float3
    // lies two past float and gives 3. A type outside that range gives 0.
    return type >= mivoCgRuntime::kTypeFloat && type <= mivoCgRuntime::kTypeFloat4
               ? type - mivoCgRuntime::kTypeFloat + 1
               : 0;
}

// The source line a line of a Cg listing names: its head "(29)"; 0 when it has none.
int32_t listingLine(std::string_view line)
{
    if (!line.starts_with('('))
        return 0;
    const size_t close = line.find(')');
    int32_t number = 0;
    // For "(29) : error" the closing bracket is at 3, so the two characters from 1 on, "29", are
    // parsed. A missing bracket, text that is no number or a negative number counts as no line.
    if (close == std::string_view::npos || !mivoParseTextInt(line.substr(1, close - 1), number) || number < 0)
        return 0;
    return number;
}
} // namespace

void mivoLogCgListing(std::string_view listing, const std::function<std::string(int32_t)>& place)
{
    mivoTextLines lines(listing);
    // The offset moves past one break character at a time, so a CR LF pair takes two rounds. Empty
    // lines are not logged, and a last line without a break ends the loop.
    for (size_t at = 0; at < listing.size();)
    {
        const std::string_view line = lines.lineText(at);
        if (!line.empty())
            logError(mivoPrintableText(line) + place(listingLine(line)));
        at = listing.find_first_of("\r\n", at);
        if (at == std::string_view::npos)
            break;
        ++at;
    }
}

int32_t shaderParameterTypeForCgType(int32_t cgType)
{
    // An array type falls to the default and is unknown here, so callers pass the element type of
    // an array, as enumerateParameters does.
    switch (cgType)
    {
    case mivoCgRuntime::kTypeFloat:
        return kMivoShaderParameterFloat;
    case mivoCgRuntime::kTypeFloat2:
        return kMivoShaderParameterFloat2;
    case mivoCgRuntime::kTypeFloat3:
        return kMivoShaderParameterFloat3;
    case mivoCgRuntime::kTypeFloat4:
        return kMivoShaderParameterFloat4;
    case mivoCgRuntime::kTypeFloat4x4:
        return kMivoShaderParameterFloat4x4;
    case mivoCgRuntime::kTypeSampler1D:
    case mivoCgRuntime::kTypeSampler2D:
        return kMivoShaderParameterSampler2D;
    case mivoCgRuntime::kTypeSampler3D:
        return kMivoShaderParameterSampler3D;
    case mivoCgRuntime::kTypeSamplerCube:
        return kMivoShaderParameterSamplerCube;
    default:
        return kMivoShaderParameterUnknown;
    }
}

mivoCgShadingProgram::mivoCgShadingProgram(mivoCgRuntime& cg, int32_t kind, const std::string& sourceText,
                                           int32_t programId, int32_t profileMode)
    : mivoShadingProgram(kind, sourceText, programId, profileMode), m_cg(cg)
{
}

mivoCgShadingProgram::~mivoCgShadingProgram()
{
    // The program is destroyed through the runtime it was created with, so the runtime must
    // outlive this object. After a failed build there is nothing to destroy.
    if (m_program)
        m_cg.destroyProgram(m_program);
}

std::vector<int32_t> mivoCgShadingProgram::profileList(mivoCgRuntime& cg, int32_t kind, int32_t profileMode,
                                                       const std::string& chipClass)
{
    // The comparison is exact; any other chip class gets the latest profiles in modes 1 and 3.
    const bool ati = chipClass == "ATI";
    switch (profileMode)
    {
    case 0:
        // The order is the order of trial: build skips the profiles the driver does not support
        // and stops at the first that compiles.
        if (kind == kVertexProgram)
            return {mivoCgRuntime::kProfileVP20,  mivoCgRuntime::kProfileVP30,   mivoCgRuntime::kProfileVP40,
                    mivoCgRuntime::kProfileGP4VP, mivoCgRuntime::kProfileARBVP1, mivoCgRuntime::kProfileGLSLV};
        return {mivoCgRuntime::kProfileFP30, mivoCgRuntime::kProfileFP40, mivoCgRuntime::kProfileGP4FP,
                mivoCgRuntime::kProfileARBFP1, mivoCgRuntime::kProfileGLSLF};
    case 1:
    case 3:
    {
        // The vertex profile is worked out for fragment programs as well, because the choice of
        // the fragment profile below depends on it.
        const int32_t vertex = ati ? mivoCgRuntime::kProfileGLSLV : cg.latestProfile(kVertexProgram);
        if (kind == kVertexProgram)
            return {vertex};
        // On "ATI", mode 3 gives GLSL at once. Mode 1 gives the latest fragment profile there,
        // which the test below still turns into GLSL when it is arbfp1, as the vertex profile is
        // GLSL in both modes.
        const int32_t fragment =
            profileMode == 3 && ati ? mivoCgRuntime::kProfileGLSLF : cg.latestProfile(kFragmentProgram);
        // Where the vertex programs are GLSL and the latest fragment profile
        // is the assembly arbfp1 (Mesa's software driver), fragment programs
        // are GLSL (glslf) too: at every draw whose arbfp1 program samples a
        // texture, that driver reads the program as if it were GLSL, past the
        // instruction block of a short program.
        if (vertex == mivoCgRuntime::kProfileGLSLV && fragment == mivoCgRuntime::kProfileARBFP1)
            return {mivoCgRuntime::kProfileGLSLF};
        return {fragment};
    }
    default:
        logError("wrong profile for a shader");
        // With an empty list build tries nothing and marks the program invalid.
        return {};
    }
}

void mivoCgShadingProgram::build(const std::string& chipClass, const std::string& sourceFileName,
                                 const std::string& user)
{
    // Both names are set before anything can fail, since at() and the messages below are made of
    // them.
    m_sourceName = "shading program " + (sourceFileName.empty() ? std::to_string(m_programId) : sourceFileName);
    m_user = user;
    const std::vector<int32_t> profiles = profileList(m_cg, m_kind, m_profileMode, chipClass);
    // The text is worked on as a copy; a file's content replaces the copy and leaves m_sourceText
    // as given.
    std::string source = m_sourceText;
    bool hasSource = true;
    if (!sourceFileName.empty())
    {
        std::vector<char> bytes;
        hasSource = readResourceFile(sourceFileName, bytes, {kMaxSourceBytes, "shading program source", ""});
        source.assign(bytes.begin(), bytes.end());
    }
    // acceptSource logs its own reason for a refusal, so the error branches below stay silent
    // about a refused text.
    const bool accepted = hasSource && acceptSource(source);
    // Line ends are unified before compiling, so that the line numbers of the compiler and those
    // of logSource, which splits at line feeds only, count the same lines.
    if (accepted)
        source = mivoTextWithLineFeeds(source);

    // A profile that fails is an ordinary step of the search, so the error callback is off until
    // the end of this method. A return added in between would leave it off.
    m_cg.setErrorCallbackEnabled(false);
    bool tried = false;
    for (size_t i = 0; accepted && i < profiles.size(); ++i)
    {
        const int32_t profile = profiles[i];
        if (!m_cg.isProfileSupported(profile))
            continue;
        m_cg.setOptimalOptions(profile);
        // Set before the outcome is known: when every try fails, m_profile holds the last
        // supported profile that was tried.
        m_profile = profile;
        tried = true;
        mivoCgProgramHandle program =
            m_cg.createProgram(source.c_str(), profile, m_kind == kFragmentProgram ? kFragmentArguments : kNoArguments);
        if (!program)
            continue;
        m_cg.compileProgram(program);
        if (m_cg.isProgramCompiled(program))
        {
            m_program = program;
            break;
        }
        // Earlier failures only lead to the next profile; the text is printed for the last one of
        // the list, which in a list of five is i = 4.
        if (i + 1 == profiles.size())
            std::cout << source << std::endl;
        // m_program takes only a compiled handle, so a failed one has to be destroyed here before
        // the next try overwrites it.
        m_cg.destroyProgram(program);
    }

    if (m_program)
    {
        // Fragment programs pass no varying list, as only vertex programs take varyings from
        // vertex buffers. The passed values are collected for both kinds, so that the two sides
        // can be compared.
        enumerateParameters(m_cg.firstParameter(m_program), m_uniforms,
                            m_kind == kVertexProgram ? &m_varyings : nullptr, &m_passedValues);
    }
    else
    {
        // The branches go from the earliest cause to the latest: unreadable file, empty text, no
        // supported profile, memory shortage, and last a text the compiler rejected. Each later
        // branch relies on the earlier ones having been ruled out.
        m_valid = false;
        if (!hasSource)
            logError("shading program file could not be read: " + mivoPrintableText(sourceFileName) + m_user);
        else if (accepted && source.empty())
            logError(m_sourceName + " has no source text" + m_user);
        else if (accepted && !tried && !profiles.empty())
            logError("the driver supports none of the program's profiles" + at(0));
        else if (accepted && tried && m_cg.ranOutOfMemory())
            mivoReportMemoryShortage("compiling the " + mivoPrintableText(m_sourceName) + m_user, 0);
        else if (accepted)
        {
            // Only a compilation of this program leaves a listing about it.
            if (tried)
                logListing(m_cg.lastListing(), true);
            logSource(source);
        }
    }
    m_cg.setErrorCallbackEnabled(true);
}

std::string mivoCgShadingProgram::at(int32_t line) const
{
    return (line > 0 ? mivoTextPlace(m_sourceName, line) : " in " + mivoPrintableText(m_sourceName)) + m_user;
}

void mivoCgShadingProgram::logListing(std::string_view listing, bool sourceLines) const
{
    mivoLogCgListing(listing, [&](int32_t line) { return at(sourceLines ? line : 0); });
}

bool mivoCgShadingProgram::acceptSource(std::string_view text) const
{
    mivoTextLines lines(text);
    const size_t notUtf8 = mivoUtf8End(text);
    if (notUtf8 < text.size())
        logWarning("the text is not UTF-8" + at(lines.lineOf(notUtf8)));
    const size_t zero = text.find('\0');
    if (zero == std::string_view::npos)
        return true;
    logError("the program is refused: its text holds a zero byte, where the compiler would stop reading" +
             at(lines.lineOf(zero)));
    return false;
}

void mivoCgShadingProgram::logSource(std::string_view text) const
{
    logError("the text that did not compile" + at(0) + ":");
    int32_t number = 0;
    for (size_t begin = 0; begin < text.size();)
    {
        // The last line may lack a line feed; find then returns npos and min turns it into the end
        // of the text.
        const size_t end = std::min(text.find('\n', begin), text.size());
        char head[16];
        std::snprintf(head, sizeof head, "%5d: ", ++number);
        logLine(head + mivoPrintableText(text.substr(begin, end - begin)));
        begin = end + 1;
    }
}

void mivoCgShadingProgram::enumerateParameters(
    mivoCgParameterHandle first, std::vector<mivoCgProgramUniform>& uniforms,
    std::vector<std::unique_ptr<mivoCgShadingProgramVaryingParameter>>* varyings, std::vector<mivoPassedValue>* passed)
{
    for (mivoCgParameterHandle parameter = first; parameter; parameter = m_cg.nextParameter(parameter))
    {
        const int32_t type = m_cg.parameterType(parameter);
        if (type == mivoCgRuntime::kTypeStruct)
        {
            // A structure is never recorded itself: its members go to the same lists, at the point
            // where the structure stands.
            enumerateParameters(m_cg.firstStructParameter(parameter), uniforms, varyings, passed);
            continue;
        }
        const int32_t variability = m_cg.parameterVariability(parameter);
        const int32_t direction = m_cg.parameterDirection(parameter);
        if (direction == mivoCgRuntime::kDirectionOut && m_kind == kFragmentProgram)
            countColorOutput(m_cg.parameterSemantic(parameter));
        // A passed value is an output of the vertex program and an input of the fragment program,
        // so the direction looked for depends on the kind.
        const int32_t passedDirection =
            m_kind == kVertexProgram ? mivoCgRuntime::kDirectionOut : mivoCgRuntime::kDirectionIn;
        if (passed && variability == mivoCgRuntime::kVarying && direction == passedDirection)
            if (std::string semantic = passedSemantic(m_cg.parameterSemantic(parameter)); !semantic.empty())
                passed->push_back({semantic, m_cg.parameterName(parameter), floatsOfCgType(type)});
        // From here on only plain inputs count; outputs have already been handled above.
        if (direction != mivoCgRuntime::kDirectionIn)
            continue;
        const std::string name = m_cg.parameterName(parameter);
        // Without a varying list, as for fragment programs, a varying input matches neither branch
        // and is left out.
        if (variability == mivoCgRuntime::kVarying && varyings)
        {
            varyings->push_back(std::make_unique<mivoCgShadingProgramVaryingParameter>(name, parameter));
        }
        else if (variability == mivoCgRuntime::kUniform)
        {
            // The element count is the product of the dimensions: [4][3] gives 12, and a parameter
            // that is no array stays at 1.
            int32_t count = 1;
            int32_t elementType = type;
            if (type == mivoCgRuntime::kTypeArray)
            {
                const int32_t dimensions = m_cg.arrayDimension(parameter);
                for (int32_t d = 0; d < dimensions; ++d)
                    count *= m_cg.arraySize(parameter, d);
                elementType = m_cg.arrayType(parameter);
            }
            uniforms.push_back(
                {count, name, shaderParameterTypeForCgType(elementType), parameter, type == mivoCgRuntime::kTypeArray});
        }
    }
}

void mivoCgShadingProgram::countColorOutput(const std::string& semantic)
{
    // "COLOR" and "COLOR0" are the first output, "COLOR1" to "COLOR3" the further ones.
    if (semantic.rfind("COLOR", 0) != 0)
        return;
    const std::string index = semantic.substr(5);
    // The result is the highest index plus one, whatever the order of declaration: "COLOR2" gives
    // 3 even if "COLOR1" comes later or is missing. "COLOR" and "COLOR0" leave the count as it is.
    if (index.size() == 1 && index[0] >= '1' && index[0] <= '3')
        m_colorOutputs = std::max(m_colorOutputs, index[0] - '0' + 1);
}

void mivoCgShadingProgram::dump()
{
    std::cout << (m_kind == kVertexProgram ? "vertexProgram: " : "fragmentProgram: ") << m_cg.profileName(m_profile)
              << " used by " << useCount() << " shaders" << std::endl;
}

mivoStatus mivoCgShadingProgram::linkParameters(mivoShadingProgramContainer& container)
{
    mivoShadingProgramLinks& links = mivoShadingProgramLinks::instance();
    const mivoShader* shader = container.shader();
    mivoDependencyNode* owner = shader ? shader->owner() : nullptr;
    const std::vector<mivoParameterBinding>& bindings = container.bindings();

    mivoShaderParameterList parameters;
    for (const mivoCgProgramUniform& uniform : m_uniforms)
    {
        // Uniform "p2" takes the binding at index 2. An index outside the container's bindings is
        // treated as no binding.
        const int32_t k = bindingOfUniform(m_kind, uniform.name);
        const mivoParameterBinding* binding =
            k >= 0 && k < static_cast<int32_t>(bindings.size()) ? &bindings[static_cast<size_t>(k)] : nullptr;
        mivoAttribute* attribute = nullptr;
        // An empty plug name or a shader without an owner leaves the attribute null without an
        // error; only a named plug that is not found is a failure.
        if (binding && !binding->plugName.empty() && owner)
        {
            attribute = links.findAttribute(owner, binding->nodeId, binding->plugName);
            // The failure goes to the container and not into the returned status, and the loop
            // goes on with the remaining uniforms.
            if (!attribute)
                container.fail("unknown attribute: " + mivoPrintableText(binding->plugName) + ": " +
                                   missingAttribute(links, owner, *binding),
                               binding->line);
        }
        parameters.push_back(std::make_unique<mivoShaderParameter>(attribute, uniform.name, &container, uniform.type,
                                                                   uniform.count, binding ? binding->line : 0));
    }

    mivoShaderVaryingList varyings;
    // The container takes ownership of its list, so it gets new objects and the program keeps its
    // own for the next container.
    for (const auto& varying : m_varyings)
        varyings.push_back(
            std::make_unique<mivoCgShadingProgramVaryingParameter>(varying->name(), varying->parameter()));
    container.setLinkedParameters(std::move(parameters), std::move(varyings));
    return mivoStatus();
}

void mivoCgShadingProgram::setFloatByName(const std::string& name, float value)
{
    for (size_t i = 0; i < m_uniforms.size(); ++i)
    {
        // The search does not stop at the first match, so every uniform of that name receives the
        // value.
        if (m_uniforms[i].name != name)
            continue;
        m_cg.setParameter1f(m_uniforms[i].parameter, value);
        // Index i is shared with m_uniforms, so each mirror must list its handles in the same
        // order and number.
        for (const Mirror& mirror : m_mirrors)
            m_cg.setParameter1f(mirror.uniforms[i], value);
    }
}
