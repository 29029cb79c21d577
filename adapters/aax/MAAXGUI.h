#pragma once

// The AAX effect GUI of one instance: bound to its adapter on Initialize, it has the plug-in
// make its editor root, embeds the editor into the host's view container (an X11 window here,
// a window handle where the host has one), reports the editor's size, and closes and destroys
// the editor again. The editor is reached only through the plug-in's editor operations.

#include "adapters/aax/AAXInterface.h"

class MAudioPluginAAXAdapter;

class MAAXGUI : public aax::EffectGUI
{
public:
    ~MAAXGUI() override;

    // Without a bound adapter or an editor root: kNullObject.
    aax::Result GetViewSize(aax::Point* size) const override;
    MAudioPluginAAXAdapter* GetAdapter() const { return m_adapter; }

protected:
    void CreateViewContents() override;
    void CreateViewContainer() override;
    void DeleteViewContainer() override;

private:
    MAudioPluginAAXAdapter* m_adapter = nullptr;
};

// The GUI creation procedure the effect registers: a new unbound GUI, or null.
extern "C" MAAXGUI* MAAXDispatchCreateGUI(const char* name);
