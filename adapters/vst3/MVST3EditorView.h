#pragma once

// The editor view a VST3 host asks for with createView("editor"). The host owns it through
// its reference count; the adapter only keeps track of the live views (no reference), so
// either may go first: a view that outlives its adapter is told so and then answers as a view
// without an editor, and a view that goes first takes itself off the adapter's list without
// touching any other view.
//
// On Linux the view embeds the editor into the host's X11 window ("X11EmbedWindowID") and
// takes its GUI timer and the window-system connection's events from the host's run loop
// (IRunLoop, which the plug frame answers); the editor itself is reached only through the
// plug-in's editor operations.

#include "adapters/vst3/VST3Interface.h"

#include <atomic>

class MAudioPluginVST3Adapter;

class MVST3EditorView final : public vst3::IPlugView,
                              public vst3::IPlugViewContentScaleSupport,
                              public vst3::IParameterFinder,
                              public vst3::ITimerHandler,
                              public vst3::IEventHandler
{
public:
    // The GUI timer's period the view asks the host's run loop for.
    static constexpr int32_t kTimerPeriodMs = 16;
    // The factor of the editor's sizes for the host; the host's content scale does not change it.
    static constexpr double kEditorScale = 1.0;

    explicit MVST3EditorView(MAudioPluginVST3Adapter* adapter) : m_adapter(adapter) {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override { return m_references.fetch_add(1) + 1; }
    uint32_t release() override;

    vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult attached(void* parent, vst3::FIDString type) override;
    vst3::tresult removed() override;
    vst3::tresult onWheel(float) override { return vst3::kResultFalse; }
    vst3::tresult onKeyDown(vst3::char16 key, int16_t keyCode, int16_t modifiers) override;
    vst3::tresult onKeyUp(vst3::char16 key, int16_t keyCode, int16_t modifiers) override;
    vst3::tresult getSize(vst3::ViewRect* size) override;
    vst3::tresult onSize(vst3::ViewRect* newSize) override;
    vst3::tresult onFocus(vst3::TBool) override { return vst3::kResultFalse; }
    vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult canResize() override;
    vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;

    vst3::tresult setContentScaleFactor(float factor) override;
    vst3::tresult findParameter(int32_t xPos, int32_t yPos, vst3::ParamID& resultTag) override;
    void onTimer() override;
    void onFDIsSet(vst3::FileDescriptor fd) override;

    // The adapter is going away: the view stays valid for the host but has no plug-in.
    void DetachAdapter();
    MAudioPluginVST3Adapter* GetAdapter() const { return m_adapter; }
    bool IsAttached() const { return m_attached; }
    // The editor asks the host for a new size (through the frame's resizeView).
    bool RequestResize(int32_t width, int32_t height);

private:
    ~MVST3EditorView();
    void RegisterWithRunLoop();
    void UnregisterFromRunLoop();

    std::atomic<uint32_t> m_references{1};
    MAudioPluginVST3Adapter* m_adapter;
    vst3::IPlugFrame* m_frame = nullptr;
    vst3::IRunLoop* m_runLoop = nullptr;
    bool m_attached = false;
    bool m_resizing = false;
    double m_contentScale = 1.0;
};
