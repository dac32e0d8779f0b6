/*
 * Takes shader passes through compiling, binding and unbinding, and words the messages that say
 * which shader is meant. A shader hands the work to its passes, and a pass to its containers,
 * where kind 0 is the vertex program and kind 1 the fragment program. Lookups answer null for a
 * bad index or an absent kind, and binding, unbinding and the validity test rely on that.
 * Parameters are refreshed inside bindPass, so their values must be set before it.
 */
#include "render/mivoShader.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "core/mivoTextSource.h"
#include "render/mivoRenderer.h"
#include "render/mivoShaderPool.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoShadingProgramLinks.h"

mivoShaderPass::mivoShaderPass(mivoShader* shader) : m_shader(shader) {}

// Defined here because the header only declares the container class, and unique_ptr needs the
// complete type to delete one.
mivoShaderPass::~mivoShaderPass() = default;

mivoShadingProgramContainer* mivoShaderPass::program(int32_t kind) const
{
    for (const auto& container : m_containers)
        if (container->kind() == kind)
            return container.get();
    return nullptr;
}

int32_t mivoShaderPass::add(mivoShadingProgramContainer* container)
{
    if (program(container->kind()))
    {
        // The pass owns the container from the call on, so after a result of 1 the caller's
        // pointer is dangling.
        delete container;
        return 1;
    }
    m_containers.emplace_back(container);
    return 0;
}

mivoStatus mivoShaderPass::compile(mivoNodeContainer* scene)
{
    for (const auto& container : m_containers)
    {
        // Compiling a program takes long: none is begun once the program
        // has been asked to end. The end may also come while one compiles,
        // which then fails for it; neither is the shader's fault, and its
        // owner must not report it as one.
        if (mivoEngineServices::isQuitRequested())
            return mivoStatus();
        if (container->compile(scene).failed())
            return mivoStatus(mivoEngineServices::isQuitRequested() ? mivoStatus::kSuccess : mivoStatus::kFailure);
    }
    // Values the fragment program reads and the vertex program leaves
    // undefined would draw garbage, or nothing: such a pass is not drawn.
    mivoShadingProgramContainer* vertex = program(0);
    mivoShadingProgramContainer* fragment = program(1);
    // The fit is checked only when both programs exist. A pass lacking one container can therefore
    // compile, yet bindPass refuses it.
    if (vertex && fragment && vertex->program() && fragment->program())
    {
        const std::string misfit = mivoProgramsMisfit(*vertex->program(), *fragment->program());
        if (!misfit.empty())
        {
            // Passes are counted from 1 in messages, so index 0 reads as "pass 1". The failure is
            // recorded on the vertex container, with its line in the description.
            vertex->fail("the vertex program " + std::to_string(vertex->programId()) + " of pass " +
                             std::to_string(vertex->passIndex() + 1) + " does not fit its fragment program " +
                             std::to_string(fragment->programId()) + ": " + misfit,
                         vertex->programLine());
            return mivoStatus(mivoStatus::kFailure);
        }
    }
    return mivoStatus();
}

mivoShader::mivoShader(mivoDependencyNode* owner, const std::string& name) : m_owner(owner), m_name(name) {}

mivoShader::~mivoShader()
{
    // Cleared by hand because m_passes is declared first and would be destroyed last. This way the
    // containers go while the shader's names are intact and the shader is still in the pool.
    m_passes.clear();
    if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
        if (mivoShaderPool* pool = renderer->shaderPool())
            pool->removeShader(this);
}

std::string mivoShader::place() const
{
    // The static name wins over the plain name when both are set.
    if (!m_owner)
        return " (static shader " + mivoPrintableText(m_staticName.empty() ? m_name : m_staticName) + ")";
    mivoShadingProgramLinks& links = mivoShadingProgramLinks::instance();
    const std::string sceneName = links.sceneName(links.nodeScene(m_owner));
    std::string place = " (";
    // Without a scene name that part is dropped, leaving for example " (node titleGlass, shader
    // sp)".
    if (!sceneName.empty())
        place += "scene " + mivoPrintableText(sceneName) + ", ";
    return place + "node " + mivoPrintableText(links.nodeName(m_owner)) + ", shader " + mivoPrintableText(m_name) + ")";
}

std::string mivoShader::placeOfLine(int32_t line) const
{
    if (line <= 0 || m_description.empty())
        return place();
    return mivoTextPlace("shader description " + m_description, line) + place();
}

void mivoShader::reportUnusable(const std::string& why)
{
    if (m_unusableReported)
        return;
    // Later calls return early, so a different reason given then is not logged.
    m_unusableReported = true;
    logError((why.empty() ? "" : why + ": ") + "the shader cannot be used, so the meshes it shades are not drawn" +
             place());
}

mivoShaderPass* mivoShader::pass(int32_t i) const
{
    // Accepts any index, negative ones included, which lets callers pass theirs on unchecked.
    return i >= 0 && i < passCount() ? m_passes[i].get() : nullptr;
}

int32_t mivoShader::indexOfPass(const mivoShaderPass* pass) const
{
    for (int32_t i = 0; i < passCount(); ++i)
        if (m_passes[i].get() == pass)
            return i;
    return -1;
}

mivoShaderPass* mivoShader::addPass()
{
    m_passes.push_back(std::make_unique<mivoShaderPass>(this));
    return m_passes.back().get();
}

mivoShadingProgramContainer* mivoShader::program(int32_t kind, int32_t passIndex) const
{
    const mivoShaderPass* found = pass(passIndex);
    return found ? found->program(kind) : nullptr;
}

mivoStatus mivoShader::unbindPass(int32_t i)
{
    // Both lookups give null for an index out of range. The vertex program is unbound first, and
    // if that fails the fragment program is not tried.
    mivoShadingProgramContainer* vertex = program(0, i);
    mivoShadingProgramContainer* fragment = program(1, i);
    if (!pass(i) || !vertex || !fragment)
        return mivoStatus(mivoStatus::kFailure);
    if (vertex->unbind().failed())
        return mivoStatus(mivoStatus::kFailure);
    return fragment->unbind();
}

mivoStatus mivoShader::compile()
{
    mivoNodeContainer* scene = mivoShadingProgramLinks::instance().nodeScene(m_owner);
    for (const auto& pass : m_passes)
        if (pass->compile(scene).failed())
        {
            // Stops at the first failing pass, so the passes after it are left uncompiled.
            reportUnusable();
            return mivoStatus(mivoStatus::kFailure);
        }
    return mivoStatus();
}

mivoStatus mivoShader::bindPass(int32_t i)
{
    mivoShadingProgramContainer* vertex = program(0, i);
    mivoShadingProgramContainer* fragment = program(1, i);
    if (!vertex || !fragment)
        return mivoStatus(mivoStatus::kFailure);
    // Both containers are updated before either program is bound. Update results are not looked at
    // here, which is why drawing code asks isPassValid afterwards.
    vertex->updateParameters();
    fragment->updateParameters();
    // Render state set since the last apply reaches the API here, so callers need no apply of
    // their own before binding. Without a current renderer the programs are still bound.
    if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
        renderer->applyRenderState();
    if (vertex->bind().failed())
        return mivoStatus(mivoStatus::kFailure);
    return fragment->bind();
}

bool mivoShader::isPassValid(int32_t i) const
{
    const mivoShadingProgramContainer* vertex = program(0, i);
    const mivoShadingProgramContainer* fragment = program(1, i);
    return vertex && fragment && vertex->isValid() && fragment->isValid();
}
