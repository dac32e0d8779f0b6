#include "platform/mivoPlatformMemory.h"

#include <malloc.h>

void mivoPlatformReturnFreeMemory()
{
    malloc_trim(0);
}
