/*
 * Lets a test describe shader parameters, run code written against mivoCgRuntime and then inspect
 * what it did. The test fills the configuration fields, with parameters built by the static
 * helpers; programs created afterwards get their own copies as linked nodes. Handles passed to the
 * caller are addresses of elements in two deques, and nothing is removed from these while the
 * object lives. Handles therefore must not be used after the fake is gone, but a destroyed program
 * can still be examined.
 */
#pragma once

#include "render/mivoCgRuntime.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

// A Cg runtime without a driver. Every program it creates gets the
// parameters the test describes; values set on parameters are kept so that
// a test reads what a draw would use, and every binding and upload call is
// recorded as one line of text.
class mivoFakeCgRuntime : public mivoCgRuntime
{
public:
    // Describes one parameter, nested through members when it is a struct. It holds no values;
    // those live on the nodes made from it.
    struct Parameter
    {
        std::string name;
        int32_t type = kTypeFloat4;
        int32_t variability = kUniform;
        int32_t direction = kDirectionIn;
        std::string semantic;
        // For kTypeArray: the size of each dimension, and the element type.
        std::vector<int32_t> arraySizes;
        int32_t arrayType = 0;
        // For kTypeStruct.
        std::vector<Parameter> members;
    };

    // The other helpers start from this one, so changing its defaults changes theirs too.
    static Parameter uniform(const std::string& name, int32_t type = kTypeFloat4)
    {
        Parameter parameter;
        parameter.name = name;
        parameter.type = type;
        return parameter;
    }
    // The type stays kTypeFloat4 and the semantic empty; a test that needs others sets them on the
    // returned object.
    static Parameter varying(const std::string& name, int32_t direction = kDirectionIn)
    {
        Parameter parameter = uniform(name);
        parameter.variability = kVarying;
        parameter.direction = direction;
        return parameter;
    }
    // The sizes run from the first dimension on: {4, 3} gives an arrayDimension of 2, with
    // arraySize 4 for dimension 0 and 3 for dimension 1.
    static Parameter array(const std::string& name, int32_t elementType, std::vector<int32_t> sizes)
    {
        Parameter parameter = uniform(name, kTypeArray);
        parameter.arrayType = elementType;
        parameter.arraySizes = std::move(sizes);
        return parameter;
    }
    // Members keep the names they were given, without the struct's name in front, and
    // findParameter looks them up that way.
    static Parameter structure(const std::string& name, std::vector<Parameter> members)
    {
        Parameter parameter = uniform(name, kTypeStruct);
        parameter.members = std::move(members);
        return parameter;
    }

    // State of one program, which the test can read through programs() or program().
    struct Program
    {
        std::string source;
        int32_t profile = 0;
        std::vector<std::string> arguments;
        bool compiled = false;
        // Set by loadProgram, and copied along with compiled when the program is combined.
        bool loaded = false;
        // Only a mark: the program and its nodes stay readable after destroyProgram. Destroying a
        // combined program does not mark its domain programs.
        bool destroyed = false;
        // For a combined program, its two domain programs.
        Program* domains[2] = {nullptr, nullptr};
    };

    // Configuration.
    std::set<int32_t> supportedProfiles{kProfileARBVP1, kProfileARBFP1, kProfileGLSLV, kProfileGLSLF};
    int32_t latestVertexProfile = kProfileARBVP1;
    int32_t latestFragmentProfile = kProfileARBFP1;
    // Programs of these profiles do not compile; createProgram refuses the refused ones.
    std::set<int32_t> failingProfiles;
    // For these, createProgram returns null; for a failing profile it returns a program that
    // compileProgram leaves uncompiled.
    std::set<int32_t> refusedProfiles;
    // Copied when a program is created, so a later change affects only programs created after it.
    std::vector<Parameter> parameters;
    // Returned as it stands by lastListing; compiling does not change it.
    std::string listing;
    // Read at each loadProgram call, so a test can let one load fail and the next succeed.
    bool loadFails = false;

    // Records.
    std::vector<std::string> calls;
    // The source of every program bound, in order (a combined program's fragment source).
    std::vector<std::string> boundSources;
    // The last state asked for. The counter below goes up on each call, even one that repeats the
    // state, so a test can tell a switch off and on again from no switch at all.
    bool errorCallbackEnabled = true;
    int errorCallbackSwitches = 0;
    // Profiles passed to setOptimalOptions, in call order and with repeats kept.
    std::vector<int32_t> optimalOptions;

    // In creation order. Combining adds three entries, the combined program and then its vertex
    // and fragment copies, so creating two programs and combining them leaves five.
    const std::deque<Program>& programs() const { return m_programs; }
    // The program and parameter behind the handles.
    Program* program(mivoCgProgramHandle handle) const { return reinterpret_cast<Program*>(handle); }
    // The parameter of that name (members and arrays by their own name) of a program.
    mivoCgParameterHandle findParameter(mivoCgProgramHandle program, const std::string& name) const;
    // The floats last set on a parameter.
    std::vector<float> value(mivoCgParameterHandle parameter) const;
    // Gives 0 for a null handle as well as for a parameter without a texture.
    uint32_t texture(mivoCgParameterHandle parameter) const;

    void setErrorCallbackEnabled(bool enabled) override;
    std::string lastListing() override { return listing; }

    bool isProfileSupported(int32_t profile) override { return supportedProfiles.count(profile) != 0; }
    // Kind 0 is vertex, and any other value counts as fragment; resetArbProgram splits the kinds
    // the same way.
    int32_t latestProfile(int32_t kind) override { return kind == 0 ? latestVertexProfile : latestFragmentProfile; }
    void setOptimalOptions(int32_t profile) override { optimalOptions.push_back(profile); }
    std::string profileName(int32_t profile) override;

    mivoCgProgramHandle createProgram(const char* source, int32_t profile, const char* const* arguments) override;
    void compileProgram(mivoCgProgramHandle program) override;
    bool isProgramCompiled(mivoCgProgramHandle program) override { return this->program(program)->compiled; }
    void destroyProgram(mivoCgProgramHandle program) override { this->program(program)->destroyed = true; }
    mivoCgProgramHandle combinePrograms(mivoCgProgramHandle vertex, mivoCgProgramHandle fragment) override;
    mivoCgProgramHandle domainProgram(mivoCgProgramHandle combined, int32_t index) override;

    mivoCgParameterHandle firstParameter(mivoCgProgramHandle program) override;
    mivoCgParameterHandle nextParameter(mivoCgParameterHandle parameter) override;
    mivoCgParameterHandle firstStructParameter(mivoCgParameterHandle parameter) override;
    int32_t parameterType(mivoCgParameterHandle parameter) override { return node(parameter)->description.type; }
    int32_t parameterVariability(mivoCgParameterHandle parameter) override
    {
        return node(parameter)->description.variability;
    }
    int32_t parameterDirection(mivoCgParameterHandle parameter) override
    {
        return node(parameter)->description.direction;
    }
    std::string parameterName(mivoCgParameterHandle parameter) override { return node(parameter)->description.name; }
    std::string parameterSemantic(mivoCgParameterHandle parameter) override
    {
        return node(parameter)->description.semantic;
    }
    int32_t arrayDimension(mivoCgParameterHandle parameter) override;
    int32_t arraySize(mivoCgParameterHandle parameter, int32_t dimension) override;
    int32_t arrayType(mivoCgParameterHandle parameter) override { return node(parameter)->description.arrayType; }

    void enableProfile(int32_t profile) override;
    void disableProfile(int32_t profile) override;
    bool isProgramLoaded(mivoCgProgramHandle program) override { return this->program(program)->loaded; }
    void loadProgram(mivoCgProgramHandle program) override;
    void bindProgram(mivoCgProgramHandle program) override;
    void unbindProgram(int32_t profile) override;
    void resetArbProgram(int32_t kind) override;

    void setParameter(mivoCgParameterHandle parameter, int32_t components, const float* values) override;
    void setMatrixParameter(mivoCgParameterHandle parameter, const float* values) override;
    void setParameterArray(mivoCgParameterHandle parameter, int32_t components, int32_t offset, int32_t count,
                           const float* values) override;
    void setMatrixParameterArray(mivoCgParameterHandle parameter, int32_t offset, int32_t count,
                                 const float* values) override;
    void setParameter1f(mivoCgParameterHandle parameter, float value) override;
    void parameterValues(mivoCgParameterHandle parameter, int32_t count, float* values) override;
    void setParameterValues(mivoCgParameterHandle parameter, int32_t count, const float* values) override;

    void setTextureParameter(mivoCgParameterHandle parameter, uint32_t texture) override;
    // Unlike texture() above, this needs a valid handle.
    uint32_t textureParameter(mivoCgParameterHandle parameter) override { return node(parameter)->texture; }
    void enableTextureParameter(mivoCgParameterHandle parameter) override;
    void disableTextureParameter(mivoCgParameterHandle parameter) override;

private:
    // A parameter of one particular program. Two programs made from the same description have
    // separate nodes, so a value set on one does not show on the other.
    struct Node
    {
        // A full copy, nested members included, which lets combinePrograms rebuild the tree from
        // the top-level nodes alone.
        Parameter description;
        Program* program = nullptr;
        Node* next = nullptr;
        Node* firstMember = nullptr;
        // Empty until a setter runs, which tells a parameter never set from one set to zeros.
        std::vector<float> value;
        uint32_t texture = 0;
    };

    // A plain cast without a check, so a handle from anywhere but this runtime must not reach it.
    // Null stays null in the opposite direction, which is how the walking calls report the end of
    // a chain.
    static Node* node(mivoCgParameterHandle handle) { return reinterpret_cast<Node*>(handle); }
    static mivoCgParameterHandle handle(Node* node) { return reinterpret_cast<mivoCgParameterHandle>(node); }
    // Builds the nodes of a parameter list; returns the first.
    Node* addNodes(Program* program, const std::vector<Parameter>& list);
    void store(mivoCgParameterHandle parameter, const float* values, size_t count, const std::string& call);

    // Deques because handles and the links between nodes are raw addresses: appending keeps them
    // valid, whereas a growing vector would move its elements.
    std::deque<Program> m_programs;
    std::deque<Node> m_nodes;
    // First top-level node of each program, keyed by the program's address; null when its
    // parameter list was empty.
    std::map<const Program*, Node*> m_firstParameter;
};
