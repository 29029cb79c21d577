#include "adapters/vst3/MVST3EditorView.h"

#include "adapters/shared/MAdapterSupport.h"
#include "adapters/vst3/MAudioPluginVST3Adapter.h"
#include "core/events/MReentryGuard.h"

#include <cmath>
#include <cstring>

using namespace vst3;

MVST3EditorView::~MVST3EditorView()
{
    if (m_attached || m_shown)
        removed();
    const std::lock_guard<std::mutex> lock(m_views->lock);
    std::erase(m_views->views, this);
}

tresult MVST3EditorView::queryInterface(const TUID iid, void** object)
{
    if (!object)
        return kInvalidArgument;
    void* found = nullptr;
    if (SameId(iid, IPlugView::iid) || SameId(iid, FUnknown::iid))
        found = static_cast<IPlugView*>(this);
    else if (SameId(iid, IParameterFinder::iid))
        found = static_cast<IParameterFinder*>(this);
    else if (SameId(iid, IPlugViewContentScaleSupport::iid))
        found = static_cast<IPlugViewContentScaleSupport*>(this);
    else if (SameId(iid, ITimerHandler::iid))
        found = static_cast<ITimerHandler*>(this);
    else if (SameId(iid, IEventHandler::iid))
        found = static_cast<IEventHandler*>(this);
    *object = found;
    if (!found)
        return kNoInterface;
    addRef();
    return kResultOk;
}

bool MVST3EditorView::TryAddRef()
{
    uint32_t references = m_references.load();
    do
        if (references == 0)
            return false;
    while (!m_references.compare_exchange_weak(references, references + 1));
    return true;
}

uint32_t MVST3EditorView::release()
{
    const uint32_t left = m_references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

void MVST3EditorView::DetachAdapter()
{
    // The fields first: the run loop may hold the view's last references and let them go
    // inside the unregistering.
    m_attached = false;
    UnregisterFromRunLoop();
}

tresult MVST3EditorView::isPlatformTypeSupported(FIDString type)
{
    // Linux hosts embed editors into an X11 window.
    return type && std::strcmp(type, "X11EmbedWindowID") == 0 ? kResultTrue : kResultFalse;
}

tresult MVST3EditorView::attached(void* parent, FIDString type)
{
    const MAudioPluginInterface::HostCall hostCall;
    const MAudioPluginInterface::Turn turn = Hold();
    MAudioPluginVST3Adapter* adapter = AdapterOf(turn);
    MAudioPlugin* plugin = adapter ? adapter->GetPlugin() : nullptr;
    if (!plugin || !parent || isPlatformTypeSupported(type) != kResultTrue || m_attached || m_shown)
        return kResultFalse;
    // Held before the root is made; a release that came meanwhile shuts the gate to it.
    m_shown.emplace(*m_gate);
    const bool hadRoot = plugin->GetEditorRoot() != nullptr;
    bool opened = m_shown->Goes();
    if (opened)
    {
        const MReentryGuard sizing(adapter->editorResizeGuard);
        opened = MGuarded<bool>("MAudioPluginVST3Adapter::MEditor::attached", false,
                                [&] { return plugin->OpenEditor(reinterpret_cast<uintptr_t>(parent)); });
    }
    if (!opened)
    {
        // Only a root this open made goes again (another view may show one).
        if (!hadRoot)
            MGuarded<int>("MAudioPluginVST3Adapter::MEditor::attached", 0, [&] {
                plugin->DestroyPluginWindow();
                return 0;
            });
        m_shown.reset();
        return kResultFalse;
    }
    m_attached = true;
    RegisterWithRunLoop(*adapter);
    // The editor's first step at once, as a VST2 host's first idle: what the window system read
    // ahead while the window was made waits in its queue, where the run loop's descriptor watch
    // does not see it. A host that closes before the first timer would leave each open's events
    // queued for good.
    onFDIsSet(0);
    return kResultOk;
}

tresult MVST3EditorView::removed()
{
    const MAudioPluginInterface::HostCall hostCall;
    UnregisterFromRunLoop();
    const bool was = m_attached.exchange(false);
    if (!m_shown)
        return was ? kResultOk : kResultFalse;
    // The view's own hold reaches the instance also after the host let it go: the root goes
    // here, on the GUI thread, and then the hold, the last of which ends the instance.
    if (MAudioPluginInterface* instance = m_shown->Instance())
        if (MAudioPlugin* plugin = instance->GetPlugin())
            MGuarded<int>("MAudioPluginVST3Adapter::MEditor::removed", 0, [&] {
                plugin->DestroyPluginWindow();
                return 0;
            });
    m_shown.reset();
    return was ? kResultOk : kResultFalse;
}

void MVST3EditorView::RegisterWithRunLoop(MAudioPluginVST3Adapter& adapter)
{
    if (m_runLoop.load() || !m_frame)
        return;
    void* found = nullptr;
    if (m_frame->queryInterface(IRunLoop::iid.bytes, &found) != kResultOk || !found)
        return;
    IRunLoop* loop = static_cast<IRunLoop*>(found);
    m_runLoop.store(loop);
    loop->registerTimer(static_cast<ITimerHandler*>(this), kTimerPeriodMs);
    if (MAudioPlugin* plugin = adapter.GetPlugin())
    {
        const int fd = plugin->GetEditorEventDescriptor();
        if (fd >= 0)
            loop->registerEventHandler(static_cast<IEventHandler*>(this), fd);
    }
}

void MVST3EditorView::UnregisterFromRunLoop()
{
    // Taken once: the adapter's end on a host's worker may unregister beside the GUI thread.
    IRunLoop* loop = m_runLoop.exchange(nullptr);
    if (!loop)
        return;
    // A run loop that counts its handlers may hold the view's last references: one of our own
    // keeps the view alive until both are off (not while the view is being deleted).
    const bool hold = m_references.load() > 0;
    if (hold)
        addRef();
    loop->unregisterTimer(static_cast<ITimerHandler*>(this));
    loop->unregisterEventHandler(static_cast<IEventHandler*>(this));
    loop->release();
    if (hold)
        release();
}

void MVST3EditorView::onTimer()
{
    // Our turn: what host calls since the last one kept for the host goes first.
    MAudioPluginVST3Adapter::RunTurn(*m_gate, true, true);
}

void MVST3EditorView::onFDIsSet(FileDescriptor)
{
    MAudioPluginVST3Adapter::RunTurn(*m_gate, false, true);
}

tresult MVST3EditorView::onKeyDown(char16 key, int16_t keyCode, int16_t modifiers)
{
    const MAudioPluginInterface::HostCall hostCall;
    const MAudioPluginInterface::Turn turn = Hold();
    MAudioPlugin* plugin = PluginOf(turn);
    return plugin && MGuarded<bool>("MAudioPluginVST3Adapter::MEditor::onKeyDown", false, [&] {
               return MProcessHostKey(*plugin, key, keyCode, (modifiers & 1) != 0, true);
           })
               ? kResultTrue
               : kResultFalse;
}

tresult MVST3EditorView::onKeyUp(char16 key, int16_t keyCode, int16_t modifiers)
{
    const MAudioPluginInterface::HostCall hostCall;
    const MAudioPluginInterface::Turn turn = Hold();
    MAudioPlugin* plugin = PluginOf(turn);
    return plugin && MGuarded<bool>("MAudioPluginVST3Adapter::MEditor::onKeyUp", false, [&] {
               return MProcessHostKey(*plugin, key, keyCode, (modifiers & 1) != 0, false);
           })
               ? kResultTrue
               : kResultFalse;
}

tresult MVST3EditorView::getSize(ViewRect* size)
{
    const MAudioPluginInterface::HostCall hostCall;
    if (!size)
        return kInvalidArgument;
    const MAudioPluginInterface::Turn turn = Hold();
    MAudioPlugin* plugin = PluginOf(turn);
    int32_t width = 0, height = 0;
    if (!plugin || !MGuarded<bool>("MAudioPluginVST3Adapter::MEditor::getSize", false,
                                   [&] { return plugin->GetEditorSize(width, height); }))
        return kResultFalse;
    MEditorSizeForHost(width, height, kEditorScale, width, height);
    size->left = size->top = 0;
    size->right = width;
    size->bottom = height;
    return kResultOk;
}

tresult MVST3EditorView::onSize(ViewRect* newSize)
{
    const MAudioPluginInterface::HostCall hostCall;
    if (!newSize)
        return kInvalidArgument;
    const MAudioPluginInterface::Turn turn = Hold();
    MAudioPlugin* plugin = PluginOf(turn);
    if (!plugin || !plugin->IsEditorOpen())
        return kResultFalse;
    int32_t width = newSize->right - newSize->left;
    int32_t height = newSize->bottom - newSize->top;
    // The editor's own size report that follows is the host's change, not a new request. Inside
    // our own resizeView the host grants what the editor asked for: the editor has it already.
    const bool granting = m_resizing;
    m_resizing = true;
    const bool done = MGuarded<bool>("MAudioPluginVST3Adapter::MEditor::onSize", false,
                                     [&] { return plugin->ResizeEditor(width, height); });
    m_resizing = granting;
    return done ? kResultOk : kResultFalse;
}

tresult MVST3EditorView::setFrame(IPlugFrame* frame)
{
    const MAudioPluginInterface::HostCall hostCall;
    if (frame != m_frame)
        UnregisterFromRunLoop();
    m_frame = frame;
    const MAudioPluginInterface::Turn turn = Hold();
    MAudioPluginVST3Adapter* adapter = AdapterOf(turn);
    if (adapter)
        adapter->SetPlugFrame(frame);
    if (adapter && m_attached)
        RegisterWithRunLoop(*adapter);
    return kResultFalse;
}

tresult MVST3EditorView::canResize()
{
    const MAudioPluginInterface::Turn turn = Hold();
    MAudioPlugin* plugin = PluginOf(turn);
    return plugin && MGuarded<bool>("MAudioPluginVST3Adapter::MEditor::canResize", false,
                                    [&] {
                                        int32_t width = 0, height = 0;
                                        return plugin->GetEditorSize(width, height) &&
                                               (plugin->options.load() & MAudioPlugin::OptEditorResizable);
                                    })
               ? kResultTrue
               : kResultFalse;
}

tresult MVST3EditorView::checkSizeConstraint(ViewRect* rect)
{
    const MAudioPluginInterface::HostCall hostCall;
    if (!rect)
        return kInvalidArgument;
    const MAudioPluginInterface::Turn turn = Hold();
    MAudioPlugin* plugin = PluginOf(turn);
    int32_t width = rect->right - rect->left;
    int32_t height = rect->bottom - rect->top;
    if (!plugin || !MGuarded<bool>("MAudioPluginVST3Adapter::MEditor::checkSizeConstraint", false,
                                   [&] { return plugin->ConstrainEditorSize(width, height); }))
        return kResultFalse;
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return kResultOk;
}

tresult MVST3EditorView::setContentScaleFactor(float factor)
{
    const MAudioPluginInterface::HostCall hostCall;
    const MAudioPluginInterface::Turn turn = Hold();
    MAudioPluginVST3Adapter* adapter = AdapterOf(turn);
    MAudioPlugin* plugin = adapter ? adapter->GetPlugin() : nullptr;
    if (!plugin || !m_frame || !std::isfinite(factor) || factor <= 0.0f)
        return kResultFalse;
    // Kept for the host; the editor takes its scale from the display, so its size stays and
    // the host is told it again (before the open there is nothing to tell).
    m_contentScale = factor;
    if (!plugin->GetEditorRoot())
        return kResultOk;
    int32_t width = 0, height = 0;
    // Without a size the host's window is left as it is (not made 0x0).
    if (!MGuarded<bool>("MAudioPluginVST3Adapter::MEditor::setContentScaleFactor", false,
                        [&] { return plugin->GetEditorSize(width, height); }))
        return kResultFalse;
    // Inside the host's call: the request goes on our next turn.
    adapter->ChangeEditorSize(width, height);
    return kResultOk;
}

bool MVST3EditorView::RequestResize(int32_t width, int32_t height)
{
    if (!m_frame || m_resizing || !m_attached)
        return false;
    ViewRect rect{0, 0, int32_t(std::lrint(width * kEditorScale)), int32_t(std::lrint(height * kEditorScale))};
    m_resizing = true;
    const bool done = m_frame->resizeView(static_cast<IPlugView*>(this), &rect) == kResultOk;
    m_resizing = false;
    return done;
}

tresult MVST3EditorView::findParameter(int32_t xPos, int32_t yPos, ParamID& resultTag)
{
    const MAudioPluginInterface::Turn turn = Hold();
    MAudioPlugin* plugin = PluginOf(turn);
    const int32_t row = plugin ? plugin->FindEditorParameter(xPos, yPos) : -1;
    // Host rows are the parameters' identifiers.
    if (row < 0 || row >= plugin->GetHostParameterCount())
        return kResultFalse;
    resultTag = ParamID(row);
    return kResultOk;
}
