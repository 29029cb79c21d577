// The EQ band graph's input: hit tests, drags of points and handles, keys and wheel.

#include "gui/graphs/eq/MEqBandGraph.h"

#include "core/text/MFormatter.h"
#include "dsp/filters/MEqShape.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBitmap.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/styles/MStyle.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
// Change of a 0..1 value per pixel of drag: the full range takes 200 pixels, or 2000 with Ctrl.
constexpr double kStep = 0.005, kFineStep = 0.0005;

// Takes editor-relative coordinates; the right and bottom edges count as outside. Presses and the
// wheel are tested with it, moves and the left release are not, so a drag can go on beyond the
// editor.
bool InClient(MGraphEditor& editor, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < editor.size.width && y < editor.size.height;
}

// Returns the lowest index that passes, or -1. Where handles overlap, the lower band is taken,
// which is also the one painted on top.
template <class Test> int32_t FirstBand(std::vector<std::unique_ptr<MEqBandSet>>& bands, Test test)
{
    for (int32_t i = 0; i < int32_t(bands.size()); ++i)
        if (test(*bands[size_t(i)]))
            return i;
    return -1;
}
} // namespace

int32_t MEqBandGraph::HitPoint(int32_t x, int32_t y)
{
    auto& bands = Bands();
    // The target is a square reaching one and a half radii to each side, 12 pixels for a radius of
    // 8, so it is larger than the drawn disc.
    const int32_t reach = 3 * scaledRadius / 2;
    int32_t lastHit = -1;
    for (int32_t i = 0; i < int32_t(bands.size()); ++i)
    {
        const MPoint p = PixelOf(*bands[size_t(i)], false);
        if (std::abs(p.x - x) <= reach && std::abs(p.y - y) <= reach)
        {
            // The first enabled hit ends the search. A disabled one is merely remembered, so it
            // cannot cover an enabled band at the same place; among disabled hits the highest
            // index wins.
            if (bands[size_t(i)]->enabled)
                return i;
            lastHit = i;
        }
    }
    return lastHit;
}

// The whole strip between the far ends of both handles counts, not just the drawn grips, and it
// runs through the point itself, so callers try HitPoint first. A negative pointer makes this a
// pure query; a valid one also records the grabbed side for OnMove.
int32_t MEqBandGraph::HitWidthHandle(MGraphEditor& editor, int32_t pointer, int32_t x, int32_t y,
                                     bool pressed)
{
    int32_t nearPixels, travel;
    Near(editor, nearPixels, travel);
    const int32_t far = nearPixels + travel;
    const int32_t hit = FirstBand(Bands(), [&](const MEqBandSet& band) {
        const MPoint p = PixelOf(band, false);
        return band.enabled && HasWidth(band) && std::abs(p.y - y) <= scaledRadius &&
               std::abs(p.x - x) <= far;
    });
    // A one-sided layer records 1 whichever side was pressed, and OnMove relies on that for its
    // sign.
    if (hit >= 0 && pointer >= 0 && pointer < kPointers)
        drags[pointer].side =
            (!pressed || (handleFlags & WidthOneSided) || x < PixelOf(*Bands()[size_t(hit)], false).x) ? 1
                                                                                                       : 0;
    return hit;
}

int32_t MEqBandGraph::HitDynamicHandle(MGraphEditor& editor, int32_t pointer, int32_t x, int32_t y,
                                       bool pressed)
{
    const bool up = handleFlags & DynamicHandleUp, down = handleFlags & DynamicHandleDown;
    if (!(handleFlags & ShowDynamicHandles) || (!up && !down))
        return -1;
    int32_t nearPixels, travel;
    Near(editor, nearPixels, travel);
    const int32_t far = nearPixels + travel;
    // The strip is scaledRadius wide to each side of the point. With both handles allowed it
    // reaches far in both directions; with one it starts at the point's own row and goes one way.
    const int32_t hit = FirstBand(Bands(), [&](const MEqBandSet& band) {
        const MPoint p = PixelOf(band, false);
        if (!band.enabled || !HasGain(band) || !band.dynamicEnabled || std::abs(p.x - x) > scaledRadius)
            return false;
        // Above the point for the upper handle, below it for the lower one.
        const int32_t above = p.y - y;
        return up && down ? std::abs(above) <= far
                          : (up ? above >= 0 && above <= far : -above >= 0 && -above <= far);
    });
    if (hit >= 0 && pointer >= 0 && pointer < kPointers)
        drags[pointer].side =
            (!pressed || (handleFlags & DynamicOneSided) || y < PixelOf(*Bands()[size_t(hit)], false).y) ? 1
                                                                                                         : 0;
    return hit;
}

// Immediate handlers run before this returns, so callers leave their Lock() block first: a handler
// that took the same std::mutex would otherwise lock it twice on one thread.
void MEqBandGraph::Raise(MValueEvent& event, int32_t band, bool post)
{
    MValueEventPayload payload;
    payload.sender = this;
    payload.value = band;
    if (post)
        event.Post(nullptr, payload);
    else
        event.ExecuteImmediately(&payload);
}

// With NotifyImmediately the owner hears of a change at once; without it the band is noted in
// s.changed and reported on the left release. The band itself comes first and is left out of the
// loop, so it is not reported twice.
void MEqBandGraph::MarkChanged(DragState& s, int32_t band, bool multi)
{
    auto mark = [&](int32_t i) {
        if (options & NotifyImmediately)
            Raise(PointChangedEvent, i);
        else if (i < 256)
            s.changed.set(size_t(i));
    };
    mark(band);
    if (multi)
        for (int32_t i = 0; i < GetBandCount() && i < 256; ++i)
            if (i != band && selected[size_t(i)])
                mark(i);
}

// Returns the mouse to where the step began, so a long drag does not run into the edge of the
// screen. s.last takes the position SetMousePosition returns, and the next step is measured from
// there.
void MEqBandGraph::MoveBack(MGraphEditor& editor, DragState& s, int32_t pointer, int32_t x, int32_t y)
{
    // A move that ends at s.last, which putting the mouse back may itself cause, asks for no
    // further repositioning.
    if (x == s.last.x && y == s.last.y)
        return;
    s.last = editor.SetMousePosition(s.last, s.last, pointer > 0);
}

// Serves one kind of drag per call: point, width, dynamic gain, then rubber band. Band edits sit
// in a locked block, with events and repainting after it. Apart from X under Alt + Shift, a step
// adds the distance since s.last to the band's present values, so nothing from the moment of the
// press has to be kept.
int32_t MEqBandGraph::OnMove(MGraphEditor& editor, MInputEvent& event, DragState& s, int32_t x, int32_t y)
{
    auto& bands = Bands();
    const bool multi = SelectedCount() >= 2;
    const bool ctrl = event.state & MInputEvent::Ctrl, alt = event.state & MInputEvent::Alt,
               shift = event.state & MInputEvent::Shift;
    const double step = ctrl ? kFineStep : kStep;
    if (s.point >= 0 && s.point < int32_t(bands.size()))
    {
        bool fine = false;
        {
            auto lock = Lock();
            MEqBandSet& band = *bands[size_t(s.point)];
            // Kept from before the edit, because the rest of the selection is moved by the
            // difference to these values.
            const double x0 = band.frequency, y0 = band.gain, w0 = band.quality;
            double X = x0, Y = y0, w = w0;
            bool auditioning = false;
            // X follows the pointer's position while vertical distance sets the width: 20 pixels
            // up add 20 * 0.005 = 0.1. A band without a width falls to the branches below, where
            // Shift and Alt together hold both coordinates.
            if (alt && shift && HasWidth(band))
            {
                X = std::clamp(ValueX(x), MinX(), MaxX());
                // Upwards widens, whichever side a width handle was last grabbed on.
                w = std::clamp(w0 + (s.last.y - y) * step, 0.0, 1.0);
                auditioning = true;
                fine = ctrl;
            }
            else if (ctrl)
            {
                fine = true;
                const bool fx = HasLayerFlag(LayerFollowViewX), fy = HasLayerFlag(LayerFollowViewY);
                // A pixel moves the point by 0.0005 of the range, or of its visible part when the
                // layer follows the view. With a gain range of 48 dB, 10 pixels give 0.24 dB, and
                // 0.12 dB when half the range is shown.
                if (!shift)
                    X = x0 + (MaxX() - MinX()) * kFineStep * (fx ? editor.MaxX() - editor.MinX() : 1.0) *
                                 (x - s.last.x);
                if (!alt)
                    Y = y0 + (MaxY() - MinY()) * kFineStep * (fy ? editor.MaxY() - editor.MinY() : 1.0) *
                                 (s.last.y - y);
            }
            else
            {
                if (!shift)
                    X = x0 + (x - s.last.x) * mapX.unitsPerPixel;
                // mapY runs from bottom to top, so its unitsPerPixel is negative and an upward
                // move raises the gain. The fine branch uses a positive factor and has to swap the
                // operands instead.
                if (!alt)
                    Y = y0 + (y - s.last.y) * mapY.unitsPerPixel;
            }
            band.frequency = std::clamp(X, MinX(), MaxX());
            band.gain = std::clamp(Y, MinY(), MaxY());
            band.quality = w;
            // Rewritten at each step, so letting go of Alt or Shift in mid-drag takes effect with
            // the next move.
            if (audition)
                *audition = auditioning;
            // The others get the distance the dragged band really went after clamping, so they
            // stop when it does: from 19 dB with a limit of 20, a 5 dB move passes on 1 dB. Their
            // own clamps can still change the spacing within the group.
            if (multi)
                for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
                    if (i != s.point && selected[size_t(i)])
                    {
                        MEqBandSet& o = *bands[size_t(i)];
                        o.frequency = std::clamp(o.frequency + (band.frequency - x0), MinX(), MaxX());
                        o.gain = std::clamp(o.gain + (band.gain - y0), MinY(), MaxY());
                        o.quality = std::clamp(o.quality + (w - w0), 0.0, 1.0);
                    }
            ClampToRange();
            // Runs after the differences were taken, so whatever Snap does to the dragged band is
            // not passed on to the others.
            for (auto& o : bands)
                o->Snap();
        }
        if (shape)
            shape->MarkChanged();
        MarkChanged(s, s.point, multi);
        editor.Invalidate();
        // Fine steps put the mouse back. Ordinary ones measure the next step from here, so travel
        // past a limit is not stored up: the point turns back with the first pixel in the other
        // direction.
        if (fine)
            MoveBack(editor, s, event.contact, x, y);
        else
            s.last = MPoint{x, y};
        return 1;
    }
    if (s.width >= 0 && s.width < int32_t(bands.size()))
    {
        {
            auto lock = Lock();
            MEqBandSet& band = *bands[size_t(s.width)];
            const double w0 = band.quality;
            // Outward movement makes dx negative for either handle, and the subtraction below
            // turns that into growth: the left handle pulled 10 pixels left gives dx = -10 and
            // adds 0.05. One-sided drags arrive with side 1 and get the sign flipped, so there
            // moving right raises the value.
            int32_t dx = s.side == 1 ? x - s.last.x : s.last.x - x;
            if (handleFlags & WidthOneSided)
                dx = -dx;
            const double w = std::clamp(w0 - dx * step, 0.0, 1.0);
            band.quality = w;
            if (multi)
                for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
                    if (i != s.width && selected[size_t(i)])
                        bands[size_t(i)]->quality =
                            std::clamp(bands[size_t(i)]->quality + (w - w0), 0.0, 1.0);
            ClampToRange();
            for (auto& o : bands)
                o->Snap();
        }
        if (shape)
            shape->MarkChanged();
        MarkChanged(s, s.width, multi);
        editor.Invalidate();
        // Handle drags put the mouse back with or without Ctrl, as their step is a fixed amount
        // per pixel and not tied to the axis mapping.
        MoveBack(editor, s, event.contact, x, y);
        return 1;
    }
    if (s.dynamic >= 0 && s.dynamic < int32_t(bands.size()))
    {
        {
            auto lock = Lock();
            MEqBandSet& band = *bands[size_t(s.dynamic)];
            // Works in the same 0..1 scale as the painted handles. Pulling a two-sided handle 10
            // pixels outwards adds 0.05, which is 2.4 dB, and the clamp keeps the gain within
            // -24..24 dB.
            const double nOld = band.dynamicGain / 48 + 0.5;
            const int32_t dy = s.side == 1 ? y - s.last.y : s.last.y - y;
            const double n = std::clamp(nOld - dy * step, 0.0, 1.0);
            band.dynamicGain = 48 * n - 24;
            if (multi)
                for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
                    if (i != s.dynamic && selected[size_t(i)])
                    {
                        MEqBandSet& o = *bands[size_t(i)];
                        o.dynamicGain = 48 * std::clamp(o.dynamicGain / 48 + 0.5 + (n - nOld), 0.0, 1.0) - 24;
                    }
            ClampToRange();
        }
        MarkChanged(s, s.dynamic, multi);
        editor.Invalidate();
        MoveBack(editor, s, event.contact, x, y);
        return 1;
    }
    int32_t result = 0;
    if (s.rubberBand)
    {
        rubberBand[2] = ValueX(x);
        rubberBand[3] = ValueY(y);
        // The ends are sorted because the box may be drawn in any direction. The tiny margin keeps
        // bands exactly on its edge inside despite rounding.
        const double x0 = std::min(rubberBand[0], rubberBand[2]) - 1e-10,
                     x1 = std::max(rubberBand[0], rubberBand[2]) + 1e-10;
        const double y0 = std::min(rubberBand[1], rubberBand[3]) - 1e-10,
                     y1 = std::max(rubberBand[1], rubberBand[3]) + 1e-10;
        for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
        {
            const MEqBandSet& o = *bands[size_t(i)];
            // Assigned rather than added, so a band leaves the selection again when the box
            // shrinks past it.
            selected[size_t(i)] =
                o.enabled && o.frequency >= x0 && o.frequency <= x1 && o.gain >= y0 && o.gain <= y1;
        }
        editor.Invalidate();
        result = 1;
    }
    s.last = MPoint{x, y};
    return result;
}

// Tries the point, the width handle, the dynamic handle and empty ground in that order, and
// returns 0 when nothing was changed.
int32_t MEqBandGraph::OnDoubleClick(MGraphEditor& editor, DragState& s, int32_t x, int32_t y)
{
    auto& bands = Bands();
    const bool multi = SelectedCount() >= 2;
    const int32_t h = HitPoint(x, y);
    if (h >= 0)
    {
        bool e;
        {
            auto lock = Lock();
            // The band under the pointer decides and the selection takes over its new state, so a
            // mixed selection comes out uniform rather than inverted.
            e = !bands[size_t(h)]->enabled;
            bands[size_t(h)]->enabled = e;
            if (multi)
                for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
                    if (selected[size_t(i)])
                        bands[size_t(i)]->enabled = e;
        }
        if (shape)
            shape->MarkChanged();
        Raise(PointEnabledEvent, h);
        // PointEnabledEvent has reported h. The others go through MarkChanged one at a time and,
        // without NotifyImmediately, wait in s.changed for the release.
        if (multi)
            for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
                if (i != h && selected[size_t(i)])
                    MarkChanged(s, i, false);
        editor.Invalidate();
        return 1;
    }
    const int32_t w = HitWidthHandle(editor, -1, x, y, true);
    if (w >= 0)
    {
        {
            auto lock = Lock();
            bands[size_t(w)]->quality = kDefaultWidth;
            bands[size_t(w)]->Snap();
        }
        if (shape)
            shape->MarkChanged();
        Raise(PointChangedEvent, w);
        editor.Invalidate();
        return 1;
    }
    const int32_t g = HitDynamicHandle(editor, -1, x, y, true);
    if (g >= 0)
    {
        {
            auto lock = Lock();
            bands[size_t(g)]->dynamicGain = 0;
        }
        Raise(PointChangedEvent, g);
        editor.Invalidate();
        return 1;
    }
    // Empty ground: the nearest disabled band comes to the pointer, and the drag goes on.
    const double X = ValueX(x), Y = ValueY(y);
    int32_t best = -1;
    double distance = 0;
    for (int32_t i = 0; i < int32_t(bands.size()); ++i)
    {
        const MEqBandSet& o = *bands[size_t(i)];
        if (o.enabled)
            continue;
        // Squared distance in value units, so one decade of frequency weighs as much as 1 dB. On a
        // tie the lower index stays.
        const double d = (o.frequency - X) * (o.frequency - X) + (o.gain - Y) * (o.gain - Y);
        if (best < 0 || d < distance)
            best = i, distance = d;
    }
    // With all bands enabled there is none to bring here, and nothing changes.
    if (best < 0)
        return 0;
    {
        auto lock = Lock();
        MEqBandSet& o = *bands[size_t(best)];
        // The fields set below keep the new point from taking over the type, harmonics or channel
        // switches of its earlier use. They change in one locked block together with enabled, so
        // nobody holding the lock meets a half-prepared band.
        const MEqBandSet defaults;
        o.quality = defaults.quality;
        o.type = o.order = 0;
        o.harmonicsDepth = 0;
        o.harmonicsMaxCount = 16;
        o.harmonicsSemitones = 12;
        std::fill(std::begin(o.harmonicSwitches), std::end(o.harmonicSwitches), true);
        o.harmonicsLinear = false;
        o.left = o.right = true;
        o.mute = false;
        o.enabled = true;
        o.frequency = std::clamp(X, MinX(), MaxX());
        o.gain = std::clamp(Y, MinY(), MaxY());
        o.Snap();
        if (currentBand)
            *currentBand = best;
    }
    if (shape)
        shape->MarkChanged();
    // Starts a point drag, so the button still held from the double-click moves the new band at
    // once, and its release ends the gesture.
    s.point = best;
    s.last = MPoint{x, y};
    Raise(PointEnabledEvent, best);
    editor.Invalidate();
    return 1;
}

int32_t MEqBandGraph::OnEvent(MGraphEditor& editor, MInputEvent& event)
{
    const int32_t x = event.x - editor.windowPosition.x, y = event.y - editor.windowPosition.y;
    const int32_t pointer = event.contact;
    // contact indexes drags, so a pointer outside the table is ignored.
    if (pointer < 0 || pointer >= kPointers)
        return 0;
    DragState& s = drags[pointer];
    auto& bands = Bands();
    const int32_t count = int32_t(bands.size());
    switch (event.type)
    {
    case MInputEvent::LeftDown: {
        const uint8_t side = s.side;
        s.Idle();
        s.side = side;
        if (!InClient(editor, x, y))
            return 0;
        const int32_t h = HitPoint(x, y);
        if (h >= 0)
        {
            if (currentBand)
            {
                auto lock = Lock();
                *currentBand = h;
            }
            bool newly = false;
            // Shift toggles membership, and a point taken out this way is still dragged. Without
            // Shift, a point already in the selection leaves it alone, so a group can be picked up
            // by any member, while an unselected one becomes the whole selection.
            if (event.state & MInputEvent::Shift)
            {
                if (h < 256)
                {
                    selected.flip(size_t(h));
                    newly = selected[size_t(h)];
                }
            }
            else if (!IsSelected(h))
            {
                selected.reset();
                if (h < 256)
                    selected.set(size_t(h));
                newly = true;
            }
            // The click is posted; the other events run in place, changed before pressed, then
            // selected if this press added the point. The drag itself starts after them.
            Raise(PointClickedEvent, h, true);
            Raise(PointChangedEvent, h);
            Raise(PointPressedEvent, h);
            if (newly)
                Raise(PointSelectedEvent, h);
            s.point = h;
            s.last = MPoint{x, y};
            editor.Invalidate();
            return 1;
        }
        // A width or dynamic-gain handle: its band becomes the current one (and the only
        // selected one unless it was selected).
        auto grab = [&](int32_t band, int32_t& field, MValueEvent& event) {
            // Set before the event is raised, so its handler already finds the drag under way.
            field = band;
            if (currentBand)
            {
                auto lock = Lock();
                *currentBand = band;
            }
            if (!IsSelected(band))
            {
                selected.reset();
                if (band < 256)
                    selected.set(size_t(band));
                editor.Invalidate();
            }
            s.last = MPoint{x, y};
            Raise(event, band);
            return 1;
        };
        // Passing the pointer and pressed = true also stores the grabbed side, which OnMove needs
        // for the direction.
        if (const int32_t w = HitWidthHandle(editor, pointer, x, y, true); w >= 0)
            return grab(w, s.width, WidthDragEvent);
        if (const int32_t g = HitDynamicHandle(editor, pointer, x, y, true); g >= 0)
            return grab(g, s.dynamic, DynamicDragEvent);
        // Empty ground drops the selection even with a modifier held. The box needs no modifier
        // and at least one enabled band, since it selects no disabled ones.
        selected.reset();
        if ((options & RubberBandSelect) &&
            !(event.state & (MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift)) &&
            std::any_of(bands.begin(), bands.end(), [](const auto& b) { return b->enabled; }))
        {
            s.rubberBand = true;
            // Both corners start on the pointer, so the box has no size until the first move.
            rubberBand[0] = rubberBand[2] = ValueX(x);
            rubberBand[1] = rubberBand[3] = ValueY(y);
        }
        editor.Invalidate();
        return 0;
    }
    case MInputEvent::Move:
        return OnMove(editor, event, s, x, y);
    case MInputEvent::LeftUp: {
        int32_t result = 0;
        // Read before Idle clears the drag, because the gesture event at the end depends on it.
        const bool gesture = s.Dragging();
        if (gesture)
        {
            editor.Invalidate();
            result = 1;
        }
        // Read before it is set to -1 below. The pressed band is thus reported once more on
        // release, even when NotifyImmediately left s.changed empty.
        const int32_t current = currentBand ? *currentBand : -1;
        for (int32_t i = 0; i < std::min(count, 256); ++i)
            if (s.changed[size_t(i)] || i == current)
            {
                Raise(PointChangedEvent, i);
                result = 1;
            }
        {
            auto lock = Lock();
            if (currentBand)
                *currentBand = -1;
            if (audition)
                *audition = false;
        }
        if (shape)
            shape->MarkChanged();
        if (s.rubberBand)
            editor.Invalidate();
        s.Idle();
        // Raised last, so a handler finds the changes reported and the drag over.
        if (gesture)
            GestureEndEvent.ExecuteImmediately(nullptr);
        return result;
    }
    case MInputEvent::RightDown: {
        s.Idle();
        rightPressItem = -1;
        if (!InClient(editor, x, y))
            return 0;
        // Just remembers the band, with the point tried before its handles; RightUp acts if the
        // button is released on the same one.
        rightPressItem = HitPoint(x, y);
        if (rightPressItem < 0)
            rightPressItem = HitWidthHandle(editor, pointer, x, y, true);
        if (rightPressItem < 0)
            rightPressItem = HitDynamicHandle(editor, pointer, x, y, true);
        return rightPressItem >= 0 ? 1 : 0;
    }
    case MInputEvent::RightUp: {
        if (!InClient(editor, x, y) || rightPressItem < 0)
            return 0;
        const int32_t item = rightPressItem;
        // Released on the point, the press asks for the band's right-click action; released on a
        // handle, it resets that value. The handle strips run through the point, so the point has
        // to be tested first.
        if (HitPoint(x, y) == item)
        {
            Raise(PointRightClickEvent, item, true);
            return 1;
        }
        // item < count is tested again because the list may have become shorter since the press.
        if (HitWidthHandle(editor, pointer, x, y, false) == item && item < count)
        {
            const bool multi = SelectedCount() >= 2;
            {
                auto lock = Lock();
                bands[size_t(item)]->quality = kDefaultWidth;
                if (multi)
                    for (int32_t i = 0; i < count && i < 256; ++i)
                        if (selected[size_t(i)])
                            bands[size_t(i)]->quality = kDefaultWidth;
                for (auto& o : bands)
                    o->Snap();
            }
            if (shape)
                shape->MarkChanged();
            MarkChanged(s, item, multi);
            editor.Invalidate();
            GestureEndEvent.ExecuteImmediately(nullptr);
        }
        else if (HitDynamicHandle(editor, pointer, x, y, false) == item && item < count)
        {
            const bool multi = SelectedCount() >= 2;
            {
                auto lock = Lock();
                bands[size_t(item)]->dynamicGain = 0;
                if (multi)
                    for (int32_t i = 0; i < count && i < 256; ++i)
                        if (selected[size_t(i)])
                            bands[size_t(i)]->dynamicGain = 0;
                ClampToRange();
            }
            MarkChanged(s, item, multi);
            editor.Invalidate();
            GestureEndEvent.ExecuteImmediately(nullptr);
        }
        return 1;
    }
    case MInputEvent::LeftDoubleClick: {
        s.Idle();
        if (!InClient(editor, x, y))
            return 0;
        const int32_t result = OnDoubleClick(editor, s, x, y);
        // s.point is set when a band was brought to the pointer. That gesture lasts until the
        // release, which reports its end, so it is not reported here.
        if (result && s.point < 0)
            GestureEndEvent.ExecuteImmediately(nullptr);
        return result;
    }
    case MInputEvent::Wheel: {
        if ((event.state & MInputEvent::Alt) || !InClient(editor, x, y) || count == 0)
            return 0;
        const int32_t h = HitPoint(x, y);
        if (h < 0 || !HasWidth(*bands[size_t(h)]))
            return 0;
        int32_t nearPixels, travel;
        Near(editor, nearPixels, travel);
        // Full notches count in units of 120 and are truncated, so 240 gives 2 and 180 gives 1. A
        // smaller delta, as from a fine-grained wheel, still counts as one step in its direction,
        // and 0 gives none.
        const int32_t notches =
            std::abs(event.delta) >= 120 ? event.delta / 120 : (event.delta > 0) - (event.delta < 0);
        // With 40 pixels of travel a notch adds 0.025, which moves a two-sided handle by one
        // pixel.
        const double step = (event.state & MInputEvent::Ctrl) ? kFineStep : 1.0 / travel;
        const bool multi = SelectedCount() >= 2;
        {
            auto lock = Lock();
            MEqBandSet& band = *bands[size_t(h)];
            const double w0 = band.quality;
            band.quality = std::clamp(w0 + notches * step, 0.0, 1.0);
            // Unlike in a drag, the others receive the full step and not what the clamp left of
            // it, so they go on when this band has reached 0 or 1.
            if (multi)
                for (int32_t i = 0; i < count && i < 256; ++i)
                    if (i != h && selected[size_t(i)])
                        bands[size_t(i)]->quality =
                            std::clamp(bands[size_t(i)]->quality + notches * step, 0.0, 1.0);
            ClampToRange();
            for (auto& o : bands)
                o->Snap();
        }
        if (shape)
            shape->MarkChanged();
        MarkChanged(s, h, multi);
        editor.Invalidate();
        GestureEndEvent.ExecuteImmediately(nullptr);
        return 1;
    }
    case MInputEvent::FocusLost:
        // Losing the focus concerns no single pointer, so all drags end; a release that never
        // arrives would otherwise leave one hanging.
        for (DragState& d : drags)
            d.Idle();
        return 0;
    default:
        return 0;
    }
}
