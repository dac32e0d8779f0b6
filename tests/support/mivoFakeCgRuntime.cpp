/*
 * Stands in for the Cg compiler and driver with programs and parameter nodes held in memory.
 * createProgram builds a program's node tree from the configured parameter list, the walking calls
 * follow the links of that tree, and the setters store floats or a texture on a node while logging
 * a line of text. Handles are the addresses of programs and nodes, so apart from findParameter,
 * value and texture, which take a null parameter, the calls that look behind a handle need a valid
 * one.
 */
#include "tests/support/mivoFakeCgRuntime.h"

#include <sstream>

namespace
{
// Formats with the stream's default precision, so 0.5 and 1 become "0.5 1"; a count of 0 gives an
// empty string.
std::string joined(const float* values, size_t count)
{
    std::ostringstream text;
    for (size_t i = 0; i < count; ++i)
        text << (i ? " " : "") << values[i];
    return text.str();
}
} // namespace

// Siblings are chained through next in list order, and an empty list gives null, which is how a
// walk over parameters ends.
mivoFakeCgRuntime::Node* mivoFakeCgRuntime::addNodes(Program* program, const std::vector<Parameter>& list)
{
    Node* first = nullptr;
    Node* previous = nullptr;
    for (const Parameter& parameter : list)
    {
        // The reference must survive the recursive call below, which appends more nodes; growing a
        // deque at its end leaves existing elements in place.
        Node& added = m_nodes.emplace_back();
        added.description = parameter;
        added.program = program;
        // Members form a chain of their own, whose last node has a null next and does not lead
        // back to the parent's siblings.
        added.firstMember = addNodes(program, parameter.members);
        if (previous)
            previous->next = &added;
        else
            first = &added;
        previous = &added;
    }
    return first;
}

mivoCgParameterHandle mivoFakeCgRuntime::findParameter(mivoCgProgramHandle program, const std::string& name) const
{
    // Searches nodes in creation order, a struct before its members, and the first match wins. A
    // combined program owns no nodes itself, so its parameters are found through its domain
    // programs.
    for (const Node& candidate : m_nodes)
        if (candidate.program == this->program(program) && candidate.description.name == name)
            return handle(const_cast<Node*>(&candidate));
    return nullptr;
}

std::vector<float> mivoFakeCgRuntime::value(mivoCgParameterHandle parameter) const
{
    return parameter ? node(parameter)->value : std::vector<float>();
}

uint32_t mivoFakeCgRuntime::texture(mivoCgParameterHandle parameter) const
{
    return parameter ? node(parameter)->texture : 0;
}

void mivoFakeCgRuntime::setErrorCallbackEnabled(bool enabled)
{
    errorCallbackEnabled = enabled;
    ++errorCallbackSwitches;
}

std::string mivoFakeCgRuntime::profileName(int32_t profile)
{
    switch (profile)
    {
    case kProfileARBVP1:
        return "arbvp1";
    case kProfileARBFP1:
        return "arbfp1";
    case kProfileGLSLV:
        return "glslv";
    case kProfileGLSLF:
        return "glslf";
    // An unlisted profile appears as its number, so the recorded lines stay distinct.
    default:
        return std::to_string(profile);
    }
}

mivoCgProgramHandle mivoFakeCgRuntime::createProgram(const char* source, int32_t profile, const char* const* arguments)
{
    // A refused profile leaves no trace in programs(), unlike one that is created and then fails
    // to compile.
    if (refusedProfiles.count(profile))
        return nullptr;
    Program& created = m_programs.emplace_back();
    created.source = source;
    created.profile = profile;
    // The argument list ends with a null pointer; a null list means no arguments.
    for (const char* const* argument = arguments; argument && *argument; ++argument)
        created.arguments.push_back(*argument);
    m_firstParameter[&created] = addNodes(&created, parameters);
    return reinterpret_cast<mivoCgProgramHandle>(&created);
}

void mivoFakeCgRuntime::compileProgram(mivoCgProgramHandle program)
{
    Program* compiled = this->program(program);
    // Looked up at the time of the call, so a profile put in failingProfiles after creation still
    // makes this fail.
    compiled->compiled = failingProfiles.count(compiled->profile) == 0;
}

mivoCgProgramHandle mivoFakeCgRuntime::combinePrograms(mivoCgProgramHandle vertex, mivoCgProgramHandle fragment)
{
    Program& combined = m_programs.emplace_back();
    combined.compiled = true;
    for (int i = 0; i < 2; ++i)
    {
        const Program* source = program(i == 0 ? vertex : fragment);
        // The domain program is a copy, with the source's text, arguments and flags, so the
        // programs passed in keep their own state.
        Program& domain = m_programs.emplace_back(*source);
        // Cleared so that bindProgram does not take the copy for a combined program, which it
        // recognises by a first domain.
        domain.domains[0] = domain.domains[1] = nullptr;
        std::vector<Parameter> copies;
        // Only the top level is walked, because each description carries its nested members.
        // Values and textures set on the original nodes are not taken over; the new nodes start
        // empty.
        for (const Node* n = m_firstParameter[source]; n; n = n->next)
            copies.push_back(n->description);
        m_firstParameter[&domain] = addNodes(&domain, copies);
        combined.domains[i] = &domain;
    }
    calls.push_back("combine");
    return reinterpret_cast<mivoCgProgramHandle>(&combined);
}

mivoCgProgramHandle mivoFakeCgRuntime::domainProgram(mivoCgProgramHandle combined, int32_t index)
{
    // Index 0 is the vertex program and 1 the fragment program; a program that was not combined
    // gives null.
    return reinterpret_cast<mivoCgProgramHandle>(program(combined)->domains[index]);
}

mivoCgParameterHandle mivoFakeCgRuntime::firstParameter(mivoCgProgramHandle program)
{
    // A program without an entry, such as a combined one, gets a null one here, so its walk ends
    // at once.
    return handle(m_firstParameter[this->program(program)]);
}

mivoCgParameterHandle mivoFakeCgRuntime::nextParameter(mivoCgParameterHandle parameter)
{
    return handle(node(parameter)->next);
}

mivoCgParameterHandle mivoFakeCgRuntime::firstStructParameter(mivoCgParameterHandle parameter)
{
    return handle(node(parameter)->firstMember);
}

int32_t mivoFakeCgRuntime::arrayDimension(mivoCgParameterHandle parameter)
{
    return static_cast<int32_t>(node(parameter)->description.arraySizes.size());
}

int32_t mivoFakeCgRuntime::arraySize(mivoCgParameterHandle parameter, int32_t dimension)
{
    // A dimension outside the array throws std::out_of_range instead of returning a made-up size.
    return node(parameter)->description.arraySizes.at(static_cast<size_t>(dimension));
}

void mivoFakeCgRuntime::enableProfile(int32_t profile)
{
    calls.push_back("enableProfile " + profileName(profile));
}

void mivoFakeCgRuntime::disableProfile(int32_t profile)
{
    calls.push_back("disableProfile " + profileName(profile));
}

void mivoFakeCgRuntime::loadProgram(mivoCgProgramHandle program)
{
    // The attempt is logged either way; isProgramLoaded tells whether it worked.
    this->program(program)->loaded = !loadFails;
    calls.push_back("load");
}

void mivoFakeCgRuntime::bindProgram(mivoCgProgramHandle program)
{
    const Program* bound = this->program(program);
    // Only a combined program has domains, and it has no profile of its own worth naming, so it is
    // logged as "bind combined".
    calls.push_back(bound->domains[0] ? "bind combined" : "bind " + profileName(bound->profile));
    boundSources.push_back(bound->domains[1] ? bound->domains[1]->source : bound->source);
}

void mivoFakeCgRuntime::unbindProgram(int32_t profile)
{
    calls.push_back("unbind " + profileName(profile));
}

void mivoFakeCgRuntime::resetArbProgram(int32_t kind)
{
    calls.push_back(kind == 0 ? "reset vertex" : "reset fragment");
}

// Common end of the float setters. It replaces the node's whole value and logs call, name and
// floats, such as "set4fv color 1 0 0 1".
void mivoFakeCgRuntime::store(mivoCgParameterHandle parameter, const float* values, size_t count,
                              const std::string& call)
{
    node(parameter)->value.assign(values, values + count);
    calls.push_back(call + " " + node(parameter)->description.name + " " + joined(values, count));
}

void mivoFakeCgRuntime::setParameter(mivoCgParameterHandle parameter, int32_t components, const float* values)
{
    store(parameter, values, static_cast<size_t>(components), "set" + std::to_string(components) + "fv");
}

void mivoFakeCgRuntime::setMatrixParameter(mivoCgParameterHandle parameter, const float* values)
{
    store(parameter, values, 16, "setMatrixfc");
}

void mivoFakeCgRuntime::setParameterArray(mivoCgParameterHandle parameter, int32_t components, int32_t offset,
                                          int32_t count, const float* values)
{
    // The offset appears only in the logged call; the stored value holds just this upload. Two
    // elements of 4 components at offset 3 store 8 floats and log "setArray4f@3".
    store(parameter, values, static_cast<size_t>(components * count),
          "setArray" + std::to_string(components) + "f@" + std::to_string(offset));
}

void mivoFakeCgRuntime::setMatrixParameterArray(mivoCgParameterHandle parameter, int32_t offset, int32_t count,
                                                const float* values)
{
    store(parameter, values, static_cast<size_t>(16 * count), "setMatrixArrayfc@" + std::to_string(offset));
}

void mivoFakeCgRuntime::setParameter1f(mivoCgParameterHandle parameter, float value)
{
    store(parameter, &value, 1, "set1f");
}

void mivoFakeCgRuntime::parameterValues(mivoCgParameterHandle parameter, int32_t count, float* values)
{
    const std::vector<float>& stored = node(parameter)->value;
    // Asking for more floats than were set fills the rest with 0, so a parameter never set reads
    // as zeros. Reading is not logged.
    for (int32_t i = 0; i < count; ++i)
        values[i] = static_cast<size_t>(i) < stored.size() ? stored[static_cast<size_t>(i)] : 0.0f;
}

void mivoFakeCgRuntime::setParameterValues(mivoCgParameterHandle parameter, int32_t count, const float* values)
{
    store(parameter, values, static_cast<size_t>(count), "setValues");
}

void mivoFakeCgRuntime::setTextureParameter(mivoCgParameterHandle parameter, uint32_t texture)
{
    // Kept apart from the float value, so setting one leaves the other alone.
    node(parameter)->texture = texture;
    calls.push_back("setTexture " + node(parameter)->description.name + " " + std::to_string(texture));
}

void mivoFakeCgRuntime::enableTextureParameter(mivoCgParameterHandle parameter)
{
    calls.push_back("enableTexture " + node(parameter)->description.name);
}

void mivoFakeCgRuntime::disableTextureParameter(mivoCgParameterHandle parameter)
{
    calls.push_back("disableTexture " + node(parameter)->description.name);
}
