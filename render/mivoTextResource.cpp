#include "render/mivoTextResource.h"

#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"

#include <sstream>

void mivoTextResource::clear()
{
    m_glyphs.clear();
    m_loaded = false;
}

mivoStatus mivoTextResource::loadFile(const std::string& path, const std::string& reader)
{
    clear();
    const std::string ofReader = reader.empty() ? std::string() : " of " + reader;
    std::string bytes;
    const mivoWholeFile read = stdioReadWholeFile(path, bytes, {kMaxFileBytes, "font description", reader});
    if (read == mivoWholeFile::notOpened)
        logError("font description " + path + ofReader + " does not exist");
    if (read != mivoWholeFile::read)
        return mivoStatus(mivoStatus::kFailure);

    std::istringstream text(bytes);
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t count = 0;
    text >> textureWidth >> textureHeight >> count;
    bool intact = text && textureWidth > 0 && textureHeight > 0 && count >= 0;
    for (int32_t i = 0; intact && i < count; ++i)
    {
        char character = 0;
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        text >> character >> x0 >> y0 >> x1 >> y1;
        if (!text)
        {
            intact = false;
            break;
        }
        const float w = static_cast<float>(textureWidth);
        const float h = static_cast<float>(textureHeight);
        m_glyphs[static_cast<uint8_t>(character)] = {x0 / w, y0 / h, x1 / w, y1 / h, x0 / h, y0 / h, x1 / h, y1 / h};
    }
    if (!intact)
    {
        logError("mivoTextResource::loadFile(): broken font description " + path + ofReader);
        clear();
        return mivoStatus(mivoStatus::kFailure);
    }
    m_loaded = true;
    return mivoStatus();
}
