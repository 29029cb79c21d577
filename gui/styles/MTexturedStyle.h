#pragma once

// The universal textured style: every standard control is drawn from the looks of its style
// definition (state looks of images and shapes). It reads every look element, keeps the
// per-kind look table (borders, content offsets, invert-while-pressed, the look that paints
// the kind) and answers the geometry questions of the layout and paint passes from it.

#include "gui/styles/MStyle.h"
#include "gui/styles/looks/MControlLooks.h"

#include <memory>

class MCaptionData;
class MControl;

class MTexturedStyle : public MStyle
{
public:
    MTexturedStyle();
    ~MTexturedStyle() override;

    // Installs the textured style as the window manager's style class.
    static void Install();

    // The style file named by "Style" when one exists in the style folder, else the built-in
    // definition; then the colour scheme.
    void LoadStyle(const MXMLItem& settings) override;
    void StoreSettings(MXMLItem& settings) const override;
    bool MatchesSettings(const MXMLItem& settings) const override;
    MStyleBase* Clone() const override;
    void ReadElements(MWindowsModule* source) override;
    // A copy of this style read at another display scale (kept per scale).
    MStyle* GetScaledInstanceForScale(double displayScale);
    MStyleBase* GetScaledInstance(MControlBase* window) override;

    bool PaintControl(MControlBase* control, MDrawer& drawer) override;
    int32_t UpdateControlMetrics(MControlBase* control) override;
    void DetachFromControl(MControlBase* control) override;
    void GetContentRect(MControlBase* control, MRect& outer, MRect& inner) override;
    MSize GetOuterSize(MControlBase* control, MSize size, int32_t kind) override;
    MSize GetCaptionSize(MControlBase* control) override;
    bool IsInvertedLook(MControlBase* control, uint8_t state) override;
    int32_t GetCaptionHeight(int32_t type, int32_t captionType, bool windowFrame) const override;
    MSize GetTypeBorders(int32_t type, int32_t kind) const override;
    MCaptionLook* GetCaptionLook(int32_t type, int32_t captionType) const;
    // --- caption panels (the caption text placeholder and the built-in caption buttons) ---
    static MCaptionData* GetCaptionData(MControl* control);
    void CreateCaptionPanel(MControl* window, MCaptionLook& look, MCaptionData& data);
    int32_t BuildCaptionButtons(MCaptionData& data, MControl* window);
    // Creates, updates or hides one caption button; returns it (null when never made).
    MControl* AddCaptionButton(MCaptionData& data, MControl*& slot, bool visible, const char* name,
                               const MString& caption, bool spacer);
    // A double click on the caption: collapse, maximize or restore, or shrink to the content.
    void OnCaptionDoubleClick(MControl* window, bool ctrlHeld);
    // Grows width and height to the size of a knob's label and value texts.
    void MeasureKnobTexts(MControl* control, const MString& label, const MString& valueText, int32_t& width,
                          int32_t& height);

    // --- painters ---
    // Knob value sources: the normalized value and the arc origin; the texts to show.
    struct KnobValue
    {
        bool hasSource = false;
        double value = 0.0;
        double arcOrigin = 0.0;
        MString label;
        MString text;
        bool measuresText = true;
    };
    void PaintKnob(MKnobLook& look, MDrawer& drawer, MControl* control, uint8_t state, const KnobValue& value);
    void PaintCaption(MControl* window, MDrawer& drawer);
    // Sets the control's dark-background flag from a state image; true when inherited.
    bool UpdateDarkBackground(const MStateImage& image, MControl* control);
    int32_t GetScrollBarCursor(MControl* bar, MPoint point, bool dragging, int32_t locatorStart, int32_t locatorEnd);
    void PaintCheckIcon(MControl* control, MDrawer& drawer, int32_t checkState, MRect rect);
    void PaintListRow(MControl* control, MDrawer& drawer, MRect rect, int32_t rowFlags, bool paintBackground);
    void PaintTreeCross(MControl* control, MDrawer& drawer, MRect rect, int32_t x, int32_t y, bool open);
    void PaintTreeLine(MControl* control, MDrawer& drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void PaintTab(MControl* control, MDrawer& drawer, MRect rect, bool selected);
    void PaintMenuBarItem(MControl* control, MDrawer& drawer, MRect rect, bool selected, bool enabled);
    void PaintSplitter(MControl* control, MDrawer& drawer, MRect rect, int32_t orientation, bool pressed);
    // Tracker values and value-button rectangles, in the control's own coordinates.
    double GetTrackerValue(MControl* control, int32_t position, bool showsValueButton);
    MRect GetTrackerValueButtonRect(MControl* control, bool showsValueButton);
    MRect GetVTrackerValueButtonRect(MControl* control, bool showsValueButton);

    // A knob control's current value for painting, set by the value controls (a hook until the
    // standard controls supply it).
    KnobValue (*knobValueSource)(MControl* control) = nullptr;

    // --- looks (valid until the next ReadElements) ---
    struct Looks;
    Looks& GetLooks() { return *m_looks; }
    struct KindEntry
    {
        MSize borders;
        MSize contentOffset;
        uint8_t invertClicked = 0;
        MStateLook* look = nullptr;
    };
    KindEntry kinds[kTypeCount];
    MSize defaultLayoutBorders[kTypeCount];

private:
    MKnobLook& KnobLookFor(MControl* control);
    void FillKindTable();
    std::unique_ptr<Looks> m_looks;
    MString m_styleName;
    std::unique_ptr<MTexturedStyle> m_scaled;
};

struct MTexturedStyle::Looks
{
    MFrameLook window, panel, control, display, editor, edit, menu;
    MStateLook value, selector;
    MButtonLook button, captionButton;
    MCheckLook radioButton, checkBox;
    MSelectorLook tracker, vtracker, progressBar;
    MKnobLook knob, rotator, knobInControl, knobInDisplay, knobInEditor, rotatorInControl, rotatorInDisplay,
        rotatorInEditor;
    MScrollBarLook hscrollbar, vscrollbar;
    MListLook tabset, menubar;
    MStateLook listSelector, listSelectedItem, menuSelector, menuSelectedItem;
    MStateLook splitterV, splitterH;
    MAlphaMask iconOn, iconOff, iconGrayed;
    int32_t checkIconAlpha = 255;
    uint8_t invertLineColor = 0;
    int32_t parentCrossOffset = 3;
};
