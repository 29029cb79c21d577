#pragma once

// The plug-in window: a window control that holds its plug-in and tells the host when its
// size changes (the adapters ask the host to resize its window).

#include "gui/framework/control/MControl.h"

#include <cstdint>

class MAudioPlugin;

class MPluginWindow : public MControl
{
public:
    MPluginWindow(MControl* parent, const MString& id, MAudioPlugin* plugin);

    // A size other than the last one reported goes to the host interface, once.
    void OnResize(MSize newSize) override;

    MAudioPlugin* GetPlugin() const { return m_plugin; }
    MSize GetReportedSize() const { return m_reported; }

protected:
    MAudioPlugin* m_plugin;
    MSize m_reported{0, 0};
};
