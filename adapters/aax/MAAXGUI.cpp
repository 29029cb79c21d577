/*
 * Ties the plug-in's editor to the host's view. Binding finds the adapter behind the
 * effect-parameters object, stores a back pointer in it and creates the editor; attaching a
 * container opens the editor in the host's window, detaching closes it, and the destructor
 * destroys the plug-in window. The adapter uses the back pointer for edit gestures and resizes.
 */
#include "adapters/aax/MAAXGUI.h"

#include "adapters/aax/MAudioPluginAAXAdapter.h"
#include "adapters/shared/MAdapterSupport.h"

#include <new>

extern "C" MAAXGUI* MAAXDispatchCreateGUI(const char* name)
{
    (void)name;
    return MGuarded<MAAXGUI*>("MAAXGUI::Create", nullptr, [] { return new MAAXGUI(); });
}

MAAXGUI::~MAAXGUI()
{
    if (!m_adapter)
        return;
    MGuarded<int>("MAAXGUI::~MAAXGUI", 0, [&] {
        // Cleared first, so a resize requested while the window is being destroyed finds no GUI.
        m_adapter->gui = nullptr;
        if (MAudioPlugin* plugin = m_adapter->GetPlugin())
            plugin->DestroyPluginWindow();
        return 0;
    });
}

void MAAXGUI::CreateViewContents()
{
    // CreateViewContainer calls this again, so a bound GUI stops here instead of creating a second
    // editor; an unbound one gets another try.
    if (m_adapter)
        return;
    MGuarded<int>("MAAXGUI::CreateViewContents", 0, [&] {
        m_adapter = dynamic_cast<MAudioPluginAAXAdapter*>(GetEffectParameters());
        if (!m_adapter)
            return 0;
        m_adapter->gui = this;
        if (MAudioPlugin* plugin = m_adapter->GetPlugin())
            plugin->CreateEditor();
        return 0;
    });
}

void MAAXGUI::CreateViewContainer()
{
    CreateViewContents();
    MGuarded<int>("MAAXGUI::CreateViewContainer", 0, [&] {
        aax::IViewContainer* container = GetViewContainer();
        MAudioPlugin* plugin = m_adapter ? m_adapter->GetPlugin() : nullptr;
        if (!container || !container->GetPtr() || !plugin || !plugin->GetEditorRoot())
            return 0;
        const int32_t type = container->GetType();
        if (type != aax::IViewContainer::kTypeX11 && type != aax::IViewContainer::kTypeHWND)
            return 0;
        // The container's pointer value is itself the window handle or id, so it is converted and
        // not dereferenced.
        plugin->OpenEditor(reinterpret_cast<uintptr_t>(container->GetPtr()));
        return 0;
    });
}

void MAAXGUI::DeleteViewContainer()
{
    MGuarded<int>("MAAXGUI::DeleteViewContainer", 0, [&] {
        if (MAudioPlugin* plugin = m_adapter ? m_adapter->GetPlugin() : nullptr)
            plugin->CloseEditor();
        return 0;
    });
}

aax::Result MAAXGUI::GetViewSize(aax::Point* size) const
{
    MAudioPlugin* plugin = m_adapter ? m_adapter->GetPlugin() : nullptr;
    if (!size || !plugin || !plugin->GetEditorRoot())
        return aax::kNullObject;
    int32_t width = 0, height = 0;
    plugin->GetEditorRoot()->GetSize(width, height);
    size->vertical = float(height);
    size->horizontal = float(width);
    return aax::kSuccess;
}
