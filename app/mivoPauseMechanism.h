#pragma once

#include <cstdint>

// The viewer's pause: the timeline and the music slow down to a standstill
// over one second, stand still (halted) while the viewer may scrub, and speed
// up again over one second when play resumes; a pause music fades in
// meanwhile. Also holds the frame's two switches: the scene camera and the
// time freeze. All state is process-wide and lives for the whole program; the
// operations run on the main thread.
class mivoPauseMechanism
{
public:
    mivoPauseMechanism() = default;
    virtual ~mivoPauseMechanism() = default;

    // A pause, or a transition into or out of one, is in progress.
    static bool isPaused();
    // The slow-down has finished: time and music stand still.
    static bool isHalted();
    // Starts a pause, or reverses a running pause or transition from the point reached.
    static void togglePause();
    // Ends a pause at once; the timeline continues from where it stands.
    static void resume();
    // Stops at once without easing, or restarts from a halt at once.
    static void toggleHalt();
    // The timeline time for this frame; the frame calls it only while paused.
    static int32_t update();
    // Moves a halted timeline by ten times the speed per millisecond since the last call.
    static void scrub(float speed);
    // How far the production is paused: 0 playing, 1 halted.
    static float transitionFactor();

    static bool sceneCameraEnabled();
    static void disableSceneCamera();
    // Enables the scene camera at the next frame start.
    static void requestSceneCamera();
    // Called when every frame begins.
    static void applySceneCameraRequest();

    // While frozen the frame keeps the timeline time where it is.
    static bool isFrozen();
    static void toggleFreeze();

    // Everything back to the state the program starts with (playing, no
    // transition, scene camera on, not frozen), touching neither the
    // timeline nor the sounds; for whatever runs several productions in one
    // process, as the tests do.
    static void resetState();
};
