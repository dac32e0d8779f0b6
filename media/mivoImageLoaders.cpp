#include "media/mivoImageLoaders.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "media/mivoBMPImage.h"
#include "media/mivoDDSImage.h"
#include "media/mivoHDRImage.h"
#include "media/mivoImageManager.h"
#include "media/mivoImageRefusal.h"
#include "media/mivoJPEGImage.h"
#include "media/mivoPNGImage.h"
#include "media/mivoTGAImage.h"

#include <algorithm>

void registerImageLoaders()
{
    for (mivoImageLoader loader :
         {createDDSImage, createJPEGImage, createPNGImage, createHDRImage, createTGAImage, createBMPImage})
        mivoImageManager::registerLoader(loader);
}

mivoImage* loadImageOfFormat(const std::string& path, bool (*isFormat)(mivoStdioFile* file),
                             mivoImage* (*make)(const std::string& path))
{
    if (path.empty())
        return nullptr;
    mivoStdioFile* file = stdioOpenModeFirst("rb", path.c_str());
    if (!file)
    {
        reportMissingImage("image does not exist :", path);
        return nullptr;
    }
    const bool ofFormat = isFormat(file);
    stdioClose(file);
    if (!ofFormat)
        return nullptr;
    mivoImage* image = make(path);
    if (!image->loadImage())
    {
        delete image;
        return nullptr;
    }
    return image;
}

mivoImageBytesRead readImageBytes(mivoStdioFile* file, uint8_t* destination, size_t count)
{
    constexpr size_t kPiece = size_t(4) << 20;
    for (size_t done = 0; done < count;)
    {
        if (mivoEngineServices::isQuitRequested())
            return mivoImageBytesRead::kStopped;
        const size_t wanted = std::min(kPiece, count - done);
        const size_t got = stdioRead(destination + done, 1, wanted, file);
        done += got;
        if (got < wanted)
            return mivoImageBytesRead::kShort;
    }
    return mivoImageBytesRead::kAll;
}
