#pragma once

#include "core/mivoStatus.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class mivoDependencyNode;
class mivoShader;
class mivoShadingProgramContainer;

// One full-screen pass of a post-processing chain: a shader of the owning
// post-processing node, loaded from "shaders/" + the file name through the
// shader cache, and an optional kernel delivered to the pass's fragment
// program as the uniform array "texelKernel". Before each pass the node hands
// the effect the pass's output rect, the source's texel size and picture
// scale and the pass's size factor; the kernel is recomputed from them and
// the owner's "efp" element `index` at every bind. The base has no kernel.
// Main thread only.
class mivoPPEffect
{
public:
    // Creates the shader (owner, file name) with the application's renderer;
    // without a renderer the effect has no shader and binds nothing.
    mivoPPEffect(mivoDependencyNode* owner, int32_t index, const std::string& fileName);
    virtual ~mivoPPEffect();

    mivoPPEffect(const mivoPPEffect&) = delete;
    mivoPPEffect& operator=(const mivoPPEffect&) = delete;

    // Fills the kernel from the pass data and the parameters; an override
    // writes every element of the kernel its constructor allocated.
    virtual void computeKernel(mivoStatus& status);
    // Binds, and unbinds, pass 0 of the shader.
    virtual void bind(mivoStatus& status);
    virtual void unbind(mivoStatus& status);
    // Loads the shader's description and compiles it; failure (1) when the
    // load failed, without compiling; otherwise the compile's status.
    virtual void load(mivoStatus& status);
    // A vertex program requests "vertexWorldPos"; a fragment program nothing.
    virtual void declareVaryings(mivoShadingProgramContainer* program);

    // Recomputes the kernel and sets it as "texelKernel" on the fragment
    // program of pass 0, as an array of kernelWidth()-float elements.
    void setKernelParameter();

    // The container of that kind (0 vertex, 1 fragment) of pass 0; null without one.
    mivoShadingProgramContainer* program(int32_t kind) const;
    mivoShader* shader() const { return m_shader; }
    mivoDependencyNode* owner() const { return m_owner; }
    const std::string& fileName() const { return m_fileName; }
    int32_t index() const { return m_index; }
    int32_t kernelCount() const { return m_kernelCount; }
    int32_t kernelWidth() const { return m_kernelWidth; }
    const std::vector<float>& kernel() const { return m_kernel; }
    // 0 for the effects without a type.
    virtual int32_t type() const { return 0; }

    void setRect(float x, float y, float width, float height) { m_rect = {x, y, width, height}; }
    void setTexelSize(float x, float y) { m_texelSize = {x, y}; }
    void setPictureScale(float a, float b) { m_pictureScale = {a, b}; }
    void setSizeFactor(float x, float y) { m_sizeFactor = {x, y}; }
    const std::array<float, 4>& rect() const { return m_rect; }
    const std::array<float, 2>& texelSize() const { return m_texelSize; }
    const std::array<float, 2>& pictureScale() const { return m_pictureScale; }
    const std::array<float, 2>& sizeFactor() const { return m_sizeFactor; }

protected:
    void allocateKernel(int32_t count, int32_t width);
    float* element(int32_t i) { return m_kernel.data() + static_cast<size_t>(i) * m_kernelWidth; }
    // The owner's "efp" element `index`; (0, 0, 0) when it has none.
    std::array<float, 3> parameters() const;
    // The owner's x and y position: the origin times the world matrix of its
    // first instance, (0, 0) without one.
    void ownerPosition(float& x, float& y) const;
    // The pass's centre for the owner's position: 0 is the middle of the
    // picture, +-0.5 its edges, mapped into the output rect.
    void centre(float& x, float& y) const;

    std::string m_fileName;
    std::vector<float> m_kernel;
    int32_t m_kernelCount = 0;
    int32_t m_kernelWidth = 0;
    std::array<float, 4> m_rect{};
    std::array<float, 2> m_texelSize{};
    std::array<float, 2> m_pictureScale{1.0f, 1.0f};
    std::array<float, 2> m_sizeFactor{1.0f, 1.0f};
    int32_t m_index;
    mivoDependencyNode* m_owner;
    mivoShader* m_shader = nullptr;
};

// The effects whose programs need nothing but their parameter bindings.
class mivoPPBrightPass : public mivoPPEffect
{
public:
    using mivoPPEffect::mivoPPEffect;
};

class mivoPPToneMapping : public mivoPPEffect
{
public:
    using mivoPPEffect::mivoPPEffect;
};

class mivoPPGrayscale : public mivoPPEffect
{
public:
    using mivoPPEffect::mivoPPEffect;
};
