/*
 * Frees the fonts the pool owns, at its destruction or earlier on request.
 */
#include "render/mivoFontsPool.h"

#include "core/mivoLog.h"
#include "render/mivoFont.h"
#include "render/mivoRenderer.h"

mivoFontsPool::mivoFontsPool(mivoRenderer* renderer) : m_renderer(renderer) {}

mivoFontsPool::~mivoFontsPool()
{
    m_renderer->makeCurrent();
    for (mivoFont* font : m_fonts)
    {
        logError("undeleted font!");
        delete font;
    }
    m_renderer->restoreContext();
}

void mivoFontsPool::deleteAll()
{
    for (mivoFont* font : m_fonts)
        delete font;
    // Keeps the destructor from deleting the same fonts again; here the context is left to the
    // caller.
    m_fonts.clear();
}
