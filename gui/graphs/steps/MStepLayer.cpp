/*
 * Lets the user draw a table of step values with the pointer and paints it as bars, or as the
 * waveform a generator renders from its steps. HandleEvent converts the pointer to editor
 * coordinates, StepAt finds the step and the fraction across it, and SetStep stores the value and
 * fires stepEvent. The right button resets a step or opens a menu whose choice arrives later, in a
 * callback. Held buttons and the locked step are kept per contact slot, while lastPosition is
 * shared by all contacts.
 */
#include "gui/graphs/steps/MStepLayer.h"

#include "core/errors/MException.h"
#include "graphics/drawing/MDrawer.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "modulation/generators/MSignalGenerator.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
// FillMenu attaches these to the items and the callback in RightAction compares the chosen value
// with them.
constexpr intptr_t kChoiceDefault = 1, kChoiceHelp = 2;

// The alpha of a colour scaled by a byte factor, as the bars and the waveform use it.
uint8_t ScaledAlpha(int32_t a, int32_t factor)
{
    // Adding 1 lets a full alpha give back the factor itself: 255 and 100 give 100, while 127 and
    // 80 give 40.
    return uint8_t(((a + 1) * factor) / 256);
}

// Pixel along an axis of `length` pixels from `origin` for fraction f of the visible part lo..hi.
double AxisPixel(double origin, double length, double f, double lo, double hi)
{
    // With origin 10, length 200 and the part 0.25 to 0.75 visible, fraction 0.5 lands on 110.
    // Fractions outside the part give pixels outside the axis, which the caller has to clip.
    return origin + (f - lo) * length / (hi - lo);
}
} // namespace

MStepLayer::MStepLayer() = default;
MStepLayer::~MStepLayer() = default;

// u receives the fraction along the value axis, and is written even when the result is -1. With 16
// steps a position of 0.3 gives 4.8 and so step 4.
int32_t MStepLayer::StepAt(MGraphEditor& editor, MPoint point, double* u) const
{
    const int32_t n = Count();
    const bool alongX = (stepFlags & StepsAlongX) != 0;
    const double fx = editor.PixelToFractionX(point.x), fy = editor.PixelToFractionY(point.y);
    const double p = alongX ? fx : fy;
    if (u)
        *u = alongX ? fy : fx;
    // A pointer before the first step is over none (truncation alone would give step 0).
    const double s = std::trunc(double(n) * p);
    // The negated comparison also turns away NaN, and the second test a pointer exactly at the far
    // end, where s equals n.
    if (!(p >= 0.0) || s >= double(n))
        return -1;
    return int32_t(s);
}

void MStepLayer::SetStep(MGraphEditor& editor, int32_t step, double value)
{
    // Drawing a step also stamps the selected type on it; a negative selectedType leaves the types
    // alone. This event fires before the value is written, so its handlers still find the old
    // value.
    if (generator && selectedType >= 0)
    {
        generator->StepTypes[step] = selectedType;
        MValueEventPayload typePayload;
        typePayload.sender = this;
        typePayload.value = step;
        generator->tableEvents[MSignalGenerator::EventStepTypes].ExecuteImmediately(&typePayload);
    }
    // Rounding through float means that a later conversion of the entry to float loses nothing
    // more.
    values[step] = double(float(value));
    MValueEventPayload payload;
    payload.sender = this;
    // The payload carries the step's index, so handlers have to read the new value from the table.
    payload.value = step;
    stepEvent.ExecuteImmediately(&payload);
    editor.Invalidate();
}

void MStepLayer::ResetStep(MGraphEditor& editor, int32_t step)
{
    // The menu's choice arrives some time after the step was picked, and the count may have shrunk
    // since, so the index is checked again here.
    if (step < 0 || step >= std::min(Count(), kMaxSteps))
        return;
    SetStep(editor, step, defaultValue);
}

int32_t MStepLayer::OnEvent(MGraphEditor& editor, MInputEvent& event)
{
    // Exceptions thrown while the event is handled, including those from change handlers, stop
    // here. The event then counts as handled, and whatever was written before the throw stays.
    try
    {
        return HandleEvent(editor, event);
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MStepLayer::OnEvent");
    }
    return 1;
}

int32_t MStepLayer::HandleEvent(MGraphEditor& editor, MInputEvent& event)
{
    if (Count() <= 0 || !values)
        return 0;
    const MPoint p{event.x - editor.windowPosition.x, event.y - editor.windowPosition.y};
    // Contacts outside the table share its first or last slot.
    PointerState& s = pointers[std::clamp(event.contact, 0, kPointers - 1)];
    const bool ctrl = (event.state & MInputEvent::Ctrl) != 0;
    const int32_t n = std::min(Count(), kMaxSteps);

    switch (event.type)
    {
    // A press runs on into the move code, so a plain click sets a step at once. With Ctrl held the
    // distance is still 0 at that point, and nothing changes until the pointer moves.
    case MInputEvent::LeftDown:
        s.leftHeld = 1;
        s.lockedStep = -1;
        lastPosition = p;
        [[fallthrough]];
    case MInputEvent::Move:
    {
        // The left button wins when both are held.
        if (!s.leftHeld)
            return s.rightHeld ? RightAction(editor, event, StepAt(editor, p, nullptr)) : 0;
        double u = 0.0;
        int32_t step = -1;
        double value = 0.0;
        const double range = maximum - minimum;
        if (ctrl)
        {
            // Fine dragging keeps to the step it met first, so drifting sideways doesn't touch the
            // neighbours. The next left press releases the lock.
            if (s.lockedStep < 0)
                s.lockedStep = StepAt(editor, p, nullptr);
            step = s.lockedStep < n ? s.lockedStep : -1;
            if (step < 0)
                lastPosition = p; // the pointer roams freely until it meets a step
            else
            {
                const int32_t d = (stepFlags & StepsAlongX) ? lastPosition.y - p.y : p.x - lastPosition.x;
                if (d == 0)
                    return 1;
                // One pixel is a thousandth of the range: with a range of 2, 50 pixels up, or to
                // the right when the steps run along Y, add 0.1.
                value = std::clamp(values[step] + d * 0.001 * range, minimum, maximum);
                // Back to where the drag anchored, so that a fine drag never runs out of screen.
                lastPosition = event.contact > 0 ? p : editor.SetMousePosition(lastPosition, p, false);
            }
        }
        else
        {
            step = StepAt(editor, p, &u);
            value = std::clamp(minimum + u * range, minimum, maximum);
            if (quantizationLevels >= 2 && range > 0.0)
            {
                // Both ends of the range are levels, so 5 levels make 4 intervals. In a range of 0
                // to 1, 0.6 becomes 2.4 intervals, rounds to 2 and gives 0.5.
                const double q = double(quantizationLevels - 1);
                value = minimum + std::nearbyint((value - minimum) * q / range) * range / q;
            }
        }
        if (step >= 0)
        {
            SetStep(editor, step, value);
            return 1;
        }
        return s.rightHeld ? 1 : 0;
    }
    case MInputEvent::LeftUp:
        // A release without a press seen here is not claimed.
        if (!s.leftHeld)
            return 0;
        s.leftHeld = 0;
        return 1;
    case MInputEvent::RightDown:
        s.rightHeld = 1;
        return RightAction(editor, event, StepAt(editor, p, nullptr));
    case MInputEvent::RightUp:
        if (!s.rightHeld)
            return 0;
        s.rightHeld = 0;
        return 1;
    case MInputEvent::RightDoubleClick:
        return s.rightHeld ? RightAction(editor, event, StepAt(editor, p, nullptr)) : 0;
    case MInputEvent::FocusLost:
        // The releases may go elsewhere once the focus is lost. Without this reset a button would
        // still count as held and later moves would go on drawing.
        for (PointerState& state : pointers)
            state = PointerState{};
        return 0;
    default:
        return 0;
    }
}

int32_t MStepLayer::RightAction(MGraphEditor& editor, MInputEvent& event, int32_t step)
{
    // Off the steps the event is still claimed, but nothing opens.
    if (step < 0)
        return 1;
    const uint8_t keys = event.state & (MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift);
    // Only Ctrl alone resets; Ctrl together with Alt or Shift goes on to the menu.
    if (keys == MInputEvent::Ctrl)
    {
        ResetStep(editor, step);
        return 1;
    }
    // A drag with the right button held only resets; the menu opens on a press, and its modal
    // run takes the release, so the button no longer counts as held afterwards.
    if (event.type == MInputEvent::Move)
        return 1;
    pointers[std::clamp(event.contact, 0, kPointers - 1)].rightHeld = 0;
    auto* menu = new MPopupMenuList(&editor, MString("StepMenu"));
    FillMenu(*menu);
    // The choice acts when the menu ends, on the editor and on this layer if both are still there.
    const MControlWatch watch = editor.Watch();
    menu->ShowAsync(
        [this, watch, menu, step](int32_t result) {
            // This has to come before ResetStep, because the captured layer may be gone by the
            // time the menu closes. The step is captured by value, as the pointer has moved on by
            // then.
            MGraphEditor* graphEditor = MGraphEditor::StillShowing(watch, this);
            if (result != 1 || !graphEditor)
                return;
            const intptr_t choice = intptr_t(menu->GetChosenValue());
            if (choice == kChoiceHelp)
                graphEditor->ShowHelpWindow(0, graphEditor);
            else if (choice == kChoiceDefault)
                ResetStep(*graphEditor, step);
        },
        true);
    return 1;
}

void MStepLayer::FillMenu(MPopupMenuList& menu)
{
    menu.AddItem(new MListItem(MString("Default value"), MString("Resets the parameter to its default value."),
                               MKeywords::IconIndex("reset"), kChoiceDefault));
    if (owner && !owner->GetHelpText().IsEmpty())
        menu.AddItem(new MListItem(MString("Help"), MString("Displays information about the parameter."),
                                   MKeywords::IconIndex("help"), kChoiceHelp));
}

int32_t MStepLayer::GetCursor(MGraphEditor& editor, MPoint, MCursorImage**)
{
    // Only the first slot counts here, so buttons held by contacts in other slots don't change the
    // cursor.
    if (!pointers[0].leftHeld && !pointers[0].rightHeld)
        return MControl::CursorArrow;
    return (editor.GetKeyState() & MInputEvent::Ctrl) ? MControl::CursorHollow : MControl::CursorPen;
}

void MStepLayer::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    const int32_t n = std::min(Count(), kMaxSteps);
    if (n < 1 || !values)
        return;
    const MRect& g = editor.GetGraphArea();
    const bool alongX = (stepFlags & StepsAlongX) != 0;
    const double stepLo = alongX ? editor.MinX() : editor.MinY(), stepHi = alongX ? editor.MaxX() : editor.MaxY();
    const double valueLo = alongX ? editor.MinY() : editor.MinX(), valueHi = alongX ? editor.MaxY() : editor.MaxX();
    // The bars stay one pixel inside the graph area: for an area of 0 to 101 the inner part is 1
    // to 100 and the length 100.
    const double stepLength = alongX ? g.right - g.left - 1 : g.bottom - g.top - 1;
    const double valueLength = alongX ? g.bottom - g.top - 1 : g.right - g.left - 1;
    // Guards the divisions below; written with negations so that NaN ends the paint too.
    if (!(stepHi > stepLo) || !(valueHi > valueLo) || !(maximum > minimum))
        return;
    // The width of one step at the current zoom: 300 pixels showing a quarter of 64 steps give
    // 18.75. Below one pixel no bars are drawn.
    const double w = stepLength / (stepHi - stepLo) / double(n);
    if (w < 1.0)
        return;
    const MRect inner{g.left + 1, g.top + 1, g.right - 1, g.bottom - 1};
    const MRect previous = drawer.GetClipRect();
    const MRect clip = MIntersectRect(inner, previous);
    if (clip.IsEmpty())
        return;
    // The returns above all come before this change, so restoring the clip once at the end is
    // enough.
    drawer.SetClipRect(clip);

    MColor colour = drawer.GetColor(barColourIndex);
    const uint8_t a = ScaledAlpha(colour.a, alpha);
    // Value pixels grow upwards along y, rightwards along x.
    auto valuePixel = [&](double v) {
        const double f = (v - minimum) / (maximum - minimum);
        return alongX ? g.bottom - 1 - (f - valueLo) * valueLength / (valueHi - valueLo)
                      : AxisPixel(g.left + 1, valueLength, f, valueLo, valueHi);
    };
    // Bars grow from the default value, not from the minimum, so values on either side of it point
    // in opposite directions.
    const double base = valuePixel(defaultValue);
    for (int32_t i = 0; i < n; ++i)
    {
        // Without PlainBars even and odd steps get different strengths, 100 and 80 for a full
        // alpha, which tells neighbours apart.
        colour.a = (stepFlags & PlainBars) ? a : ScaledAlpha(a, i % 2 == 0 ? 100 : 80);
        double s0, s1;
        if (alongX)
        {
            s0 = AxisPixel(g.left + 1, stepLength, double(i) / n, stepLo, stepHi);
            s1 = AxisPixel(g.left + 1, stepLength, double(i + 1) / n, stepLo, stepHi);
        }
        else
        {
            // Step 0 lies at the bottom, so the step's far edge has the smaller pixel and goes
            // into s0; the code below needs s0 to be the lower number.
            s0 = g.bottom - 1 - (double(i + 1) / n - stepLo) * stepLength / (stepHi - stepLo);
            s1 = g.bottom - 1 - (double(i) / n - stepLo) * stepLength / (stepHi - stepLo);
        }
        // Ending one pixel before the next bar's floored start lets neighbours meet without
        // overlap: edges 10.6 and 21.2 give 10 to 20.
        int32_t first = int32_t(std::floor(s0)), last = int32_t(std::floor(s1)) - 1;
        // Bars of three pixels or more give up one at each side as a gap, here 11 to 19; narrower
        // ones keep their width, as they would vanish.
        if (last - first + 1 >= 3)
        {
            ++first;
            --last;
        }
        const double v = valuePixel(values[i]);
        const int32_t lo = int32_t(std::lround(std::min(v, base))), hi = int32_t(std::lround(std::max(v, base)));
        MRect bar = alongX ? MRect{first, lo, last, hi} : MRect{lo, first, hi, last};
        bar = MIntersectRect(bar, inner);
        if (!bar.IsEmpty())
            drawer.FillRectangle(bar, colour, int32_t(MBlendMode::AlphaBlend));
    }
    drawer.SetClipRect(previous);
}

// --- the generator's view ---

MStepSequenceLayer::MStepSequenceLayer()
{
    points.SetCapacity(32);
}
MStepSequenceLayer::~MStepSequenceLayer() = default;

void MStepSequenceLayer::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    if (!generator)
    {
        MStepLayer::Paint(editor, drawer);
        return;
    }
    // Rendered afresh at every paint, so changed steps need no more than a repaint to show.
    generator->RenderSteps(generator->edited, waveform, 1.0);
    const MRect& g = editor.GetGraphArea();
    const MRect previous = drawer.GetClipRect();
    const MRect clip = MIntersectRect(g, previous);
    if (clip.IsEmpty())
        return;
    drawer.SetClipRect(clip);
    MColor colour = GetColor(drawer);
    const uint8_t a = std::max<uint8_t>(colour.a, 1);
    const double lo = editor.MinY(), hi = editor.MaxY();
    // Sample 0 sits at 0.5 of the Y view, since -1..1 is shown as 0..1. With the whole view on
    // rows 0 to 200 the base is row 100.
    const int32_t baseRow = int32_t(std::lround(g.bottom - (g.bottom - g.top) * (0.5 - lo) / (hi - lo)));
    const int64_t columns = int64_t(g.right) - g.left + 1;
    points.SetCount(0);
    int64_t previousIndex = -1;
    for (int32_t x = clip.left; x <= clip.right; ++x)
    {
        // Counted from the graph's left edge, not the clip's, so a partial repaint maps a column
        // to the same index. The 64-bit product can't overflow, and the last column stays inside
        // the waveform.
        const int64_t index = std::min<int64_t>((int64_t(x) - g.left) * kWaveformSize / columns, kWaveformSize - 1);
        float v;
        if (previousIndex < 0 || index <= previousIndex)
            v = waveform[index]; // the first column, or one with no new samples: its own sample
        else
        {
            // Takes the largest of the samples passed since the previous column, so a narrow peak
            // isn't skipped. At four samples per column, column 3 covers 9 to 12.
            v = waveform[previousIndex + 1];
            for (int64_t k = previousIndex + 2; k <= index; ++k)
                v = std::max(v, waveform[k]);
        }
        previousIndex = index;
        const double c = std::clamp(double(v), -1.0, 1.0);
        // With the whole view on rows 0 to 200, a sample of 0.5 becomes 0.75 and lands on row 50.
        const double row = g.bottom - (g.bottom - g.top) * ((c + 1.0) / 2.0 - lo) / (hi - lo);
        points.Add(MPointF{double(x), row});
    }
    MGraphColors fill;
    fill.color1 = fill.color2 = colour;
    fill.color1.a = fill.color2.a = ScaledAlpha(a, 100);
    // The fill goes first so that the outline drawn after it stays on top at its full strength.
    drawer.PaintHorizontalGraph(points, baseRow, fill, int32_t(MBlendMode::AlphaBlend), MPoint{});
    MPen pen;
    pen.colour = colour;
    pen.colour.a = a;
    pen.width = std::max(1, drawer.ScaleX(2));
    drawer.PaintHorizontalPolyLine(points, pen, MPoint{});
    drawer.SetClipRect(previous);
}
