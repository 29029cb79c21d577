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
//
// THREADS. The host may let the instance go on another thread while its GUI thread calls the
// view (the view's own timer, a key): the view reaches the adapter only through the instance's
// gate, one turn a call, so nothing it does begins once the release has, and a call that holds
// the instance finishes before the instance goes. An attached view holds the instance until
// removed() (or its own end): the editor's root lives only while the view shows it, and a host
// that releases on a worker before it took the view off leaves the instance's end, the root's
// with it, to removed() on the GUI thread.

#include "adapters/vst3/MAudioPluginVST3Adapter.h"
#include "adapters/vst3/VST3Interface.h"

#include <atomic>
#include <memory>
#include <optional>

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

    MVST3EditorView(MAudioPluginVST3Adapter* adapter, std::shared_ptr<MAudioPluginInterface::Gate> gate,
                    std::shared_ptr<MAudioPluginVST3Adapter::ViewList> views)
        : m_adapter(adapter), m_gate(std::move(gate)), m_views(std::move(views))
    {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override { return m_references.fetch_add(1) + 1; }
    uint32_t release() override;
    // A reference for the adapter that goes, unless the host is letting the view go already.
    bool TryAddRef();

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

    // The adapter is going away: the view stays valid for the host, off the run loop, and has
    // no plug-in (its gate is shut already).
    void DetachAdapter();
    bool IsAttached() const { return m_attached.load(); }
    // Off the host's run loop, from any thread (the host let the instance go: no timer of the
    // view's is served past it). May let the view's last reference go.
    void UnregisterFromRunLoop();
    // The editor asks the host for a new size (through the frame's resizeView).
    bool RequestResize(int32_t width, int32_t height);

private:
    ~MVST3EditorView();
    void RegisterWithRunLoop(MAudioPluginVST3Adapter& adapter);
    // One call's hold of the instance; its adapter, null once the host let the instance go.
    MAudioPluginInterface::Turn Hold() const { return MAudioPluginInterface::Turn(*m_gate); }
    MAudioPluginVST3Adapter* AdapterOf(const MAudioPluginInterface::Turn& turn) const
    {
        return turn.Goes() ? m_adapter : nullptr;
    }
    MAudioPlugin* PluginOf(const MAudioPluginInterface::Turn& turn) const
    {
        MAudioPluginVST3Adapter* adapter = AdapterOf(turn);
        return adapter ? adapter->GetPlugin() : nullptr;
    }

    std::atomic<uint32_t> m_references{1};
    // Used only under a turn of the gate's: the gate outlives the adapter, this does not.
    MAudioPluginVST3Adapter* const m_adapter;
    const std::shared_ptr<MAudioPluginInterface::Gate> m_gate;
    const std::shared_ptr<MAudioPluginVST3Adapter::ViewList> m_views;
    vst3::IPlugFrame* m_frame = nullptr;
    std::atomic<vst3::IRunLoop*> m_runLoop{nullptr};
    std::atomic<bool> m_attached{false};
    // The attached view's hold of the instance (see THREADS), only on the GUI thread.
    std::optional<MAudioPluginInterface::Turn> m_shown;
    bool m_resizing = false;
    double m_contentScale = 1.0;
};
