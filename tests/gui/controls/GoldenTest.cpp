// Golden renders of the standard controls in the built-in style through the software drawer at
// scales 1 and 2. The goldens were looked at once; a render must stay within 2 per channel.
// THRUMWELL_UPDATE_GOLDENS=1 writes new goldens instead of comparing.
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/buttons/MRepeaterButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/progress/MProgressBar.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MOrderControl.h"
#include "gui/controls/values/MSelector.h"
#include "gui/controls/values/MSwitcher.h"
#include "gui/controls/values/MTracker.h"
#include "gui/controls/values/MXYPad.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MTexturedStyle.h"
#include "params/values/MIntegerValues.h"
#include "params/values/MValue.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "support/GoldenImage.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
// Goes through c_str(), so a null character inside the text would end the converted string early.
MString S(const std::string& text)
{
    return MString::FromCString(text.c_str());
}

// One control of a render. The control is described by a factory rather than built up front,
// because its parent window exists only inside RenderItems. The size is in unscaled units, so one
// list serves both scales.
struct Item
{
    std::function<MControl*(MControl*)> make;
    MSize size;
    // Set for a control whose inner parts must be placed once its size is known; RenderItems then
    // calls UpdatePosition between sizing and painting.
    bool arranged = false;
};

// Paints the items in rows on a canvas of the style at a display scale.
MBitmap RenderItems(double scale, MSize canvas, const std::vector<Item>& items)
{
    // The style is declared before the root and the window, so it is destroyed after them; the
    // window holds a plain pointer to it. The display scale is set before ReadElements, here and
    // in every test below.
    MTexturedStyle style;
    style.displayScale = scale;
    style.ReadElements(nullptr);

    // From here on everything is in scaled pixels: sizes, margins and row steps all pass through
    // ScaleX or ScaleY, so the arrangement keeps its proportions at scale 2.
    const int32_t width = style.ScaleX(canvas.width), height = style.ScaleY(canvas.height);
    MBitmap target(MSize{width, height});
    target.Fill(MColor::FromRGBA(40, 44, 48));
    MDrawerToMBitmap drawer(&target);
    // The right and bottom edges of a clip rectangle are inclusive, hence the minus one: a 70 by
    // 24 control is clipped to 0, 0, 69, 23.
    drawer.SetClipRect(MRect{0, 0, width - 1, height - 1});

    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("Golden"));
    window->style = &style;
    window->size = MSize{width, height};

    // The next control's top left corner and the tallest control seen in the current row. Items
    // keep their list order, so inserting one moves those after it and changes the golden.
    int32_t x = style.ScaleX(6), y = style.ScaleY(6), rowHeight = 0;
    for (const Item& item : items)
    {
        MControl* c = item.make(window);
        c->size = MSize{style.ScaleX(item.size.width), style.ScaleY(item.size.height)};
        // As the layout pass does after sizing (the selector places its items there).
        if (item.arranged)
            c->UpdatePosition();
        // Wraps before painting when the control would cross the right margin. At scale 1 on a 520
        // wide canvas the limit is 514: after six controls 70 wide x is 462, and 462 + 70 = 532,
        // so the seventh starts a new row at x 6, y 6 + 24 + 6 = 36.
        if (x + c->size.width > width - style.ScaleX(6))
        {
            x = style.ScaleX(6);
            y += rowHeight + style.ScaleY(6);
            rowHeight = 0;
        }
        // The drawer is placed at the control's corner on the canvas, so the control paints in its
        // own coordinates and the clip below starts at 0, 0. The state comes from the control
        // itself, which is how flags set by the factories reach the picture.
        MControlDrawer control(&drawer, MPoint{x, y}, c->size, c, c->GetVisualState(), 0);
        control.SetClipRect(MRect{0, 0, c->size.width - 1, c->size.height - 1});
        // PaintLook decides by its result whether the content is painted as well; calling
        // PaintContent regardless would paint something the control asked to leave out.
        if (c->PaintLook(control))
            c->PaintContent(control);
        x += c->size.width + style.ScaleX(6);
        rowHeight = std::max(rowHeight, c->size.height);
    }
    // The items were all created with this window as their parent and are not deleted one by one.
    // The window goes while the style it points to is still alive.
    delete window;
    return target;
}

MBitmap Render(double scale)
{
    auto text = [](const char* t) { return MCaptionRef::FromText(t, 25); };
    // The factories capture by reference, including the text helper above. That holds because
    // RenderItems runs them all before this function returns; the list must not be kept for later.
    const std::vector<Item> items = {
        {[&](MControl* p) { return new MButton(p, MString("b"), text("Button")); }, {70, 24}},
        {[&](MControl* p) {
             auto* b = new MButton(p, MString("b"), text("Hover"));
             // No mouse takes part in a render, so the hovered look is forced by setting the flag
             // directly. The pressed button further down does the same with its own flag.
             b->SetFlag(MControl::Hovered, true);
             return b;
         },
         {70, 24}},
        {[&](MControl* p) {
             auto* b = new MButton(p, MString("b"), text("On"));
             // The button is made switchable first and switched on second, so it is painted as a
             // switch in its on state.
             b->buttonFlags |= MButton::Switchable;
             b->SetSwitched(true);
             return b;
         },
         {70, 24}},
        {[&](MControl* p) {
             auto* b = new MButton(p, MString("b"), text("Off"));
             b->Enable(false);
             return b;
         },
         {70, 24}},
        {[&](MControl* p) { return MButton::CreateStandard(p, MString("ok"), MButton::Ok); }, {70, 24}},
        {[&](MControl* p) {
             auto* b = new MButton(p, MString("b"), text("Flat"));
             // Without its background at rest, the button is shown hovered here and pressed in the
             // item after next, so both states of the flat form are in the golden.
             b->SetShowBackground(false);
             b->SetFlag(MControl::Hovered, true);
             return b;
         },
         {70, 24}},
        {[&](MControl* p) {
             auto* b = new MButton(p, MString("b"), text("Pressed"));
             b->SetShowBackground(false);
             b->buttonFlags |= MButton::PressedByMouse;
             return b;
         },
         {70, 24}},
        {[&](MControl* p) { return new MRepeaterButton(p, MString("r"), text(">")); }, {24, 24}},
        {[&](MControl* p) {
             // The leading spaces are part of the caption and therefore of the golden; a different
             // number of them moves the text.
             return new MCheckBox(p, MString("c"), MCaptionRef::FromText("      Off", 24),
                                  MBoolBinding::Value(0));
         },
         {80, 20}},
        {[&](MControl* p) {
             return new MCheckBox(p, MString("c"), MCaptionRef::FromText("      On", 24),
                                  MBoolBinding::Value(1));
         },
         {80, 20}},
        {[&](MControl* p) {
             // The binding takes three values, not two: 0 is off, 1 is on and 2 is the grayed
             // state.
             return new MCheckBox(p, MString("c"), MCaptionRef::FromText("      Grayed", 24),
                                  MBoolBinding::Value(2));
         },
         {100, 20}},
        // The radio form has a look of its own.
        {[&](MControl* p) {
             auto* c = new MCheckBox(p, MString("c"), MCaptionRef::FromText("      Radio", 24),
                                     MBoolBinding::Value(1));
             c->boxFlags |= MCheckBox::RadioButton;
             return c;
         },
         {90, 20}},
        {[&](MControl* p) {
             return new MStatic(p, MString("s"), MCaptionRef::FromText("Static text", 24), false);
         },
         {90, 20}},
        {[&](MControl* p) { return new MLabel(p, MString("l"), MCaptionRef::FromText("Label", 24)); },
         {60, 20}},
        {[&](MControl* p) { return new MPanel(p, MString("p"), true); }, {70, 40}},
        {[&](MControl* p) {
             auto* s = new MColorSwatch(p, MString("w"));
             s->explicitColor = MColor::FromRGBA(220, 120, 30, 255);
             s->inset = 2;
             s->cornerRadius = 4;
             return s;
         },
         {40, 40}},
        {[&](MControl* p) {
             auto* bar = new MProgressBar(p, MString("g"));
             // The bar counts in percent, unlike the knobs with their 0 to 1: 45 is painted as
             // 0.45, as the test of the handed values below shows with 30 and 0.3.
             bar->value = 45;
             return bar;
         },
         {140, 18}},
        {[&](MControl* p) { return new MScrollBar(p, MString("h"), 1, 0, 99, 30, 25); }, {140, 14}},
        {[&](MControl* p) { return new MScrollBar(p, MString("v"), 0, 0, 99, 60, 40); }, {14, 80}},
    };
    // At scale 1 the rows start at y 6, 36, 66 and 112, and the 80 high vertical scroll bar ends
    // at 192 of 200. The canvas doesn't grow, so an item that opens a fifth row, at y 198, would
    // be cut off unless the height is raised too.
    return RenderItems(scale, MSize{520, 200}, items);
}

// The value controls at rest: knobs with labels, a value button, both sliders, the switcher,
// the selector, the order control and both XY pads.
MBitmap RenderValues(double scale)
{
    // Static, so the array outlives every value that is given a pointer to it, and the lambda
    // below can use it without capturing it.
    static const char* const kWaves[] = {"Sine", "Saw", "Square"};
    // Each call allocates a new value, so no two controls share one. The range is 0 to 1, which
    // makes the number equal to the normalized position: 0.3 is 30 percent of the way.
    const auto real = [](double v) { return new MRealValue(MValueBinding<double>::Own(v), 0, 1); };
    const auto list = [](int32_t i) { return new MListValue(kWaves, 3, i); };
    const std::vector<Item> items = {
        {[&](MControl* p) {
             auto* k = new MKnob(p, MString("k"), real(0.3), true);
             k->SetLabel(MCaptionRef::FromText("Gain", 24));
             return k;
         },
         {110, 40}},
        {[&](MControl* p) {
             auto* k = new MKnob(p, MString("r"), real(0.8), true);
             // The rotator is the same class as the knob; only the type, changed after
             // construction, selects its look.
             k->controlType = MKnob::kRotatorType;
             k->SetLabel(MCaptionRef::FromText("Drive", 24));
             return k;
         },
         {110, 40}},
        {[&](MControl* p) { return new MValueButton(p, MString("v"), real(0.6), true); }, {70, 22}},
        {[&](MControl* p) { return new MTracker(p, MString("t"), real(0.4), true); }, {140, 22}},
        // An interval: the range between its two values is lit.
        {[&](MControl* p) { return new MTracker(p, MString("i"), real(0.3), true, real(0.8), true); },
         {140, 22}},
        {[&](MControl* p) { return new MVTracker(p, MString("vt"), real(0.7), true); }, {30, 80}},
        {[&](MControl* p) { return new MSwitcher(p, MString("s"), list(1), true, false); }, {90, 22}},
        {[&](MControl* p) { return new MSelector(p, MString("sel"), list(2), true); }, {150, 22}, true},
        {[&](MControl* p) {
             auto* o = new MOrderControl(p, MString("o"), nullptr);
             // The count is set before the items are added and has to match the number of names in
             // the loop.
             o->SetItemCount(3);
             for (const char* name : {"Eq", "Dyn", "Sat"})
                 o->AddItem(MCaptionRef::FromText(name, 25), MColor::FromRGBA(200, 120, 40, 255));
             return o;
         },
         {150, 26}},
        {[&](MControl* p) {
             auto* pad = new MXYPad(p, MString("xy"), MString("X"), real(0.25), MString("Y"), real(0.5), true,
                                    true, 4);
             pad->axisOrigin[0] = pad->axisOrigin[1] = 0.5; // axes through the middle
             return pad;
         },
         {90, 90}},
        {[&](MControl* p) {
             // Differs from the pad above in its last argument, 3 instead of 4, and keeps the axis
             // origin it was constructed with.
             return new MXYPad(p, MString("xy3"), MString("X"), real(0.6), MString("Y"), real(0.3), true,
                               true, 3);
         },
         {90, 90}},
    };
    // At scale 1 the third and last row starts at y 138 and ends at 228, so this canvas has room
    // for more rows.
    return RenderItems(scale, MSize{520, 320}, items);
}

// The parameter is the display scale, so each test body runs once per scale.
class ControlsGoldenTest : public ::testing::TestWithParam<int>
{
protected:
    // Runs once before the first test of the suite, so the fonts are in place before any SetUp
    // initializes the font library.
    static void SetUpTestSuite()
    {
        const std::string folder = Str(MModule::GetDataPath_Global(MString("Fonts")));
        MFile::CreatePath(MString::FromCString(folder.c_str())); // installed fonts: a folder of the sandbox
        // The machine that runs the tests must have both DejaVu files in this system folder.
        for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
            MFile::CopyFile(S(std::string("/usr/share/fonts/truetype/dejavu/") + name),
                            S(folder + "/" + name));
    }
    // The font library lives for exactly one test. The body's local styles, controls and bitmaps
    // are destroyed when the body returns, which is before TearDown shuts the library down.
    void SetUp() override { MFont::InitializeLibrary(); }
    void TearDown() override { MFont::ShutdownLibrary(); }
};
} // namespace

// Compares a render with its golden (within 2 per channel), or writes it when asked.
void CompareWithGolden(const MBitmap& rendered, const std::string& name)
{
    // The name becomes a file in the test data, for example controls/standard_scale1.png.
    thrumwell::test::ExpectMatchesGolden(rendered, std::string(THRUMWELL_TEST_DATA) + "/controls/" + name + ".png");
}

TEST_P(ControlsGoldenTest, StandardControlsMatchTheGolden)
{
    // The parameter is an integer, which keeps the file name at "standard_scale1"; std::to_string
    // of a double would give "1.000000". Render receives it converted to double.
    CompareWithGolden(Render(GetParam()), "standard_scale" + std::to_string(GetParam()));
}

TEST_P(ControlsGoldenTest, ValueControlsMatchTheGolden)
{
    CompareWithGolden(RenderValues(GetParam()), "values_scale" + std::to_string(GetParam()));
}

// The value-text area beside a tracker's track holds the text the tracker shows, however long
// its look's own width is; the track keeps the rest, and the area never shrinks with the digits.
TEST_P(ControlsGoldenTest, TheTrackersValueTextAreaHoldsItsWholeText)
{
    MTexturedStyle style;
    style.displayScale = GetParam();
    style.ReadElements(nullptr);
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("Trackers"));
    window->style = &style;
    const auto real = [](double v) { return new MRealValue(MValueBinding<double>::Own(v), 0, 1); };
    const struct
    {
        double bottom, top; // top < 0: a single value
    } cases[] = {{0.4, -1}, {0.3, 0.8}, {0.25, 0.75}};
    for (const auto& c : cases)
    {
        // The negative top can't be a real value in the 0 to 1 range, so it serves as the mark for
        // a tracker with one value; the other two cases pass a second value and get an interval.
        auto* t = c.top < 0 ? new MTracker(window, MString("t"), real(c.bottom), true)
                            : new MTracker(window, MString("t"), real(c.bottom), true, real(c.top), true);
        t->size = MSize{style.ScaleX(140), style.ScaleY(22)};
        MBitmap target(t->size);
        MDrawerToMBitmap drawer(&target);
        MControlDrawer paint(&drawer, MPoint{0, 0}, t->size, t, t->GetVisualState(), 0);
        if (t->PaintLook(paint))
            t->PaintContent(paint);
        // The area's left edge, found along the middle of the control.
        const auto areaLeft = [&] {
            // Walks from the right edge to the left while the next pixel still belongs to the text
            // area. With a width of 140 and an area over 80 to 139 it returns 80. If no pixel
            // belongs to it, the result is the full width, the area counts as 0 and the checks
            // below fail.
            int32_t left = t->size.width;
            while (left > 0 && t->IsOnTextArea(MPoint{left - 1, t->size.height / 2}))
                --left;
            return left;
        };
        MCaptionRef caption = t->GetCaptionRef();
        const int32_t text = MMeasureCaptionSize(t, caption).width;
        // Read only after the tracker has been painted; the second reading further down follows a
        // repaint in the same way.
        const int32_t left = areaLeft(), area = t->size.width - left;
        EXPECT_GE(area, text) << Str(caption.GetText()) << ": the text is clipped";
        EXPECT_GE(area, style.ScaleX(60)) << "the look's width is the least";
        // Upper bound in integer arithmetic: for a width of 140, 1400 / 13 is 107, so an area of
        // 107 passes and 108 fails.
        EXPECT_LT(area, t->size.width * 10 / 13 + 1) << "the track keeps the rest";
        // A shorter text later keeps the area.
        static_cast<MRealValue*>(t->GetValue())->SetNumber(0);
        // The value was changed from code, so the caption is refreshed explicitly before the
        // repaint; the second measurement is then made with the text for 0.
        t->UpdateCaptionFromValue();
        if (t->PaintLook(paint))
            t->PaintContent(paint);
        EXPECT_EQ(areaLeft(), left);
        delete t;
    }
}

// The knob and the progress bar hand the look what it shows: each paints exactly what the
// style paints for a bare control of its kind given the same value, and a new value paints
// anew (nothing is pulled back from the control while painting).
TEST_P(ControlsGoldenTest, TheLookPaintsTheValueTheControlHandsIt)
{
    MTexturedStyle style;
    style.displayScale = GetParam();
    style.ReadElements(nullptr);
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("Looks"));
    window->style = &style;
    // One size for all controls and bitmaps of this test, which lets any two renders be compared
    // pixel by pixel.
    const MSize size{style.ScaleX(110), style.ScaleY(40)};
    // Paints onto a fresh background with a fixed state instead of the control's own, so a
    // difference between two renders can't come from the visual state.
    const auto paint = [&](const std::function<void(MDrawer&)>& how, MControl* c) {
        MBitmap target(size);
        target.Fill(MColor::FromRGBA(40, 44, 48));
        MDrawerToMBitmap drawer(&target);
        MControlDrawer d(&drawer, MPoint{0, 0}, size, c, 1, 0);
        d.SetClipRect(MRect{0, 0, size.width - 1, size.height - 1});
        how(d);
        return target;
    };
    // Exact equality, without the tolerance the goldens have: both pictures come from the same
    // painter in the same run.
    const auto same = [&](const MBitmap& a, const MBitmap& b) {
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                if (MColor::ToHex(a.Pixel(x, y)) != MColor::ToHex(b.Pixel(x, y)))
                    return false;
        return true;
    };
    // The pointer is kept because the test changes the value later, behind the knob that shows it.
    auto* value = new MRealValue(MValueBinding<double>::Own(0.3), 0, 1);
    auto* knob = new MKnob(window, MString("k"), value, true);
    knob->SetLabel(MCaptionRef::FromText("Gain", 24));
    auto* bar = new MProgressBar(window, MString("g"));
    bar->value = 30;
    // A plain control without any value. It is reused for both kinds, so whatever it shows must
    // come from the value passed to the style.
    MControl* bare = new MControl(window, MString("bare"));
    for (MControl* c : std::initializer_list<MControl*>{knob, bar, bare})
        c->size = size;
    // Only the look is painted, not the content, since the look alone is what PaintValueLook is
    // compared with.
    const auto control = [&](MControl* c) { return paint([&](MDrawer& d) { c->PaintLook(d); }, c); };
    // Changes the type of the shared bare control on each call, and paints at once while that type
    // is set.
    const auto given = [&](int32_t type, MTexturedStyle::KnobValue v) {
        bare->controlType = type;
        return paint([&](MDrawer& d) { style.PaintValueLook(bare, d, v); }, bare);
    };
    // Builds what the knob is expected to hand over. The label must repeat the one set on the
    // knob, and the text is read from the knob at the time of the call, so its caption has to be
    // current by then.
    const auto knobValue = [&](double x) {
        MTexturedStyle::KnobValue v;
        v.hasSource = true;
        v.value = x;
        v.label = MString("Gain");
        v.text = knob->GetCaptionRef().GetText();
        return v;
    };
    const auto barValue = [](double x) {
        MTexturedStyle::KnobValue v;
        v.hasSource = true;
        v.value = x;
        return v;
    };
    // Both pictures are taken before the values change and kept, so they can also be compared with
    // the later ones.
    const MBitmap knobBefore = control(knob), barBefore = control(bar);
    EXPECT_TRUE(same(knobBefore, given(MControl::TypeKnob, knobValue(0.3))));
    EXPECT_TRUE(same(barBefore, given(MControl::TypeProgressBar, barValue(0.3))));
    value->SetNormalized(0.8);
    // Brings the knob up to date with its changed value, before its caption is read by knobValue.
    // The bar needs no such call here: its field is simply assigned.
    knob->Actualise();
    bar->value = 80;
    const MBitmap knobAfter = control(knob), barAfter = control(bar);
    // Without these two checks, looks that ignored the value entirely would pass the comparisons
    // with the bare control.
    EXPECT_FALSE(same(knobBefore, knobAfter));
    EXPECT_FALSE(same(barBefore, barAfter));
    EXPECT_TRUE(same(knobAfter, given(MControl::TypeKnob, knobValue(0.8))));
    EXPECT_TRUE(same(barAfter, given(MControl::TypeProgressBar, barValue(0.8))));
}

// Covers every test of the fixture, also the one defined after this line, because GoogleTest
// expands the parameters only when the tests are registered for the run.
INSTANTIATE_TEST_SUITE_P(Scales, ControlsGoldenTest, ::testing::Values(1, 2));

// The keyboard focus shows on every control that takes it, also where the control hands its
// state to a part painter of the style instead of the generic look: check and radio boxes,
// scroll bars and trackers frame their focus as a button does.
TEST_P(ControlsGoldenTest, TheFocusFrameShowsOnEveryLookEntryPoint)
{
    MTexturedStyle style;
    style.displayScale = GetParam();
    style.ReadElements(nullptr);
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("Focus"));
    window->style = &style;
    const auto real = [](double v) { return new MRealValue(MValueBinding<double>::Own(v), 0, 1); };
    const struct
    {
        // Used for the name of the saved picture and as the message of a failed check.
        const char* name;
        std::function<MControl*(MControl*)> make;
        MSize size;
    } cases[] = {
        {"button",
         [](MControl* p) { return new MButton(p, MString("b"), MCaptionRef::FromText("B", 25)); },
         {70, 24}},
        {"check",
         [](MControl* p) {
             return new MCheckBox(p, MString("c"), MCaptionRef::FromText("      Check", 24),
                                  MBoolBinding::Value(1));
         },
         {90, 20}},
        {"radio",
         [](MControl* p) {
             auto* c = new MCheckBox(p, MString("r"), MCaptionRef::FromText("      Radio", 24),
                                     MBoolBinding::Value(0));
             c->boxFlags |= MCheckBox::RadioButton;
             return c;
         },
         {90, 20}},
        {"scroll", [](MControl* p) { return new MScrollBar(p, MString("h"), 1, 0, 99, 30, 25); }, {140, 14}},
        {"tracker", [&](MControl* p) { return new MTracker(p, MString("t"), real(0.4), true); }, {140, 22}},
    };
    // The control painted in a state, with a margin the frame may reach into.
    const auto paint = [](MControl* control, uint8_t state) {
        // Leaves 4 pixels on each side at either scale, so a 140 by 22 control gets a 148 by 30
        // bitmap and is painted at 4, 4.
        MBitmap shot(MSize{control->size.width + 8, control->size.height + 8});
        shot.Fill(MColor::FromRGBA(40, 44, 48));
        MDrawerToMBitmap drawer(&shot);
        drawer.SetClipRect(MRect{0, 0, shot.GetWidth() - 1, shot.GetHeight() - 1});
        MControlDrawer cd(&drawer, MPoint{4, 4}, control->size, control, state, 0);
        cd.SetClipRect(MRect{0, 0, control->size.width - 1, control->size.height - 1});
        if (control->PaintLook(cd))
            control->PaintContent(cd);
        return shot;
    };
    // Counts the pixels that differ in any channel. The loops use the first bitmap's size, so both
    // must be renders of a control of the same size.
    const auto changed = [](const MBitmap& a, const MBitmap& b) {
        int32_t n = 0;
        for (int32_t y = 0; y < a.GetHeight(); ++y)
            for (int32_t x = 0; x < a.GetWidth(); ++x)
                n += a.Pixel(x, y).Word() != b.Pixel(x, y).Word();
        return n;
    };
    for (const auto& c : cases)
    {
        MControl* control = c.make(window);
        control->size = MSize{style.ScaleX(c.size.width), style.ScaleY(c.size.height)};
        // Clears only the focus bit and keeps the rest of the state, so the two renders of the
        // same control differ in focus alone.
        const uint8_t rest = control->GetVisualState() & ~MControl::StateFocused;
        const MBitmap plain = paint(control, rest), focused = paint(control, rest | MControl::StateFocused);
        // Saved for looking at, for example as focus_button_scale1.png; no golden is compared with
        // it.
        focused.SavePNG(S(RenderOutputPath(std::string("focus_") + c.name + "_scale" +
                                           std::to_string(GetParam()) + ".png")));
        // The limit is the unscaled width, so a few stray pixels don't count as a frame. For the
        // 70 by 24 button more than 70 must change, while a closed outline one pixel thick has 2 *
        // 70 + 2 * 22 = 184.
        EXPECT_GT(changed(plain, focused), c.size.width) << c.name;
    }
    // A window of a kind that would show one (an editor's root: no background) still shows no
    // frame: whatever it paints next would cover it.
    window->controlType = MControl::TypeNoBackground;
    // The window has had no size in this test until now, and the bitmap is made from it. These are
    // plain pixels, the same at both scales.
    window->size = MSize{60, 40};
    // Here a single differing pixel is a failure, unlike in the loop above.
    EXPECT_EQ(changed(paint(window, 0), paint(window, MControl::StateFocused)), 0);
    delete window;
}
