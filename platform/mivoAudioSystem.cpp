/*
 * Maps a result number of the sound layer to a fixed English phrase through a single switch,
 * keeping no state.
 */
#include "platform/mivoAudioSystem.h"

const char* mivoAudioResultText(int32_t result)
{
    // The switch is on a plain integer, so a result added to the enum without a case here compiles
    // and reads as the default text, as 11 does now.
    switch (result)
    {
    case mivoAudioOk:
        // Each text is a string literal, so the pointer stays valid for the whole run and the
        // caller must not free it.
        return "no error";
    case mivoAudioFileNotFound:
        return "file not found";
    case mivoAudioBadFormat:
        return "unsupported or corrupt sound file";
    case mivoAudioInvalidHandle:
        return "invalid handle: the sound or channel was released, stopped or taken by another sound";
    case mivoAudioInvalidParameter:
        return "invalid parameter";
    case mivoAudioInvalidPosition:
        return "position beyond the end of the sound";
    case mivoAudioNotInitialized:
        return "the sound system is not initialised";
    case mivoAudioAlreadyInitialized:
        return "the sound system is already initialised";
    case mivoAudioOutputError:
        return "the output device refused the request";
    case mivoAudioStopped:
        return "stopped, the program was asked to end";
    case mivoAudioOutOfMemory:
        return "out of memory";
    default:
        return "unknown error";
    }
}
