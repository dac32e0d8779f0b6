/*
 * Lets engine code reach the application's parts without holding the services itself. Each
 * shortcut looks at s_instance anew on every call, so nothing found before an install or uninstall
 * is kept, and a missing application gives null, false or the fallback.
 */
#include "core/mivoEngineServices.h"

mivoRenderer* mivoEngineServices::currentRenderer()
{
    return s_instance ? s_instance->renderer() : nullptr;
}

mivoInitializationFile* mivoEngineServices::currentSettings()
{
    return s_instance ? s_instance->settings() : nullptr;
}

mivoImageManager* mivoEngineServices::currentImageManager()
{
    return s_instance ? s_instance->imageManager() : nullptr;
}

mivoMemoryBufferManager* mivoEngineServices::currentMemoryBufferManager()
{
    return s_instance ? s_instance->memoryBufferManager() : nullptr;
}

std::string mivoEngineServices::currentCacheRoot(const std::string& fallback)
{
    return s_instance ? s_instance->cacheRoot() : fallback;
}

bool mivoEngineServices::isQuitRequested()
{
    return s_instance && s_instance->quitRequested();
}
