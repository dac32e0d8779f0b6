/*
 * Holds the steps that picture readers share, from the list of formats down to the reading of
 * pixel bytes. A loader hands its probe and its maker to loadImageOfFormat, which opens the path
 * for the probe alone and leaves the loading to the image's own loadImage. Failure comes back as
 * null or as a mivoImageBytesRead value.
 */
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
    // Each call appends without looking for duplicates, so a second one would put all six in the
    // list again.
    for (mivoImageLoader loader :
         {createDDSImage, createJPEGImage, createPNGImage, createHDRImage, createTGAImage, createBMPImage})
        mivoImageManager::registerLoader(loader);
}

mivoImage* loadImageOfFormat(const std::string& path, bool (*isFormat)(mivoStdioFile* file),
                             mivoImage* (*make)(const std::string& path))
{
    if (path.empty())
        return nullptr;
    mivoStdioFile* file = openImageFile(path, "image does not exist :");
    if (!file)
        return nullptr;
    const bool ofFormat = isFormat(file);
    stdioClose(file);
    return ofFormat ? loadOrDelete(make(path)) : nullptr;
}

mivoImage* loadOrDelete(mivoImage* image)
{
    if (image->loadImage())
        return image;
    delete image;
    return nullptr;
}

mivoStdioFile* openImageFile(const std::string& path, const char* missingMessage)
{
    mivoStdioFile* file = stdioOpenModeFirst("rb", path.c_str());
    if (!file)
        reportMissingImage(missingMessage, path);
    return file;
}

mivoImageBytesRead readImageBytes(mivoStdioFile* file, uint8_t* destination, size_t count)
{
    constexpr size_t kPiece = size_t(4) << 20;
    // With count at 10 MiB the pieces are 4, 4 and 2 MiB; a count of 0 returns kAll without
    // touching the file.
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
