/*
 * Paints the keyboard key by key and, while doing so, records two rectangles per key that hit
 * testing reads back for clicks and hover, so the picture and the pointer agree. Scroll offsets
 * are kept in pixels at zoom 1 and multiplied by the zoom when keys are placed. With a zoomer, the
 * zoomer holds the position and the scroll binding is a copy refreshed on painting or on scrolling
 * to a key; with border buttons the binding itself is the position. A stretched keyboard uses
 * neither. A left press that changes a key posts changeEvent first, then onPianoClick.
 */
#include "gui/controls/piano/MPiano.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"
#include "gui/controls/buttons/MRepeaterButton.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
// Right edges of one key within an octave of 112 units: upper for the narrow part beside the black
// keys, lower for the wide front part. Left edges are not stored; they follow from the key before.
struct KeyLayout
{
    int32_t upper;
    int32_t lower;
    bool black;
};
// D is {27, 31}: with C sharp ending at 19 and the front of C at 15, its upper part covers units
// 20 to 27 and its front 16 to 30. A black key has no front, so its lower value places nothing.
constexpr KeyLayout kKeys[12] = {{9, 15, false},  {19, 15, true},  {27, 31, false}, {37, 31, true},
                                 {46, 46, false}, {55, 62, false}, {65, 62, true},  {73, 78, false},
                                 {83, 78, true},  {91, 94, false}, {101, 94, true}, {110, 110, false}};

// Scales the channels to 60 percent and keeps alpha, so 200 becomes 120. Black keys use it to show
// the mark and highlight colours in a darker shade.
MColor Dark(MColor c)
{
    auto scale = [](uint8_t v) { return uint8_t(std::min(255.0f, float(v) * 0.6f)); };
    return MColor::FromRGBA(scale(c.r), scale(c.g), scale(c.b), c.a);
}

// Raises the largest channel by 20, up to 255, and scales the others in proportion to keep the
// hue: (180, 90, 0) becomes (200, 100, 0). Pure black has no proportions to keep and turns into
// grey 20, which also avoids dividing by zero.
MColor Brighten(MColor c)
{
    const int32_t m = std::max({int32_t(c.r), int32_t(c.g), int32_t(c.b)});
    const int32_t target = std::min(m, 235) + 20;
    auto ch = [&](uint8_t v) { return uint8_t(m == 0 ? target : v * target / m); };
    return MColor::FromRGBA(ch(c.r), ch(c.g), ch(c.b), uint8_t(std::min(c.a + 20, 255)));
}

// The counterpart of Brighten: the largest channel drops by 40, so 240 becomes 200, and a colour
// whose largest channel is below 40 becomes black. Alpha stays as it is.
MColor Darken40(MColor c)
{
    const int32_t m = std::max({int32_t(c.r), int32_t(c.g), int32_t(c.b)});
    const int32_t target = m < 40 ? 0 : m - 40;
    auto ch = [&](uint8_t v) { return uint8_t(m == 0 ? 0 : v * target / m); };
    return MColor::FromRGBA(ch(c.r), ch(c.g), ch(c.b), c.a);
}

// Multiplies the alpha by a1. The added 1 makes a full 255 yield exactly a1, while 127 with a1 =
// 200 gives 128 * 200 / 256 = 100.
MColor WithAlpha(MColor c, int32_t a1)
{
    c.a = uint8_t((c.a + 1) * a1 / 256);
    return c;
}

MCaptionRef IconCaption(const char* icon)
{
    return MCaptionRef::FromIcon(MKeywords::IconIndex(icon), 0);
}

} // namespace

MPiano::MPiano(MControl* parent, const MString& id, int32_t type) : MPianoKeys(parent, id)
{
    controlType = MControl::TypeNoBackground;
    SetFlag(TabStop, true);
    // The note picker listens to the control's click event.
    SetFlag(Clickable, true);
    // This assigns the whole flag set, so both ownership bits start clear. Code that hands over an
    // array for the destructor to delete has to set the matching bit after construction.
    pianoFlags = uint8_t(LabelStrip | (type == 0 ? Fixed : 0) | (type == 2 || type == 3 ? ZoomerVariant : 0));
    if (type == 1)
    {
        // About half an octave at zoom 1, scaled by the style like the keys themselves.
        m_step = ScaleX(55);
        m_left = new MRepeaterButton(this, MString("Left"), IconCaption("lefttriangle"));
        m_right = new MRepeaterButton(this, MString("Right"), IconCaption("righttriangle"));
        for (MRepeaterButton* b : {m_left, m_right})
        {
            b->SetFlag(UseParentHelp, true);
            b->SetFlag(TabStop, false);
            b->onClick.Connect(this, &MPiano::OnBorderButton);
        }
        MSideLayout::AddTo(this, MSideLayout::Left)->Add(m_left);
        MSideLayout::AddTo(this, MSideLayout::Right)->Add(m_right);
    }
    else if (type == 2 || type == 3)
    {
        // The range 0 to 1 is provisional: UpdateZoomerRange replaces it with pixels once the
        // control is positioned.
        m_zoomer = new MZoomer(this, MString("Zoomer"), 1, 0.0, 1.0, type == 3 ? 3 : 0, 1e-8);
        m_zoomer->zoomerFlags |= MZoomer::ZoomByEvent;
        m_zoomer->changeEvent.Connect(this, &MPiano::OnZoomerChanged);
        m_zoomer->onZoomIn.Connect(this, &MPiano::ZoomIn);
        m_zoomer->onZoomOut.Connect(this, &MPiano::ZoomOut);
        MSideLayout::AddTo(this, MSideLayout::Bottom)->Add(m_zoomer);
    }
}

MPiano::~MPiano()
{
    // Arrays are deleted only when their bit is set, and must then come from new[]; otherwise they
    // stay the owner's and have to outlive the piano's use of them.
    if (pianoFlags & OwnsMarks)
        delete[] marks;
    if (pianoFlags & OwnsHighlights)
        delete[] highlights;
}

int32_t MPiano::TotalWidth()
{
    // Multiplying before dividing keeps the fraction of an octave: at 112 pixels per octave, 128
    // keys give 14336 / 12 = 1194.
    return int32_t(int64_t(ScaleX(kOctaveUnits)) * keyCount / 12);
}

MSize MPiano::GetContentSize()
{
    // A piano with a zoomer asks for just one pixel of width, since any width can be scrolled and
    // zoomed; the other types ask for the whole keyboard at the current zoom.
    const int32_t width = (pianoFlags & ZoomerVariant)
                              ? 1
                              : int32_t(int64_t(keyCount) * ScaleX(zoom.Get() * kOctaveUnits) / 12);
    return MSize{width, ScaleY(56 + keyHeight)};
}

void MPiano::UpdateZoomerRange()
{
    if (!m_zoomer || (pianoFlags & Fixed))
        return;
    const int32_t w = contentRect.right - contentRect.left + 1;
    // The view length is in zoom 1 pixels like the total: 600 visible pixels at zoom 2 show 300.
    // The start is passed back unchanged, so resizing keeps the position.
    m_zoomer->SetView(0.0, double(TotalWidth()), m_zoomer->GetStart(), double(w / std::max(1, zoom.Get())), false);
}

void MPiano::UpdatePosition()
{
    MControl::UpdatePosition();
    if (m_zoomer && !(pianoFlags & Fixed))
        UpdateZoomerRange();
    // With a marks array there is no single selected key to reveal, so the position is left alone.
    if ((pianoFlags & RevealSelected) && !marks)
        ScrollToKey(selectedKey.Get());
}

void MPiano::SetSelectedKey(int32_t key)
{
    // Leaving early on an unchanged key keeps a listener that sets the same key again from causing
    // another event. The key is not range checked here.
    if (key == selectedKey.Get())
        return;
    selectedKey.Set(key);
    MEventPayload payload;
    payload.sender = this;
    changeEvent.Post(nullptr, payload);
    Invalidate();
}

void MPiano::SetShowSelectedKey(bool on)
{
    pianoFlags = on ? pianoFlags | RevealSelected : pianoFlags & ~RevealSelected;
}

// Binds the selection instead of setting a value, and posts no changeEvent. When Assign returns
// false, neither the repaint nor the scrolling happens.
void MPiano::SetSelectedKey(const MIntBinding& binding, bool reveal)
{
    if (!selectedKey.Assign(binding))
        return;
    Invalidate();
    if (reveal)
        ScrollToKey(selectedKey.Get());
}

void MPiano::SetScroll(int32_t offset)
{
    if (pianoFlags & Fixed)
    {
        Invalidate();
        return;
    }
    const int32_t w = contentRect.right - contentRect.left + 1;
    const int32_t total = TotalWidth();
    // The scroll binding is not written on this path; ScrollInForce copies the position from the
    // zoomer at the next paint.
    if (m_zoomer)
        m_zoomer->SetView(0.0, double(total), double(offset), double(w / std::max(1, zoom.Get())), false);
    else
    {
        // Stops the last key at the right edge: with a total of 1194 and 400 visible, offset 900
        // becomes 794. If everything fits, total - w is negative and the next line makes it 0.
        int32_t s = total - offset < w ? total - w : offset;
        s = std::max(s, 0);
        if (s != scroll.Get())
            scroll.Set(s);
    }
    Invalidate();
}

// Does nothing while the key's left edge is visible, otherwise centres that edge. At zoom 1 with
// 112 pixels per octave, key 60 lies at 560; with w = 400 and scroll 0 it is out of view, so the
// new offset is 560 - 200 = 360.
void MPiano::ScrollToKey(int32_t key)
{
    const int32_t w = contentRect.right - contentRect.left + 1;
    if ((pianoFlags & Fixed) || w < 0)
        return;
    if (m_zoomer)
        scroll.Set(int32_t(std::lround(m_zoomer->GetStart())));
    const int32_t z = zoom.Get();
    const int32_t x = int32_t(int64_t(ScaleX(z * kOctaveUnits)) * key / 12);
    const int64_t s = int64_t(scroll.Get()) * z;
    // Both x and s are in zoomed pixels here, so the result is divided by the zoom to become the
    // zoom 1 offset SetScroll expects.
    if (x < s || x >= s + w + 1)
        SetScroll((x - (w + 1) / 2) / z);
}

void MPiano::ZoomIn(MEventPayload*)
{
    zoom.Set(std::min(zoom.Get() + 1, kMaxZoom));
    if (!(pianoFlags & Fixed))
        UpdateZoomerRange();
}

void MPiano::ZoomOut(MEventPayload*)
{
    // The lower limit of 1 matters beyond looks: ScrollToKey divides by the zoom.
    zoom.Set(std::max(zoom.Get() - 1, 1));
    if (!(pianoFlags & Fixed))
        UpdateZoomerRange();
}

void MPiano::OnZoomerChanged(MEventPayload*)
{
    Actualise();
}

void MPiano::OnBorderButton(MEventPayload* payload)
{
    const int32_t step = payload->sender == static_cast<MButton*>(m_left) ? -m_step : m_step;
    SetScroll(scroll.Get() + step);
}

// Returns the offset to draw with and, with a zoomer, writes it to the scroll binding as well, so
// a call can change what the binding reports.
int32_t MPiano::ScrollInForce()
{
    if (pianoFlags & Fixed)
        return 0;
    if (m_zoomer)
        scroll.Set(int32_t(std::lround(m_zoomer->GetStart())));
    return scroll.Get();
}

MString MPiano::OctaveLabel(int32_t octave) const
{
    // A custom name table needs an entry for each octave begun, 11 for 128 keys. Without one,
    // octave 5 and firstOctave -1 give "C4".
    if (octaveNames)
        return MString::FromCString(octaveNames[octave]);
    MString label("C");
    label.Append(MString::FromInteger(firstOctave + octave, 10, 0, ' '));
    return label;
}

// Before the first paint the vectors are empty and each point misses. The parts of the keys do not
// overlap, so the first match is the answer.
int32_t MPiano::HitTest(MPoint p) const
{
    for (size_t k = 0; k < m_upper.size(); ++k)
        if (MRectContainsPoint(m_upper[k], p) || MRectContainsPoint(m_lower[k], p))
            return int32_t(k);
    return -1;
}

void MPiano::PaintContent(MDrawer& drawer)
{
    const MRect c = contentRect;
    const int32_t kb = (pianoFlags & LabelStrip) ? c.bottom - ScaleY(14) : c.bottom;
    const int32_t kt = keyHeight > 0 ? c.bottom - ScaleY(keyHeight) : c.top;
    const int32_t m = kt + (kb - kt) * 2 / 3;
    const int32_t labelTop = c.bottom - ScaleY(14) + 1;
    const int32_t a1 = drawer.GetColor(1).a;
    // A colour set on the piano wins as soon as its alpha is not zero; otherwise the style's
    // colour of that index is used.
    auto pick = [&](const MColor& own, int32_t index) { return own.a ? own : drawer.GetColor(index); };
    const MColor colA = pick(colorA, colorIndexA), colB = pick(colorB, colorIndexB), colC = pick(colorC, colorIndexC);
    const MColor light = MColor::FromRGBA(240, 240, 240, uint8_t(a1));
    const MColor mid = MColor::FromRGBA(180, 180, 180, uint8_t(a1));
    const MColor nearBlack = MColor::FromRGBA(20, 20, 20, uint8_t(a1));
    const MRect saved = drawer.GetClipRect();
    const MRect clip = MIntersectRect(saved, c);
    // Sized and emptied before the early return, so the vectors match keyCount even when nothing
    // is drawn; black keys keep the empty rectangle as their lower part.
    m_upper.assign(size_t(std::max(0, keyCount)), MRect{0, 0, -1, -1});
    m_lower.assign(size_t(std::max(0, keyCount)), MRect{0, 0, -1, -1});
    if (clip.IsEmpty())
        return;
    drawer.SetClipRect(clip);
    const int32_t s = ScrollInForce();
    const bool fixed = (pianoFlags & Fixed) != 0;
    const int32_t w = c.right - c.left + 1;
    const double f = fixed ? double(w) / double(keyCount * kOctaveUnits / 12) : 1.0;
    const int32_t z = zoom.Get();
    const int32_t t = ScaleX(z * kOctaveUnits);
    // The x of a table value v in octave j.
    auto at = [&](int32_t j, int32_t v) -> int32_t {
        // Each edge is rounded from its absolute position, so rounding errors do not add up across
        // the keyboard. With w = 597 and 1194 units, f is 0.5 and octave 1 starts at 56.
        if (fixed)
            return c.left + int32_t(std::nearbyint(double(kOctaveUnits * j + v) * f));
        // At zoom 2, scroll 100 and 112 pixels per octave, value 9 of octave 1 lands at -200 + 224
        // + 18 = 42 from the left edge.
        return int32_t(int64_t(c.left) - int64_t(s) * z + int64_t(j) * t + int64_t(z) * ScaleX(v));
    };
    MFont* font = drawer.GetFont(GetFontIndex());
    const int32_t blend = int32_t(MBlendMode::AlphaBlend);
    int32_t previousUpper = 0, previousLower = 0, octaveStart = 0;
    for (int32_t k = 0; k < keyCount; ++k)
    {
        const int32_t semitone = k % 12, octave = k / 12;
        const KeyLayout& key = kKeys[semitone];
        if (semitone == 0)
            octaveStart = previousUpper = previousLower = at(octave, 0);
        const int32_t u = at(octave, key.upper), lw = at(octave, key.lower);
        // E and B have no black key after them, so their upper part stops one pixel short to leave
        // the same dividing line as between the front parts.
        const bool gap = semitone == 4 || semitone == 11;
        m_upper[size_t(k)] = MRect{semitone == 0 ? octaveStart : previousUpper + 1, kt, gap ? u - 1 : u, m};
        previousUpper = u;
        if (!key.black)
        {
            m_lower[size_t(k)] = MRect{semitone == 0 ? octaveStart : previousLower + 1, m + 1, lw - 1, kb};
            previousLower = lw;
        }
        // A marks array replaces the single selection entirely. Both arrays are read up to
        // keyCount - 1, so they must be at least that long.
        const bool marked = marks ? marks[k] != 0 : k == selectedKey.Get();
        const bool lit = highlights ? highlights[k] != 0 : false;
        MColor colour;
        // From 13 keys up, each unmarked, unlit C is painted grey to make the octaves easy to
        // find.
        if (!key.black)
            colour = marked ? (lit ? colC : colA) : lit ? colB : (semitone == 0 && keyCount >= 13 ? mid : light);
        else
            colour = marked ? Dark(lit ? colC : colA) : lit ? Dark(colB) : nearBlack;
        if (k == m_hovered)
            colour = Brighten(colour);
        const MColor top = WithAlpha(Brighten(colour), a1);
        const MColor bottom = WithAlpha(Darken40(colour), a1);
        const MColor body = WithAlpha(colour, a1);
        drawer.FillRectangleGradient(m_upper[size_t(k)], top, body, 2, blend);
        if (!key.black)
            drawer.FillRectangleGradient(m_lower[size_t(k)], body, bottom, 2, blend);
        // The strip waits for the last key of the octave, or of the keyboard, because its right
        // edge is that of the last white key. Key 127 thus closes octave 10, which is incomplete.
        if ((pianoFlags & LabelStrip) && (semitone == 11 || k == keyCount - 1))
        {
            const MRect strip{octaveStart, labelTop, previousLower - 1, c.bottom};
            drawer.FillRectangle(strip, nearBlack, blend);
            if (font)
                drawer.AlignedTextOut(font, strip, OctaveLabel(octave), octaveNames ? 9 : 8, light, blend);
        }
    }
    drawer.SetClipRect(saved);
}

int32_t MPiano::OnEvent(MInputEvent& event)
{
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    {
        const int32_t k = HitTest(p);
        bool changed = false;
        if (k >= 0)
        {
            if (marks)
            {
                // Toggles in the owner's array directly, so listeners of changeEvent find the new
                // state there.
                marks[k] = !marks[k];
                changed = true;
            }
            else if (k != selectedKey.Get())
            {
                selectedKey.Set(k);
                changed = true;
            }
        }
        MEventPayload payload;
        payload.sender = this;
        if (changed)
        {
            changeEvent.Post(nullptr, payload);
            Invalidate();
        }
        // Posted even when the press hit no key or changed nothing, and after changeEvent, so its
        // listeners see the new selection.
        onPianoClick.Post(nullptr, payload);
        return 1;
    }
    case MInputEvent::Move:
    {
        const int32_t k = HitTest(p);
        if (k != m_hovered)
        {
            m_hovered = k;
            Invalidate();
        }
        return 1;
    }
    case MInputEvent::PointerLeft:
        if (m_hovered != -1)
        {
            m_hovered = -1;
            Invalidate();
        }
        return 1;
    case MInputEvent::Wheel:
    {
        if (event.state & MInputEvent::Alt)
            return MControl::OnEvent(event);
        if ((event.state & MInputEvent::Ctrl) && m_zoomer)
        {
            if (event.delta > 0)
                m_zoomer->ZoomInCentre(false, false);
            else
                m_zoomer->ZoomOutCentre(false, false);
            Invalidate();
            return 1;
        }
        // Full notches count as delta / 120, so 240 gives 2 steps; a smaller delta, as from a fine
        // wheel, still counts as one step in its direction. Each step is 20 pixels at zoom 1.
        const int32_t steps = std::abs(event.delta) >= 120 ? event.delta / 120 : (event.delta > 0) - (event.delta < 0);
        SetScroll(ScrollInForce() + 20 * steps);
        return 1;
    }
    default:
        return MControl::OnEvent(event);
    }
}

bool MPiano::GetHelp(MXMLItem& node)
{
    MControl::GetHelp(node);
    MControl::SetHelpKind(node, "Piano",
                          "Piano provides an easy way to mark a set of keys for some purpose.");
    MControl::AddHelpItem(node, "<control>Left mouse button</control> marks or unmarks a particular key.");
    MControl::AddHelpItem(node,
                          "<control>Mouse-wheel</control> or <control>border buttons</control> scroll the "
                          "piano if the display does not fit in the available space.");
    return true;
}
