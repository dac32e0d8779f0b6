#pragma once

#include <cstdint>

// Keys travel through the engine as Windows virtual-key codes (US layout), so
// that keyboard inputs keep their names on every platform.
inline constexpr uint32_t kMivoVirtualKeyEscape = 0x1B;

// The virtual-key code of an SDL scancode; 0 for a key without one.
uint32_t mivoPlatformVirtualKey(int32_t scancode);
