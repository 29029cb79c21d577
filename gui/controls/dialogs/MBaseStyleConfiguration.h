#pragma once

// The base of the windows in which the user configures a style: a top-level window titled
// "Style configuration" whose style is the configured one, a snapshot of that style's
// settings to return to on Cancel, the style's colour-scheme presets and the apply step that
// shows a changed style in every window. Subclasses build the controls and write their values
// into the style in Update. GUI thread only.
//
// It lives with the standard controls because it is made of them; the style logic it drives
// (loading, the scheme, the presets) is the styles layer's.

#include "gui/framework/control/MControl.h"
#include "gui/styles/MStyleSettingsPresets.h"
#include "storage/settings/MXMLItem.h"

class MTexturedStyle;

class MBaseStyleConfiguration : public MControl
{
public:
    // owner: the control whose window owns the dialog (its root becomes the parent).
    MBaseStyleConfiguration(MControl* owner, MTexturedStyle* style);
    ~MBaseStyleConfiguration() override;

    // Writes the controls' values into the style, reloads and applies it. reset: the new
    // style starts with its own default colours; reloadOnly: the style's own settings as they
    // stand (a scheme preset was just loaded into it).
    virtual void Update(bool resetColors, bool reloadOnly) = 0;
    // Re-reads the style and shows it in every window; makeUnique first gives the GUI module
    // its own copy of a shared default style. The preset window never shrinks.
    void Apply(bool makeUnique);
    // Back to the snapshot, applied, and the window closes with the result cancel (2).
    void Cancel();

    MTexturedStyle* GetConfiguredStyle() const { return m_style; }
    MStyleSettingsPresets& GetSchemePresets() { return m_presets; }
    const MXMLItem& GetSnapshot() const { return m_snapshot; }
    // The scheme presets' window while it is open (set by whoever opens it; not owned). Apply
    // never shrinks it and brings it to the front.
    MControl* presetWindow = nullptr;

protected:
    void MakeModuleStyleUnique();
    MTexturedStyle* m_style;
    MStyleSettingsPresets m_presets;
    MXMLItem m_snapshot{MString("StyleConfiguration")};

private:
    void OnPresetLoaded(MEventPayload*);
};
