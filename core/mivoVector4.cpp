#include "core/mivoVector4.h"

#include <ostream>

float& mivoVector4::scratch()
{
    // Per thread, so stray writes from worker kernels never race.
    thread_local float value = 0.0f;
    return value;
}

void writeVector4(std::ostream& stream, const mivoVector4& v)
{
    stream << v.x << ' ' << v.y << ' ' << v.z << ' ' << v.w;
}
