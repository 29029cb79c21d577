// Painting with the textured style: the look of each control kind, the knob painter with its
// pointer and texts, caption text, dark-background inversion and the part painters that
// standard controls call for pieces of themselves.

#include "gui/styles/MTexturedStyle.h"

#include "core/errors/MException.h"
#include "graphics/drawing/MDrawer.h"
#include "gui/framework/control/MControl.h"
#include "gui/styles/MCaptionData.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// 8 | 0x10 is 24, the same value as kTextLeft. kTextCentred is that value with bit 1 added.
constexpr uint8_t kTextLeftCentred = 8 | 0x10;
constexpr uint8_t kTextCentred = 25;
constexpr uint8_t kTextLeft = 24;

MColor Opaque(int32_t level)
{
    return MColor::FromRGBA(uint8_t(level), uint8_t(level), uint8_t(level));
}

// Weighted sum in 16.16 fixed point. The weights add up to 65535, so the result stays within 0 to
// 254: white gives 254, pure green 149, pure red 76 and pure blue 29.
int32_t Brightness(MColor c)
{
    return (19595 * c.r + 38469 * c.g + 7471 * c.b) >> 16;
}

// The control's area in its own coordinates, with right and bottom inclusive: a size of 100 by 20
// gives {0, 0, 99, 19}.
MRect OwnRect(const MControl* control)
{
    const MSize size = control->GetCurrentSize();
    return MRect{0, 0, size.width - 1, size.height - 1};
}
} // namespace

// The null result also serves as a test: PaintControlLook treats a kind with a frame as a
// container and sends the others through its switch. A new container kind needs its case here, or
// it never gets its frame painted.
MFrameLook* MTexturedStyle::Looks::FrameFor(int32_t type)
{
    switch (type)
    {
    case MControl::TypeWindow:
        return &window;
    case MControl::TypePanel:
        return &panel;
    case MControl::TypeControl:
        return &control;
    case MControl::TypeDisplay:
        return &display;
    case MControl::TypeEditor:
        return &editor;
    case MControl::TypeEdit:
        return &edit;
    case MControl::TypeMenu:
        return &menu;
    default: return nullptr;
    }
}

// The image's inversion mode decides: 0 clears the flag, 1 sets it, 2 copies the parent's flag,
// and other values work it out from the fill colour. The result is not the flag itself. It is true
// only for mode 2 with a parent, so read the flag from the control.
bool MTexturedStyle::UpdateDarkBackground(const MStateImage& image, MControl* control)
{
    switch (image.shape.inversion)
    {
    case 0:
        control->SetFlag(MControl::DarkBackground, false);
        return false;
    case 1:
        control->SetFlag(MControl::DarkBackground, true);
        return false;
    case 2: {
        // A control without a parent has nothing to copy: the flag is cleared and the result is
        // false.
        MControl* parent = control->GetParent();
        control->SetFlag(MControl::DarkBackground, parent && parent->Is(MControl::DarkBackground));
        return parent != nullptr;
    }
    default: {
        MColor fill, outline;
        // The colours are taken after colorizing for this control, so two controls that share one
        // look can end up with different flags.
        image.ColorizeShapeColors(control, fill, outline);
        const int32_t limit = GetMetric(AutoColorInvertLimit);
        // The metric picks the measure. Pure blue counts as 29 when weighted but as 255 by its
        // strongest channel, so with a limit of 128 only the second way sets the flag.
        const int32_t brightness =
            GetMetric(AutoColorInvertPhysical) != 0 ? Brightness(fill) : std::max({fill.r, fill.g, fill.b});
        // A look without a fill (alpha 0) shows what lies beneath: the parent's choice holds.
        if (fill.a == 0)
        {
            MControl* parent = control->GetParent();
            control->SetFlag(MControl::DarkBackground, parent && parent->Is(MControl::DarkBackground));
            return false;
        }
        // The limit itself counts as reached: a brightness of 128 with a limit of 128 sets the
        // flag.
        control->SetFlag(MControl::DarkBackground, brightness >= limit);
        return false;
    }
    }
}

// The style group the control sits in picks the variant; a group other than control, display or
// editor has none. The result refers into m_looks, so PaintKnob's writes to it reach every control
// that resolves to the same look.
MKnobLook& MTexturedStyle::KnobLookFor(MControl* control)
{
    Looks& l = *m_looks;
    const bool rotator = control->controlType == MControl::TypeRotator;
    MKnobLook* variant = nullptr;
    switch (control->GetStyleGroupType())
    {
    case MControl::TypeControl:
        variant = rotator ? &l.rotatorInControl : &l.knobInControl;
        break;
    case MControl::TypeDisplay:
        variant = rotator ? &l.rotatorInDisplay : &l.knobInDisplay;
        break;
    case MControl::TypeEditor:
        variant = rotator ? &l.rotatorInEditor : &l.knobInEditor;
        break;
    default: break;
    }
    // A variant counts only when the definition switched its own section on.
    if (variant && variant->enabled)
        return *variant;
    return rotator ? l.rotator : l.knob;
}

// Each look entry point runs this before it paints, so that painting starts with the flag that
// fits the current state. It changes only the flag and draws nothing.
void MTexturedStyle::PreparePaint(MControlBase* base, uint8_t state)
{
    MControl* control = static_cast<MControl*>(base);
    if (control->Is(MControl::CaptionBarPart))
        return;
    const int32_t type = control->controlType;
    MStateLook* look = nullptr;
    // Knobs and rotators can't use the per-kind table, because their look also depends on the
    // style group. Their value button's image decides the inversion, even when the look does not
    // draw that button.
    if (type == MControl::TypeRotator || type == MControl::TypeKnob)
        look = &KnobLookFor(control).valueButton;
    else if (type >= 0 && type < kTypeCount)
        look = inversion[type];
    // Two cases end here: a kind without an entry in the inversion table, and a type outside 0 to
    // kTypeCount - 1, which the range check kept away from the array. Both follow the parent.
    if (!look)
    {
        MControl* parent = control->GetParent();
        control->SetFlag(MControl::DarkBackground, parent && parent->Is(MControl::DarkBackground));
        return;
    }
    // Choose also hands back an alpha, which the flag does not depend on, so it is dropped.
    uint8_t alpha = 0;
    UpdateDarkBackground(look->Choose(state, alpha), control);
}

void MTexturedStyle::PaintGrip(MControl* control, MDrawer& drawer)
{
    // Every top-level window that can be resized shows the grip (the framework keeps no
    // separate corner-grip switch).
    if (!control->IsNative() || !(control->Is(MControl::ResizableX) || control->Is(MControl::ResizableY)))
        return;
    const MStateLook& look = m_looks->window.body;
    // A line width of 0 counts as 1, which keeps the grip at least two pixels away from the
    // window's edges.
    const int32_t t = std::max(1, look.states[MStateLook::Normal].shape.lineWidth);
    const int32_t c = t + 1;
    // One and a half times the smaller border, but at least t + 5. As c is t + 1, the triangle's
    // legs are never shorter than 4 pixels. With t = 1 and borders of 6 and 8, g is max(6, 9) = 9.
    const int32_t g = std::max(t + 5, std::min(kinds[2].borders.width, kinds[2].borders.height) * 15 / 10);
    const MSize size = control->GetCurrentSize();
    const int32_t w = size.width, h = size.height;
    // The right angle sits in the bottom right corner. With c = 2 and g = 9 in a window of 200 by
    // 100, the corners are (190, 97), (197, 97) and (197, 90).
    drawer.FillTriangle(MPoint{w - 1 - g, h - 1 - c}, MPoint{w - 1 - c, h - 1 - c},
                        MPoint{w - 1 - c, h - 1 - g}, MColor{0, 0, 0, 255}, 1);
}

// Paints the box first and the mark over it. The mark's place is counted from 0, not from
// rect.left and rect.top, which fits because both callers pass the control's own rectangle. A
// caller with a shifted rectangle would have to add its origin.
bool MTexturedStyle::PaintCheckBox(MControl* control, MDrawer& drawer, MRect rect, uint8_t state,
                                   const CheckValue& value)
{
    Looks& l = *m_looks;
    MCheckLook& look = value.radio ? l.radioButton : l.checkBox;
    look.image.Paint(control, drawer, rect, state, true);
    if (!value.hasSource)
        return false;
    const int32_t x0 = look.image.borderX;
    // The width of the mark column comes from the check box's "on" image for the radio form too.
    const int32_t bw = l.checkBox.on.GetNormalSize().width;
    // 2 picks the grayed mark, 0 the off mark, and any other value the on mark.
    MStateLook& mark = value.state == 2 ? look.grayed : value.state != 0 ? look.on : look.off;
    const MSize n = mark.GetNormalSize();
    const int32_t iw = n.width;
    const int32_t ih = n.height; // a value-bound (square) image reports its width twice
    const int32_t height = rect.bottom - rect.top + 1;
    // A definition may lack an image for this state. The false result travels through
    // PaintCheckBoxLook's markPainted, so the control knows to draw its own icon.
    if (iw <= 0 || ih <= 0)
        return false;
    // Centres the mark in the column of bw + 2 * x0 and in the height, with the spare pixel going
    // to the left side. With bw = 13, x0 = 3 and a mark of 9 by 9 in a height of 20, left is 11 /
    // 2 = 5 and top is 5.
    const int32_t left = (bw + 2 * x0 - iw + 1) / 2, top = (height - ih) / 2;
    mark.Paint(control, drawer, MRect{left, top, left + iw - 1, top + ih - 1}, state, true);
    return true;
}

void MTexturedStyle::PaintScrollBar(MControl* control, MDrawer& drawer, MRect rect, uint8_t state,
                                    int32_t start, int32_t end)
{
    const bool horizontal = control->controlType == MControl::TypeHScrollBar;
    MScrollBarLook& look = horizontal ? m_looks->hscrollbar : m_looks->vscrollbar;
    // Light artwork on a dark parent would glare: the dark pair is drawn there.
    bool dark = false;
    if (MControl* parent = control->GetParent())
    {
        // The strongest channel of the parent's colour 1 is compared with 128, so (0, 0, 127)
        // counts as dark and (0, 0, 128) does not. Without a parent the normal pair is used.
        const MColor shape = GetColor(1, parent, parent->GetVisualState());
        dark = std::max({shape.r, shape.g, shape.b}) < 128;
    }
    MStateLook& track = dark ? look.imageDark : look.image;
    MStateLook& locator = dark ? look.locatorDark : look.locator;
    track.Paint(control, drawer, rect, state, true);
    // An end before the start means there is no locator, and only the track is shown.
    // PaintControlLook relies on this when it passes 0 and -1.
    if (end < start)
        return;
    // The span covers one axis only; across the bar the locator takes the full thickness of rect.
    const MRect where =
        horizontal ? MRect{start, rect.top, end, rect.bottom} : MRect{rect.left, start, rect.right, end};
    locator.Paint(control, drawer, where, state, true);
}

// The same three steps as in the other look entry points: set the inversion flag, paint the look,
// then lay the focus frame on top. Changing the order would paint with an outdated flag or cover
// the frame.
bool MTexturedStyle::PaintCheckBoxLook(MControl* control, MDrawer& drawer, const CheckValue& value,
                                       bool* markPainted)
{
    const uint8_t state = drawer.GetState();
    PreparePaint(control, state);
    const bool painted = PaintCheckBox(control, drawer, OwnRect(control), state, value);
    if (markPainted)
        *markPainted = painted;
    PaintFocusFrame(control, drawer);
    return true;
}

// The sizes are measured along the bar: widths for a horizontal bar, heights for a vertical one.
// The bar works out its locator span from them and hands it back to PaintScrollBarLook.
void MTexturedStyle::GetLocatorSizes(bool horizontal, int32_t& arrowSize, int32_t& minLocator)
{
    const MScrollBarLook& look = horizontal ? m_looks->hscrollbar : m_looks->vscrollbar;
    arrowSize = horizontal ? look.arrowSize.width : look.arrowSize.height;
    minLocator = horizontal ? look.minLocatorSize.width : look.minLocatorSize.height;
}

bool MTexturedStyle::PaintScrollBarLook(MControl* bar, MDrawer& drawer, int32_t locatorStart,
                                        int32_t locatorEnd)
{
    const uint8_t state = drawer.GetState();
    PreparePaint(bar, state);
    PaintScrollBar(bar, drawer, OwnRect(bar), state, locatorStart, locatorEnd);
    PaintFocusFrame(bar, drawer);
    return true;
}

bool MTexturedStyle::PaintTrackerLook(MControl* control, MDrawer& drawer, double value, double second,
                                      bool showsValueButton, int32_t textWidth)
{
    const uint8_t state = drawer.GetState();
    PreparePaint(control, state);
    Looks& l = *m_looks;
    // Only TypeVTracker gets the vertical look; any other type that comes here is painted with the
    // horizontal one.
    MSelectorLook& look = control->controlType == MControl::TypeVTracker ? l.vtracker : l.tracker;
    const bool result = look.Paint(control, drawer, *this, value, second, OwnRect(control), state,
                                   showsValueButton, textWidth);
    PaintFocusFrame(control, drawer);
    return result;
}

// The default KnobValue has hasSource false, so a knob or tracker painted this way shows its look
// without a value. Controls that have a value go through PaintValueLook instead.
bool MTexturedStyle::PaintControl(MControlBase* base, MDrawer& drawer)
{
    MControl* control = static_cast<MControl*>(base);
    const bool result = PaintControlLook(control, drawer, KnobValue{});
    PaintFocusFrame(control, drawer);
    return result;
}

bool MTexturedStyle::PaintValueLook(MControl* control, MDrawer& drawer, const KnobValue& value)
{
    const bool result = PaintControlLook(control, drawer, value);
    PaintFocusFrame(control, drawer);
    return result;
}

MTexturedStyle::FocusFrame MTexturedStyle::FocusFrameOf(int32_t type)
{
    switch (type)
    {
    case MControl::TypeEmpty:
    case MControl::TypeWindow:
    case MControl::TypePanel:
    case MControl::TypeMenu:
        return FocusFrame::None;
    default:
        return FocusFrame::OverLook;
    }
}

// The frame is painted with StateEnabled alone, not with the drawer's state, so it looks the same
// whether or not the control is pressed, for example.
void MTexturedStyle::PaintFocusFrame(MControl* control, MDrawer& drawer)
{
    // A window shows no frame whatever its type: the window system shows its focus, and an
    // editor's root (no background, its skin the whole look) would paint the frame only for its
    // own background image to cover it. After a click the window hides the frame until the
    // keyboard moves the focus.
    if ((drawer.GetState() & MControl::StateFocused) && m_looks->hasFocusFrame && !control->IsWindow() &&
        control->FocusCuesShown() && FocusFrameOf(control->controlType) == FocusFrame::OverLook)
        m_looks->focusFrame.Paint(control, drawer, OwnRect(control), MControl::StateEnabled, true);
}

// Shared by PaintControl and PaintValueLook, which both add the focus frame afterwards. Containers
// are handled first through FrameFor and the other kinds in the switch. The result tells the
// caller whether the control's content is still to be painted.
bool MTexturedStyle::PaintControlLook(MControl* control, MDrawer& drawer, const KnobValue& value)
{
    const uint8_t state = drawer.GetState();
    const MRect rect = OwnRect(control);
    const int32_t type = control->controlType;
    Looks& l = *m_looks;
    PreparePaint(control, state);
    if (MFrameLook* frame = l.FrameFor(type))
    {
        frame->Paint(control, drawer, *this, rect, state);
        // The caption and the grip come after the frame because they lie on top of it; painted
        // earlier, the frame's body could cover them.
        if (frame->GetCaption(control->GetCaptionType()))
            PaintCaption(control, drawer);
        if (type == MControl::TypeWindow)
            PaintGrip(control, drawer);
        return true;
    }
    switch (type)
    {
    case MControl::TypeButton:
    case MControl::TypeCaptionButton:
        (type == MControl::TypeCaptionButton ? l.captionButton.image : l.button.image)
            .Paint(control, drawer, rect, state, true);
        return true;
    case MControl::TypeCheckBox:
        // No check state is known on this path, so an empty CheckValue paints the box without a
        // mark. A check box that has a state uses PaintCheckBoxLook.
        PaintCheckBox(control, drawer, rect, state, CheckValue{});
        return true;
    case MControl::TypeTracker:
    case MControl::TypeVTracker:
    case MControl::TypeProgressBar: {
        MSelectorLook& look = type == MControl::TypeTracker    ? l.tracker
                              : type == MControl::TypeVTracker ? l.vtracker
                                                               : l.progressBar;
        // A single value is shown, never an interval, and no value button. Intervals and value
        // buttons need PaintTrackerLook.
        return look.Paint(control, drawer, *this, value.hasSource ? value.value : MSelectorLook::kNone,
                          MSelectorLook::kNone, rect, state, false);
    }
    case MControl::TypeRotator:
    case MControl::TypeKnob: {
        // The knob painter draws the label and value texts itself.
        PaintKnob(KnobLookFor(control), drawer, control, state, value);
        return false;
    }
    case MControl::TypeHScrollBar:
    case MControl::TypeVScrollBar:
        PaintScrollBar(control, drawer, rect, state, 0, -1);
        return true;
    case MControl::TypeSwitcher:
    case MControl::TypeValue:
    case MControl::TypeSelector:
    case MControl::TypeTabSet:
    case MControl::TypeMenuBar: {
        // Switchers share the look of the value kind, which is the last branch here.
        MStateLook& look = type == MControl::TypeSelector  ? l.selector
                           : type == MControl::TypeTabSet  ? l.tabset.image
                           : type == MControl::TypeMenuBar ? l.menubar.image
                                                           : l.value;
        look.Paint(control, drawer, rect, state, true);
        return true;
    }
    // A kind without a look of its own paints nothing here but still returns true, so its content
    // is painted.
    default:
        return true;
    }
}

// Works from back to front: value button, background, body, arc, pointer, then the label and value
// texts. The knob sits in a square of side h, and the body image is fitted into it with its
// proportions kept.
void MTexturedStyle::PaintKnob(MKnobLook& look, MDrawer& drawer, MControl* control, uint8_t state,
                               const KnobValue& source)
{
    const MSize size = control->GetCurrentSize();
    const int32_t W = size.width, H = size.height;
    // Values outside the range stop at the ends, 1.2 at 1.0 for example, so the pointer can't
    // leave its arc.
    const double value = source.hasSource ? std::clamp(source.value, 0.0, 1.0) : 0.0;
    const MSize normal = look.frameSize;
    int32_t iw = normal.width, ih = normal.height;
    const int32_t h = ScaleY(ih);
    const int32_t top = (H - h) / 2;
    // The middle row of the square, with the last row inclusive. With H = 60 and h = 40, top is
    // 10, the rows run from 10 to 49 and cy is 59 / 2 = 29.
    const int32_t cy = (h + 2 * top - 1) / 2;
    int32_t left, right;
    if (look.enableValueButton)
    {
        // With a value button the square moves to the left edge, and the button fills the rest of
        // the width from the square's right edge plus its offset. It is painted before the knob,
        // so the knob covers it where they overlap.
        left = 0;
        right = h - 1;
        const MSize v = look.valueButton.states[MStateLook::Normal].GetShapeSize();
        const int32_t bh = ScaleY(v.height);
        const int32_t bTop = cy + look.valueButtonOffsetY - bh / 2;
        look.valueButton.Paint(
            control, drawer, MRect{h - 1 + look.valueButtonOffsetX, bTop, W - 1, bTop + bh - 1}, state, true);
    }
    else
    {
        // Without a value button the square is centred: W = 100 and h = 40 give columns 30 to 69.
        left = (W - h) / 2;
        right = h + left - 1;
    }
    if (look.hasBackground)
        look.imageBackground.Paint(control, drawer, MRect{left, top, right, top + h - 1}, state, true);
    // A zero size would divide by zero below. right - left + 1 equals h in both branches, so
    // testing h covers that divisor too.
    if (ih != 0 && h != 0 && iw != 0)
    {
        // The larger ratio wins, so the image fits both ways without distortion. A frame of 64 by
        // 32 in a square of 32 has the ratios 2 and 1; f is 0.5 and the body becomes 32 by 16.
        const double f = 1.0 / std::max(double(ih) / h, double(iw) / (right - left + 1));
        iw = int32_t(f * iw);
        ih = int32_t(f * ih);
    }
    // The look is shared by every knob that resolves to it, so value and arcOrigin have to be set
    // before the body and arc images are painted. Otherwise the look would still hold the numbers
    // of the knob painted before.
    look.value = value;
    const int32_t bodyTop = std::max(top, cy - ih / 2);
    const MRect body{left, bodyTop, right, bodyTop + ih - 1};
    look.arcOrigin = source.hasSource ? source.arcOrigin : 0.0;
    // The origin is a floating-point number, so it is compared with the middle, 0.5, within a
    // small tolerance. An arc that starts there gets the centre image if the look has one.
    if (look.hasCenterImage && std::fabs(look.arcOrigin - 0.5) < 0.00001)
        look.imageCenter.Paint(control, drawer, body, state, true);
    else
        look.image.Paint(control, drawer, body, state, true);
    if (look.hasArc)
        look.imageArc.Paint(control, drawer, body, state, true);
    if (look.enablePointer)
    {
        // The angle runs from baseAngle - pi/2 at value 0 to 3*pi/2 - baseAngle at value 1, and
        // 0.5 gives pi/2, straight up. With a baseAngle of pi/4 the pointer goes from the lower
        // left over the top to the lower right, leaving a gap of a quarter turn at the bottom.
        const double u =
            look.baseAngle - std::numbers::pi / 2 + (2 * std::numbers::pi - 2 * look.baseAngle) * value;
        const MSize p = look.selector.states[MStateLook::Normal].GetShapeSize();
        // y grows downwards, hence the minus sign. The offset is cut to whole pixels before the
        // ratio is applied and rounded after it: with ih = 40, a ratio of 0.8, a baseAngle of pi/4
        // and value 0, 14.14 becomes 14, then 11.2 becomes 11.
        const int32_t dy = int32_t(std::nearbyint(std::trunc(-std::sin(u) * (ih / 2)) * look.selectorRatio));
        const int32_t dx = int32_t(std::nearbyint(std::trunc(-std::cos(u) * (iw / 2)) * look.selectorRatio));
        const int32_t px = (right + left) / 2 - p.width / 2 + dx;
        const int32_t py = cy - p.height / 2 + dy;
        look.selector.Paint(control, drawer, MRect{px, py, px + p.width - 1, py + p.height - 1}, state, true);
    }

    // Texts: the label in the upper half of the content, the value in the lower half.
    MRect content, inner;
    GetContentRect(control, content, inner);
    const int32_t bx = GetMetric(XBorderInMContent);
    MColor colour = GetColor(1, control, state);
    const MColor controlColour = MColor::FromWord(control->colorize);
    // The control's own colour tints the text if the look's keys ask for it and that colour is not
    // fully transparent; its alpha is first scaled by the key's strength. Otherwise the text
    // follows the style's main colours. The colour is passed by value, so the label's tint does
    // not carry over into the value text.
    const auto tint = [&](MColor c, const MColorizeKeys& keys) {
        if (keys.changeColorByColorize > 0 && controlColour.a != 0)
        {
            MColor t = controlColour;
            t.a = uint8_t(((controlColour.a + 1) * (keys.changeColorByColorize & 255)) / 256);
            MColorizeKeys::Tint(c, t, keys.paintSaturation != 0, keys);
        }
        else
            MColorizeKeys::ColorizeToMainColors(keys, c, *this, false);
        return c;
    };
    const bool upper = control->Is(MControl::UpperCase);
    const uint8_t flags = look.centerText ? kTextCentred : kTextLeft;
    // UpperCase is changed for the label, cleared for the value text and put back at the end. A
    // return added in between would leave the control with the wrong flag.
    control->SetFlag(MControl::UpperCase, upper && look.upperCaseName);
    const int32_t middle = (content.top + content.bottom) / 2;
    drawer.AlignedTextOut(GetFont(look.fontLabel, control),
                          MRect{content.left + bx, content.top, content.right - bx, middle}, source.label,
                          flags, tint(colour, look.label), 1);
    // The alpha is reduced twice, by the look's valueAlpha and then by a fixed 180/256, so the
    // value looks fainter than the label. Adding 1 before dividing by 256 lets 255 pass unchanged:
    // from full alpha, a valueAlpha of 255 ends at 180 and one of 128 at 90.
    MColor valueColour = colour;
    valueColour.a = uint8_t(((valueColour.a + 1) * look.valueAlpha) / 256);
    // Zero skips the HSV round trip. Other values shift the brightness and stop at 0 or 255, so a
    // large setting can't wrap around.
    if (look.valueLightness != 0)
    {
        uint8_t hh, s, v;
        MColor::ToHSV(valueColour, hh, s, v);
        MColor::FromHSV(valueColour, hh, s, uint8_t(std::clamp(v + look.valueLightness, 0, 255)));
    }
    valueColour.a = uint8_t(((valueColour.a + 1) * 180) / 256);
    control->SetFlag(MControl::UpperCase, false);
    const MRect valueRect{content.left + bx, middle, content.right - bx, content.bottom};
    {
        // The inner block ends the clip right after the value text. With measuresText set the text
        // call is made even when the clip is empty; without it an empty clip skips the call.
        MClipGuard clip(drawer, valueRect, true);
        if (source.measuresText || !clip.IsEmpty())
            drawer.AlignedTextOut(GetFont(look.fontUnits, control), valueRect, source.text, flags,
                                  tint(valueColour, look.units), 1);
    }
    control->SetFlag(MControl::UpperCase, upper);
}

void MTexturedStyle::MeasureKnobTexts(MControl* control, const MString& label, const MString& valueText,
                                      int32_t& width, int32_t& height)
{
    MKnobLook& look = control->controlType == MControl::TypeRotator ? m_looks->rotator : m_looks->knob;
    const bool upper = control->Is(MControl::UpperCase);
    // A font that is missing or has no face is skipped, which leaves the caller's sizes as they
    // were. The sizes only ever grow: a width of 40 and a text of 55 give 55, and a text of 30
    // leaves 40.
    if (MFont* font = GetFont(look.fontUnits, control); font && font->GetFace())
    {
        const MSize size = font->GetTextExtent(valueText);
        width = std::max(width, size.width);
        height = std::max(height, size.height);
    }
    // The flag is set as PaintKnob sets it before it draws the label, so the label is measured and
    // drawn under the same setting.
    control->SetFlag(MControl::UpperCase, upper && look.upperCaseName);
    if (MFont* font = GetFont(look.fontLabel, control); font && font->GetFace())
    {
        const MSize size = font->GetTextExtent(label);
        width = std::max(width, size.width);
        height = std::max(height, size.height);
    }
    control->SetFlag(MControl::UpperCase, upper);
    // Unlike the flag, the font is not put back: the control comes out of this call with the label
    // font selected.
    control->SetFont(look.fontLabel);
}

void MTexturedStyle::PaintCaption(MControl* window, MDrawer& drawer)
{
    MCaptionLook* look = GetCaptionLook(window->controlType, window->GetCaptionType());
    if (!look)
        return;
    const MSize size = window->GetCurrentSize();
    // The caption text placeholder's place in the caption panel; before the first measure,
    // the caption strip's content area.
    MRect text{look->contentLeftBorder, look->contentTopBorder, size.width - 1 - look->contentRightBorder,
               look->captionImageHeight - 1 - look->contentBottomBorder};
    // A visible caption panel gives the exact place. The content rectangle of the text placeholder
    // is moved by its position in the panel and then by the panel's position in the window: (4, 2)
    // and (1, 1) together shift it by (5, 3).
    if (MCaptionData* data = GetCaptionData(window); data && data->text && data->panel->Is(MControl::Visible))
    {
        MRect outer, inner;
        GetContentRect(data->text, outer, inner);
        text = MOffsetRect(MOffsetRect(outer, data->text->position.x, data->text->position.y),
                           data->panel->position.x, data->panel->position.y);
    }
    text = MOffsetRect(text, 0, look->captionTextOffset);
    if (text.IsEmpty())
        return;
    // The flag and the font are changed inside the try block and put back after it. Both handlers
    // swallow the exception, so that code runs after a failure too. The return for an empty clip
    // comes before the first change and has nothing to undo.
    const bool upper = window->Is(MControl::UpperCase);
    const int32_t fontIndex = window->GetFontIndex();
    MClipGuard clip(drawer, text, true);
    if (clip.IsEmpty())
        return;
    try
    {
        window->SetFlag(MControl::UpperCase, window->Is(MControl::CaptionUpperCase));
        const uint8_t state = window->GetVisualState();
        // The caption's state image marks its panel: the window's own background, which its
        // children may follow, keeps its flag.
        MCaptionData* data = GetCaptionData(window);
        // Without a caption panel the window stands in for it, and its flag is read but not
        // changed.
        MControl* panel = data && data->panel ? data->panel : window;
        if (panel != window)
        {
            uint8_t alpha = 0;
            UpdateDarkBackground(look->look.Choose(state, alpha), panel);
        }
        MColor colour;
        if (look->captionTextColorBW)
        {
            // Black on an inverted caption and white otherwise, faded by the state's factor: 0.5
            // gives an alpha of 127.
            colour = IsInvertedLook(panel, state) ? Opaque(0) : Opaque(255);
            colour.a = uint8_t(std::clamp(255.0 * StateAlphaFactor(state), 0.0, 255.0));
        }
        else
            colour = GetColor(0, panel, state);
        // A font index from the definition may be out of range; it is pulled to the nearest valid
        // one, -1 to 0 for example.
        const int32_t captionFont = std::clamp(look->captionFont, 0, kFontCount - 1);
        window->SetFont(captionFont);
        MFont* font = GetFont(captionFont, window);
        // Narrows the shared text rectangle by half the free width on each side: 200 wide with a
        // caption of 120 moves both edges in by 40. A caption that is too wide leaves it alone, so
        // its start stays visible and the clip made earlier cuts off the end.
        const auto centre = [&](int32_t width) {
            const int32_t free = text.Width() - width;
            if (look->centerText && free > 0)
            {
                text.left += free / 2;
                text.right -= free / 2;
            }
        };
        if (window->HasCaptionContent())
        {
            MCaptionRef content = CaptionBarContent(window, captionFont, colour);
            MCaption& shown = *content.Get();
            int32_t w = 0, h = 0;
            shown.GetSize(content, drawer, w, h);
            // Content taller than the row gets the missing height split over both sides, with the
            // odd pixel below: 5 becomes 2 above and 3 below. The clip was made from the old
            // rectangle and does not grow with it.
            if (const int32_t grow = h - text.Height(); grow > 0)
            {
                text.top -= grow / 2;
                text.bottom += grow - grow / 2;
            }
            centre(w);
            shown.Paint(content, drawer, text, nullptr, 255);
        }
        else
        {
            if (font && font->GetFace())
                centre(font->GetTextWidth(window->GetCaption()));
            // The text starts at the left of the rectangle, so a centred caption depends on the
            // rectangle having been narrowed before this call.
            drawer.AlignedTextOut(font, text, window->GetCaption(), kTextLeftCentred, colour, 1);
        }
    }
    catch (const MException&)
    {}
    catch (...)
    {
        // An MException is dropped silently and anything else is traced. In both cases the caption
        // stays incomplete while the window's painting goes on.
        MTraceSystemException("PaintCaption");
    }
    window->SetFlag(MControl::UpperCase, upper);
    window->SetFont(fontIndex);
}

// --- part painters ---

int32_t MTexturedStyle::GetScrollBarCursor(MControl* bar, MPoint point, bool dragging, int32_t locatorStart,
                                           int32_t locatorEnd)
{
    const bool horizontal = bar->controlType == MControl::TypeHScrollBar;
    const int32_t a = horizontal ? m_looks->hscrollbar.arrowSize.width : m_looks->vscrollbar.arrowSize.height;
    const MSize size = bar->GetCurrentSize();
    const int32_t p = horizontal ? point.x : point.y;
    const int32_t length = horizontal ? size.width : size.height;
    // While dragging, the pointer may leave the locator or even the bar; testing this first keeps
    // the cursor from changing then.
    if (dragging)
        return 9;
    // The arrow areas at both ends are tested before the locator. With a length of 200, arrows of
    // 16 and a locator from 50 to 80, position 10 or 190 gives 4, 30 gives 0 and 60 gives 9.
    if (p < a || p > length - a)
        return 4;
    // An empty span, with its end before its start, makes one of the two tests true for every
    // position, so 9 is then returned only while dragging.
    if (p < locatorStart || p > locatorEnd)
        return 0;
    return 9;
}

void MTexturedStyle::PaintCheckIcon(MControl* control, MDrawer& drawer, int32_t checkState, MRect rect)
{
    (void)control;
    Looks& l = *m_looks;
    // Only the two lowest bits count: 2 is grayed, 0 is off, and 1 or 3 is on. A state of 5
    // therefore shows the on icon.
    MAlphaMask* mask = (checkState & 3) == 2 ? &l.iconGrayed : (checkState & 3) == 0 ? &l.iconOff : &l.iconOn;
    if (mask->GetWidth() <= 0 || mask->GetHeight() <= 0)
        return;
    MColor colour = drawer.GetColor(1);
    // The definition's alpha and the state's factor are combined and limited first, then scale the
    // drawer's colour. An icon alpha of 255 with a factor of 0.5 gives 127, which turns an opaque
    // colour into one with an alpha of 127.
    const double x = std::clamp(l.checkIconAlpha * double(StateAlphaFactor(drawer.GetState())), 0.0, 255.0);
    colour.a = uint8_t(((colour.a + 1) * int32_t(x)) / 256);
    drawer.DrawMaskFitted(rect, mask, MRect{0, 0, mask->GetWidth() - 1, mask->GetHeight() - 1}, 0, colour, 1,
                          MPoint{-1, -1});
}

void MTexturedStyle::PaintListRow(MControl* control, MDrawer& drawer, MRect rect, int32_t rowFlags,
                                  bool paintBackground)
{
    Looks& l = *m_looks;
    uint8_t state = drawer.GetState();
    // Bit 4 of rowFlags marks an enabled row. Without it the row is painted as disabled even when
    // the list itself is enabled.
    if (!(rowFlags & 4))
        state &= uint8_t(~MControl::StateEnabled);
    const bool menu = control->controlType == MControl::TypeMenu;
    MStateLook& row = menu ? l.menuSelector : l.listSelector;
    MStateLook& selected = menu ? l.menuSelectedItem : l.listSelectedItem;
    const bool saved = control->Is(MControl::DarkBackgroundSaved);
    // Bit 8 marks a selected row. The selected look goes down first, and the row look is laid over
    // it when a background is asked for.
    if (rowFlags & 8)
    {
        selected.Paint(control, drawer, rect, state, true);
        if (paintBackground)
            row.Paint(control, drawer, rect, state, true);
    }
    else
    {
        if (!paintBackground)
        {
            // Nothing is painted for this row, so the control's saved flag is put back. Otherwise
            // the flag set for an earlier row would carry over to this one.
            control->SetFlag(MControl::DarkBackground, saved);
            return;
        }
        row.Paint(control, drawer, rect, state, true);
    }
    uint8_t alpha = 0;
    const MStateImage& image = selected.Choose(control->GetVisualState(), alpha);
    UpdateDarkBackground(image, control);
    // In mode 2 a row inherits from the list it lies on, not from the list's parent. The saved
    // flag therefore replaces the one UpdateDarkBackground has just copied from the parent.
    if (image.shape.inversion == 2)
        control->SetFlag(MControl::DarkBackground, saved);
}

void MTexturedStyle::PaintTreeCross(MControl* control, MDrawer& drawer, MRect r, int32_t x, int32_t y,
                                    bool open)
{
    MColor line = GetColor(1, control, control->GetVisualState());
    if (m_looks->invertLineColor)
    {
        const uint8_t level = Brightness(line) >= 128 ? 0 : 255;
        line = MColor{level, level, level, line.a};
    }
    // Worked out from the line colour after any replacement above, so the two always differ
    // strongly. A line of (200, 200, 200) is first turned to black if the look inverts it, and
    // contrast is then white; without the inversion contrast is black.
    const uint8_t k = Brightness(line) >= 128 ? 0 : 255;
    const MColor contrast{k, k, k, line.a};
    const MPoint centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    const int32_t side = r.right - r.left + 1;
    // A side of 11 gives a radius of 4, and very small boxes still get a radius of 2.
    const int32_t radius = std::max(2, side / 2 - 1);
    // The gap between the cross and the box's edge grows with the box but never falls below the
    // look's setting. With a setting of 3, a side of 11 keeps 3 and a side of 20 uses 5.
    const int32_t o = std::max(m_looks->parentCrossOffset, side / 4);
    MPen pen;
    pen.width = 1;
    pen.mode = 1;
    // An open node is a ring filled with the contrast colour and has no cross. A closed one is
    // filled with the line colour, and its cross is drawn in the contrast colour to stand out from
    // it.
    if (open)
    {
        drawer.FillCircle(centre, radius, contrast, 1);
        drawer.Circle(centre, radius, line, 1);
        return;
    }
    drawer.FillCircle(centre, radius, line, 1);
    drawer.Circle(centre, radius, line, 1);
    pen.colour = contrast;
    drawer.Line(MPoint{r.left + o, y}, MPoint{r.right - o, y}, pen);
    drawer.Line(MPoint{x, r.top + o}, MPoint{x, r.bottom - o}, pen);
}

void MTexturedStyle::PaintTreeLine(MControl* control, MDrawer& drawer, int32_t x1, int32_t y1, int32_t x2,
                                   int32_t y2)
{
    MColor line = GetColor(1, control, control->GetVisualState());
    // The same replacement as in PaintTreeCross, so the connecting lines and the nodes keep one
    // colour. Change both together.
    if (m_looks->invertLineColor)
    {
        const uint8_t level = Brightness(line) >= 128 ? 0 : 255;
        line = MColor{level, level, level, line.a};
    }
    MPen pen;
    pen.colour = line;
    drawer.Line(MPoint{x1, y1}, MPoint{x2, y2}, pen);
}

namespace
{
// Shared by tabs and menu bar items. After painting, the item's image sets the control's inversion
// flag, which then holds for what is drawn on this item until the next one sets it again.
void PaintItem(MTexturedStyle& style, MListLook& look, MControl* control, MDrawer& drawer, MRect rect,
               bool selected, uint8_t state)
{
    MStateLook& painted = selected ? look.selectedItem : look.item;
    painted.Paint(control, drawer, rect, state, true);
    uint8_t alpha = 0;
    const MStateImage& image = painted.Choose(state, alpha);
    style.UpdateDarkBackground(image, control);
    // As with list rows, an inheriting item follows the control's own saved flag instead of the
    // parent's.
    if (image.shape.inversion == 2)
        control->SetFlag(MControl::DarkBackground, control->Is(MControl::DarkBackgroundSaved));
}
} // namespace

void MTexturedStyle::PaintTab(MControl* control, MDrawer& drawer, MRect rect, bool selected)
{
    PaintItem(*this, m_looks->tabset, control, drawer, rect, selected, drawer.GetState());
}

void MTexturedStyle::PaintMenuBarItem(MControl* control, MDrawer& drawer, MRect rect, bool selected,
                                      bool enabled)
{
    // The drawer's state describes the whole menu bar, so a single disabled item needs the enabled
    // bit removed from its own copy.
    uint8_t state = drawer.GetState();
    if (!enabled)
        state &= uint8_t(~MControl::StateEnabled);
    PaintItem(*this, m_looks->menubar, control, drawer, rect, selected, state);
}

void MTexturedStyle::PaintSplitter(MControl* control, MDrawer& drawer, MRect rect, int32_t orientation,
                                   bool pressed)
{
    uint8_t state = drawer.GetState();
    // The pressed argument alone decides this bit, and what the drawer's state says about it is
    // overridden. One control can thus show a single splitter as pressed while its others are not.
    // Orientation 2 selects splitterV, any other value splitterH.
    state = pressed ? uint8_t(state | MControl::StatePressed) : uint8_t(state & ~MControl::StatePressed);
    (orientation == 2 ? m_looks->splitterV : m_looks->splitterH).Paint(control, drawer, rect, state, true);
}
