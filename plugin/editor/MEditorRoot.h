#pragma once

// The editor root as the plug-in layer and the host adapters see it. The GUI implements it
// (the product's editor window); the adapters reach the editor only through MAudioPlugin's
// editor operations and this interface, never through a GUI type.
//
// THREADS. Every operation runs on the host's GUI thread. None of them is ever called from
// the audio thread, and none of them takes a lock the audio thread takes.
//
// LIFECYCLE. The plug-in makes the root at the host's open (MAudioPlugin::CreateEditor) and
// the adapters destroy it at the host's close (MAudioPlugin::DestroyPluginWindow: VST2
// effEditClose, VST3 removed()), on the GUI thread, as the instance itself may go on another;
// a size query without one measures on a root it destroys again. MAudioPlugin::CloseEditor
// destroys only the native window.

#include <cstdint>

class MEditorRoot
{
public:
    virtual ~MEditorRoot() = default;

    // The root's current size in pixels.
    virtual void GetSize(int32_t& width, int32_t& height) = 0;
    // The host resized its window: the root takes the largest size of its aspect inside it
    // (top-left), never more, even below its minimum.
    virtual void SetSize(int32_t width, int32_t height) = 0;
    // The host's window may have granted less than the root asked for: a root larger than it
    // takes its size as SetSize does.
    virtual void FitToHostWindow() = 0;
    // A size the root accepts near the proposed one, for a host that asks before it resizes
    // (the editor keeps its aspect ratio and takes the nearest of its zoom steps).
    virtual void ConstrainSize(int32_t& width, int32_t& height) = 0;
    // The plug-in's stored size (a loaded state's) in style-independent pixels: the root takes
    // it when it differs from what the root last stored, kept at least at its minimum.
    virtual void RestoreSize() = 0;
    virtual bool IsResizable() = 0;

    // Native window: made as a top-level window or as a child to embed; a root that has one
    // keeps it. SetHostWindow embeds it into the host's window (0 detaches it).
    virtual void CreateNativeWindow(bool topLevel) = 0;
    virtual bool HasNativeWindow() = 0;
    virtual void SetHostWindow(uintptr_t hostWindow) = 0;
    virtual void ShowNative() = 0;
    // Closing: saves window state, hides owned windows, releases capture, hides, detaches
    // from the host window and destroys the native window. The control tree stays.
    virtual void CloseNative() = 0;
    // The editor's id of its native window (an X11 window id), 0 without one.
    virtual uintptr_t GetNativeWindow() = 0;

    // Set-up after the root was made: behaviours off, focus, tab order, a layout pass.
    virtual void Prepare() = 0;
    virtual void Relayout() = 0;

    // The GUI's step from the host's idle or run loop: window-system messages, due timers,
    // posted events, painting. Cheap when nothing is due.
    virtual void Idle() = 0;
    // The descriptor a host's run loop waits on for window-system events (-1: none).
    virtual int GetEventDescriptor() = 0;
    // A key the host passed on: kind 13 key down, 14 key up (keyCode, the framework's code),
    // 15 a character. True when the editor used it.
    virtual bool HandleKey(int32_t kind, int32_t keyCode, char16_t character) = 0;
    // The host row of the parameter whose control lies at the point (pixels of the root), -1
    // for none.
    virtual int32_t FindParameterAt(int32_t x, int32_t y) = 0;
};
