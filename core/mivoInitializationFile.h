#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The viewer's settings ("mivo.ini") with their defaults. Integers are used
// as switches (0 off, anything else on) except "quality".
class mivoInitializationFile
{
public:
    virtual ~mivoInitializationFile() = default;

    // "mivo.ini" holds a dozen settings, though a damaged one may hold long words (they are logged cut): a larger
    // file is refused unread (logged), as if it were missing.
    static constexpr uint32_t kMaxFileBytes = uint32_t(16) << 20;

    // Reads "mivo.ini" (pack first, then the working directory): whitespace-separated keys, each followed by its
    // value. A missing file or key keeps the default; a word that is no key is logged with its line and skipped,
    // together with the values after it on its line; a value that cannot be read (no number, out of range,
    // missing) is logged with its line and leaves its setting as it was, and the reading goes on with the next key.
    // A word the log quotes is cut to 200 characters, saying how many more there were, with each byte that is not
    // printable as \xNN. Always succeeds.
    mivoStatus unserialize();
    // How a message about a setting's value names where it comes from: the key, and while the setting holds the
    // value read from the file, its place there ("multisampling in settings file mivo.ini line 10").
    std::string sourceOf(std::string_view key) const;
    // The place alone, " in settings file mivo.ini line 10", or empty, for a message that names the key itself.
    std::string placeOf(std::string_view key) const;
    // Writes directory + "\mivo.ini", one key and value per line.
    void serialize(const std::string& directory) const;

    int width = 640;
    int height = 480;
    int windowed = 0;
    // Kept in the file only; the swap interval follows "benchmark".
    int vsync = 1;
    // "none" or the renderer's multisample mode name (two words).
    std::string multisampling = "none";
    int noMusic = 0;
    int loop = 0;
    int displayPanel = 1;
    std::string scriptFileName = "script.pss";
    int debugConsole = 0;
    int benchmark = 0;
    // 0: 800 x 450, 1: 1280 x 720, anything else: 1920 x 1080 render targets.
    int quality = 2;

private:
    struct ValuePlace
    {
        std::string value;
        int32_t line = 0;
    };
    // The value each key was last read with, and its line.
    std::map<std::string, ValuePlace, std::less<>> m_places;
};
