#pragma once

// The editor view a VST3 host asks for with createView("editor"). The host owns it through
// its reference count; the adapter only keeps track of the live views (no reference), so
// either may go first: a view that outlives its adapter is told so and then answers as a view
// without an editor, and a view that goes first takes itself off the adapter's list without
// touching any other view.
//
// The editor root, embedding and drawing come with the GUI; until then attached answers
// kResultFalse, as for a plug-in that cannot make its editor.

#include "adapters/vst3/VST3Interface.h"

#include <atomic>

class MAudioPluginVST3Adapter;

class MVST3EditorView final : public vst3::IPlugView
{
public:
    explicit MVST3EditorView(MAudioPluginVST3Adapter* adapter) : m_adapter(adapter) {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override { return m_references.fetch_add(1) + 1; }
    uint32_t release() override;

    vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult attached(void* parent, vst3::FIDString type) override;
    vst3::tresult removed() override { return vst3::kResultFalse; }
    vst3::tresult onWheel(float) override { return vst3::kResultFalse; }
    vst3::tresult onKeyDown(vst3::char16 key, int16_t keyCode, int16_t modifiers) override;
    vst3::tresult onKeyUp(vst3::char16 key, int16_t keyCode, int16_t modifiers) override;
    vst3::tresult getSize(vst3::ViewRect* size) override;
    vst3::tresult onSize(vst3::ViewRect*) override { return vst3::kResultFalse; }
    vst3::tresult onFocus(vst3::TBool) override { return vst3::kResultFalse; }
    vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult canResize() override { return vst3::kResultTrue; }
    vst3::tresult checkSizeConstraint(vst3::ViewRect*) override { return vst3::kResultFalse; }

    // The adapter is going away: the view stays valid for the host but has no plug-in.
    void DetachAdapter() { m_adapter = nullptr; }
    MAudioPluginVST3Adapter* GetAdapter() const { return m_adapter; }

private:
    ~MVST3EditorView();

    std::atomic<uint32_t> m_references{1};
    MAudioPluginVST3Adapter* m_adapter;
};
