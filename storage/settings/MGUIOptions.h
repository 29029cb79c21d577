#pragma once

// The global GUI options: process-wide switches that apply to every product of the framework
// in the process and persist in "GPU.xml" (read and written by the window manager). They live
// here, below every layer that reads one: the saturation shaper, the block processing, the
// settings writers and the window system all see the same variables.
//
// Values are std::atomic because the audio thread and saving threads read some of them while
// the GUI thread may change them; order never matters, so every access is relaxed.
// "DisableMBX" is MXMLItem's own switch (MXMLItem::GetDisableMBX); the serialiser reads and
// writes it there.

#include "core/text/MString.h"

#include <atomic>
#include <cstdint>

struct MGUIOptions
{
    // "Enable": 0 software drawing; otherwise OpenGL where a window can have it (2: without an
    // offscreen framebuffer). Built-in 2 until a file exists.
    static std::atomic<int32_t> enable;
    static std::atomic<bool> hdpi;
    // "FPS": the GUI timer's rate; kept within kMinFPS..kMaxFPS wherever it is read or set.
    static std::atomic<int32_t> fps;
    static std::atomic<bool> enablePluginKeyboardInput;
    static std::atomic<bool> forwardPluginKeyboardInput;
    static std::atomic<bool> pluginSleepOnSilence;
    static std::atomic<bool> checkForUpdates;
    static std::atomic<bool> saturationAntialiasing;
    static std::atomic<int32_t> samplePreloadingLength;
    static std::atomic<int32_t> sampleMaxMemory;
    static std::atomic<bool> sampleMinimizeSize;
    static std::atomic<int32_t> parallelLoadingThreads;
    static std::atomic<bool> tabletMode;
    // "SoftwareOpenGL": OpenGL also where the only renderer is a software rasterizer (the
    // editor otherwise paints with the software drawer there, which is cheaper).
    static std::atomic<bool> softwareOpenGL;
    // Not an option of the file: set for hosts that keep unhandled keys to themselves, so the
    // window system never passes keys on to the host's main window.
    static std::atomic<bool> keyboardForwardVeto;

    static constexpr int32_t kMinFPS = 1;
    static constexpr int32_t kMaxFPS = 1000;
    // The options file is shared and editable by hand: a rate of 0 would divide by zero and a
    // negative one would make a timer that never fires.
    static int32_t ClampFPS(int32_t value);
    // 1000 / FPS in whole milliseconds, with FPS clamped first.
    static int32_t TimerPeriod();

    // "SampleRoot" (GUI thread only); empty until a file is read.
    static MString& SampleRoot();
    // The "Samples" folder beside the program-files folder; never changes.
    static const MString& DefaultSampleRoot();

    // Puts every option back to its built-in value (for tests and a fresh process state).
    static void ResetToBuiltIn();
};
