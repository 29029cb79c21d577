#include "gui/editor/MPluginWindow.h"

#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "storage/settings/MGUIOptions.h"

MPluginWindow::MPluginWindow(MControl* parent, const MString& id, MAudioPlugin* plugin)
    : MControl(parent, id), m_plugin(plugin)
{
    controlType = TypeWindow;
    SetFlag(PluginWindow, true);
    // That host takes the keys its plug-in windows would swallow: typing in the editor is
    // switched off for the rest of the process.
    MAudioPlugin* top = plugin ? plugin->GetTopPlugin() : nullptr;
    if (top && top->hostInterface && CompareNoCase(top->hostInterface->hostName, "Reason", 6) == 0)
        MGUIOptions::enablePluginKeyboardInput.store(false);
}

void MPluginWindow::OnResize(MSize newSize)
{
    if (newSize.width == m_reported.width && newSize.height == m_reported.height)
        return;
    if (MAudioPluginInterface* host = m_plugin ? m_plugin->hostInterface : nullptr)
        host->ToHost([host, newSize] { host->ChangeEditorSize(newSize.width, newSize.height); });
    m_reported = newSize;
}
