#pragma once

// Hidden background windows: never shown, they carry the process's system timers and serve
// before any window system exists. Here a hidden window is a timer queue with a descriptor
// that a run loop can wait on.

class MPlatformTimers;

struct MBackgroundWindow
{
    // Throws "Could not create temporary background window." when the system refuses.
    static MPlatformTimers* Create();
    // Destroys the window; null does nothing.
    static void Destroy(MPlatformTimers* window);
};
