#pragma once

// The test host's editor as a Linux host shows it: a top-level X11 window of the host, the
// plug-in's editor embedded in it through the format's own calls, and the host's GUI loop
// turned by hand (IdleEditor plus the host's own X events). Needs an X server (DISPLAY);
// XTest moves the pointer for drags. Everything runs on the calling thread, the host's GUI
// thread.

#include "MPluginHost.h"

#include <cstdint>
#include <string>
#include <vector>

class MEditorSession
{
public:
    explicit MEditorSession(MPluginHost& host) : m_host(host) {}
    ~MEditorSession();
    MEditorSession(const MEditorSession&) = delete;
    MEditorSession& operator=(const MEditorSession&) = delete;

    // Asks the size, makes the host window at that size, opens the editor into it and turns
    // the loop until the editor's window shows. False with error set when anything fails.
    bool Open(std::string& error);
    // Turns the host's GUI loop for the milliseconds (a turn every 5 ms).
    void Pump(int32_t milliseconds);
    // The host window's pixels as the server has them, RGBA top to bottom.
    bool Capture(std::vector<uint8_t>& rgba);
    // Presses the left button at from, moves to to in steps, releases (window pixels).
    void Drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);
    // The host resizes its window to the size (as a user dragging its frame does) through the
    // format's own calls (MPluginHost::ResizeEditor); width and height follow what the plug-in
    // accepted. False when the format offers no such resize.
    bool Resize(int32_t newWidth, int32_t newHeight);
    // The size of the editor's own window inside the host window (0, 0 without one).
    void GetEditorWindowSize(int32_t& editorWidth, int32_t& editorHeight);
    // Closes the editor (the host window stays until the session ends).
    void Close();
    // Windows inside the host window (what the editor left behind after a close).
    int32_t CountChildren();

    // The host window's size: the editor's at the open, then every size the plug-in asked for.
    int32_t width = 0, height = 0;
    uintptr_t window = 0;

private:
    MPluginHost& m_host;
    void* m_display = nullptr;
    bool m_open = false;
};

// Writes RGBA pixels as an 8-bit PNG (zlib, no other library); false when the file fails.
bool MWritePNG(const std::string& path, const std::vector<uint8_t>& rgba, int32_t width, int32_t height);
