#pragma once

#include "platform/mivoPlatformRegistry.h"

#include <cstdint>
#include <string>

// Registry access: opening or creating a key (kept readable and writable by
// its owner only) and reading string values.
class RegistryUtils
{
public:
    // 0 when the key was created, 1 when an existing key was opened, -1 when
    // the system refused, -2 for any other outcome (*key is then left alone).
    static int CreateKey(mivoRegistryRoot root, const char* subKey, mivoRegistryAccess access, mivoRegistryKey** key);
    static bool CloseKey(mivoRegistryKey* key);

    // Reads a string value into buffer; *length gives the buffer's size and
    // receives the value's. 2 for a string or list of strings, -3 when the
    // buffer is too small or null, -1 for anything else (logged).
    static int ReadString(mivoRegistryKey* key, char* buffer, const char* valueName, uint32_t* length);

    // Reads through a 2048-byte buffer; out is empty unless the read succeeded.
    static int ReadStringValue(mivoRegistryKey* key, const std::string& valueName, std::string& out);
};
