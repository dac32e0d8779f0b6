/*
 * Keeps registry-like keys and typed values in one text file per root, inside the user's
 * configuration folder. No state stays in memory between calls: each create, query or set loads
 * the whole store into nested maps, and a change writes the whole store out again. An opened key
 * is therefore only a root, a path and an access mode, and a query sees what the file holds at
 * that moment. Failures come back as a result code, in several places with errno set to match.
 */
#include "platform/mivoPlatformRegistry.h"

#include "platform/mivoPlatformFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// One line per key ("key<TAB>path") and per value
// ("value<TAB>path<TAB>name<TAB>type<TAB>data"); control bytes and '%' in
// paths, names and data are written as %XX.
struct Value
{
    mivoRegistryValueType type = mivoRegistryValueType::none;
    std::string bytes;
};
using Store = std::map<std::string, std::map<std::string, Value>>;

const char* rootFileName(mivoRegistryRoot root)
{
    return root == mivoRegistryRoot::localMachine ? "localMachine.registry" : "currentUser.registry";
}

std::string storePath(mivoRegistryRoot root)
{
    return mivoRegistryDirectory() + "/" + rootFileName(root);
}

mivoRegistryResult resultOfErrno()
{
    // Must run before any other call can change errno. Missing permission and a read-only file
    // system count as refused, everything else as failed.
    return errno == EACCES || errno == EPERM || errno == EROFS ? mivoRegistryResult::refused
                                                               : mivoRegistryResult::failed;
}

void appendEscaped(std::string& out, std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : text)
    {
        // The unsigned value matters: with a signed char, bytes from 0x80 up would be negative,
        // pass the test below 0x20 and index kHex out of range. As it is, UTF-8 text is written
        // unchanged.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || byte == '%')
        {
            // A tab (0x09) becomes %09 and '%' itself becomes %25, so the text "a%b" is stored as
            // "a%25b" and no field can hold a raw tab or newline.
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        else
        {
            out += c;
        }
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A '%' without two hex digits after it is kept as it stands, so "5%" stays "5%".
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0)
        {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        }
        else
        {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t tab = line.find('\t', start);
        // Empty fields are kept, so a value with no data, whose line ends in a tab, still splits
        // into five parts. For the last field the length is huge and substr cuts it to what is
        // left.
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos)
            return parts;
        start = tab + 1;
    }
}

// A missing store is an empty one; lines that do not parse are skipped.
bool loadStore(mivoRegistryRoot root, Store& store)
{
    mivoPlatformOpenFailure failure;
    std::FILE* file = mivoPlatformOpenForReading(storePath(root).c_str(), &failure);
    if (!file)
        return failure.missing;
    std::string text;
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    std::fclose(file);

    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        // The last line may lack its newline.
        if (end == std::string::npos)
            end = text.size();
        const std::vector<std::string_view> parts = fields(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (parts.size() == 2 && parts[0] == "key")
        {
            // The subscript alone adds the key, with no values; a key already there keeps its
            // values.
            store[unescaped(parts[1])];
        }
        else if (parts.size() == 5 && parts[0] == "value")
        {
            // Adds the key too if no key line came before. When a name is repeated, the last line
            // wins.
            Value& value = store[unescaped(parts[1])][unescaped(parts[2])];
            // Text that is not a number gives type 0.
            value.type = mivoRegistryValueType(std::strtoul(std::string(parts[3]).c_str(), nullptr, 10));
            value.bytes = unescaped(parts[4]);
        }
    }
    return true;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part of the text; the loop goes on from there.
        done += size_t(wrote);
    }
    return true;
}

// Creates the folder and any missing parents, owner-only.
bool makeDirectory(const std::string& path)
{
    // The search starts at 1 to pass over the leading '/'. For "/a/b" it makes "/a" and then, with
    // no slash left, the whole path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Writes the whole store to a new owner-only file that then replaces the old.
bool saveStore(mivoRegistryRoot root, const Store& store)
{
    const std::string directory = mivoRegistryDirectory();
    if (!makeDirectory(directory))
        return false;

    std::string text;
    for (const auto& [path, values] : store)
    {
        text += "key\t";
        appendEscaped(text, path);
        text += '\n';
        for (const auto& [name, value] : values)
        {
            text += "value\t";
            appendEscaped(text, path);
            text += '\t';
            appendEscaped(text, name);
            text += '\t';
            text += std::to_string(uint32_t(value.type));
            text += '\t';
            appendEscaped(text, value.bytes);
            text += '\n';
        }
    }

    // The temporary file sits in the same folder because rename replaces a file in one step only
    // within one file system; a reader finds either the old store or the new one.
    std::string temporary = directory + "/." + rootFileName(root) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data()); // mode 0600
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, text);
    // close may overwrite errno, so the write's error is kept first.
    const int savedErrno = errno;
    // close comes first so that the descriptor is released even after a failed write; the rename
    // happens only when both went well.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), storePath(root).c_str()) != 0)
    {
        const int error = written ? errno : savedErrno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    return true;
}
} // namespace

std::string mivoRegistryDirectory()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored.
    if (config && config[0] == '/')
        return std::string(config) + "/mivo";
    const char* home = std::getenv("HOME");
    if (!home || !home[0])
    {
        // Without HOME, the user database names the home folder, and /tmp serves when it has no
        // entry.
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config/mivo";
}

mivoRegistryResult mivoRegistryCreateKey(mivoRegistryRoot root, const std::string& path, mivoRegistryAccess access,
                                         mivoRegistryKey** key)
{
    Store store;
    if (!loadStore(root, store))
        return resultOfErrno();
    mivoRegistryResult result = mivoRegistryResult::opened;
    // Paths are compared whole and byte for byte, so letter case matters and creating a key adds
    // no entries for its parents. The file is written only for a new key.
    if (store.find(path) == store.end())
    {
        store[path];
        if (!saveStore(root, store))
            return resultOfErrno();
        result = mivoRegistryResult::created;
    }
    *key = new mivoRegistryKey{root, path, access};
    // The key is set only on success and belongs to the caller until mivoRegistryCloseKey deletes
    // it. Its access mode is only recorded here; mivoRegistrySetValue checks it.
    return result;
}

mivoRegistryResult mivoRegistryQueryValue(const mivoRegistryKey& key, const std::string& name, void* data,
                                          uint32_t* length, mivoRegistryValueType* type)
{
    Store store;
    if (!loadStore(key.root, store))
        return resultOfErrno();
    const auto values = store.find(key.path);
    const Value* value = nullptr;
    if (values != store.end())
    {
        const auto found = values->second.find(name);
        if (found != values->second.end())
            value = &found->second;
    }
    if (!value)
    {
        errno = ENOENT;
        return mivoRegistryResult::notFound;
    }
    const std::string& bytes = value->bytes;
    if (type)
        *type = value->type;
    // The buffer size must be read before the value's size replaces it. With a 4-byte buffer and a
    // 10-byte value, length becomes 10, the buffer stays untouched and the result is moreData.
    // Null data asks for size and type only; data without a length counts as a buffer of 0 bytes.
    const uint32_t capacity = length ? *length : 0;
    if (length)
        *length = uint32_t(bytes.size());
    if (!data)
        return mivoRegistryResult::ok;
    if (capacity < bytes.size())
    {
        errno = ENOBUFS;
        return mivoRegistryResult::moreData;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    return mivoRegistryResult::ok;
}

mivoRegistryResult mivoRegistrySetValue(const mivoRegistryKey& key, const std::string& name, mivoRegistryValueType type,
                                        const void* data, uint32_t length)
{
    if (key.access != mivoRegistryAccess::readWrite)
    {
        errno = EACCES;
        return mivoRegistryResult::refused;
    }
    Store store;
    if (!loadStore(key.root, store))
        return resultOfErrno();
    // Adds the key and the value when either is absent, and replaces an existing value's type and
    // bytes.
    Value& value = store[key.path][name];
    value.type = type;
    // With length 0 the data pointer is not used, so it may be null.
    value.bytes.assign(length ? static_cast<const char*>(data) : "", length);
    return saveStore(key.root, store) ? mivoRegistryResult::ok : resultOfErrno();
}

bool mivoRegistryCloseKey(mivoRegistryKey* key)
{
    delete key;
    // Only compares the pointer after the delete; a null key is allowed and gives false.
    return key != nullptr;
}
