// Preloaded into a program a test starts (the player, a tool): before the
// program's main, loads each library that MIVO_LOAD_AND_CLOSE names (paths
// separated by colons) and closes it again, as a library the program loads
// and closes on its way.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace
{
__attribute__((constructor)) void loadAndClose()
{
    const char* paths = std::getenv("MIVO_LOAD_AND_CLOSE");
    for (std::string rest = paths ? paths : ""; !rest.empty();)
    {
        const size_t colon = rest.find(':');
        const std::string path = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        void* library = dlopen(path.c_str(), RTLD_NOW);
        if (!library)
        {
            std::fprintf(stderr, "%s\n", dlerror());
            std::exit(2);
        }
        dlclose(library);
    }
}
} // namespace
