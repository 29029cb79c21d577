/*
 * Painting renders the generator into a padded table, resamples one period to the view's width and
 * draws the curve, the marker and the text. Input edits a phase that is owned elsewhere: drag and
 * wheel share one clamped change, a double click writes zero, and both raise the change event
 * after the write. An edit requests no repaint here.
 */
#include "gui/graphs/generator/MSignalViewer.h"

#include "core/text/MUnitText.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/text/MTextLayout.h"
#include "modulation/generators/MTableOscillator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kSize = MSignalGenerator::kSize;

// Keeps the low seven bits, so 128 would wrap to 0; callers scale the alpha down first. With a =
// 127 the zero line gets 128 * 5 / 16 = 40.
uint8_t Alpha7(int32_t a)
{
    return uint8_t(a & 0x7F);
}
} // namespace

MSignalViewer::MSignalViewer(MControl* parent, const MString& id, MSignalGenerator* generator, double* phase)
    : MControl(parent, id), m_generator(generator), m_phase(phase)
{
    controlType = kType;
}

MSignalViewer::~MSignalViewer() = default;

MSize MSignalViewer::GetContentSize()
{
    return MSize{1, ScaleY(92)};
}

void MSignalViewer::PaintContent(MDrawer& drawer)
{
    const MSize s = GetEffectiveSize();
    const int32_t x1 = 0, y1 = 0, x2 = s.width - 1, y2 = s.height - 1;
    if (x2 < x1 || y2 < y1)
        return;
    const MColor c = drawer.GetColor(1);
    const int32_t a = c.a;
    const int32_t m = (y1 + y2) / 2;
    drawer.Line(MPoint{x1 + 5, m}, MPoint{x2 - 5, m},
                MPen{MColor::FromRGBA(c.r, c.g, c.b, Alpha7((a + 1) * 5 / 16)), 1, int32_t(MBlendMode::AlphaBlend)});

    // The pointer skips one entry so that index -1 is valid. The copies at both ends continue the
    // period for reads across the seam, and must follow RenderInto, which fills the entries they
    // copy.
    float* table = m_table + 1;
    m_generator->RenderInto(table);
    table[-1] = table[kSize - 1];
    table[kSize] = table[0];
    table[kSize + 1] = table[1];

    // These limits leave at least one curve point and one pixel of amplitude, so 1.0 / n below
    // never divides by zero.
    if (x2 - x1 - 1 >= 9 && y2 - y1 - 1 >= 10)
    {
        const int32_t n = x2 - x1 - 9;
        if (m_curve.GetCapacity() < n)
        {
            int32_t room = 32;
            while (room < n)
                room *= 2;
            m_curve.SetCapacity(room);
        }
        m_curve.SetCount(n);
        if (m_samples.GetCapacity() < n)
            m_samples.SetCapacity(m_curve.GetCapacity());
        m_samples.SetCount(n);
        // One period from phase 0, a point per pixel, read through the view's shape at its
        // constant amount with linear reads.
        const WavetableRef ref{table};
        RenderTableOscillator(&ref, m_lookupType, m_samples.GetData(), 0.0, 1.0 / n, m_lookupAmount, 0.0, n,
                              false);
        // In a view 92 pixels high the amplitude is 41 and the base 45, the same row as the zero
        // line; a sample of 1 lands on row 4 and -1 on row 86.
        const int32_t amplitude = (y2 - y1 - 9) / 2;
        const int32_t base = y2 - amplitude - 5;
        for (int32_t i = 0; i < n; ++i)
            m_curve[i] = MPointF{float(x1 + 5 + i), float(base - m_samples[i] * amplitude)};
        MGraphColors fill;
        fill.color1 = fill.color2 = MColor::FromRGBA(c.r, c.g, c.b, Alpha7((a + 1) * 100 / 256));
        drawer.PaintHorizontalGraph(m_curve, m, fill, int32_t(MBlendMode::AlphaBlend), MPoint{});
        drawer.PaintHorizontalPolyLine(m_curve, MPen{c, std::max(1, drawer.ScaleX(3)), int32_t(MBlendMode::AlphaBlend)},
                                       MPoint{});
    }

    // A negative position hides the marker. Positions above 1 wrap to their fraction, 1.25 to
    // 0.25, while exactly 1 stays at the right end.
    double p = m_generator->currentPosition.load(std::memory_order_relaxed);
    if (MSignalGenerator::ShowHighlightPosition.load(std::memory_order_relaxed) && p >= 0)
    {
        if (p > 1)
            p -= std::floor(p);
        const int32_t x = x1 + 5 + int32_t(std::lround((x2 - x1 - 9) * p));
        const int32_t a2 = (a + 1) * 200 / 256;
        drawer.FillRectangle(MRect{x, y1 + 1, x, y2 - 1},
                             MColor::FromRGBA(c.r, c.g, c.b, Alpha7((a2 + 1) * 100 / 256)),
                             int32_t(MBlendMode::AlphaBlend));
    }

    const double depth = m_generator->edited.Depth;
    if (depth > 1e-8)
    {
        MString text("Custom sample depth: ");
        text.Append(FormatPercent(depth));
        drawer.AlignedTextOut(drawer.GetFont(0), MRect{x1 + 1, y1 + 1, x2 - 1, y2 - 1}, text,
                              MTextLayout::Bottom | MTextLayout::OneLine, drawer.GetColor(2),
                              int32_t(MBlendMode::AlphaBlend));
    }
}

void MSignalViewer::RaiseChange()
{
    MEventPayload payload{nullptr, this};
    try
    {
        changeEvent.ExecuteImmediately(&payload);
    }
    catch (...)
    {
        // A failing listener leaves the phase as edited.
    }
}

// Needs a non-null phase, which OnEvent checks first. Listeners are called even when the clamp
// leaves the value unchanged.
void MSignalViewer::ChangePhase(double delta)
{
    *m_phase = std::clamp(*m_phase + delta, -1.0, 1.0);
    RaiseChange();
}

int32_t MSignalViewer::OnEvent(MInputEvent& event)
{
    // Clearing the flag also ends a drag whose phase was taken away through SetPhase.
    if (!m_phase)
    {
        m_dragging = false;
        return MControl::OnEvent(event);
    }
    const MPoint at{event.x - windowPosition.x, event.y - windowPosition.y};
    switch (event.type)
    {
    case MInputEvent::LeftDown:
        m_dragging = true;
        m_press = at;
        return 1;
    case MInputEvent::LeftUp:
        m_dragging = false;
        return 1;
    case MInputEvent::LeftDoubleClick:
        *m_phase = 0;
        RaiseChange();
        return 1;
    case MInputEvent::Move:
        if (!m_dragging)
            break;
        {
            const int32_t width = GetEffectiveSize().width;
            // In a view 200 pixels wide, a move of 10 pixels adds 0.05; the lower bound of 1
            // prevents a division by zero.
            ChangePhase(double(at.x - m_press.x) / std::max(1, width));
            if (at.x != m_press.x || at.y != m_press.y)
                m_press = SetMousePosition(m_press, at, false);
        }
        return 1;
    case MInputEvent::Wheel:
        if (event.state & (MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift))
            break;
        {
            const int32_t d = event.delta;
            // A delta of 120 counts as one step and 240 as two; a smaller non-zero delta still
            // counts as one step in its direction.
            const int32_t s = std::abs(d) >= 120 ? d / 120 : (d > 0) - (d < 0);
            ChangePhase(s * 0.01);
        }
        return 1;
    default:
        break;
    }
    return MControl::OnEvent(event);
}

int32_t MSignalViewer::GetCursor(MPoint point, MCursorImage** image)
{
    if (m_dragging)
        return CursorHollow;
    if (m_phase)
        return CursorArrowLR;
    return MControl::GetCursor(point, image);
}
