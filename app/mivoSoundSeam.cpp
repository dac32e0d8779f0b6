#include "app/mivoSoundSeam.h"

namespace
{
mivoSoundSeam* s_installed = nullptr;
}

mivoSoundSeam* mivoSoundSeam::instance()
{
    return s_installed;
}

void mivoSoundSeam::setInstance(mivoSoundSeam* seam)
{
    s_installed = seam;
}
