#include "app/mivoEngineSeam.h"

#include <fstream>
#include <sstream>

namespace
{
mivoEngineSeam s_base;
mivoEngineSeam* s_installed = nullptr;
} // namespace

void mivoEngineSeam::addRendererRequirement(const std::string&) {}

bool mivoEngineSeam::readWholeFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream whole;
    whole << in.rdbuf();
    text = whole.str();
    return true;
}

std::string mivoEngineSeam::stripPathPrefix(const std::string& path, const std::string& prefix)
{
    if (!prefix.empty() && path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    return path;
}

mivoEngineSeam& mivoEngineSeam::instance()
{
    return s_installed ? *s_installed : s_base;
}

void mivoEngineSeam::setInstance(mivoEngineSeam* seam)
{
    s_installed = seam;
}
