#pragma once

// The universal textured style: every standard control is drawn from the looks of its style
// definition (state looks of images and shapes). It reads every look element, keeps the
// per-kind look table (borders, content offsets, invert-while-pressed, the look that paints
// the kind) and answers the geometry questions of the layout and paint passes from it.

#include "gui/styles/MStyle.h"
#include "gui/styles/looks/MControlLooks.h"

#include <memory>
#include <vector>

class MCaptionData;
class MControl;
class MLayout;

class MTexturedStyle : public MStyle
{
public:
    MTexturedStyle();
    ~MTexturedStyle() override;

    // Installs the textured style as the window manager's style class and the scheme presets
    // as the source of "SetDefaultColors".
    static void Install();

    // The module's default style, made once at GUI start: the module's own style made unique,
    // else the embedded "mstyle" resource with the given settings laid over it, else the style
    // settings file. Throws when no style can be made; a failed attempt leaves nothing
    // registered.
    static MStyleBase* Create(MWindowsModule* module, MXMLItem* settings);

    // The style file named by "Style", else "Default", else the built-in definition, else the
    // first style file of the folder; then the colour scheme. A definition given from outside
    // is kept: only the scheme is applied to it.
    void LoadStyle(const MXMLItem& settings) override;
    // A style name that may go into a path: not empty, no separators, no "..".
    static bool IsSafeStyleName(const MString& name);
    void StoreSettings(MXMLItem& settings) const override;
    bool MatchesSettings(const MXMLItem& settings) const override;
    MStyleBase* Clone() const override;
    void ReadElements(MWindowsModule* source) override;
    // A copy of this style read at another display scale (kept per scale, owned here; scales
    // within 1e-10 share one). On failure: this instance.
    MStyle* GetScaledInstanceForScale(double displayScale);
    MStyleBase* GetScaledInstance(MControlBase* window) override;
    int32_t GetScaledInstanceCount() const { return int32_t(m_scaled.size()); }
    // The per-type flag byte the definition gives the control's type ("contentrendering"); 255
    // for a type outside the table.
    uint8_t GetTypeFlag(MControlBase* control) const { return GetTextShadowAlpha(control); }
    const MString& GetStyleName() const { return m_styleName; }

    struct ClassInfo
    {
        const char* name;
        const char* description;
        const char* author;
        int32_t leading;
        int32_t kind;
    };
    static ClassInfo GetClassInfo();
    // The colour settings window for a parent (the controls layer installs the maker; null
    // without one or without a parent). The window does not close when it loses the focus.
    using SettingsWindowMaker = MControl* (*)(MControl* parent, MTexturedStyle* style);
    static SettingsWindowMaker settingsWindowMaker;
    MControl* CreateSettingsWindow(MControl* parent);

    // Sets the control's inverted-content flag for the look it is painted with (caption bar
    // parts are left alone).
    void PreparePaint(MControlBase* control, uint8_t state) override;
    MSize GetDefaultLayoutBorder(int32_t type) const override;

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
    // Places a window's own caption-bar buttons into its caption row, after the text and before
    // the built-in buttons (the elements layer installs it; none: no own buttons).
    static void (*ownCaptionButtons)(MControl* window, MControl* panel, MLayout& row);
    // Creates, updates or hides one caption button showing the style icon of that index, whose
    // click runs the action on the captioned control; returns it (null when never made).
    MControl* AddCaptionButton(MCaptionData& data, MControl*& slot, bool visible, const char* name,
                               int32_t icon, void (MControl::*action)(), bool spacer);
    // A double click on the caption: collapse, maximize or restore, or shrink to the content.
    void OnCaptionDoubleClick(MControl* window, bool ctrlHeld);
    // Grows width and height to the size of a knob's label and value texts.
    void MeasureKnobTexts(MControl* control, const MString& label, const MString& valueText, int32_t& width,
                          int32_t& height);

    // --- painters ---
    // What a control hands the look of a knob, rotator, tracker or progress-bar kind: the
    // normalized value and the arc origin, the texts to show. Without a source (a bare control
    // of the kind) the look is painted without a value.
    struct KnobValue
    {
        bool hasSource = false;
        double value = 0.0;
        double arcOrigin = 0.0;
        MString label;
        MString text;
        bool measuresText = true;
    };
    void PaintKnob(MKnobLook& look, MDrawer& drawer, MControl* control, uint8_t state,
                   const KnobValue& value);
    void PaintCaption(MControl* window, MDrawer& drawer);
    // Sets the control's dark-background flag from a state image; true when inherited.
    bool UpdateDarkBackground(const MStateImage& image, MControl* control);
    int32_t GetScrollBarCursor(MControl* bar, MPoint point, bool dragging, int32_t locatorStart,
                               int32_t locatorEnd);
    void PaintCheckIcon(MControl* control, MDrawer& drawer, int32_t checkState, MRect rect);
    void PaintListRow(MControl* control, MDrawer& drawer, MRect rect, int32_t rowFlags, bool paintBackground);
    void PaintTreeCross(MControl* control, MDrawer& drawer, MRect rect, int32_t x, int32_t y, bool open);
    void PaintTreeLine(MControl* control, MDrawer& drawer, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void PaintTab(MControl* control, MDrawer& drawer, MRect rect, bool selected);
    void PaintMenuBarItem(MControl* control, MDrawer& drawer, MRect rect, bool selected, bool enabled);
    void PaintSplitter(MControl* control, MDrawer& drawer, MRect rect, int32_t orientation, bool pressed);
    // Tracker values and value-button rectangles, in the control's own coordinates; textWidth
    // is the width the control's value text needs (MSelectorLook::DoLayout).
    double GetTrackerValue(MControl* control, int32_t position, bool showsValueButton, int32_t textWidth = 0);
    MRect GetTrackerValueButtonRect(MControl* control, bool showsValueButton, int32_t textWidth = 0);
    MRect GetVTrackerValueButtonRect(MControl* control, bool showsValueButton);

    // The look of the control's kind showing the value the control hands over (kinds without a
    // value ignore it), with the focus frame; the control's PaintLook calls it in place of
    // PaintControl. True when the control's content is painted next.
    bool PaintValueLook(MControl* control, MDrawer& drawer, const KnobValue& value);
    // How the keyboard focus shows on a kind: the style's focus frame over the look, or none
    // (windows, panels and menus hold the focus of their children; an empty kind has no look).
    enum class FocusFrame : uint8_t
    {
        None,
        OverLook,
    };
    static FocusFrame FocusFrameOf(int32_t type);
    // Looks that need the control's own state: the control's PaintLook hands it over in place
    // of PaintControl (which paints a bare control of the type without it).
    // A check box's state (0 off, 1 on, 2 grayed) and radio form; without a state (a bare
    // control of the type) the box is painted without its mark.
    struct CheckValue
    {
        bool hasSource = false;
        int32_t state = 0;
        bool radio = false;
    };
    // markPainted (may be null): whether the look had a mark image for the state (else the box
    // shows its own check icon).
    bool PaintCheckBoxLook(MControl* control, MDrawer& drawer, const CheckValue& value, bool* markPainted);
    // The scroll bar's locator span along its axis (end < start: none), as the bar computed it
    // from the look's arrow and minimum locator sizes (GetLocatorSizes).
    bool PaintScrollBarLook(MControl* bar, MDrawer& drawer, int32_t locatorStart, int32_t locatorEnd);
    void GetLocatorSizes(bool horizontal, int32_t& arrowSize, int32_t& minLocator);
    // A tracker's or vertical tracker's positions: the top and bottom value of an interval (the
    // range between them lit), or the value and MSelectorLook::kNone.
    bool PaintTrackerLook(MControl* control, MDrawer& drawer, double value, double second,
                          bool showsValueButton, int32_t textWidth = 0);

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

    // The look that decides the content inversion of a kind (null: the parent's flag).
    MStateLook* inversion[kTypeCount] = {};

private:
    MKnobLook& KnobLookFor(MControl* control);
    bool PaintControlLook(MControl* control, MDrawer& drawer, const KnobValue& value);
    // The focus frame over a focused control of a kind that shows one; every look entry point
    // ends with it, whether or not it goes through PaintControl.
    void PaintFocusFrame(MControl* control, MDrawer& drawer);
    void FillKindTable();
    bool LoadStyleFile(const MString& name);
    void PaintGrip(MControl* control, MDrawer& drawer);
    // True when a mark image was painted.
    bool PaintCheckBox(MControl* control, MDrawer& drawer, MRect rect, uint8_t state,
                       const CheckValue& value);
    void PaintScrollBar(MControl* control, MDrawer& drawer, MRect rect, uint8_t state, int32_t locatorStart,
                        int32_t locatorEnd);
    std::unique_ptr<Looks> m_looks;
    MString m_styleName;
    std::vector<std::unique_ptr<MTexturedStyle>> m_scaled;
};

struct MTexturedStyle::Looks
{
    MFrameLook window, panel, control, display, editor, edit, menu;
    MStateLook value, selector;
    // Drawn over the look of the control that has the keyboard focus ("focusframe"; a style
    // without one shows focus only where its looks have focused states).
    MStateLook focusFrame;
    bool hasFocusFrame = false;
    MButtonLook button, captionButton;
    MCheckLook radioButton, checkBox;
    MSelectorLook tracker, vtracker, progressBar;
    MKnobLook knob, rotator, knobInControl, knobInDisplay, knobInEditor, rotatorInControl, rotatorInDisplay,
        rotatorInEditor;
    MScrollBarLook hscrollbar, vscrollbar;
    // The frame of a container kind (window, panel, control, display, editor, edit, menu); null
    // for the other kinds.
    MFrameLook* FrameFor(int32_t type);
    MListLook tabset, menubar;
    MStateLook listSelector, listSelectedItem, menuSelector, menuSelectedItem;
    MStateLook splitterV, splitterH;
    MAlphaMask iconOn, iconOff, iconGrayed;
    int32_t checkIconAlpha = 255;
    uint8_t invertLineColor = 0;
    int32_t parentCrossOffset = 3;
};
