#pragma once

#include "core/mivoStatus.h"

#include <cstdint>

// A start-up dialog of the player: the configuration dialog or the
// diagnostics dialog. The preview pipeline owns the panels.
class mivoConfigurationPanel
{
public:
    mivoConfigurationPanel(int32_t width, int32_t height) : m_width(width), m_height(height) {}
    virtual ~mivoConfigurationPanel() = default;

    mivoConfigurationPanel(const mivoConfigurationPanel&) = delete;
    mivoConfigurationPanel& operator=(const mivoConfigurationPanel&) = delete;

    // Runs the dialog modally on the main thread. Fails only when the viewer
    // cancelled it; a dialog that cannot be shown at all counts as confirmed.
    virtual mivoStatus show() = 0;

    // The size the dialog is given on screen, in pixels.
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

protected:
    int32_t m_width;
    int32_t m_height;
};
