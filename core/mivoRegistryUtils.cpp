/*
 * Turns the platform registry's results into small integer codes and reads string values on top of
 * them. ReadStringValue lends ReadString a fixed buffer and turns the outcome into a std::string.
 * Keys pass through as pointers that the caller gets from CreateKey and hands back to CloseKey.
 */
#include "core/mivoRegistryUtils.h"

#include "core/mivoLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// key must not be null: it is written without a check on either success. A null subKey is passed
// on as an empty one.
int RegistryUtils::CreateKey(mivoRegistryRoot root, const char* subKey, mivoRegistryAccess access,
                             mivoRegistryKey** key)
{
    mivoRegistryKey* opened = nullptr;
    switch (mivoRegistryCreateKey(root, subKey ? subKey : "", access, &opened))
    {
    case mivoRegistryResult::created:
        *key = opened;
        return 0;
    case mivoRegistryResult::opened:
        *key = opened;
        return 1;
    case mivoRegistryResult::refused:
        return -1;
    default:
        return -2;
    }
}

bool RegistryUtils::CloseKey(mivoRegistryKey* key)
{
    return mivoRegistryCloseKey(key);
}

int RegistryUtils::ReadString(mivoRegistryKey* key, char* buffer, const char* valueName, uint32_t* length)
{
    // Taken before the query, which may overwrite *length; the failure print below needs the
    // buffer's real size as its bound.
    const uint32_t capacity = length ? *length : 0;
    mivoRegistryValueType type = mivoRegistryValueType::none;
    mivoRegistryResult result = mivoRegistryResult::failed;
    if (key)
        result = mivoRegistryQueryValue(*key, valueName ? valueName : "", buffer, length, &type);
    else
        errno = EBADF;

    if (result == mivoRegistryResult::moreData)
        return -3;
    if (result == mivoRegistryResult::ok)
    {
        if (!buffer)
            return -3;
        if (type == mivoRegistryValueType::string || type == mivoRegistryValueType::multiString)
            return 2;
        errno = EINVAL; // a value of another kind
    }

    // The printing and logging below may change errno, so it is saved here and put back for
    // logLastError.
    const int error = errno;
    const int shown = buffer ? int(strnlen(buffer, capacity)) : 0;
    std::printf("%p\n%u\n%s\n%u\n%.*s\n", static_cast<void*>(key), length ? *length : 0, valueName ? valueName : "",
                unsigned(type), shown, buffer ? buffer : "");
    logError("RegistryUtils::ReadString error");
    errno = error;
    logLastError();
    return -1;
}

int RegistryUtils::ReadStringValue(mivoRegistryKey* key, const std::string& valueName, std::string& out)
{
    char buffer[2048] = {};
    uint32_t length = sizeof buffer;
    const int result = ReadString(key, buffer, valueName.c_str(), &length);
    if (result == -3)
        logError("bufferNotEnough");
    // A string stored without its terminating zero may fill the buffer.
    out = result == 2 ? std::string(buffer, strnlen(buffer, sizeof buffer)) : std::string();
    return result;
}
