/*
 * Edits two values at once by moving a handle over a rectangle: X is the control's main value and
 * Y its top value. Mouse events enter at OnEvent and go to the shared gesture handler, for which
 * the Knob methods supply the pad's behaviour, while keys are handled in OnEvent itself. Painting
 * and dragging both measure against GetPadRect, and both apply the same vertical flip and circle
 * limit, so the handle, the weights and the mouse agree. A drag has to begin with KnobDragBegin,
 * which stores the press point, the values Escape restores and the axis locks that later steps
 * read.
 */
#include "gui/controls/values/MXYPad.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/text/MFont.h"
#include "modular/macros/MXYPadWeights.h"
#include "params/values/MValue.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>
#include <cmath>

namespace
{
// Modifiers that make KnobWheel leave the wheel alone.
constexpr uint8_t kModifiers = MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift;

// Clamps before narrowing to 8 bits; an alpha of 300 would otherwise wrap to 44.
MColor WithAlpha(MColor c, int32_t alpha)
{
    c.a = uint8_t(std::clamp(alpha, 0, 255));
    return c;
}

} // namespace

// X goes to the base class as the main value and Y becomes the top value, so a topValue argument
// of true means Y throughout this class.
MXYPad::MXYPad(MControl* parent, const MString& id, const MString& xName, MTypedValue* x,
               const MString& yName, MTypedValue* y, bool ownsX, bool ownsY, int32_t pointCount)
    : MValueControl(parent, id, x, ownsX), m_xName(xName), m_yName(yName)
{
    controlType = kType;
    // X and Y are no interval: the pad never swaps them. Y is bound only after the flag is set,
    // since binding it at construction would swap a Y below X at once.
    valueFlags |= KeepOrder;
    SetTopValue(y, ownsY);
    SetPointCount(pointCount);
}

// Four points make a square pad, any other count a circle. An unchanged count returns early and
// keeps captions and colours; a new count gives every point a fresh colour, replacing colours set
// before. Negative counts become 0.
void MXYPad::SetPointCount(int32_t n)
{
    n = std::max(n, int32_t(0));
    if (n == GetPointCount())
        return;
    modeFlags = uint8_t(n != 4 ? modeFlags | CircleMode : modeFlags & ~CircleMode);
    pointCaptions.resize(size_t(n), MCaptionRef(MString(), 24));
    m_colours.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
    {
        MColor c = MColor::FromRGBA(0, 0, 0, 255);
        // Spreads the hues evenly over the colour wheel: 4 points get 0, 0.25, 0.5 and 0.75. Hue 1
        // is not reached, as it would repeat the first colour. With n = 0 the loop does not run,
        // so nothing is divided by zero.
        MColor::FromHSVFloat(c, float(double(i) / n), 0.5f, 0.5f);
        m_colours[size_t(i)] = c;
    }
}

// Moves a point outside the inscribed circle straight toward the centre until it lies on the rim.
// The corner (1, 1) becomes (1, 1) around the centre, with length 1.414, and ends at about (0.854,
// 0.854). Points inside keep their place, and the test also keeps a length of 0 out of the
// division.
void MXYPad::PullIntoCircle(double& x, double& y)
{
    double ux = 2 * x - 1, uy = 2 * y - 1;
    const double length = std::sqrt(ux * ux + uy * uy);
    if (length > 1)
    {
        ux /= length;
        uy /= length;
    }
    x = 0.5 * ux + 0.5;
    y = 0.5 * uy + 0.5;
}

// Scales the point's normalized place from MXYPadWeights to pixels, the same class that supplies
// the weights in Paint, so the drawn points match the mixing.
MPoint MXYPad::GetPointPosition(int32_t i)
{
    double x, y;
    MXYPadWeights::Position(GetPointCount(), i, x, y);
    const MRect pad = GetPadRect();
    return MPoint{pad.left + int32_t(std::lround(x * (pad.right - pad.left))),
                  pad.top + int32_t(std::lround(y * (pad.bottom - pad.top)))};
}

// The area the handle moves in. With names painted at the edges it gives up a strip of one text
// line on the left for Y and at the bottom for X, each only if that name is not empty. Without a
// usable font the strip shrinks to the scaled single unit.
MRect MXYPad::GetPadRect()
{
    MRect pad = GetPaintContentRect();
    if ((padFlags & PaintAxisLabels) && (padFlags & LabelsAtEdges))
    {
        MStyleBase* style = GetStyleInstance();
        MFont* font = style ? style->GetFont(GetFontIndex(), this) : nullptr;
        const int32_t line =
            (font && font->GetFace() ? font->GetTextExtent(MString("X")).height : 0) + ScaleLength(1);
        if (!m_yName.IsEmpty())
            pad.left += line;
        if (!m_xName.IsEmpty())
            pad.bottom -= line;
    }
    return pad;
}

// Uses the horizontal scale for vertical lengths too, and returns n unscaled when there is no
// style.
int32_t MXYPad::ScaleLength(int32_t n)
{
    MStyleBase* style = GetStyleInstance();
    return style ? style->ScaleX(n) : n;
}

// Gives the handle's pixel position rather than the values themselves, or (-1, -1) when either
// value is missing. Y is flipped for YGrowsUp because pixel rows count downwards.
MPoint MXYPad::GetValues()
{
    MTypedValue* vx = GetValue();
    MTypedValue* vy = GetTopValue();
    if (!vx || !vy)
        return MPoint{-1, -1};
    double x = vx->GetNormalized(), y = vy->GetNormalized();
    if (modeFlags & YGrowsUp)
        y = 1 - y;
    if (modeFlags & CircleMode)
        PullIntoCircle(x, y);
    const MRect pad = GetPadRect();
    return MPoint{pad.left + int32_t(x * (pad.right - pad.left + 1)),
                  pad.top + int32_t(y * (pad.bottom - pad.top + 1))};
}

// Splits the pad along a 45 degree line through its top right corner. On a pad from 0 to 100, the
// point (20, 30) gives 30 < 80 and is upper left, while (80, 70) gives 70 < 20 and is not. Points
// on the line count as lower right. The upper left half stands for Y, the other for X.
bool MXYPad::UpperLeft(MPoint p)
{
    const MRect pad = GetPadRect();
    return p.y - pad.top < pad.right - p.x;
}

void MXYPad::WriteXY(double x, double y)
{
    SetPositionClamped(x, false);
    SetPositionClamped(y, true);
}

// --- painting ---

void MXYPad::PaintGrid(MDrawer& drawer, MColor colour, const MRect& r)
{
    // The grid is much fainter than the given colour: an alpha of 255 becomes 256 * 5 / 32 = 40.
    const MPen pen{WithAlpha(colour, ((colour.a + 1) * 5) / 32), 1, int32_t(MBlendMode::AlphaBlend)};
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Quarter lines in integer arithmetic: for a width of 100 the offsets are 25, 50 and 75, with
    // the last line one pixel beyond the right edge.
    for (int32_t x :
         {r.left, r.left + (w + 1) / 4, r.left + (2 * w + 2) / 4, r.left + (3 * w + 3) / 4, r.right + 1})
        drawer.Line(MPoint{x, r.top}, MPoint{x, r.bottom}, pen);
    // Measured upward from the bottom, so rounding remainders gather at the top.
    for (int32_t y :
         {r.bottom, r.bottom - (h + 1) / 4, r.bottom - (h + 1) / 2, r.bottom - (3 * h + 3) / 4, r.top - 1})
        drawer.Line(MPoint{r.left, y}, MPoint{r.right, y}, pen);
}

// Turns the normalized origin into pixels. The flip comes before the clamp, so with YGrowsUp an
// origin of 0.25 in Y lies at 0.75 of the height from the top.
MPoint MXYPad::AxisOrigin(const MRect& pad) const
{
    const int32_t width = pad.right - pad.left, height = pad.bottom - pad.top;
    const double oy = (modeFlags & YGrowsUp) ? 1 - axisOrigin[1] : axisOrigin[1];
    return MPoint{pad.left + int32_t(std::lround(std::clamp(axisOrigin[0], 0.0, 1.0) * width)),
                  pad.top + int32_t(std::lround(std::clamp(oy, 0.0, 1.0) * height))};
}

void MXYPad::PaintAxes(MDrawer& drawer, MColor colour, const MRect& pad)
{
    const int32_t blend = int32_t(MBlendMode::AlphaBlend);
    // An origin of (0, 0), within rounding, means there are no inner axes; a single non-zero
    // coordinate is enough to have them.
    const bool axes = std::fabs(axisOrigin[0]) >= 1e-10 || std::fabs(axisOrigin[1]) >= 1e-10;
    const MPoint at = AxisOrigin(pad);
    if (axes && (modeFlags & AxisArrows))
    {
        const MPen pen{colour, 1, blend};
        drawer.Line(MPoint{at.x, pad.top}, MPoint{at.x, pad.bottom}, pen);
        drawer.Line(MPoint{pad.left, at.y}, MPoint{pad.right, at.y}, pen);
        // Each arrowhead has its tip on the pad's edge, is 2 * a long and spreads a to either side
        // of the axis.
        const int32_t a = ScaleLength(2);
        // Arrowheads at the four ends, pointing outwards.
        drawer.FillTriangle(MPoint{at.x, pad.top}, MPoint{at.x - a, pad.top + 2 * a},
                            MPoint{at.x + a, pad.top + 2 * a}, colour, blend);
        drawer.FillTriangle(MPoint{at.x, pad.bottom}, MPoint{at.x - a, pad.bottom - 2 * a},
                            MPoint{at.x + a, pad.bottom - 2 * a}, colour, blend);
        drawer.FillTriangle(MPoint{pad.left, at.y}, MPoint{pad.left + 2 * a, at.y - a},
                            MPoint{pad.left + 2 * a, at.y + a}, colour, blend);
        drawer.FillTriangle(MPoint{pad.right, at.y}, MPoint{pad.right - 2 * a, at.y - a},
                            MPoint{pad.right - 2 * a, at.y + a}, colour, blend);
    }
    if (!(padFlags & PaintAxisLabels))
        return;
    MStyleBase* style = GetStyleInstance();
    MFont* font = style ? style->GetFont(GetFontIndex(), this) : nullptr;
    if (!font || !font->GetFace())
        return;
    // Names move to the pad's edges when asked to, and also when there are no inner axes they
    // could stand beside. GetAxisNameRects repeats this choice and the offsets below, so a change
    // here has to be made there as well.
    const bool edges = (padFlags & LabelsAtEdges) != 0 || !axes;
    const int32_t gap = ScaleLength(2);
    // X at the right end of its axis (or of the pad), Y at the top of its axis (or of the pad).
    const int32_t xBottom = edges ? pad.bottom - gap : at.y - gap;
    drawer.AlignedTextOut(font, MRect{pad.left, pad.top, pad.right - gap, xBottom}, m_xName, 2 | 4 | 16,
                          colour, blend);
    const int32_t yLeft = edges ? pad.left + gap : at.x + gap;
    drawer.AlignedTextOut(font, MRect{yLeft, pad.top + gap, pad.right, pad.bottom}, m_yName, 16, colour,
                          blend);
}

void MXYPad::PaintContent(MDrawer& drawer)
{
    Paint(drawer, drawer.GetColor(0), true, true);
}

// Draws from back to front: axes and grid or the circle, the points with their lines, the handle,
// then the readout. Nothing is painted without both values or with fewer than 3 points. With
// paintAll off only the handle is left out; with colouredLines off the points use the given
// colour.
void MXYPad::Paint(MDrawer& drawer, MColor colour, bool colouredLines, bool paintAll)
{
    const int32_t n = GetPointCount();
    MTypedValue* vx = GetValue();
    MTypedValue* vy = GetTopValue();
    if (!vx || !vy || n < 3)
        return;
    const MPoint handle = GetValues();
    const MRect pad = GetPadRect();
    const int32_t width = pad.right - pad.left, height = pad.bottom - pad.top;
    // The weights of the handle's spot on the pad, as the macros mix their banks there.
    std::vector<double> weights(static_cast<size_t>(n));
    // Repeats the flip and the circle limit of GetValues, so that the weights belong to the spot
    // where the handle is drawn.
    double x = vx->GetNormalized(), y = vy->GetNormalized();
    if (modeFlags & YGrowsUp)
        y = 1 - y;
    if (modeFlags & CircleMode)
        PullIntoCircle(x, y);
    // weightingExponent is dereferenced here without a test, so it has to be set before the pad is
    // painted.
    MXYPadWeights::Weights(n, x, y, weights.data(), *weightingExponent);
    const int32_t blend = int32_t(MBlendMode::AlphaBlend);
    if (!(modeFlags & CircleMode))
    {
        PaintAxes(drawer, colour, pad);
        PaintGrid(drawer, colour, pad);
    }
    else
        drawer.Circle(MPoint{(pad.left + pad.right) / 2, (pad.top + pad.bottom) / 2},
                      std::min(width, height) / 2, WithAlpha(colour, (colour.a * 50 + 50) / 256), blend);
    for (int32_t i = 0; i < n; ++i)
    {
        const MPoint point = GetPointPosition(i);
        // A point colour with alpha 0 stands for no colour of its own and falls back to the given
        // one.
        MColor c = colouredLines && m_colours[size_t(i)].a != 0 ? m_colours[size_t(i)] : colour;
        // The weight fades the line: alpha 255 with a weight of 0.5 gives 127. The clamp also
        // covers weights outside 0..1.
        const int32_t alpha = int32_t(std::clamp(c.a * weights[size_t(i)], 0.0, 255.0));
        // Drawn before the weight test, so on a circle every point stays visible even when its
        // line is skipped.
        if (modeFlags & CircleMode)
            drawer.FillCircle(point, ScaleLength(6), c, blend);
        if (weights[size_t(i)] < 1e-5 || alpha == 0)
            continue;
        drawer.Line(point, handle, MPen{WithAlpha(c, alpha), 1, blend});
    }
    if (paintAll)
        drawer.FillCircle(handle, ScaleLength(4), colour, blend);
    if (padFlags & PaintValueText)
    {
        MString lines[2] = {vx->GetText(), vy->GetText()};
        if (padFlags & NamesInValueText)
            for (int32_t i = 0; i < 2; ++i)
            {
                MString named = i == 0 ? m_xName : m_yName;
                named.Append(MString(" = "));
                named.Append(lines[i]);
                lines[i] = named;
            }
        MString text = lines[0];
        text.Append(MString("\n"));
        text.Append(lines[1]);
        MStyleBase* style = GetStyleInstance();
        MFont* font = style ? style->GetFont(GetFontIndex(), this) : nullptr;
        if (!font || !font->GetFace())
            return;
        // The readout beside the handle, inside the pad, on the side where it covers neither
        // axis name: below the handle unless that side has no room or holds a name.
        int32_t textWidth = 0, lineHeight = 0;
        for (const MString& line : lines)
        {
            const MSize extent = font->GetTextExtent(line);
            textWidth = std::max(textWidth, extent.width);
            lineHeight = std::max(lineHeight, extent.height);
        }
        const int32_t textHeight = 2 * lineHeight, gap = ScaleLength(6);
        // Centres the text on the handle and then pushes it back into the pad: with a pad from 0
        // to 100, a text width of 40 and the handle at 95, the left edge moves from 75 to 60. The
        // inner max keeps the upper bound from falling below the lower one when the text is wider
        // than the pad, which std::clamp does not allow.
        const int32_t left =
            std::clamp(handle.x - textWidth / 2, pad.left, std::max(pad.left, pad.right - textWidth));
        const MRect below{left, handle.y + gap, left + textWidth, handle.y + gap + textHeight};
        const MRect above{left, handle.y - gap - textHeight, left + textWidth, handle.y - gap};
        MRect names[2];
        const int32_t named = GetAxisNameRects(*font, pad, names);
        // Checks height and overlap only, since the left edge has already been limited.
        const auto fits = [&](const MRect& r) {
            if (r.top < pad.top || r.bottom > pad.bottom)
                return false;
            for (int32_t i = 0; i < named; ++i)
                if (!MIntersectRect(r, names[i]).IsEmpty())
                    return false;
            return true;
        };
        // Above is used only when it fits and below does not. If neither fits, the text stays
        // below.
        const MRect r = fits(below) || !fits(above) ? below : above;
        drawer.AlignedTextOut(font, r, text, 1, WithAlpha(colour, (colour.a * 150 + 150) / 256), blend);
    }
}

// Estimates the boxes of the axis names as PaintAxes places them, for the readout to avoid. It
// fills both entries and returns 2, or returns 0 and leaves them untouched; a circle has no names
// because Paint does not call PaintAxes for it.
int32_t MXYPad::GetAxisNameRects(MFont& font, const MRect& pad, MRect names[2])
{
    if (!(padFlags & PaintAxisLabels) || (modeFlags & CircleMode))
        return 0;
    const MPoint at = AxisOrigin(pad);
    const bool axes = std::fabs(axisOrigin[0]) >= 1e-10 || std::fabs(axisOrigin[1]) >= 1e-10;
    const bool edges = (padFlags & LabelsAtEdges) != 0 || !axes;
    const int32_t gap = ScaleLength(2);
    const MSize x = font.GetTextExtent(m_xName), y = font.GetTextExtent(m_yName);
    const int32_t xBottom = edges ? pad.bottom - gap : at.y - gap;
    names[0] = MRect{pad.right - gap - x.width, xBottom - x.height, pad.right - gap, xBottom};
    const int32_t yLeft = edges ? pad.left + gap : at.x + gap;
    names[1] = MRect{yLeft, pad.top + gap, yLeft + y.width, pad.top + gap + y.height};
    return 2;
}

// --- input ---

bool MXYPad::KnobAsksText(const MInputEvent& event, MPoint)
{
    return (valueFlags & TextEntryAllowed) && (event.state & MInputEvent::Shift);
}

// Dereferences both values untested; OnEvent hands events to the gesture only when both exist. The
// current values are saved for Escape, and locks left from the last drag are cleared before new
// ones are chosen.
void MXYPad::KnobDragBegin(const MInputEvent& event, MPoint p, bool)
{
    m_press = p;
    m_savedX = GetValue()->GetNormalized();
    m_savedY = GetTopValue()->GetNormalized();
    padFlags = uint8_t((padFlags & ~(XLocked | YLocked)) | Dragging);
    // Alt limits the drag to one axis, chosen once from the press point: a press in the upper left
    // half locks X and so edits Y. Crossing the diagonal later does not change the choice.
    if (event.state & MInputEvent::Alt)
        padFlags |= UpperLeft(p) ? XLocked : YLocked;
    BeginGesture();
}

// Adds the movement since m_press to the current values, so the handle does not jump to the
// pointer at the press. This is why m_press has to move on after every step; otherwise the same
// distance would be added again.
void MXYPad::KnobDragStep(const MInputEvent& event, MPoint p, bool fine)
{
    double dx = m_press.x - p.x, dy = m_press.y - p.y;
    // Fine dragging covers a fifth of the normal distance.
    if (fine)
    {
        dx *= 0.2;
        dy *= 0.2;
    }
    const MRect pad = GetPadRect();
    double x = GetValue()->GetNormalized(), y = GetTopValue()->GetNormalized();
    // The full range takes at least 200 pixels, so a small pad is not too sensitive: on a pad 100
    // pixels wide a move of 20 changes X by 0.1, and on one 500 wide that takes 50. Since dx is
    // the press minus the new point, subtracting it makes a move to the right raise X.
    if (!(padFlags & XLocked))
        x -= dx / std::max(200, pad.right - pad.left + 1);
    // Pixel rows grow downwards, so with YGrowsUp the sign is turned and an upward move raises Y.
    if (!(padFlags & YLocked))
        y -= ((modeFlags & YGrowsUp) ? -dy : dy) / std::max(200, pad.bottom - pad.top + 1);
    // Limits the values themselves, not just their drawing, so a drag on a circle cannot store a
    // corner position.
    if (modeFlags & CircleMode)
        PullIntoCircle(x, y);
    WriteXY(x, y);
    // The next step measures from the point SetMousePosition returns rather than from p directly.
    if (p.x != m_press.x || p.y != m_press.y)
        m_press = SetMousePosition(m_press, p, event.contact != 0);
}

// Closes the gesture that KnobDragBegin opened. The axis locks stay set and are cleared by the
// next begin.
void MXYPad::KnobDragEnd(const MInputEvent&, MPoint)
{
    EndGesture();
    padFlags &= uint8_t(~Dragging);
}

// Each notch moves four fine steps, on Y in the upper left half and on X elsewhere. With a
// modifier held the wheel is declined.
bool MXYPad::KnobWheel(const MInputEvent& event, MPoint p, bool)
{
    if (event.state & kModifiers)
        return false;
    StepValue(WheelNotches(event.delta) * 4, UpperLeft(p));
    return true;
}

// Resets both values, or with Alt only the one of the half under the pointer. The change is
// reported once, after both resets, so handlers do not see a half-reset pair.
bool MXYPad::KnobReset(const MInputEvent& event, MPoint p)
{
    const bool alt = (event.state & MInputEvent::Alt) != 0;
    if (!alt || !UpperLeft(p))
        GetValue()->Reset();
    if (!alt || UpperLeft(p))
        GetTopValue()->Reset();
    ExecuteOnChange();
    Actualise();
    return true;
}

// Without both values everything goes to the base class, which is what allows the code below and
// the Knob methods to use them untested. Leaving the switch by break also ends in the base class;
// returning 1 marks the event as consumed.
int32_t MXYPad::OnEvent(MInputEvent& event)
{
    MTypedValue* vx = GetValue();
    MTypedValue* vy = GetTopValue();
    if (!vx || !vy)
        return MControl::OnEvent(event);
    // Makes the point relative to this control, the coordinates GetPadRect and UpperLeft work in.
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    const bool ctrl = (event.state & MInputEvent::Ctrl) != 0;
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    case MInputEvent::MiddleDown:
    case MInputEvent::LeftDoubleClick:
        return m_gesture.OnEvent(event, p, *this);
    case MInputEvent::Move:
    case MInputEvent::Wheel:
        if (m_gesture.OnEvent(event, p, *this))
            return 1;
        break;
    case MInputEvent::LeftUp:
        // A release whose press did not belong to this pad is consumed without reaching the
        // gesture.
        if (!Is(LeftPressed))
            return 1;
        m_gesture.OnEvent(event, p, *this);
        return 1;
    case MInputEvent::MiddleUp:
        m_gesture.OnEvent(event, p, *this);
        return 1;
    case MInputEvent::RightDown:
    case MInputEvent::RightDoubleClick:
        m_gesture.OnEvent(event, p, *this);
        return 1;
    case MInputEvent::RightUp:
        if (!m_gesture.OnEvent(event, p, *this))
        {
            ExecuteOnChange();
            Actualise();
        }
        return 1;
    // The gesture is told so that it can react to the loss, and the base class still gets the
    // event.
    case MInputEvent::FocusLost:
        m_gesture.OnEvent(event, p, *this);
        break;
    case MInputEvent::KeyDown: {
        // Arrow keys move 10 fine steps, or 1 with Ctrl.
        const int32_t step = ctrl ? 1 : 10;
        switch (event.key)
        {
        case MVirtualKey::Escape:
        case MVirtualKey::Back:
            // Outside a drag there are no current saved values, so the key goes on to the base
            // class.
            if (!(padFlags & Dragging))
                break;
            // Puts back the values from the start of the drag. Dragging stays set until
            // KnobDragEnd.
            vx->SetNormalized(m_savedX);
            vy->SetNormalized(m_savedY);
            ExecuteOnChange();
            Actualise();
            return 1;
        case MVirtualKey::End:
            // Keys carry no useful point of their own, so the half under the mouse pointer decides
            // whether End and Home set X or Y.
            SetPositionClamped(1.0, UpperLeft(GetMousePosition()));
            return 1;
        case MVirtualKey::Home:
            SetPositionClamped(0.0, UpperLeft(GetMousePosition()));
            return 1;
        case MVirtualKey::Left:
            StepValue(-step, false);
            return 1;
        case MVirtualKey::Right:
            StepValue(step, false);
            return 1;
        case MVirtualKey::Down:
            StepValue(-step, true);
            return 1;
        case MVirtualKey::Up:
            StepValue(step, true);
            return 1;
        default:
            break;
        }
        break;
    }
    case MInputEvent::KeyUp:
        // Releases are matched to the keys handled above; for Escape and Backspace this depends on
        // the drag still running.
        if (ConsumesKeyUp(event.key, (padFlags & Dragging) != 0))
            return 1;
        break;
    default:
        break;
    }
    return MControl::OnEvent(event);
}

// The link cursor announces that a click would open the text entry, so it needs the same
// permission and Shift key that KnobAsksText checks. It takes precedence over the drag cursor.
int32_t MXYPad::GetCursor(MPoint, MCursorImage**)
{
    MControl* win = GetWindowControl();
    if ((valueFlags & TextEntryAllowed) && win && win->IsNative() &&
        (win->GetKeyState() & MInputEvent::Shift))
        return CursorLink;
    return (padFlags & Dragging) ? CursorHollow : CursorMove;
}

bool MXYPad::GetHelp(MXMLItem& node)
{
    const bool result = MControl::GetHelp(node);
    SetHelpKind(node, "", "XY pad lets you edit 2 values at once using the 2 dimensions of the screen.");
    static const char* const kHalf =
        "If the mouse cursor is in the lower/right half of the XY pad, only X value will "
        "be edited. If it is in the upper/left half, only Y value will be edited.";
    // Passing true for half appends the sentence about the two halves, for the actions in which
    // the pointer's place selects the value. Such texts end in a space so that the sentence can
    // follow directly.
    const auto line = [&node](const char* text, bool half) {
        MString s = MString::FromCString(text);
        if (half)
            s.Append(MString::FromCString(kHalf));
        AddHelpItem(node, s);
    };
    line("<control>Click and drag using the left mouse button</control> to change the values.", false);
    line("<control>Hold Alt and click and drag using the left mouse button</control> to change only one of "
         "the "
         "values. ",
         true);
    line("<control>Hold Ctrl and click and drag using the left mouse button</control>, or use <control>arrow "
         "keys</control> or <control>mouse wheel</control> to modify the values more precisely.",
         false);
    line("<control>Click using the right mouse button</control> the select the default values.", false);
    line("<control>Hold Alt and click using the right mouse button</control> the select the default value "
         "for one "
         "of the coordinates. ",
         true);
    line("<control>Home key</control> sets the minimal possible value, conversely <control>end key</control> "
         "sets "
         "the maximal one. ",
         true);
    line("<control>Esc or Backspace keys</control> restore the original value when either one is pressed "
         "during "
         "dragging.",
         false);
    // Listed only when text entry is allowed, so the help does not offer a gesture the pad would
    // ignore.
    if (valueFlags & TextEntryAllowed)
        line("<control>Shift + left mouse button</control> or <control>double-click using left mouse "
             "button</control> lets you edit the values as text. You can use the virtual keyboard or type on "
             "your "
             "computer keyboard. ",
             true);
    return result;
}
