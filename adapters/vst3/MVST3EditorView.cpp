#include "adapters/vst3/MVST3EditorView.h"

#include "adapters/vst3/MAudioPluginVST3Adapter.h"

#include <cstring>

using namespace vst3;

MVST3EditorView::~MVST3EditorView()
{
    if (m_adapter)
        m_adapter->ForgetView(this);
}

tresult MVST3EditorView::queryInterface(const TUID iid, void** object)
{
    if (!object)
        return kInvalidArgument;
    if (SameId(iid, IPlugView::iid) || SameId(iid, FUnknown::iid))
    {
        addRef();
        *object = static_cast<IPlugView*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32_t MVST3EditorView::release()
{
    const uint32_t left = m_references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

tresult MVST3EditorView::isPlatformTypeSupported(FIDString type)
{
    // Linux hosts embed editors into an X11 window.
    return type && std::strcmp(type, "X11EmbedWindowID") == 0 ? kResultTrue : kResultFalse;
}

tresult MVST3EditorView::attached(void*, FIDString)
{
    return kResultFalse; // no editor root yet
}

tresult MVST3EditorView::onKeyDown(char16, int16_t, int16_t)
{
    return kResultFalse;
}

tresult MVST3EditorView::onKeyUp(char16, int16_t, int16_t)
{
    return kResultFalse;
}

tresult MVST3EditorView::getSize(ViewRect*)
{
    return kResultOk; // without an editor root the host's rectangle stays as it was
}

tresult MVST3EditorView::setFrame(IPlugFrame* frame)
{
    if (m_adapter)
        m_adapter->SetPlugFrame(frame);
    return kResultFalse;
}
