// Linked into every program of the sanitized build (the top CMakeLists.txt):
// the test programs, the player and the tools. A library unloaded before
// LeakSanitizer's check at exit takes with it the static data that pointed
// to what it allocated, and the names of its code: a graphics driver closed
// with the display would leave blocks that look leaked, in an unnamed module
// that no suppression by library name can match. So a library stays loaded
// until the program ends, whoever closes it: what it keeps stays reachable,
// and a real leak in it is reported under its name.
#include <dlfcn.h>
#include <link.h>

extern "C" int dlclose(void* handle)
{
    using Close = int (*)(void*);
    static const Close close = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    // Opened once more, as never to be unloaded, then closed as asked. The
    // program itself has no name and is never unloaded.
    link_map* library = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &library) == 0 && library && library->l_name[0] != '\0')
    {
        if (void* kept = dlopen(library->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            close(kept);
    }
    return close(handle);
}
