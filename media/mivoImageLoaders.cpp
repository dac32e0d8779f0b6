#include "media/mivoImageLoaders.h"

#include "media/mivoBMPImage.h"
#include "media/mivoDDSImage.h"
#include "media/mivoHDRImage.h"
#include "media/mivoImageManager.h"
#include "media/mivoJPEGImage.h"
#include "media/mivoPNGImage.h"
#include "media/mivoTGAImage.h"

void registerImageLoaders()
{
    for (mivoImageLoader loader :
         {createDDSImage, createJPEGImage, createPNGImage, createHDRImage, createTGAImage, createBMPImage})
        mivoImageManager::registerLoader(loader);
}
