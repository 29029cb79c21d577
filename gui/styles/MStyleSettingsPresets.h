#pragma once

// The colour schemes of a style as presets: each preset holds the five main colours as set,
// "InvertColors" and "EnableUpperCase" (never "Resize" or "Style"). The preset set of a style
// is "StyleSettings_" followed by the ASCII letters and digits of its name, so every style keeps
// its own schemes. Loading a
// preset changes the style object it points to; the caller makes the change visible (copy on
// write of the shared style, then the window manager's update).

#include "graphics/raster/MColor.h"
#include "gui/framework/presets/MPresetPreview.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"

class MBitmap;
class MStyle;

class MStyleSettingsPresets : public MPresetManager, public MPresetClient, public MPresetPreview
{
public:
    MStyleSettingsPresets();
    ~MStyleSettingsPresets() override;

    // Switches to the preset set of a style name: "StyleSettings_" and the name's ASCII letters
    // and digits (none: "StyleSettings_" alone).
    void SetStyleName(const MString& name);

    bool GetPresetName(const MXMLItem& preset, MString& caption, MParameterView* control) override;
    bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                    const MString& name) override;
    bool LoadPreset(MXMLItem& tree, MParameterView* control) override;

    // The preview of a scheme: five swatches of the preview size side by side.
    void MakePreview(const MXMLItem& preset, MBitmap& bitmap) const;
    // Preset lists show MakePreview beside each scheme's name.
    bool MakePresetPreview(const MXMLItem& preset, MControl* list, MBitmap& out) override;
    // The five main colours of a preset; a missing one is opaque white.
    static void ReadColors(const MXMLItem& preset, MColor colours[5]);

    // Makes the scheme presets the source of the style's "SetDefaultColors" handling.
    static void InstallSchemeProvider();

    MStyle* style = nullptr;
    int32_t previewWidth = 24, previewHeight = 24;
};
