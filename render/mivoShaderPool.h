#pragma once

#include "core/mivoStatus.h"

#include <string>
#include <vector>

class mivoDependencyNode;
class mivoRenderer;
class mivoShader;

// Every shader, in creation order. Shaders leave the pool when they are
// destroyed.
class mivoShaderPool
{
public:
    explicit mivoShaderPool(mivoRenderer* renderer) : m_renderer(renderer) {}
    // Deletes the remaining shaders, with the renderer's context current.
    virtual ~mivoShaderPool();

    mivoShaderPool(const mivoShaderPool&) = delete;
    mivoShaderPool& operator=(const mivoShaderPool&) = delete;

    // A new shader of the renderer's back-end, kept in the pool; null when
    // the back-end makes none.
    mivoShader* createShader(mivoDependencyNode* owner, const std::string& name);
    // Failure when the shader is not in the pool.
    mivoStatus removeShader(mivoShader* shader);
    // Precompiles every shader in order; failure at the first that fails.
    mivoStatus compileAll();
    // Writes every shader's description; failure at the first that fails.
    mivoStatus serializeAll();
    // Lets every parameter read this frame be read again next frame.
    void clearBoundParameters();

    const std::vector<mivoShader*>& shaders() const { return m_shaders; }

private:
    mivoRenderer* m_renderer;
    std::vector<mivoShader*> m_shaders;
};
