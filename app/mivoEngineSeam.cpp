/*
 * Forwards each service to the engine unless another object has been installed, in which case
 * instance() hands that one out. The installed pointer is only borrowed, so it must be reset
 * before its object dies.
 */
#include "app/mivoEngineSeam.h"

#include "app/mivoBaseApp.h"
#include "core/mivoPath.h"
#include "core/mivoStdioFile.h"
#include "render/mivoRenderer.h"

namespace
{
mivoEngineSeam s_base;
mivoEngineSeam* s_installed = nullptr;
} // namespace

void mivoEngineSeam::addRendererRequirement(const std::string& name)
{
    mivoBaseApp* app = mivoBaseApp::instance();
    // With no application or no renderer yet, the requirement is dropped silently.
    if (mivoRenderer* renderer = app ? app->renderer() : nullptr)
        renderer->addRequirement(name);
}

bool mivoEngineSeam::readWholeFile(const std::string& path, std::string& text)
{
    return stdioReadWholeFile(path, text);
}

std::string mivoEngineSeam::stripPathPrefix(const std::string& path, const std::string& prefix)
{
    // The leading :: picks the free function; without it the call would find this member and
    // recurse without end.
    return ::stripPathPrefix(path, prefix);
}

mivoEngineSeam& mivoEngineSeam::instance()
{
    return s_installed ? *s_installed : s_base;
}

void mivoEngineSeam::setInstance(mivoEngineSeam* seam)
{
    s_installed = seam;
}
