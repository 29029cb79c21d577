#pragma once

// The visible side of the tuners: a control that paints the single-note view (note name,
// cents, frequency and a deviation bar) or the string view of the poly-tuner (one bar per
// string), toggles the shown tuner with a click; and the tuner control the plug-in editor
// makes for a "tuner" layout item, which embeds a tuner and a poly-tuner and is fed from the
// audio thread.

#include "audio/analysis/MPolyTuner.h"
#include "audio/analysis/MTuner.h"
#include "graphics/raster/MColor.h"
#include "graphics/text/MFont.h"
#include "gui/framework/control/MControl.h"

#include <cstdint>
#include <memory>

class MTunerDisplay : public MControl
{
public:
    enum DisplayFlag : uint8_t
    {
        Columns = 0x01,     // strings side by side, else rows from the bottom
        RobotoFonts = 0x02, // fonts sized from the control
        SmallFonts = 0x04,
        AutomaticView = 0x08,
        NoStringView = 0x10,
    };

    MTunerDisplay(MControl* parent, const MString& id, MPolyTuner* polyTuner, MTuner* tuner);
    ~MTunerDisplay() override;

    void PaintContent(MDrawer& drawer) override;
    void Actualise() override;
    int32_t OnEvent(MInputEvent& event) override;

    bool ShownEnabled() const;
    // Which view the next paint draws.
    bool UsesStringView() const;

    MTuner* tuner;
    MPolyTuner* polyTuner;
    MTunerSettings ownSettings;
    MTunerSettings* settings = &ownSettings;
    uint8_t displayFlags = Columns | AutomaticView;
    // The settings window; made on the first right click, shown again on later ones.
    std::unique_ptr<MControl> settingsWindow;

private:
    void PaintSingleNote(MDrawer& drawer, const MRect& r);
    void PaintStrings(MDrawer& drawer, const MRect& r);
    MFont* RobotoFont(MFont& font, int32_t pixels);

    MFont m_noteFont, m_textFont, m_stringFont;
};

// A hue of the string colours: (255 - 47 index) mod 256.
MColor MColorFromIndex(int32_t index, uint8_t saturation, uint8_t value);

class MTunerControl : public MTunerDisplay
{
public:
    // source: the plug-in's analysis slot 1 to 16 ("Tuner has invalid source." otherwise).
    MTunerControl(MControl* parent, const MString& id, int32_t source);
    // Set-up: string frequencies and both sample rates.
    void SetUp(double sampleRate);
    // The audio thread, at the end of each block while the editor is open.
    void Feed(const float* samples, int32_t count);
    // "notes": up to six comma-separated notes into slots 0 to 5.
    void SetNotes(const MString& text);

    MTuner embeddedTuner;
    MPolyTuner embeddedPolyTuner;
    int32_t source;
};
