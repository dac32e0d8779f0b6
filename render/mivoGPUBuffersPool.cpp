#include "render/mivoGPUBuffersPool.h"

#include "core/mivoLog.h"
#include "render/mivoIndexBuffer.h"
#include "render/mivoRenderer.h"
#include "render/mivoVertexBuffer.h"

#include <algorithm>

namespace
{
template <typename Buffer> void deleteUnused(std::vector<Buffer*>& buffers)
{
    std::erase_if(buffers,
                  [](Buffer* buffer)
                  {
                      if (buffer->useCount() != 0)
                          return false;
                      delete buffer;
                      return true;
                  });
}

template <typename Buffer> void deleteUnused(std::map<mivoDigest, Buffer*>& buffers)
{
    std::erase_if(buffers,
                  [](const auto& entry)
                  {
                      if (entry.second->useCount() != 0)
                          return false;
                      delete entry.second;
                      return true;
                  });
}

template <typename Buffer>
void reportAndDelete(std::map<mivoDigest, Buffer*>& named, std::vector<Buffer*>& anonymous, const char* message)
{
    for (auto& [digest, buffer] : named)
    {
        logError(message);
        delete buffer;
    }
    named.clear();
    for (auto it = anonymous.rbegin(); it != anonymous.rend(); ++it)
    {
        logError(message);
        delete *it;
    }
    anonymous.clear();
}
} // namespace

mivoGPUBuffersPool::mivoGPUBuffersPool(mivoRenderer* renderer) : m_renderer(renderer) {}

mivoGPUBuffersPool::~mivoGPUBuffersPool()
{
    m_renderer->makeCurrent();
    reportAndDelete(m_namedVertexBuffers, m_anonymousVertexBuffers, "undeleted vertexBuffer!");
    reportAndDelete(m_namedIndexBuffers, m_anonymousIndexBuffers, "undeleted indexBuffer!");
    m_renderer->restoreContext();
}

mivoStatus mivoGPUBuffersPool::purgeUnused()
{
    deleteUnused(m_anonymousVertexBuffers);
    deleteUnused(m_anonymousIndexBuffers);
    // Data whose digest changes every frame (skinned meshes) would otherwise
    // leave a named buffer behind each frame; a digest that comes back is
    // uploaded again from its stream.
    deleteUnused(m_namedVertexBuffers);
    deleteUnused(m_namedIndexBuffers);
    return mivoStatus();
}
