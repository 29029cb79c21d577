/*
 * Draws labelled frequency areas behind an equalizer graph and lets the user listen at a frequency
 * by pressing and dragging in it. A press that OnEvent accepts sets the shape's listen flag,
 * Update then turns each mouse position into a frequency and a width, and the release clears the
 * flag and updates the filters. Painting shows the current frequency as a hint while the flag is
 * set. These fields are written under the shape's band lock, and the areas are painted under their
 * own.
 */
#include "gui/graphs/eq/MEqOverlayLayers.h"

#include "core/text/MUnitText.h"
#include "dsp/filters/MEqShape.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/text/MFont.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/eq/MEqBandGraph.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);
// log10 of 20 and of 20000, so the axis spans three decades.
constexpr double kMinX = 1.3010299956639813, kMaxX = 4.301029995663981;
constexpr uint8_t kCentred = 9;
} // namespace

// Gives one row per area, disabled ones included, so that rows[i] belongs to layer.areas[i]. With
// neither option set, the stored rows and the given height pass through. The result is false when
// an option is set but no area is enabled, since there is then no extent to work from.
bool MEqAreaGraph::LayoutRows(const MFrequencyAreaLayer& layer, int32_t graphHeight, double rowHeight,
                              std::vector<int32_t>& rows, double& h)
{
    const double gap = 0;
    h = rowHeight;
    rows.clear();
    for (auto& a : layer.areas)
        rows.push_back(a->row);
    if (!layer.InvertRows && !layer.MaximizeRows)
        return true;
    int32_t r0 = 0, r1 = 0;
    bool any = false;
    for (auto& a : layer.areas)
        if (a->enabled)
        {
            r0 = any ? std::min(r0, a->row) : a->row;
            r1 = any ? std::max(r1, a->row + a->height) : a->row + a->height;
            any = true;
        }
    if (!any)
        return false;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const MFrequencyArea& a = *layer.areas[i];
        // Mirrors inside the used rows: with r0 = 0 and r1 = 3, an area of height 1 in row 0 moves
        // to 0 + 3 - 1 - 0 = 2.
        if (layer.InvertRows)
            rows[i] = r0 + r1 - a.height - a.row;
        if (layer.MaximizeRows)
            rows[i] -= r0;
    }
    // r1 is one past the last used row: rows 1 to 3 give r1 - r0 = 3, and a graph 300 pixels high
    // gets rows of 100.
    if (layer.MaximizeRows && r1 > r0)
        h = (graphHeight - (r1 - r0 - 1) * gap) / double(r1 - r0);
    return true;
}

void MEqAreaGraph::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    if (!owner)
        return;
    MFrequencyAreaLayer& layer = owner->areas;
    MLockGuard guard(layer.lock);
    if (layer.areas.empty())
        return;
    const MRect g = editor.GetGraphArea();
    MClipGuard clip(drawer, g, true);
    if (clip.IsEmpty())
        return;
    MFont* font = drawer.GetFont(3);
    const MColor textColour = drawer.GetColor(1);
    double h = drawer.ScaleY(layer.RowHeight);
    const double gap = 0;
    if (!LayoutRows(layer, g.bottom - g.top, h, m_rows, h))
        return;
    const std::vector<int32_t>& rows = m_rows;
    const int32_t base = layer.FromTop ? g.top : g.bottom;
    // Offsets count upwards from base, so rows that start at the top need a negative step.
    const double step = layer.FromTop ? gap - h : gap + h;
    const int32_t fillAlpha = int32_t(layer.Alpha * 255) & 255;
    const int32_t borderAlpha = int32_t(layer.BorderAlpha * 255) & 255;
    auto pixel = [&](double v) {
        // Area limits are log10 Hz, while the editor's view is a part of 0 to 1. With the full
        // view 800 pixels wide, 1 kHz (3.0) lies at 0.566, or 453 pixels from the left.
        const double position = (v - kMinX) / (kMaxX - kMinX);
        return int32_t((position - editor.MinX()) * (g.right - g.left) / (editor.MaxX() - editor.MinX()) +
                       g.left);
    };
    for (size_t i = 0; i < layer.areas.size(); ++i)
    {
        const MFrequencyArea& area = *layer.areas[i];
        if (!area.enabled)
            continue;
        const int32_t x1 = pixel(area.minimum), x2 = pixel(area.maximum);
        // Edges are rounded, not heights, so neighbouring rows meet without a gap: at a height of
        // 33.4, row 0 ends and row 1 starts at 33.
        const int32_t a = int32_t(std::nearbyint(rows[i] * step));
        const int32_t b = int32_t(std::nearbyint((rows[i] + area.height) * step));
        const MRect bar{std::min(x1, x2), base - std::max(a, b), std::max(x1, x2), base - std::min(a, b)};
        MColor fill = MColor::FromRGBA(area.color.red, area.color.green, area.color.blue);
        // The + 1 keeps full opacity exact: 256 * 255 / 256 is 255.
        fill.a = uint8_t(((area.color.alpha + 1) * fillAlpha) / 256);
        drawer.FillRectangle(bar, fill, kAlphaBlend);
        MColor outline = textColour;
        if (fill.a >= 128)
        {
            // Brightness in 16-bit fixed point, compared with 128. Pure red gives about 76 and
            // gets a white outline, pure green about 150 and a black one.
            const bool dark = 19595 * fill.r + 38469 * fill.g + 7471 * fill.b < 128 * 65536;
            outline = dark ? MColor::FromRGBA(255, 255, 255) : MColor::FromRGBA(0, 0, 0);
            outline.a = uint8_t(fillAlpha);
        }
        MColor border = outline;
        border.a = uint8_t(((outline.a + 1) * borderAlpha) / 256);
        drawer.Rectangle(bar, border, kAlphaBlend);
        if (!font)
            continue;
        MString name = MString::FromText(area.name);
        const int32_t blank = name.Find(" ", 0);
        // Only the first word is measured. If it is too wide, or the name has no space, each word
        // gets its own line in a rectangle widened equally on both sides, which keeps the centre
        // while letting text run past the bar.
        if (blank >= 0 && font->GetTextWidth(name.Mid(0, blank)) <= bar.right - bar.left - 1)
            drawer.AlignedTextOut(font, MRect{bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1}, name,
                                  kCentred, outline, kAlphaBlend);
        else
        {
            name.ReplaceChar(u' ', u'\n');
            drawer.AlignedTextOut(font, MRect{bar.left - 999, bar.top, bar.right + 999, bar.bottom}, name,
                                  kCentred, outline, kAlphaBlend);
        }
    }
}

void MEqMonitorGraph::Paint(MGraphEditor& editor, MDrawer&)
{
    if (!owner)
        return;
    if (bandLayer)
    {
        // With either solo flag set, a press on the empty graph starts listening, so the band
        // layer must not begin a selection with it.
        if (owner->soloLeft || owner->soloRight)
            bandLayer->options &= uint8_t(~MEqBandGraph::RubberBandSelect);
        else
            bandLayer->options |= MEqBandGraph::RubberBandSelect;
    }
    if (owner->listen)
    {
        MString text = FormatFrequency(owner->listenFrequency);
        text.Append(MString::FromCString("\n"));
        text.Append(FormatNoteWithCents(owner->listenFrequency));
        editor.SetHint(this, text, MColor{});
    }
}

void MEqMonitorGraph::Update(MGraphEditor& editor, int32_t x, int32_t y)
{
    const MRect& g = editor.GetGraphArea();
    const double d = std::clamp(
        editor.MinX() + (editor.MaxX() - editor.MinX()) * (x - g.left) / double(g.right - g.left), 0.0, 1.0);
    const double e = std::clamp(editor.MinY() + (editor.MaxY() - editor.MinY()) * (g.bottom - y) /
                                                    double(g.bottom - g.top),
                                0.0, 1.0);
    {
        auto lock = owner->LockBands();
        // Maps 0 to 1 onto 20 Hz to 20 kHz, since the constants are ln 1000 and ln 20; the middle
        // gives about 632 Hz. Clamping holds a drag beyond the graph at these ends.
        owner->listenFrequency = std::exp(d * 6.907755278982137 + 2.995732273553991);
        owner->listenWidth = e;
    }
    owner->MarkChanged();
    editor.Invalidate();
}

int32_t MEqMonitorGraph::OnEvent(MGraphEditor& editor, MInputEvent& event)
{
    if (!owner)
        return 0;
    const int32_t x = event.x - editor.windowPosition.x, y = event.y - editor.windowPosition.y;
    const MRect& g = editor.GetGraphArea();
    switch (event.type)
    {
    case MInputEvent::LeftDown:
        if (x < g.left || x > g.right || y < g.top || y > g.bottom)
            return 0;
        // Without a solo flag, Shift is needed to start listening.
        if (!(owner->soloLeft || owner->soloRight) && !(event.state & MInputEvent::Shift))
            return 0;
        // Shift on a point selects it: the band layer keeps that press.
        if (bandLayer && bandLayer->HitPoint(x, y) >= 0)
            return 0;
        {
            auto lock = owner->LockBands();
            owner->listen = true;
        }
        Update(editor, x, y);
        return 1;
    case MInputEvent::Move:
        if (!owner->listen)
            return 0;
        Update(editor, x, y);
        return 1;
    case MInputEvent::LeftUp:
        if (!owner->listen)
            return 0;
        {
            auto lock = owner->LockBands();
            owner->listen = false;
        }
        owner->MarkChanged();
        owner->UpdateFilters();
        editor.Invalidate();
        return 1;
    default:
        return 0;
    }
}

double MEqFrequencyMarker::ValueToPosition(double v) const
{
    // A value of 3.0 (1 kHz) gives 1.699 / 3 = 0.566; values off the axis land on its ends, so
    // PositionToValue cannot bring them back.
    return std::clamp((v - kMinX) / (kMaxX - kMinX), 0.0, 1.0);
}

double MEqFrequencyMarker::PositionToValue(double c) const
{
    return std::clamp(c * (kMaxX - kMinX) + kMinX, kMinX, kMaxX);
}
