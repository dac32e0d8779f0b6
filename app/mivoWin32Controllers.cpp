/*
 * Keeps the process-wide list of the player's device controllers and turns mouse and key input
 * into values on named inputs. Constructing a controller enters it in the list and destroying it
 * takes it out, while pollControllers and updateControllerOutputs walk the list for the frame. The
 * left mouse button is read from its latch during the poll; keys arrive between polls through
 * keyEvent. Both ways end in dispatchFromDevice.
 */
#include "app/mivoWin32Controllers.h"

#include "app/mivoShellClock.h"
#include "core/mivoStaticObject.h"
#include "platform/mivoPlatformMouse.h"

#include <algorithm>
#include <vector>

namespace
{
// A function's static is built on first use, so a controller constructed before this file's own
// statics still finds a list to join.
std::vector<mivoWin32BaseController*>& win32Controllers()
{
    static std::vector<mivoWin32BaseController*> list;
    return list;
}

MIVO_STATIC_OBJECT(s_controllers, kMivoStaticWin32Controllers, [] { win32Controllers(); });
} // namespace

mivoWin32BaseController::mivoWin32BaseController()
{
    // The list holds plain pointers and owns nothing. Creating or destroying a controller from
    // inside poll or updateOutputs would change the vector while the loops below walk it.
    win32Controllers().push_back(this);
}

mivoWin32BaseController::~mivoWin32BaseController()
{
    std::erase(win32Controllers(), this);
}

// The order follows the events in time. A click begun and ended between two polls gives 1 at
// pressTime, 0 at releaseTime and then an untimed 0, which repeats the value and adds nothing.
void mivoWin32BaseController::dispatchButton(const std::string& input, mivoNodeContainer* scene,
                                             const mivoPlatformLatchedPress& press, bool down)
{
    // This release belongs to a press delivered earlier, so it has to go out before the new press.
    if (press.heldReleased)
        dispatchFromDevice(input, scene, 0.0f, shellClockAt(press.heldReleaseTime));
    if (press.pressed)
    {
        dispatchFromDevice(input, scene, 1.0f, shellClockAt(press.pressTime));
        // The release counts only together with the latched press, hence the nesting.
        if (press.released)
            dispatchFromDevice(input, scene, 0.0f, shellClockAt(press.releaseTime));
    }
    dispatchFromDevice(input, scene, down ? 1.0f : 0.0f);
}

int pollControllers(mivoNodeContainer* scene)
{
    int sum = 0;
    for (mivoWin32BaseController* controller : win32Controllers())
        sum += controller->poll(scene);
    return sum;
}

int updateControllerOutputs(mivoNodeContainer* scene)
{
    int sum = 0;
    for (mivoWin32BaseController* controller : win32Controllers())
        sum += controller->updateOutputs(scene);
    return sum;
}

// --- Mouse.

mivoWin32MouseController::mivoWin32MouseController()
{
    for (const char* input : {"X", "Y", "WHEEL", "LEFT_BUTTON", "RIGHT_BUTTON", "MIDDLE_BUTTON"})
        addInput(input);
}

int mivoWin32MouseController::poll(mivoNodeContainer* scene)
{
    mivoPlatformLatchedPress press;
    mivoPlatformLeftButtonPressedSinceLastQuery(&press);
    // With `down` false, a button still held gives 1 and then 0 in the same poll, so holding it
    // does not keep the input at 1.
    dispatchButton("LEFT_BUTTON", scene, press, false);
    return 0;
}

// --- Keyboard.

mivoWin32KeyboardController::mivoWin32KeyboardController()
{
    // The virtual-key codes of letters and digits equal their ASCII codes ('A' is 0x41, '0' is
    // 0x30), so the character serves as both name and code.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        registerKey(std::string(1, letter), letter);
    for (char digit = '0'; digit <= '9'; ++digit)
        registerKey(std::string(1, digit), digit);

    // Shift, Ctrl and Alt are listed by their left and right codes only; an event carrying the
    // side-neutral code (0x10 for Shift) finds no key and is dropped.
    static const struct
    {
        const char* name;
        int32_t virtualKey;
    } namedKeys[] = {
        {"LEFT_SHIFT", 0xA0},
        {"RIGHT_SHIFT", 0xA1},
        {"LEFT_CTRL", 0xA2},
        {"RIGHT_CTRL", 0xA3},
        {"LEFT_ALT", 0xA4},
        {"RIGHT_ALT", 0xA5},
        {"F1", 0x70},
        {"F2", 0x71},
        {"F3", 0x72},
        {"F4", 0x73},
        {"F5", 0x74},
        {"F6", 0x75},
        {"F7", 0x76},
        {"F8", 0x77},
        {"F9", 0x78},
        {"F10", 0x79},
        {"F11", 0x7A},
        {"F12", 0x7B},
        {"LEFT_WIN", 0x5B},
        {"RIGHT_WIN", 0x5C},
        {"APPLICATION_KEY", 0x5D},
        {"PAGE_UP", 0x21},
        {"PAGE_DOWN", 0x22},
        {"END", 0x23},
        {"HOME", 0x24},
        {"LEFT", 0x25},
        {"UP", 0x26},
        {"RIGHT", 0x27},
        {"DOWN", 0x28},
        {"INSERT", 0x2D},
        {"DELETE", 0x2E},
        // VK_PRINT, which no keyboard sends (Print Screen is VK_SNAPSHOT).
        {"PRINT_SCREEN", 0x2A},
        {"SCROLL_LOCK", 0x91},
        {"PAUSE", 0x13},
        {"NUMLOCK", 0x90},
        {"NUM_0", 0x60},
        {"NUM_1", 0x61},
        {"NUM_2", 0x62},
        {"NUM_3", 0x63},
        {"NUM_4", 0x64},
        {"NUM_5", 0x65},
        {"NUM_6", 0x66},
        {"NUM_7", 0x67},
        {"NUM_8", 0x68},
        {"NUM_9", 0x69},
        {"NUM_*", 0x6A},
        {"NUM_+", 0x6B},
        // VK_SEPARATOR: the keypad's Enter arrives as VK_RETURN.
        {"NUM_ENTER", 0x6C},
        {"NUM_-", 0x6D},
        {"NUM_.", 0x6E},
        {"NUM_/", 0x6F},
        {"ENTER", 0x0D},
        {"ESC", 0x1B},
        {"BACKSPACE", 0x08},
        {"TAB", 0x09},
        {"SPACE", 0x20},
        {"CAPS_LOCK", 0x14},
        // VK_OEM_NEC_EQUAL, not the main "=" key's VK_OEM_PLUS.
        {"=", 0x92},
        {";", 0xBA},
        {",", 0xBC},
        {"-", 0xBD},
        {".", 0xBE},
        {"/", 0xBF},
        {"~", 0xC0},
        {"[", 0xDB},
        {"BACKSLASH", 0xDC},
        {"]", 0xDD},
        {"'", 0xDE},
    };
    for (const auto& key : namedKeys)
        registerKey(key.name, key.virtualKey);
}

void mivoWin32KeyboardController::registerKey(const std::string& name, int32_t virtualKey)
{
    // The name must be added as an input as well as mapped, since keyEvent dispatches by name.
    // Codes must be unique: a second name for one code would replace the first in the map.
    addInput(name);
    m_keys[virtualKey] = name;
}

int mivoWin32KeyboardController::poll(mivoNodeContainer*)
{
    return 0;
}

void mivoWin32KeyboardController::keyEvent(int32_t virtualKey, float value, mivoNodeContainer* scene,
                                           std::optional<int32_t> time)
{
    // Looked up with find, because operator[] would insert an empty name for each unknown code.
    const auto key = m_keys.find(virtualKey);
    if (key != m_keys.end())
        dispatchFromDevice(key->second, scene, value, time);
}

std::string mivoWin32KeyboardController::keyName(int32_t virtualKey) const
{
    const auto key = m_keys.find(virtualKey);
    return key == m_keys.end() ? std::string() : key->second;
}
