/*
 * Turns a cached text description into shader passes, each with a vertex and a fragment program
 * container, and writes passes back out in the same layout. Loading by path keeps only the profile
 * mode and the static name, then hands over to the description reader. Reading and serializing
 * both take their file from descriptionPath, so a shader finds again what it wrote under the same
 * names. The passes are the shared state: load empties them before reading, and the reader empties
 * them on its failure paths.
 */
#include "render/mivoCgShader.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "core/mivoStream.h"
#include "render/mivoShaderDescription.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoShadingProgramLinks.h"

#include <sstream>

namespace
{
std::string cacheRoot()
{
    return mivoEngineServices::currentCacheRoot("./mivo/");
}

// A null container still writes a binding count of 0 and the number -1, so both programs of a pass
// keep their place in the text.
void writeProgram(std::ostream& out, const mivoShadingProgramContainer* container)
{
    if (!container)
    {
        out << "0\n-1\n";
        return;
    }
    container->writeParameterBindings(out);
    const mivoShadingProgram* program = container->program();
    // The id of the linked program goes before the container's own. An id of 0 is written as -1,
    // which loading takes as no program: 12 gives "12", 0 gives "-1".
    const int32_t id = program ? program->programId() : container->programId();
    out << (id != 0 ? id : -1) << '\n';
}
} // namespace

std::string mivoCgShader::descriptionPath() const
{
    if (!m_owner)
        return cacheRoot() + "staticShaders/" + m_staticName + ".shd";
    mivoShadingProgramLinks& links = mivoShadingProgramLinks::instance();
    return cacheRoot() + links.sceneName(links.nodeScene(m_owner)) + "/shaders/" + links.nodeName(m_owner) + "_" +
           m_name + ".shd";
}

mivoStatus mivoCgShader::load(const std::string& path, int32_t profileMode)
{
    m_profileMode = profileMode;
    // The file name without its extension: a dot in a folder name is not one.
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the last extension goes: "a.b.cg" gives "a.b". Without a dot, rfind returns npos and
    // the whole name stays.
    base = base.substr(0, base.rfind('.'));
    m_staticName = base;
    m_passes.clear();
    m_unusableReported = false;
    return loadDescription();
}

mivoStatus mivoCgShader::loadDescription()
{
    const std::string path = descriptionPath();
    m_description = path;
    std::string text;
    const std::string reader = m_owner ? "node " + mivoShadingProgramLinks::instance().nodeName(m_owner) : "";
    std::vector<mivoDescribedPass> described;
    switch (stdioReadWholeFile(path, text, {kMaxDescriptionBytes, "shader description", reader}))
    {
    case mivoWholeFile::notOpened:
        m_passes.clear();
        reportUnusable("shader description not found: " + path);
        return mivoStatus(mivoStatus::kFailure);
    case mivoWholeFile::tooLarge:
        break;
    case mivoWholeFile::read:
        // Passes are created only once the whole text is accepted. The break leaves the switch for
        // the shared failure path below, which an oversized file takes too.
        if (!mivoReadShaderDescription(std::move(text), path, place(), described))
            break;
        for (const mivoDescribedPass& read : described)
        {
            mivoShaderPass* pass = addPass();
            for (int32_t kind = 0; kind < 2; ++kind)
            {
                const mivoDescribedProgram& program = read.programs[kind];
                auto* container = new mivoCgShadingProgramContainer(pass, kind, m_profileMode);
                pass->add(container);
                container->setBindings(program.bindings);
                container->setProgramLine(program.line);
                // With -1 the container keeps its bindings but gets neither a file name nor an id.
                // Number 12 of kind 1 reads compiledShaders/12.fs.
                if (program.number != -1)
                {
                    container->setSourceFileName(cacheRoot() + "compiledShaders/" + std::to_string(program.number) +
                                                 (kind == 0 ? ".vs" : ".fs"));
                    container->setProgramId(program.number);
                }
            }
        }
        return mivoStatus();
    }
    m_passes.clear();
    reportUnusable();
    return mivoStatus(mivoStatus::kFailure);
}

mivoStatus mivoCgShader::serialize()
{
    // Evaluating the node's attribute of this shader brings its state up to date.
    if (m_owner)
        mivoShadingProgramLinks::instance().pullAttribute(m_owner, m_name);
    const std::string path = descriptionPath();
    mivoOutputStream out(path.c_str());
    if (!out.isOpen())
    {
        logError("failed to write shader description: " + path);
        return mivoStatus(mivoStatus::kFailure);
    }
    if (mivoEngineServices* services = mivoEngineServices::instance())
        services->registerCacheFile(path, 0, 0);
    std::ostringstream text;
    writeDescription(text);
    out << text.str();
    out.close();
    return mivoStatus();
}

void mivoCgShader::writeDescription(std::ostream& out) const
{
    out << passCount() << '\n';
    // Kind 0 goes before kind 1, the order in which loading assigns programs to a pass.
    for (int32_t i = 0; i < passCount(); ++i)
    {
        writeProgram(out, program(0, i));
        writeProgram(out, program(1, i));
    }
}
