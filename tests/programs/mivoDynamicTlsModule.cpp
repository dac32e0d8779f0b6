// A library with thread-local data, loaded at run time: the C library gives
// each thread its copy as a block of its own on the heap, the first time the
// thread reaches it.

extern "C" void** mivoDynamicTlsSlot()
{
    thread_local void* held = nullptr;
    return &held;
}
