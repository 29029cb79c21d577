/*
 * Draws a row of bars from an array it does not own and lets the mouse edit that array. Paint and
 * HitBar use the same mapping between bar index and position, one towards pixels and the other
 * back. OnEvent finds a bar with HitBar, derives a value and passes it to SetBar, which stores it,
 * notifies listeners and asks for a repaint; the popup menu ends in SetBar too. Button state is
 * kept per contact in presses, and the last Ctrl state is remembered for the cursor.
 */
#include "gui/graphs/bars/MBarGraphLayer.h"

#include "core/text/MFormatter.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/text/MFont.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int32_t kIconReset = 116;
constexpr int32_t kIconHelp = 30;

// Gives the position relative to the editor, the coordinates HitBar expects.
MPoint Local(MGraphEditor& editor, const MInputEvent& event)
{
    return MPoint{event.x - editor.windowPosition.x, event.y - editor.windowPosition.y};
}

// Contacts 1 to 15 have their own slot; anything else shares slot 0, so the result is always a
// valid index into presses.
int32_t PointerIndex(const MInputEvent& event)
{
    return event.contact > 0 && event.contact < MBarGraphLayer::kPointers ? event.contact : 0;
}

} // namespace

MBarGraphLayer::MBarGraphLayer()
{
    ownColor = MColor::FromWord(0x00FFFFFFu);
    alphaScale = 1.0f;
}

MBarGraphLayer::~MBarGraphLayer()
{
    // A change notice still waiting must not run once the layer is gone.
    changeEvent.CancelPending();
}

// The cache owns the returned image. The pointer survives later insertions, since the vector moves
// only the owning pointers, but not a new text for the same bar.
MAlphaMask* MBarGraphLayer::LabelImage(int32_t bar, const MString& text, const MFont& font)
{
    auto at = std::lower_bound(m_labels.begin(), m_labels.end(), bar,
                               [](const Label& label, int32_t index) { return label.bar < index; });
    // Inserting at the lower bound keeps the vector sorted, which the binary search relies on.
    if (at == m_labels.end() || at->bar != bar)
        at = m_labels.insert(at, Label{bar, MString(), nullptr});
    if (!at->image || !(at->text == text))
    {
        // Reading from bottom to top, so that a label runs up its bar.
        auto image = std::make_unique<MAlphaMask>();
        font.RenderToAlphaMask(text, *image, true);
        // Stored after rendering, so an exception there leaves the previous image and text
        // together.
        at->image = std::move(image);
        at->text = text;
    }
    return at->image.get();
}

bool MBarGraphLayer::IsOctaveBar(int32_t i)
{
    // h is the harmonic number. A power of two has a single bit set, so h & (h - 1) is 0: bar 3
    // gives 4 & 3 = 0, bar 4 gives 5 & 4 = 4.
    const uint32_t h = uint32_t(i) + 1;
    return i == 0 || i == 1 || (h & (h - 1)) == 0;
}

MString MBarGraphLayer::BarLabel(int32_t i)
{
    if (i == 0)
        return MString("Fundamental");
    const uint32_t h = uint32_t(i) + 1;
    if ((h & (h - 1)) != 0)
        return MString();
    int32_t k = 0;
    // Finds the exponent: bar 7 is harmonic 8, so k stops at 3.
    while ((1u << k) < h)
        ++k;
    MFormatter f(MString("{0+} oct"));
    f.Arg(k);
    return f.GetResult();
}

double MBarGraphLayer::PointedValue(double normalized) const
{
    const double span = maximum - minimum;
    // Taking the smaller and larger limit lets minimum lie above maximum, which turns the axis
    // round.
    double v = std::clamp(normalized * span + minimum, std::min(minimum, maximum), std::max(minimum, maximum));
    if (steps > 1 && span != 0.0)
    {
        // With 5 steps over 0 to 1, a value of 0.3 gives 1.2, rounds to 1 and returns 0.25. The
        // span test above prevents a division by zero.
        const double r = std::nearbyint((v - minimum) * (steps - 1) / span);
        v = r * span / (steps - 1) + minimum;
    }
    return v;
}

void MBarGraphLayer::BarColours(MColor bar, MColor highlight, uint8_t alpha, MColor& c1, MColor& c2)
{
    c1 = bar;
    // An opaque bar with alpha 220 gets 256 * 220 / 256 = 220.
    c1.a = uint8_t((int32_t(bar.a) + 1) * alpha / 256);
    c2 = c1;
    // At an alpha of 2 or less the weight below would be 0 and the mix would merely darken the
    // colour slightly, so c2 stays equal to c1. An opaque highlight gives a weight of 70. The
    // alpha of c2 is that of c1 in both cases.
    if (highlight.a > 2)
    {
        const int32_t w = (int32_t(highlight.a) * 70 + 70) / 256;
        auto mix = [w](uint8_t a, uint8_t b) { return uint8_t((int32_t(b) * w + int32_t(a) * (255 - w)) / 256); };
        c2.r = mix(c1.r, highlight.r);
        c2.g = mix(c1.g, highlight.g);
        c2.b = mix(c1.b, highlight.b);
    }
}

int32_t MBarGraphLayer::HitBar(MGraphEditor& editor, MPoint point) const
{
    if (!count || *count <= 0)
        return -1;
    // Fractions along y grow upward while bar 0 is at the top, hence the reversal.
    const double f = (flags & BarsAlongX) ? editor.PixelToFractionX(point.x) : 1.0 - editor.PixelToFractionY(point.y);
    const double at = f * *count;
    // Tested before the cast, which would turn -0.5 into bar 0; the negated form also rejects NaN.
    // With 8 bars, a fraction of 0.3 gives 2.4 and so bar 2.
    if (!(at >= 0.0) || at >= double(*count))
        return -1;
    return int32_t(at);
}

double MBarGraphLayer::ValueAxisFraction(MGraphEditor& editor, MPoint point) const
{
    return (flags & BarsAlongX) ? editor.PixelToFractionY(point.y) : editor.PixelToFractionX(point.x);
}

int32_t MBarGraphLayer::ValueAxisPixels(MPoint from, MPoint to) const
{
    // Upward is positive when values run along y, rightward when they run along x.
    return (flags & BarsAlongX) ? from.y - to.y : to.x - from.x;
}

// The value is stored as given, so callers limit it first. An index out of range or unset pointers
// do nothing.
void MBarGraphLayer::SetBar(MGraphEditor& editor, int32_t index, double value)
{
    if (!values || !count || index < 0 || index >= *count)
        return;
    // Written before the event runs, so listeners that read the array see the new value.
    values[index] = value;
    MValueEventPayload payload;
    payload.sender = this;
    payload.value = index;
    changeEvent.ExecuteImmediately(&payload);
    editor.InvalidateGraph(this);
}

void MBarGraphLayer::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    if (!count || *count <= 0 || !values)
        return;
    const int32_t n = *count;
    const MRect area = editor.GetGraphArea();
    const bool alongX = (flags & BarsAlongX) != 0;
    const double itemPixels0 = alongX ? editor.FractionToPixelX(0.0) : editor.FractionToPixelY(1.0);
    const double itemPixels1 = alongX ? editor.FractionToPixelX(1.0) : editor.FractionToPixelY(0.0);
    const double h = (itemPixels1 - itemPixels0) / n;
    // Bars narrower than a pixel are not drawn at all, for example 600 bars across 400 pixels.
    if (h < 1.0)
        return;
    const MRect oldClip = drawer.GetClipRect();
    // Keeps the bars one pixel inside the graph area and within the clip already set; the old clip
    // is put back at the end.
    MRect clip{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    clip = MRect{std::max(clip.left, oldClip.left), std::max(clip.top, oldClip.top), std::min(clip.right, oldClip.right),
                 std::min(clip.bottom, oldClip.bottom)};
    drawer.SetClipRect(clip);

    const MColor highlight = drawer.GetColor(highlightColourIndex);
    MColor c1, c2;
    BarColours(drawer.GetColor(barColourIndex), highlight, barAlpha, c1, c2);
    const double span = maximum - minimum;
    auto valuePixel = [&](double v) {
        const double f = span != 0.0 ? (v - minimum) / span : 0.0;
        return alongX ? editor.FractionToPixelY(f) : editor.FractionToPixelX(f);
    };
    // Bars grow from the default value, not from the minimum, so values below it extend the other
    // way.
    const double base = valuePixel(defaultValue);
    MFont* font = drawer.GetFont(0);
    for (int32_t i = 0; i < n; ++i)
    {
        const bool octave = IsOctaveBar(i);
        // Both edges come from the exact position, so rounding does not add up. With 2.5 pixels a
        // bar starting at 0, the bars cover 0 to 1, 2 to 4 and 5 to 6.
        const int32_t s0 = int32_t(itemPixels0 + i * h), s1 = int32_t(itemPixels0 + (i + 1) * h) - 1;
        if (octave)
        {
            MColor band = highlight;
            band.a = uint8_t((int32_t(highlight.a) + 1) * 100 / 256);
            drawer.FillRectangle(alongX ? MRect{s0, area.top, s1, area.bottom} : MRect{area.left, s0, area.right, s1}, band,
                                 int32_t(MBlendMode::AlphaBlend));
        }
        MColor colour = octave ? c2 : c1;
        // Octave bars stand out and even indices are a little stronger than odd ones. From alpha
        // 220, bar 0 gets 221 * 200 / 256 = 172, bar 4 gets 86 and bar 5 gets 69.
        if (!(flags & PlainColours))
            colour.a = uint8_t((int32_t(colour.a) + 1) * ((octave ? 180 : 80) + (i % 2 == 0 ? 20 : 0)) / 256);
        const double v = valuePixel(values[i]);
        int32_t lo = int32_t(std::min(base, v)), hi = int32_t(std::max(base, v));
        MRect bar = alongX ? MRect{s0, lo, s1, hi} : MRect{lo, s0, hi, s1};
        // Leaves a gap between neighbours; bars shorter than 3 pixels keep their full width so
        // that they remain visible.
        if (hi - lo + 1 >= 3)
        {
            if (alongX)
                bar.left += 1, bar.right -= 1;
            else
                bar.top += 1, bar.bottom -= 1;
        }
        drawer.FillRectangle(bar, colour, int32_t(MBlendMode::AlphaBlend));
        const MString label = BarLabel(i);
        if (!label.IsEmpty() && font)
        {
            // Weighted brightness from 0 to 254, the weights adding up to 65535: black text on
            // bright bars, white on dark ones.
            const int32_t lum = (colour.r * 19595 + colour.g * 38469 + colour.b * 7471) >> 16;
            MColor text = lum >= 128 ? MColor::FromRGBA(0, 0, 0, colour.a) : MColor::FromRGBA(255, 255, 255, colour.a);
            // Both through the drawer's origin, as the bars are: the editor need not sit at
            // its window's corner.
            if (alongX)
            {
                MAlphaMask* image = LabelImage(i, label, *font);
                const int32_t inset = drawer.ScaleX(5);
                if (image->GetWidth() > 0 && image->GetHeight() > 0)
                    drawer.DrawMaskFitted(MRect{bar.left, bar.top + inset, bar.right, bar.bottom - inset},
                                          image, MRect{0, 0, image->GetWidth() - 1, image->GetHeight() - 1},
                                          MDrawer::FitBottom, text, int32_t(MBlendMode::AlphaBlend),
                                          MPoint{-1, 0});
            }
            else
                drawer.AlignedTextOut(font, bar, label, 24, text, int32_t(MBlendMode::AlphaBlend));
        }
    }
    drawer.SetClipRect(oldClip);
}

int32_t MBarGraphLayer::OnEvent(MGraphEditor& editor, MInputEvent& event)
{
    Press& p = presses[PointerIndex(event)];
    const MPoint point = Local(editor, event);
    const bool ctrl = (event.state & MInputEvent::Ctrl) != 0;
    // GetCursor receives no event, so it reads the key state from here.
    m_ctrlHeld = ctrl;
    switch (event.type)
    {
    case MInputEvent::LeftDown:
        p.left = true;
        // A new press forgets the bar of the last Ctrl drag. Control then falls into Move, so a
        // plain click already sets a bar, while a Ctrl click has moved 0 pixels and changes
        // nothing.
        p.bar = -1;
        lastPosition = point;
        [[fallthrough]];
    case MInputEvent::Move:
    {
        if (!p.left)
            return 0;
        if (ctrl)
        {
            // The first bar hit stays the target until the next press, even when the pointer
            // leaves it.
            if (p.bar < 0)
                p.bar = HitBar(editor, point);
            const int32_t d = ValueAxisPixels(lastPosition, point);
            if (p.bar < 0 || d == 0 || !values)
                return 1;
            // One pixel is a thousandth of the range, so 5 pixels up over 0 to 1 add 0.005. The
            // result is limited but not snapped to steps.
            const double v = std::clamp(values[p.bar] + d * 0.001 * (maximum - minimum), std::min(minimum, maximum),
                                        std::max(minimum, maximum));
            lastPosition = point;
            SetBar(editor, p.bar, v);
            return 1;
        }
        const int32_t bar = HitBar(editor, point);
        // Kept current in plain drags too, so pressing Ctrl midway continues from here without a
        // jump.
        lastPosition = point;
        if (bar >= 0)
            SetBar(editor, bar, PointedValue(ValueAxisFraction(editor, point)));
        return 1;
    }
    case MInputEvent::LeftUp:
        p.left = false;
        return 1;
    case MInputEvent::RightDown:
    case MInputEvent::RightDoubleClick:
    {
        p.right = true;
        const int32_t bar = HitBar(editor, point);
        if (bar < 0)
            return 0;
        // Ctrl together with Alt or Shift opens the menu instead of resetting.
        const bool ctrlAlone = ctrl && !(event.state & (MInputEvent::Alt | MInputEvent::Shift));
        if (ctrlAlone)
            SetBar(editor, bar, defaultValue);
        else
            OpenBarMenu(editor, bar);
        return 1;
    }
    case MInputEvent::RightUp:
        p.right = false;
        return 1;
    case MInputEvent::FocusLost:
        // The releases may go elsewhere once focus is lost, so the presses of all contacts end
        // here.
        for (Press& q : presses)
            q = Press{};
        return 0;
    default:
        return 0;
    }
}

void MBarGraphLayer::OpenBarMenu(MGraphEditor& editor, int32_t bar)
{
    auto* menu = new MPopupMenuList(&editor, MString());
    menu->AddItem(new MListItem(MString("Default value"),
                                MString("Resets the parameter to its default value."), kIconReset, 1, false,
                                false));
    // Help is offered only when the editor has a text to show.
    if (!editor.GetHelpText().IsEmpty())
        menu->AddItem(new MListItem(MString("Help"), MString("Displays information about the parameter."),
                                    kIconHelp, 2, false, false));
    // The choice acts when the menu ends, on the editor and on this layer if both are still there.
    const MControlWatch watch = editor.Watch();
    menu->ShowAsync(
        [this, watch, menu, bar](int32_t) {
            // Runs after OpenBarMenu has returned, so neither the editor nor this layer may be
            // used before this check. SetBar tests the index again in case the number of bars has
            // shrunk meanwhile.
            MGraphEditor* graphEditor = MGraphEditor::StillShowing(watch, this);
            if (!graphEditor)
                return;
            if (menu->GetChosenValue() == 1)
                SetBar(*graphEditor, bar, defaultValue);
            else if (menu->GetChosenValue() == 2)
                graphEditor->ShowHelpWindow(0, graphEditor);
        },
        true);
}

int32_t MBarGraphLayer::GetCursor(MGraphEditor& editor, MPoint point, MCursorImage** image)
{
    (void)editor;
    (void)point;
    (void)image;
    // Looks at slot 0 alone; presses of contacts 1 to 15 do not change the cursor.
    if (!presses[0].left && !presses[0].right)
        return -1;
    return m_ctrlHeld ? MControl::CursorHollow : MControl::CursorPen;
}

// Both graphs use PlainColours, so Paint skips the alpha grading by index. Neither has values or a
// count yet and draws nothing until both are set.
MHarmonicBarSet::MHarmonicBarSet() : grid(std::make_unique<MGraphGrid>())
{
    levels.flags = MBarGraphLayer::BarsAlongX | MBarGraphLayer::PlainColours;
    phases.flags = MBarGraphLayer::BarsAlongX | MBarGraphLayer::PlainColours;
}

// Defined here because the header only declares MGraphGrid, and deleting the grid needs the
// complete type.
MHarmonicBarSet::~MHarmonicBarSet() = default;
