#pragma once

// The plug-in window: a window control that holds its plug-in and tells the host when its
// size changes (the adapters ask the host to resize its window).

#include "gui/framework/control/MControl.h"

#include <cstdint>
#include <functional>

class MAudioPlugin;

class MPluginWindow : public MControl
{
public:
    MPluginWindow(MControl* parent, const MString& id, MAudioPlugin* plugin);

    // A size other than the last one reported goes to the host interface, once.
    void OnResize(MSize newSize) override;
    // The host's window took a new size: told to whoever set the handler (the editor root).
    void OnHostWindowResized(MSize size) override
    {
        if (onHostWindowResized)
            onHostWindowResized(size);
    }
    std::function<void(MSize)> onHostWindowResized;

    MAudioPlugin* GetPlugin() const { return m_plugin; }
    MSize GetReportedSize() const { return m_reported; }

protected:
    MAudioPlugin* m_plugin;
    MSize m_reported{0, 0};
};
