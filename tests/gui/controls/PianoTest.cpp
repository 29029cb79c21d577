// The piano keyboard: its width and labels, key colours, selection and marks, zoom and scroll
// limits, the stretched keyboard, and the note picker link with an edit field.

#include "ControlsFixture.h"
#include "HeadlessFixture.h"

#include "core/text/MUnitText.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/piano/MPiano.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MTexturedStyle.h"
#include "support/TextAndStreams.h"

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace thrumwell::test;

namespace
{
// Each test gets a single 1300 by 200 window with a textured style, and Make puts the pianos into
// it. Tests call Paint before they read key rectangles, and again after a step that could move the
// keys.
struct PianoFixture : HeadlessTest
{
    void SetUp() override
    {
        HeadlessTest::SetUp();
        style = std::make_unique<MTexturedStyle>();
        style->ReadElements(nullptr);
        win = MakeWindow("Piano", MSize{1300, 200});
        win->style = style.get();
    }
    void TearDown() override
    {
        // The window holds a plain pointer to the style, so the windows must be gone before the
        // style is destroyed. The base class is torn down last.
        windows.clear();
        style.reset();
        HeadlessTest::TearDown();
    }
    // The piano becomes a child of win and the tests never delete it. UpdatePosition runs here
    // because tests read contentRect and windowPosition right after the call.
    MPiano* Make(int32_t type, int32_t width, int32_t keys = 128)
    {
        auto* piano = new MPiano(win, MString("Piano"), type);
        piano->keyCount = keys;
        piano->size = MSize{width, 70};
        piano->UpdatePosition();
        return piano;
    }
    // Paints the piano into a bitmap of its size.
    MBitmap Paint(MPiano* piano)
    {
        MBitmap target(piano->size);
        target.Fill(MColor::FromRGBA(0, 0, 0));
        MDrawerToMBitmap drawer(&target);
        // Right and bottom of a rectangle are inclusive, hence the size minus 1.
        drawer.SetClipRect(MRect{0, 0, piano->size.width - 1, piano->size.height - 1});
        MControlDrawer control(&drawer, MPoint{0, 0}, piano->size, piano, piano->GetVisualState(), 0);
        piano->PaintContent(control);
        // Setting the variable to a file name saves the picture for inspection. Every Paint of a
        // run uses that one name, so run a single test to look at its output.
        if (const char* dump = std::getenv("THRUMWELL_DUMP_PIANO"))
            target.SavePNG(MString::FromCString(dump));
        return target;
    }
    static MPoint Centre(const MRect& r) { return MPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // Takes a point relative to the piano, as the key rectangles are, and adds windowPosition to
    // get the window coordinates an event carries. The event goes straight to the piano, without
    // the window's own dispatch.
    int32_t Press(MPiano* piano, MPoint at)
    {
        MInputEvent e = Input(MInputEvent::LeftDown, piano->windowPosition.x + at.x, piano->windowPosition.y + at.y);
        return piano->OnEvent(e);
    }

    std::unique_ptr<MTexturedStyle> style;
    MControl* win = nullptr;
};
} // namespace

TEST_F(PianoFixture, A128KeyKeyboardIs1194PixelsWithOctavesCMinus1ToC9)
{
    MPiano* piano = Make(1, 1300);
    // An octave is 112 units wide, so 128 keys take 128 * 112 / 12 = 1194 in integer division.
    EXPECT_EQ(piano->GetContentSize().width, 1194);
    EXPECT_EQ(piano->TotalWidth(), 1194);
    EXPECT_EQ(Str(piano->OctaveLabel(0)), "C-1");
    // Octave indexes count from the lowest key and labels start at -1, so index 10, which begins
    // at key 120, reads C9.
    EXPECT_EQ(Str(piano->OctaveLabel(10)), "C9");
    Paint(piano);
    ASSERT_EQ(piano->GetUpperRects().size(), 128u);
    // Key 127 (G9) is the eighth key of the last octave; E|F is separated by an empty column.
    EXPECT_FALSE(piano->GetUpperRects()[127].IsEmpty());
    EXPECT_EQ(piano->GetUpperRects()[5].left, piano->GetUpperRects()[4].right + 2);
    EXPECT_TRUE(piano->GetLowerRects()[1].IsEmpty()); // black keys have no lower part
    // A point in the two empty units after B hits nothing.
    const MRect b = piano->GetUpperRects()[11];
    EXPECT_EQ(piano->HitTest(MPoint{b.right + 1, b.top + 2}), -1);
    EXPECT_EQ(piano->HitTest(Centre(piano->GetLowerRects()[60])), 60);
}

// The limit lies between 12 and 13 keys: exactly one octave still has a light C, and one key more
// turns it grey.
TEST_F(PianoFixture, CKeysAreMidGreyOnlyOnKeyboardsOfAnOctaveAndMore)
{
    for (int32_t keys : {12, 13})
    {
        MPiano* piano = Make(1, 300, keys);
        // Moves the selection to key 2, away from the C and the E whose colours are compared;
        // otherwise key 0, selected at the start, would show the selection colour.
        piano->SetSelectedKey(MIntBinding::Value(2), false);
        const MBitmap bitmap = Paint(piano);
        const MPoint c = Centre(piano->GetLowerRects()[0]);
        const MColor colour = bitmap.GetPixels()[c.y * bitmap.GetWidth() + c.x];
        // The E is sampled in the pixel row of the C, so a vertical shade in the keys cannot
        // affect the comparison.
        const MColor e = bitmap.GetPixels()[c.y * bitmap.GetWidth() + Centre(piano->GetLowerRects()[4]).x];
        if (keys == 12)
            EXPECT_EQ(colour.g, e.g) << keys; // both light
        else
            EXPECT_LT(colour.g + 30, e.g) << keys; // the C is darker than the E
    }
}

// Every press counts as a click, but a change is reported only if the selection or a mark really
// changes. Events are posted, so the counters are read after Deliver.
TEST_F(PianoFixture, ClicksSelectOrToggleMarks)
{
    MPiano* piano = Make(1, 1300);
    Paint(piano);
    Counter changes, clicks;
    piano->changeEvent.Connect(&changes, &Counter::Hit);
    piano->onPianoClick.Connect(&clicks, &Counter::Hit);
    Press(piano, Centre(piano->GetLowerRects()[0])); // already selected
    Deliver();
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(changes.count, 0);
    Press(piano, Centre(piano->GetUpperRects()[1]));
    Deliver();
    EXPECT_EQ(piano->GetSelectedKey(), 1);
    EXPECT_EQ(changes.count, 1);

    uint8_t marks[128] = {};
    // With an array of marks attached, a press toggles the key's mark. Three presses take marks[2]
    // through 1, 0 and 1, adding three changes to the earlier one and three clicks to the earlier
    // two.
    piano->marks = marks;
    const MPoint d = Centre(piano->GetLowerRects()[2]);
    Press(piano, d);
    Press(piano, d);
    Press(piano, d);
    Deliver();
    EXPECT_EQ(marks[2], 1);
    EXPECT_EQ(changes.count, 4);
    EXPECT_EQ(clicks.count, 5);
    // The piano lives until TearDown but the array is local to this test, so the pointer is taken
    // back before the array ends.
    piano->marks = nullptr;

    MInputEvent move = Input(MInputEvent::Move, piano->windowPosition.x + d.x, piano->windowPosition.y + d.y);
    piano->OnEvent(move);
    EXPECT_EQ(piano->GetHoveredKey(), 2);
}

TEST_F(PianoFixture, ScrollAndZoomStayInTheirLimits)
{
    MPiano* piano = Make(1, 500);
    const int32_t w = piano->contentRect.right - piano->contentRect.left + 1;
    piano->SetScroll(100000);
    // The furthest scroll leaves the last unit of the keyboard at the right edge: total width
    // minus visible width.
    EXPECT_EQ(piano->GetScroll(), 1194 - w);
    piano->SetScroll(-50);
    EXPECT_EQ(piano->GetScroll(), 0);
    // Ctrl and the wheel without a zoomer scroll.
    MInputEvent wheel = Input(MInputEvent::Wheel, 0, 0, MInputEvent::Ctrl, 0, -240);
    piano->OnEvent(wheel);
    EXPECT_EQ(piano->GetScroll(), 0);
    wheel.delta = 240;
    piano->OnEvent(wheel);
    // A delta of 240 is two wheel notches, and each moves 20 pixels. The negative turn before it
    // stayed at 0 because of the lower limit.
    EXPECT_EQ(piano->GetScroll(), 40);
    // The note picker's reveal centres the key.
    piano->ScrollToKey(100);
    // Key 100 starts at 100 * 112 / 12 = 933, and half the visible width is taken off. With w at
    // 500 that gives 683, below the limit of 694, so clamping does not hide the result.
    EXPECT_EQ(piano->GetScroll(), (100 * 112 / 12 - (w + 1) / 2));

    MPiano* wide = Make(1, 1300);
    wide->SetScroll(10);
    EXPECT_EQ(wide->GetScroll(), 0); // narrower than the control

    MPiano* zoomed = Make(3, 500);
    ASSERT_NE(zoomed->GetZoomer(), nullptr);
    // Twenty steps each way overrun the range, so the zoom must stop at its bounds of 16 and 1.
    for (int32_t i = 0; i < 20; ++i)
        zoomed->ZoomIn();
    EXPECT_EQ(zoomed->zoom.Get(), 16);
    for (int32_t i = 0; i < 20; ++i)
        zoomed->ZoomOut();
    EXPECT_EQ(zoomed->zoom.Get(), 1);
}

TEST_F(PianoFixture, AStretchedKeyboardFillsItsWidth)
{
    MPiano* piano = Make(0, 700);
    Paint(piano);
    const int32_t w = piano->contentRect.right - piano->contentRect.left + 1;
    // The last octave's strip ends at the last lower end - 1: the full width, rounded.
    const double f = double(w) / double(128 * 112 / 12);
    // Key 127 is a G: ten whole octaves of 112 units lie before its octave, and its lower part
    // ends 78 units into that one. The scaled end is exclusive and right is inclusive, hence the
    // minus 1.
    EXPECT_EQ(piano->GetLowerRects()[127].right,
              piano->contentRect.left + int32_t(std::nearbyint((10 * 112 + 78) * f)) - 1);
    piano->SetScroll(300); // ignored
    Paint(piano);
    EXPECT_EQ(piano->GetLowerRects()[0].left, piano->contentRect.left);
}

TEST_F(PianoFixture, TheNotePickerWritesTheClickedKeyIntoTheEdit)
{
    MPiano* piano = Make(1, 1300);
    auto* field = new MEdit(win, MString("Note"), MString("200"), false);
    MNoteToFrequencyPiano link(win, field, piano);
    EXPECT_EQ(piano->GetSelectedKey(), 127); // clamped from the text
    win->Show();
    system->Pump();
    // Showing the window may lay it out again, so position and key rectangles are refreshed before
    // the click point is computed.
    piano->UpdatePosition();
    Paint(piano);
    const MPoint c = Centre(piano->GetLowerRects()[60]);
    // Unlike Press, this goes through the window, so finding the piano under the pointer is tested
    // as well.
    Send(win, MInputEvent::LeftDown, piano->windowPosition.x + c.x, piano->windowPosition.y + c.y);
    Send(win, MInputEvent::LeftUp, piano->windowPosition.x + c.x, piano->windowPosition.y + c.y);
    Deliver();
    EXPECT_EQ(piano->GetSelectedKey(), 60);
    MString expected("60 (");
    expected.Append(FormatNoteName(60));
    expected.Append(MString(")"));
    EXPECT_EQ(Str(field->GetText()), Str(expected));
}
