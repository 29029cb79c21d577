#pragma once

// The plug-in layer's editor root over a GUI window: what the adapters' calls do to the
// window control and the window system. It owns the window and one reference on the editor
// GUI (MEditorGUI), so the GUI module lives exactly as long as some editor root does.

#include "plugin/editor/MEditorRoot.h"

#include "graphics/raster/MRect.h"

#include <cstdint>
#include <memory>

class MPluginWindow;

class MEditorRootControl final : public MEditorRoot
{
public:
    // window: made under MEditorGUI's root (Acquire called by the maker: this takes that
    // reference over).
    explicit MEditorRootControl(MPluginWindow* window);
    ~MEditorRootControl() override;

    void GetSize(int32_t& width, int32_t& height) override;
    void SetSize(int32_t width, int32_t height) override;
    void FitToHostWindow() override;
    void ConstrainSize(int32_t& width, int32_t& height) override;
    bool IsResizable() override;
    void RestoreSize() override;
    void CreateNativeWindow(bool topLevel) override;
    bool HasNativeWindow() override;
    void SetHostWindow(uintptr_t hostWindow) override;
    void ShowNative() override;
    void CloseNative() override;
    uintptr_t GetNativeWindow() override;
    void Prepare() override;
    void Relayout() override;
    void Idle() override;
    int GetEventDescriptor() override;
    bool HandleKey(int32_t kind, int32_t keyCode, char16_t character) override;
    int32_t FindParameterAt(int32_t x, int32_t y) override;

    MPluginWindow* GetWindow() const { return m_window.get(); }

private:
    // The editor takes the host window's size where that is smaller than itself.
    void FitInto(MSize host);

    std::unique_ptr<MPluginWindow> m_window;
    // A fit waits for the host's answer to a size asked of it: the host window's next new
    // size, or the size it has at the deadline.
    bool m_fitPending = false;
    int64_t m_fitDeadline = 0;
    // The host window's size as last seen (at the embedding, then from its own reports).
    MSize m_hostSize{0, 0};
};
