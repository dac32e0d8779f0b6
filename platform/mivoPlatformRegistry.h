#pragma once

#include <cstdint>
#include <string>

// The registry on Linux: one small key/value file per root key under
// $XDG_CONFIG_HOME/mivo (default ~/.config/mivo). The folder and the files are
// made readable and writable by their owner only. Every call reads the file
// afresh; changes are written to a new file that replaces the old one whole.
// Failures leave errno set.

enum class mivoRegistryRoot
{
    localMachine,
    currentUser,
};

enum class mivoRegistryAccess
{
    read,
    readWrite,
};

// The kinds of value a key holds, numbered as the registry numbers them.
enum class mivoRegistryValueType : uint32_t
{
    none = 0,
    string = 1,
    binary = 3,
    number = 4,
    multiString = 7,
};

enum class mivoRegistryResult
{
    ok,
    created,  // the key did not exist and was made
    opened,   // the key existed
    moreData, // the caller's buffer is too small; the length says what is needed
    notFound,
    refused, // no permission, or a write through a read-only key
    failed,
};

struct mivoRegistryKey
{
    mivoRegistryRoot root;
    std::string path;
    mivoRegistryAccess access;
};

// The folder that holds the stores.
std::string mivoRegistryDirectory();

// Opens a key, creating it (and its store) when missing. On success *key is a
// new handle for mivoRegistryCloseKey.
mivoRegistryResult mivoRegistryCreateKey(mivoRegistryRoot root, const std::string& path, mivoRegistryAccess access,
                                         mivoRegistryKey** key);

// Reads a value: *length gives the buffer's size and receives the value's. A
// null data pointer only asks for the type and length.
mivoRegistryResult mivoRegistryQueryValue(const mivoRegistryKey& key, const std::string& name, void* data,
                                          uint32_t* length, mivoRegistryValueType* type);

// Stores a value's bytes as given (strings with their terminating zero).
mivoRegistryResult mivoRegistrySetValue(const mivoRegistryKey& key, const std::string& name, mivoRegistryValueType type,
                                        const void* data, uint32_t length);

bool mivoRegistryCloseKey(mivoRegistryKey* key);
