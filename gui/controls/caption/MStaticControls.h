#pragma once

// Controls that show things without being edited: the static text, the label beside another
// control, the plain panel and the colour swatch. None is a tab stop.

#include "gui/controls/caption/MCaptionControl.h"

// A fixed text; it never turns upper case and, unless asked, takes no extra width.
class MStatic : public MCaptionControl
{
public:
    static constexpr int32_t kType = MControl::TypeStatic;
    MStatic(MControl* parent, const MString& id, const MCaptionRef& caption, bool keepWidthRatio);
};

// The label beside a control: placed left, centred vertically, with the style's label space
// after its text.
class MLabel : public MStatic
{
public:
    MLabel(MControl* parent, const MString& id, const MCaptionRef& caption);
    MSize GetContentSize() override;
};

// A plain container, framed (the panel look) or invisible.
class MPanel : public MControl
{
public:
    MPanel(MControl* parent, const MString& id, bool framed);
    // A collapsible panel tells its change handlers (posted).
    void OnCollapsedChanged(bool value) override
    {
        (void)value;
        FireCollapsedChanged();
    }
};

// A caption control that fills its content with a colour (the colour editor's colours).
class MColorSwatch : public MCaptionControl
{
public:
    MColorSwatch(MControl* parent, const MString& id);
    MSize GetContentSize() override;
    void PaintContent(MDrawer& drawer) override;
    // The colour the fill gets from colour c, the fill alpha and colour 1's alpha (fading).
    static MColor FillColour(MColor c, uint8_t fillAlpha, uint8_t colour1Alpha);

    int32_t fillColorIndex = 1;
    uint8_t fillAlpha = 255;
    MColor explicitColor = MColor::FromRGBA(255, 255, 255, 0);
    int32_t cornerRadius = 0;
    int32_t inset = 0;
    bool clickable = false;

private:
    bool HasCaptionContent();
};

// The "multilinestatic" element: a wrapping text that takes extra width and height.
MCaptionControl* MMakeMultilineStatic(MControl* parent, const MString& id);
