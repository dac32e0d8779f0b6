#pragma once

#include "core/mivoStatus.h"

#include <vector>

class mivoFont;
class mivoRenderer;

// The renderer's fonts; the pool owns them. Nothing in the player adds one.
class mivoFontsPool
{
public:
    explicit mivoFontsPool(mivoRenderer* renderer);
    // Reports and deletes every font left, with the renderer's context current.
    virtual ~mivoFontsPool();

    mivoFontsPool(const mivoFontsPool&) = delete;
    mivoFontsPool& operator=(const mivoFontsPool&) = delete;

    mivoStatus purge() { return mivoStatus(); }
    // Deletes every font without a report: the end of the renderer.
    void deleteAll();
    std::vector<mivoFont*>& fonts() { return m_fonts; }

private:
    mivoRenderer* m_renderer;
    std::vector<mivoFont*> m_fonts;
};
