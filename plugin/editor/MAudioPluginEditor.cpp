// The editor road between the host adapters and the editor root: made on open, embedded and
// shown, its native window torn down on close, deleted by the adapter's close or with the
// instance. Everything here runs on the host's GUI thread, each entry under the editor's lock:
// a state stored on a host thread holds it while it rewrites what the editor reads.

#include "plugin/MAudioPlugin.h"

#include "core/errors/MException.h"
#include "plugin/MPluginDefinition.h"

bool MAudioPlugin::CreateEditor()
{
    MLockGuard gui(editorLock);
    if (editorRoot)
        return true;
    std::unique_ptr<MEditorRoot> root;
    try
    {
        if (!PrepareEditor())
            return false;
        root.reset(CreateEditorControl(pluginName));
        if (!root)
            return false;
        root->Prepare();
        editorRoot = std::move(root);
        UpdateEditorSize(true);
        return true;
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::CreateEditor");
    }
    // A root whose build raised is not kept: the next open tries again.
    editorRoot.reset();
    root.reset();
    DestroyEditorContents();
    return false;
}

void MAudioPlugin::DestroyEditorContents()
{
    MLockGuard gui(editorLock);
    try
    {
        OnEditorClosing();
        // The audio side stops feeding the editor's displays before any of them goes.
        if (definition)
            definition->analyzerHooks.DestroyAll();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::DestroyEditorContents");
    }
}

void MAudioPlugin::CreateEditorWindow(bool topLevel)
{
    if (editorRoot && !editorRoot->HasNativeWindow())
        editorRoot->CreateNativeWindow(topLevel);
}

void MAudioPlugin::SetEditorOpen(bool open)
{
    MLockGuard gui(editorLock);
    if (open && !editorOpen)
        OnEditorOpening();
    editorOpen = open;
    if (open || !editorRoot || !editorRoot->HasNativeWindow())
        return;
    OnEditorClosing();
    editorRoot->CloseNative();
}

void MAudioPlugin::DestroyPluginWindow()
{
    MLockGuard gui(editorLock);
    if (editorRoot && editorRoot->HasNativeWindow())
        SetEditorOpen(false);
    DestroyEditorContents();
    editorRoot.reset();
    editorOpen = false;
}

void MAudioPlugin::UpdateEditorSize(bool respectMinimum)
{
    MLockGuard gui(editorLock);
    (void)respectMinimum; // the root never goes below its minimum
    if (!editorRoot)
        return;
    editorRoot->RestoreSize();
    editorRoot->Relayout();
}

bool MAudioPlugin::OpenEditor(uintptr_t hostWindow)
{
    MLockGuard gui(editorLock);
    if (!CreateEditor())
        return false;
    try
    {
        CreateEditorWindow(false);
        editorRoot->SetHostWindow(hostWindow);
        SetEditorOpen(true);
        UpdateEditorSize(true);
        editorRoot->ShowNative();
        return true;
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::OpenEditor");
    }
    if (editorRoot->HasNativeWindow())
        SetEditorOpen(false);
    return false;
}

void MAudioPlugin::CloseEditor()
{
    MLockGuard gui(editorLock);
    if (editorRoot)
        SetEditorOpen(false);
}

bool MAudioPlugin::GetEditorSize(int32_t& width, int32_t& height)
{
    MLockGuard gui(editorLock);
    width = height = 0;
    const int32_t storedWidth = storedEditorWidth, storedHeight = storedEditorHeight;
    if (!editorRoot && measuredEditor.known && measuredEditor.storedWidth == storedWidth &&
        measuredEditor.storedHeight == storedHeight)
    {
        width = measuredEditor.width;
        height = measuredEditor.height;
    }
    else
    {
        // A host asks before it opens (and some ask again and again): without a root one is
        // made to measure and goes again at once, on this thread. A root left behind would go
        // with the instance, on whatever thread the host releases it.
        const bool measuring = !editorRoot;
        if (!CreateEditor())
            return false;
        editorRoot->GetSize(width, height);
        measuredEditor = MeasuredEditor{true, storedWidth, storedHeight, width, height};
        if (measuring)
            DestroyPluginWindow();
    }
    if (width <= 4)
        width = 0;
    if (height <= 4)
        height = 0;
    return true;
}

void MAudioPlugin::IdleEditor()
{
    MLockGuard gui(editorLock);
    if (!editorRoot)
        return;
    try
    {
        editorRoot->Idle();
    }
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::IdleEditor");
    }
}

bool MAudioPlugin::ResizeEditor(int32_t& width, int32_t& height)
{
    MLockGuard gui(editorLock);
    if (!editorRoot)
        return false;
    editorRoot->SetSize(width, height);
    editorRoot->GetSize(width, height);
    return true;
}

bool MAudioPlugin::ConstrainEditorSize(int32_t& width, int32_t& height)
{
    MLockGuard gui(editorLock);
    if (!editorRoot)
        return false;
    editorRoot->ConstrainSize(width, height);
    return true;
}

void MAudioPlugin::FitEditorToHostWindow()
{
    MLockGuard gui(editorLock);
    if (editorRoot && editorOpen)
        editorRoot->FitToHostWindow();
}

int MAudioPlugin::GetEditorEventDescriptor()
{
    return editorRoot ? editorRoot->GetEventDescriptor() : -1;
}

bool MAudioPlugin::HandleEditorKey(int32_t kind, int32_t keyCode, char16_t character)
{
    MLockGuard gui(editorLock);
    if (!editorRoot || !editorOpen)
        return false;
    try
    {
        return editorRoot->HandleKey(kind, keyCode, character);
    }
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::HandleEditorKey");
        return false;
    }
}

int32_t MAudioPlugin::FindEditorParameter(int32_t x, int32_t y)
{
    MLockGuard gui(editorLock);
    return editorRoot ? editorRoot->FindParameterAt(x, y) : -1;
}
