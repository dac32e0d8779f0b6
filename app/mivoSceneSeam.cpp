/*
 * Keeps one process-wide pointer to the installed scene implementation and answers with a static
 * base object while none is installed.
 */
#include "app/mivoSceneSeam.h"

namespace
{
mivoSceneSeam s_none;
mivoSceneSeam* s_installed = nullptr;
} // namespace

mivoSceneSeam& mivoSceneSeam::instance()
{
    return s_installed ? *s_installed : s_none;
}

void mivoSceneSeam::setInstance(mivoSceneSeam* seam)
{
    s_installed = seam;
}
