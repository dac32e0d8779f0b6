/*
 * Takes a stream off its manager's list as it dies.
 */
#include "media/mivoAVStream.h"

#include "media/mivoAVManager.h"

mivoAVStream::~mivoAVStream()
{
    if (m_manager)
        m_manager->forgetStream(this);
}
