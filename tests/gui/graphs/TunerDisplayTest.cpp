// The tuner display: the single-note view's texts, colours and layouts, the string view's
// slots, the automatic choice, the enabled toggle, and the tuner control's notes and feed.
#include "GraphFixture.h"

#include "core/errors/MException.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MSwitcher.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/graphs/analysis/MTunerDisplay.h"
#include "gui/graphs/dialogs/MTunerSettingsWindow.h"
#include "support/GoldenImage.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
// One recorded draw call. Fills use the same record with an empty text, so both lists can be
// checked for rectangle and colour alike.
struct TextCall
{
    std::string text;
    MRect rect;
    MColor colour;
};

// Notes the arguments of text and fill calls, then passes them on to the bitmap drawer, so the
// display still paints real pixels while the test reads what it asked for.
class TextRecorder : public MDrawerToMBitmap
{
public:
    using MDrawerToMBitmap::MDrawerToMBitmap;
    void DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags, MColor colour,
                         int32_t mode) override
    {
        // Calls are appended in drawing order, and the tests rely on it: in the single-note view
        // index 0 is the note, 1 the cents and 2 the frequency.
        texts.push_back({Str(text), rect, colour});
        MDrawerToMBitmap::DrawAlignedText(font, rect, text, flags, colour, mode);
    }
    void FillRectangle(MRect r, MColor c, int32_t mode) override
    {
        fills.push_back({std::string(), r, c});
        MDrawerToMBitmap::FillRectangle(r, c, mode);
    }
    std::vector<TextCall> texts, fills;
};

// What one paint asked for, copied out of the recorder because that one ends with Paint.
struct Recorded
{
    std::vector<TextCall> texts, fills;
};

class TunerDisplayTest : public GraphTest
{
protected:
    // Builds a tuner control on source 1 in a fresh editor. No layout runs here, so size and
    // content rectangle are set by hand.
    MTunerControl* Make(MSize size)
    {
        MakeEditor(MSize{300, 200});
        auto* control = new MTunerControl(window, MString("tuner"), 1);
        control->size = size;
        // Rectangles include their right and bottom edges, hence the minus one: a width of 400
        // spans 0 to 399.
        control->contentRect = MRect{0, 0, size.width - 1, size.height - 1};
        // The tone fed in a later test is generated at this same rate; the two must agree or the
        // detected pitch shifts.
        control->SetUp(48000.0);
        return control;
    }
    // Calls PaintContent directly instead of painting the window, so the lists hold just what the
    // control itself draws.
    Recorded Paint(MTunerControl* control)
    {
        // The bitmap takes the control's size before the recorder is built on it.
        bitmap.SetSize(control->size);
        TextRecorder drawer(&bitmap);
        drawer.SetClipRect(MRect{0, 0, control->size.width - 1, control->size.height - 1});
        MControlDrawer cd(&drawer, MPoint{}, control->size, control, 1, 0);
        cd.SetClipRect(MRect{0, 0, control->size.width - 1, control->size.height - 1});
        control->PaintContent(cd);
        return Recorded{drawer.texts, drawer.fills};
    }
    MBitmap bitmap;
};
} // namespace

TEST_F(TunerDisplayTest, A440IsOkInGreenWithoutABar)
{
    MTunerControl* c = Make(MSize{400, 200});
    // The style's fonts: with fonts sized from the width the frequency never fits a third.
    c->displayFlags &= uint8_t(~(MTunerDisplay::AutomaticView | MTunerDisplay::RobotoFonts));
    // Rules out the string view, so the texts below can come from the single-note view alone.
    c->displayFlags |= MTunerDisplay::NoStringView;
    // The result is written straight into the tuner's frame. No audio is fed, which keeps the
    // pitch exact.
    c->embeddedTuner.frame.frequencyResult = 440.0;
    Recorded r = Paint(c);
    ASSERT_EQ(r.texts.size(), 3u);
    EXPECT_EQ(r.texts[0].text, "A4");
    EXPECT_EQ(r.texts[0].colour, MColor::FromRGBA(63, 127, 75, 255)) << "in tune: green";
    EXPECT_EQ(r.texts[1].text, "ok");
    EXPECT_EQ(r.texts[2].text, "440.0 Hz");
    // The deviation bar is recognised by its alpha of 240; no fill may carry it when the note is
    // in tune.
    for (const TextCall& f : r.fills)
        EXPECT_NE(f.colour.a, 240) << "no deviation bar";

    // An eighth of a semitone sharp: blue, "+12" (12.5 to even), the right third in blue 125.
    c->embeddedTuner.frame.frequencyResult = 440.0 * std::pow(2.0, 0.125 / 12);
    r = Paint(c);
    EXPECT_EQ(r.texts[0].colour, MColor::FromRGBA(63, 100, 127, 255));
    EXPECT_EQ(r.texts[1].text, "+12");
    bool third = false;
    // The third is found by the note's own colour at alpha 125 and by its right edge, 399 being
    // the last column of a display 400 wide.
    for (const TextCall& f : r.fills)
        third |= f.colour == MColor::FromRGBA(63, 100, 127, 125) && f.rect.right == 399;
    EXPECT_TRUE(third);
}

TEST_F(TunerDisplayTest, NarrowDisplaysDropTheFrequency)
{
    MTunerControl* c = Make(MSize{100, 100});
    c->displayFlags |= MTunerDisplay::NoStringView;
    c->embeddedTuner.frame.frequencyResult = 466.16; // A#4: wider than 40 pixels at 25 px
    const Recorded r = Paint(c);
    ASSERT_EQ(r.texts.size(), 2u) << "note and cents only";
    EXPECT_EQ(r.texts[0].text, "A#4");
    // Half of 100 pixels is columns 0 to 49. With the frequency gone, note and cents share the
    // width in two halves, not three thirds.
    EXPECT_EQ(r.texts[0].rect.right, 49) << "the left half";
}

TEST_F(TunerDisplayTest, StringRowsShareTheHeightFromTheBottom)
{
    MTunerControl* c = Make(MSize{200, 100});
    // A note of -1 leaves a slot unused. Three slots are filled below with gaps between them, to
    // show that unused slots take no row.
    for (int32_t& note : c->settings->notes)
        note = -1;
    c->settings->notes[2] = 40;
    c->settings->notes[4] = 45;
    c->settings->notes[5] = 50;
    // A plain assignment, so every other flag is cleared, NoStringView included.
    c->displayFlags = MTunerDisplay::RobotoFonts; // rows, no automatic choice
    const Recorded r = Paint(c);
    ASSERT_EQ(r.texts.size(), 3u);
    // The inset on a row's top and bottom edge, taken from the control's own scaling so the
    // expectations hold at other scales.
    const int32_t gap = c->ScaleX(2);
    EXPECT_EQ(r.texts[0].text, "E2");
    EXPECT_EQ(r.texts[0].rect.bottom, 99 - gap) << "the lowest slot at the bottom";
    // 100 pixels over three rows do not divide evenly: the heights are 33, 33 and 34, and the top
    // row takes the spare pixel. Before the inset the top edges are therefore 66, 33 and -1.
    EXPECT_EQ(r.texts[0].rect.top, 99 - 33 + gap);
    EXPECT_EQ(r.texts[1].rect.top, 66 - 33 + gap);
    EXPECT_EQ(r.texts[2].rect.top, 33 - 34 + gap);
    EXPECT_EQ(r.texts[2].text, "D3");
}

TEST_F(TunerDisplayTest, AutomaticViewNeedsFiveStringsAndClicksToggle)
{
    MTunerControl* c = Make(MSize{300, 100});
    // Slots 1 to 4 are marked as detected directly, without audio; the fifth one below tips the
    // choice.
    for (int32_t i = 1; i <= 4; ++i)
        c->embeddedPolyTuner.detected[i].store(true);
    EXPECT_FALSE(c->UsesStringView()) << "four strings: the single-note view";
    c->embeddedPolyTuner.detected[5].store(true);
    EXPECT_TRUE(c->UsesStringView());

    MInputEvent click;
    click.type = MInputEvent::LeftDown;
    EXPECT_EQ(c->OnEvent(click), 1);
    EXPECT_FALSE(c->settings->tunerEnabled);
    // Five strings are still marked as detected here, yet the disabled display draws a single text
    // and no rows.
    const Recorded r = Paint(c);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].text, "Disabled");
    // The same event again switches the tuner back on.
    c->OnEvent(click);
    EXPECT_TRUE(c->settings->tunerEnabled);
}

TEST_F(TunerDisplayTest, NotesKeyAndSourcesOfTheTunerControl)
{
    MTunerControl* c = Make(MSize{300, 100});
    // A list shorter than the slots changes the leading ones and leaves the rest as they were.
    c->SetNotes(MString("41,46"));
    EXPECT_EQ(c->settings->notes[0], 41);
    EXPECT_EQ(c->settings->notes[1], 46);
    EXPECT_EQ(c->settings->notes[2], 45) << "untouched";
    // Eight entries for six writable slots: the seventh and eighth are dropped, so slot 6 keeps
    // its 64.
    c->SetNotes(MString("1,2,3,4,5,6,7,8"));
    EXPECT_EQ(c->settings->notes[5], 6);
    EXPECT_EQ(c->settings->notes[6], 64) << "only slots 0 to 5";
    // Note 1 lies 68 semitones below A4, which gives about 8.66 Hz.
    EXPECT_NEAR(c->embeddedPolyTuner.stringFrequency[0], 440.0 * std::pow(2.0, (1 - 69) / 12.0), 1e-9)
        << "the poly-tuner follows the shared settings";
    // The constructor refuses 0 and 17 with an exception, whereas Make's source 1 is accepted.
    for (int32_t source : {0, 17})
        EXPECT_THROW(MTunerControl(window, MString("t"), source), MException) << source;

    // A fed tone reaches the tuner the display reads.
    std::vector<float> tone(48000);
    // One second of a 220 Hz sine at half amplitude, an octave below A4 and therefore A3.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(2 * M_PI * 220.0 * double(i) / 48000.0));
    c->Feed(tone.data(), int32_t(tone.size()));
    double f = 0, d = 0;
    MString note;
    // Asserted, because the note is worth reading only when a pitch was found.
    ASSERT_TRUE(c->embeddedTuner.GetPitch(f, d, note));
    EXPECT_EQ(Str(note), "A3");
}

TEST_F(TunerDisplayTest, SettingsWindowEditsTheSharedSettingsAndReachesTheTuners)
{
    MTunerControl* c = Make(MSize{300, 100});
    c->settings->baseFrequency = 500.0; // outside the knob's range: pulled in when bound
    MInputEvent right;
    right.type = MInputEvent::RightDown;
    EXPECT_EQ(c->OnEvent(right), 1);
    // From here on this local hides the fixture's window of the same name.
    auto* window = dynamic_cast<MTunerSettingsWindow*>(c->settingsWindow.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(c->settings->baseFrequency, 480.0);
    EXPECT_EQ(Str(window->GetId()), "TunerSettings");
    // Kept as a plain pointer to compare with after the second right click; an equal address shows
    // that the window was not rebuilt.
    MControl* first = c->settingsWindow.get();
    c->OnEvent(right);
    EXPECT_EQ(c->settingsWindow.get(), first) << "built once, shown again";

    // The mode switcher reaches the detector, the accuracy box the block size, a note the strings.
    window->GetModeSwitcher()->SetPositionClamped(1.0);
    // The position is set from code, so the change handler is run explicitly to carry the new
    // value into the settings and the tuner.
    window->GetModeSwitcher()->ExecuteOnChange();
    EXPECT_EQ(c->settings->pitchDetectionMode, 2);
    // The settings and the detector are checked separately, as a change could reach one without
    // the other.
    EXPECT_EQ(c->embeddedTuner.frame.method, 2);
    window->GetHighAccuracyBox()->Toggle(); // on (the settings' value) to off
    EXPECT_FALSE(c->settings->highAccuracy);
    EXPECT_EQ(c->embeddedTuner.blockSize, 16384);
    // Position 1 is the top of the range, which is note 127.
    window->GetNoteButton(0)->SetPositionClamped(1.0);
    window->GetNoteButton(0)->ExecuteOnChange();
    EXPECT_EQ(c->settings->notes[0], 127);
    // Uses the base pulled in to 480, not 440 or the 500 written at first: 58 semitones above it
    // is about 13684 Hz, where 440 would give about 12544.
    EXPECT_NEAR(c->embeddedPolyTuner.stringFrequency[0], 480.0 * std::pow(2.0, (127 - 69) / 12.0), 1e-6);
}

namespace
{
// Pixels of a rectangle that differ from its first pixel: the ink of a text drawn over a plain
// background.
int32_t Ink(const MBitmap& shot, MRect r)
{
    int32_t count = 0;
    // The top left pixel stands for the background. A glyph covering that corner would turn the
    // count round, so the rectangle needs a plain margin there.
    const MColor ground = shot.Pixel(r.left, r.top);
    for (int32_t y = r.top; y <= r.bottom; ++y)
        for (int32_t x = r.left; x <= r.right; ++x)
            count += shot.Pixel(x, y).Word() != ground.Word();
    return count;
}
// The control's rectangle in window coordinates, edges included. It is valid only after a layout
// has placed the control.
MRect Area(MControl* c)
{
    return MRect{c->windowPosition.x, c->windowPosition.y, c->windowPosition.x + c->size.width - 1,
                 c->windowPosition.y + c->size.height - 1};
}
} // namespace

// The settings window as a user sees it: both panels show their captions, the knob and the
// switcher their labels, the string notes read as notes, each panel keeps its own id and the
// mode switcher explains itself.
TEST_F(TunerDisplayTest, TheSettingsWindowShowsItsCaptionsLabelsAndNoteNames)
{
    MTunerControl* c = Make(MSize{300, 100});
    // Both notes are set before the right click that builds the window: one unused slot and one
    // real note, to cover both ways of writing the value.
    c->settings->notes[0] = -1;
    c->settings->notes[1] = 69;
    MInputEvent right;
    right.type = MInputEvent::RightDown;
    c->OnEvent(right);
    auto* w = dynamic_cast<MTunerSettingsWindow*>(c->settingsWindow.get());
    ASSERT_NE(w, nullptr);
    w->style = style.get();
    // The layout follows the style and precedes painting, since the areas measured below come from
    // the positions it sets.
    w->UpdateLayout();
    // Paints the whole window onto a fresh bitmap with the same background, so two shots differ
    // only by what changed in the controls between them.
    const auto paint = [&] {
        MBitmap shot(w->size);
        shot.Fill(MColor::FromRGBA(30, 34, 38));
        MDrawerToMBitmap drawer(&shot);
        PaintTree(w, drawer, true);
        return shot;
    };
    const MBitmap shot = paint();
    shot.SavePNG(MString::FromCString(RenderOutputPath("tuner_settings_window.png").c_str()));

    EXPECT_EQ(Str(w->GetNoteButton(0)->GetValue()->ValueToText()), "Off");
    EXPECT_EQ(Str(w->GetNoteButton(1)->GetValue()->ValueToText()), "69 (A4)");
    MControl* tuner = FindById(w, "Tuner");
    MControl* poly = FindById(w, "PolyTuner");
    ASSERT_NE(tuner, nullptr);
    ASSERT_NE(poly, nullptr);
    for (MControl* panel : {tuner, poly})
    {
        // Searched within the panel rather than the window, because both panels use this same id
        // for their caption text.
        MControl* text = FindById(panel, "Dummy"); // the caption's text in the caption bar
        ASSERT_NE(text, nullptr) << Str(panel->GetId());
        // A blank area has no ink at all; more than 20 differing pixels means that something
        // legible was drawn.
        EXPECT_GT(Ink(shot, Area(text)), 20) << Str(panel->GetId());
    }
    MControl* modeLabel = FindById(w, "PitchDetectionModeLabel");
    ASSERT_NE(modeLabel, nullptr);
    EXPECT_GT(Ink(shot, Area(modeLabel)), 20);
    MControl* noteLabel = FindById(w, "Note2Label");
    ASSERT_NE(noteLabel, nullptr);
    EXPECT_GT(Ink(shot, Area(noteLabel)), 20);

    // The knob's label: painting without it changes the knob's pixels.
    MKnob* base = w->GetBaseFrequencyKnob();
    // The label is emptied after the first shot and no layout follows, so the knob keeps its place
    // and the shots can be compared pixel by pixel.
    base->SetLabel(MCaptionRef(MString(), 24));
    const MBitmap unlabelled = paint();
    const MRect knob = Area(base);
    int32_t changed = 0;
    for (int32_t y = knob.top; y <= knob.bottom; ++y)
        for (int32_t x = knob.left; x <= knob.right; ++x)
            changed += shot.Pixel(x, y).Word() != unlabelled.Pixel(x, y).Word();
    EXPECT_GT(changed, 20);

    // The switcher must have a help text of its own, not the one of the knob.
    EXPECT_NE(Str(w->GetModeSwitcher()->GetHelpText()), Str(base->GetHelpText()));
    EXPECT_NE(Str(w->GetModeSwitcher()->GetHelpText()).find("Pitch detection mode"), std::string::npos);
}
