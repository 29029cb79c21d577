#include "gui/editor/MPluginWindow.h"

#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"

MPluginWindow::MPluginWindow(MControl* parent, const MString& id, MAudioPlugin* plugin)
    : MControl(parent, id), m_plugin(plugin)
{
    controlType = TypeWindow;
    SetFlag(PluginWindow, true);
}

void MPluginWindow::OnResize(MSize newSize)
{
    if (newSize.width == m_reported.width && newSize.height == m_reported.height)
        return;
    if (m_plugin && m_plugin->hostInterface)
        m_plugin->hostInterface->ChangeEditorSize(newSize.width, newSize.height);
    m_reported = newSize;
}
