/*
 * Shows a tuner either as one large note with its deviation or as a list of strings with a bar
 * each, and lets a click switch it on and off. Painting reads the latest results from the tuners
 * it points to, and UsesStringView decides at each paint which picture appears. MTunerControl
 * embeds both tuners and makes them share one settings object with the display. SetUp gives them
 * the sample rate, Feed passes them audio, and SetNotes changes the strings.
 */
#include "gui/graphs/analysis/MTunerDisplay.h"

#include "gui/graphs/dialogs/MTunerSettingsWindow.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MUnitText.h"
#include "core/threads/MTryLock.h"
#include "graphics/drawing/MDrawer.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);
constexpr uint8_t kCentred = 0x19;
const MColor kRed = MColor::FromRGBA(127, 64, 64, 240);
const MColor kGreen = MColor::FromRGBA(63, 127, 75, 240);
const MColor kBlue = MColor::FromRGBA(63, 100, 127, 240);

MColor Alpha(MColor c, int32_t a)
{
    c.a = uint8_t(std::clamp(a, 0, 255));
    return c;
}
} // namespace

MColor MColorFromIndex(int32_t index, uint8_t saturation, uint8_t value)
{
    MColor c = MColor::FromRGBA(0, 0, 0, 255);
    // Hue steps back by 47 and wraps at 256: index 0 gives 255, index 1 gives 208 and index 6
    // gives 229. As 47 and 256 share no factor, no hue value returns before index 256. Negative
    // indices count as 0.
    MColor::FromHSV(c, uint8_t((255 - 47 * std::max(index, 0)) & 0xFF), saturation, value);
    c.a = 255;
    return c;
}

MTunerDisplay::MTunerDisplay(MControl* parent, const MString& id, MPolyTuner* poly, MTuner* single)
    : MControl(parent, id), tuner(single), polyTuner(poly)
{
    controlType = MControl::TypeDisplay;
    minimalClientSize = MSize{300, 100};
    SetFont(4);
}

MTunerDisplay::~MTunerDisplay() = default;

// When a single tuner is present its switch governs the whole display, even while the strings are
// shown. OnEvent must toggle the same flag, or a click would not change what is painted.
bool MTunerDisplay::ShownEnabled() const
{
    return tuner ? settings->tunerEnabled : settings->polyTunerEnabled;
}

void MTunerDisplay::Actualise()
{
    // A switched-off display shows only fixed text, so it needs no periodic repaint; OnEvent
    // invalidates by itself when the switch changes.
    if (ShownEnabled())
        Invalidate();
}

int32_t MTunerDisplay::OnEvent(MInputEvent& event)
{
    // A double click counts as another press, so two quick clicks switch twice and end where they
    // began.
    if (event.type == MInputEvent::LeftDown || event.type == MInputEvent::LeftDoubleClick)
    {
        bool& flag = tuner ? settings->tunerEnabled : settings->polyTunerEnabled;
        flag = !flag;
        Invalidate();
        return 1;
    }
    if (event.type == MInputEvent::RightDown)
    {
        // The window is created on the first right click and kept for later ones.
        if (!settingsWindow)
            settingsWindow = std::make_unique<MTunerSettingsWindow>(this);
        if (settingsWindow)
            settingsWindow->ShowNative();
        return 1;
    }
    return MControl::OnEvent(event);
}

bool MTunerDisplay::UsesStringView() const
{
    if (!polyTuner || (displayFlags & NoStringView))
        return false;
    // With both tuners present, the strings appear only when at least five used slots are
    // detected; four ringing strings still show the single note. Slots with a negative note do not
    // count, so a set of four notes or fewer stays with the single note. Without a single tuner
    // this choice is skipped and the strings are shown.
    if ((displayFlags & AutomaticView) && tuner)
    {
        int32_t found = 0;
        for (int32_t i = 0; i < MPolyTuner::kStrings; ++i)
            found += polyTuner->settings->notes[i] >= 0 && polyTuner->IsDetected(i) ? 1 : 0;
        return found > 4;
    }
    return true;
}

MFont* MTunerDisplay::RobotoFont(MFont& font, int32_t pixels)
{
    MFontRequest request;
    request.family = MString("Roboto");
    request.allowOtherStyle = 1;
    request.height = -double(std::max(pixels, 1));
    // The font is kept between paints and set again only when the height changes. The exact
    // comparison works because the heights are whole numbers. A fallback family is kept in the
    // same way, so Roboto is not tried again until the size changes.
    if (font.GetFace() && font.GetRequest().height == request.height)
        return &font;
    // Roboto comes with the product's fonts; a system without it falls back to DejaVu Sans.
    for (const char* family : {"Roboto", "DejaVu Sans"})
    {
        request.family = MString::FromCString(family);
        try
        {
            font.Set(request);
            if (font.GetFace())
                return &font;
        }
        catch (const MException&)
        {
        }
    }
    return nullptr;
}

void MTunerDisplay::PaintContent(MDrawer& drawer)
{
    // Rectangles include their right and bottom edges, hence the 1 taken off the size when no
    // content rectangle is set.
    const MRect r = contentRect.IsEmpty() ? MRect{0, 0, size.width - 1, size.height - 1} : contentRect;
    if (r.IsEmpty())
        return;
    const MColor c1 = drawer.GetColor(1);
    if (!ShownEnabled())
    {
        const char* text = !polyTuner ? "Tuner Disabled" : !tuner ? "PolyTuner Disabled" : "Disabled";
        // The scaled alpha dims the text: a full 255 becomes 80.
        drawer.AlignedTextOut(drawer.GetFont(0), r, MString::FromCString(text), kCentred,
                              Alpha(c1, (c1.a * 80 + 80) / 256), kAlphaBlend);
        return;
    }
    // A poly-tuner alone with the string view barred matches neither branch, and nothing is
    // painted.
    if (UsesStringView())
        PaintStrings(drawer, r);
    else if (tuner)
        PaintSingleNote(drawer, r);
}

// Draws the deviation bar in the lower half and the texts in the upper half. The deviation d
// counts semitones: 0.12 gives 12 cents, a tint alpha g of 120 and, on a width of 300 with w = 5,
// a bar of 35 pixels to the right. Without a pitch the area stays empty.
void MTunerDisplay::PaintSingleNote(MDrawer& drawer, const MRect& r)
{
    double frequency = 0, d = 0;
    MString note;
    if (!tuner->GetPitch(frequency, d, note))
        return;
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom, W = R - L + 1;
    const int32_t cx = (L + R) / 2, mid = (T + B) / 2;
    MFont* noteFont;
    MFont* textFont;
    if (displayFlags & RobotoFonts)
    {
        noteFont = RobotoFont(m_noteFont, W / 4);
        textFont = RobotoFont(m_textFont, W / 8);
    }
    else
    {
        noteFont = drawer.GetFont((displayFlags & SmallFonts) ? 5 : 7);
        textFont = drawer.GetFont((displayFlags & SmallFonts) ? 4 : 6);
    }
    const MColor c1 = drawer.GetColor(1);
    // The tint reaches full alpha at 25.5 cents and stays there.
    const int32_t g = int32_t(std::clamp(std::rint(1000.0 * d), -255.0, 255.0));
    const int32_t cents = int32_t(std::rint(100.0 * d));
    drawer.Rectangle(MRect{L, mid, R, B}, MColor::FromRGBA(0, 0, 0, 100), kAlphaBlend);
    const int32_t w = std::max(drawer.ScaleX(5), 1);
    // The length is measured so that half a semitone, the farthest a pitch can be from its nearest
    // note, just reaches the edge: 290 * 0.5 = 145 pixels beyond the centre mark.
    const int32_t o = int32_t(std::rint((W - 2 * w) * d));
    if (o != 0)
    {
        const int32_t x0 = o > 0 ? cx + w : cx - w;
        // Up to two cents either way the bar stays green; beyond that red means flat and blue
        // means sharp.
        const MColor bar = d < -0.02 ? kRed : d > 0.02 ? kBlue : kGreen;
        drawer.FillRectangle(MRect{std::min(x0, x0 + o), mid, std::max(x0, x0 + o), B}, bar, kAlphaBlend);
    }
    drawer.FillRectangle(MRect{cx - w + 1, mid, cx + w - 1, B}, MColor::FromRGBA(0, 0, 0, 255), kAlphaBlend);

    const MColor base = Alpha(d >= 0 ? kBlue : kRed, 255);
    const MColor green = Alpha(kGreen, 255);
    // The note's colour moves from green to red or blue and arrives at 12.5 cents; 5 cents give t
    // = 102, or 40 percent of the way. The two ends take their colours directly, since the mix
    // divides by 256 with weights that add up to 255 and would darken them slightly.
    const int32_t t = int32_t(std::rint(std::min(8.0 * std::fabs(d), 1.0) * 255.0));
    MColor noteColour;
    if (t >= 255)
        noteColour = base;
    else if (t <= 0)
        noteColour = green;
    else
    {
        auto mix = [t](uint8_t a, uint8_t b) { return uint8_t((a * (255 - t) + b * t) / 256); };
        noteColour = MColor{mix(green.b, base.b), mix(green.g, base.g), mix(green.r, base.r), mix(green.a, base.a)};
    }
    MString centsText;
    if (cents == 0)
        centsText = MString("ok");
    else
    {
        // The sign is written separately so that a plus appears too; the number itself is then
        // formatted without one.
        centsText = MString(cents < 0 ? "-" : "+");
        centsText.Append(MString::FromInteger(std::abs(cents), 10, 0, u' '));
    }
    MFormatter hz("{0.1} Hz");
    hz.Arg(frequency);
    const MString frequencyText = hz.GetResult();
    // The three-part layout needs both fonts, a note of at most two fifths of the width and a
    // frequency text below that. Otherwise note and cents share the width in the note font and the
    // frequency is left out.
    const bool wide = noteFont && textFont && noteFont->GetTextWidth(note) <= 2 * W / 5 &&
                      textFont->GetTextWidth(frequencyText) < 2 * W / 5;
    if (wide)
    {
        drawer.AlignedTextOut(noteFont, MRect{L, T, R, mid}, note, kCentred, noteColour, kAlphaBlend);
        const MRect leftThird{L, T, L + W / 3, mid}, rightThird{R - W / 3, T, R, mid};
        // Only the side the pitch leans to is tinted, more strongly the further it is off: d =
        // -0.1 gives the left third an alpha of 100. Testing cents first means g has the matching
        // sign, so the alpha is positive.
        if (cents < 0)
            drawer.FillRectangle(leftThird, Alpha(kRed, -g), kAlphaBlend);
        drawer.AlignedTextOut(textFont, leftThird, centsText, kCentred, c1, kAlphaBlend);
        if (cents > 0)
            drawer.FillRectangle(rightThird, Alpha(kBlue, g), kAlphaBlend);
        drawer.AlignedTextOut(textFont, rightThird, frequencyText, 0x09, c1, kAlphaBlend);
    }
    else
    {
        drawer.AlignedTextOut(noteFont, MRect{L, T, cx, mid}, note, kCentred, noteColour, kAlphaBlend);
        drawer.AlignedTextOut(noteFont, MRect{cx, T, R, mid}, centsText, kCentred, noteColour, kAlphaBlend);
    }
}

// Gives each used slot a row, the first at the bottom, or a column, the first at the left. A
// detected string gets its own colour and a bar for its deviation; the others are only dimmed
// names.
void MTunerDisplay::PaintStrings(MDrawer& drawer, const MRect& r)
{
    const MTunerSettings& s = *polyTuner->settings;
    int32_t n = 0;
    for (int32_t i = 0; i < MTunerSettings::kSlots; ++i)
        n += s.notes[i] >= 0 ? 1 : 0;
    // Also guards the divisions by n below.
    if (n == 0)
        return;
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom, W = R - L + 1;
    const bool columns = (displayFlags & Columns) != 0;
    MFont* font;
    int32_t requested = 0;
    if (displayFlags & RobotoFonts)
    {
        // In rows the text takes 80 percent of the row height: six strings on 300 pixels ask for
        // 40.
        requested = columns ? W / n : int32_t(std::rint(0.8 * (B - T + 1) / n));
        font = RobotoFont(m_stringFont, requested);
    }
    else
        font = drawer.GetFont(GetFontIndex());
    // The room kept free around the centre for the name; the deviation bars start at its edge,
    // half of it away from the middle.
    const int32_t extent = !columns ? (font ? font->GetTextWidth(MString("XX")) : 0)
                                    : int32_t(std::ceil(1.5 * requested)) * 3 / 2;
    const int32_t gap = drawer.ScaleX(2);
    int32_t remainingLength = columns ? W : B - T + 1, remainingSlots = n;
    int32_t y = B, x = L;
    const MColor c1 = drawer.GetColor(1);
    for (int32_t i = 0; i < MTunerSettings::kSlots; ++i)
    {
        if (s.notes[i] < 0)
            continue;
        // Dividing what is left by the slots left spreads the rounding: 100 pixels over six slots
        // become 16, 16, 17, 17, 17 and 17, with nothing over at the end.
        const int32_t share = remainingLength / remainingSlots;
        remainingLength -= share;
        --remainingSlots;
        MRect slot;
        if (columns)
        {
            slot = MRect{x + gap, T, x + share - gap, B};
            x += share;
        }
        else
        {
            slot = MRect{L, y - share + gap, R, y - gap};
            y -= share;
        }
        const MString name = FormatNoteName(s.notes[i]);
        if (!polyTuner->IsDetected(i))
        {
            drawer.AlignedTextOut(font, slot, name, kCentred, Alpha(c1, (c1.a * 30 + 30) / 256), kAlphaBlend);
            continue;
        }
        // The colour depends on the slot number, not on the position drawn, so a string keeps it
        // when other slots are emptied.
        const MColor colour = Alpha(drawer.GetContrastColor(MColorFromIndex(i, 128, 128)), 255);
        const double v = polyTuner->GetStableDeviation(i);
        // Deviations below one cent count as in tune and draw no bar.
        if (std::fabs(v) >= 0.01)
        {
            // The bar fills its free space at a quarter of a semitone: 0.125 gives half the space,
            // and anything beyond 0.25 stays full.
            const double v4 = std::clamp(4.0 * v, -1.0, 1.0);
            if (!columns)
            {
                if (v4 >= 0)
                {
                    const int32_t x0 = (L + R + extent) / 2;
                    drawer.FillRectangle(
                        MRect{x0, slot.top, x0 + int32_t(std::rint(v4 * (R - x0 + 1))), slot.bottom}, colour,
                        kAlphaBlend);
                }
                else
                {
                    const int32_t x0 = (L + R - extent) / 2;
                    drawer.FillRectangle(
                        MRect{x0 - int32_t(std::rint(-v4 * (x0 - L + 1))), slot.top, x0, slot.bottom}, colour,
                        kAlphaBlend);
                }
            }
            else if (v4 >= 0)
            {
                // Sharp goes up in columns, towards smaller rows, and flat goes down; in the row
                // layout they go right and left.
                const int32_t y0 = (T + B - extent) / 2;
                drawer.FillRectangle(MRect{slot.left, y0 - int32_t(std::rint(v4 * (y0 - T + 1))), slot.right, y0},
                                     colour, kAlphaBlend);
            }
            else
            {
                const int32_t y0 = (T + B + extent) / 2;
                drawer.FillRectangle(MRect{slot.left, y0, slot.right, y0 + int32_t(std::rint(-v4 * (B - y0 + 1)))},
                                     colour, kAlphaBlend);
            }
        }
        // The name comes after the bar, so it is not painted over.
        drawer.AlignedTextOut(font, slot, name, kCentred, colour, kAlphaBlend);
    }
}

// The base is constructed before the embedded tuners exist, so it gets null for both, and the body
// links them. A source outside 1 to 16 throws.
MTunerControl::MTunerControl(MControl* parent, const MString& id, int32_t tunerSource)
    : MTunerDisplay(parent, id, nullptr, nullptr), source(tunerSource)
{
    if (tunerSource < 1 || tunerSource > 16)
        throw MException(MString("MTunerControl"), MString("Tuner has invalid source."), MException::InvalidArgument);
    tuner = &embeddedTuner;
    polyTuner = &embeddedPolyTuner;
    // One settings object for the display, the tuner and the poly-tuner, so the window, its
    // presets and the "notes" key reach what is analysed.
    embeddedTuner.settings = settings;
    embeddedPolyTuner.settings = settings;
    displayFlags = uint8_t((displayFlags & ~Columns) | RobotoFonts);
    controlType = MControl::TypeNoBackground;
    // Comes after the shared settings are linked, so the strings are worked out from the notes the
    // display uses.
    embeddedPolyTuner.UpdateStringFrequencies();
}

void MTunerControl::SetUp(double sampleRate)
{
    embeddedPolyTuner.UpdateStringFrequencies();
    embeddedTuner.SetSampleRate(sampleRate);
    embeddedPolyTuner.SetSampleRate(sampleRate);
}

void MTunerControl::Feed(const float* samples, int32_t count)
{
    // The audio thread only tries the lock: a block that meets a set-up or a reading on the GUI
    // thread is dropped rather than waited for.
    if (settings->tunerEnabled)
    {
        // The lock is held to the end of this block, so it covers the whole of Process.
        MTryLock held(embeddedTuner.lock, MLockGuard::Exclusive);
        if (held.Held())
            embeddedTuner.Process(samples, count);
    }
    // With the string view barred, the poly-tuner also runs while only the single tuner is
    // switched on, so it keeps analysing although this display does not paint its strings.
    if (settings->polyTunerEnabled || ((displayFlags & NoStringView) && settings->tunerEnabled))
        embeddedPolyTuner.Process(samples, count);
}

// Reads up to six comma-separated notes by position. An empty entry or a missing tail leaves its
// slots as they were: "40,,50" sets slots 0 and 2 and keeps slot 1. Values are limited to -1 to
// 127, where a negative note marks a slot as unused, and text that is no number reads as 0.
void MTunerControl::SetNotes(const MString& text)
{
    const std::string s = [&]
    {
        std::string out;
        // Characters outside ASCII become spaces, since narrowing them could produce a stray digit
        // or comma.
        for (int32_t i = 0; i < text.Length(); ++i)
            out.push_back(char(text[i] < 128 ? text[i] : ' '));
        return out;
    }();
    size_t at = 0;
    // After a trailing comma the position equals the length; substr accepts that and returns an
    // empty entry, which changes nothing.
    for (int32_t slot = 0; slot < 6 && at <= s.size(); ++slot)
    {
        const size_t comma = s.find(',', at);
        const std::string part = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!part.empty())
            settings->notes[slot] = std::clamp(std::atoi(part.c_str()), -1, 127);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    // The string frequencies follow from the notes, so they are renewed once after all slots are
    // set.
    embeddedPolyTuner.UpdateStringFrequencies();
}
