// Golden renders of every control look of the built-in style through the software drawer, at
// scales 1 and 2. The goldens were looked at once; a render must stay within 2 per channel.
// THRUMWELL_UPDATE_GOLDENS=1 writes new goldens instead of comparing.
#include "core/events/MEvent.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MCaptionData.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"
#include "support/GoldenImage.h"
#include "support/TextAndStreams.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"

#include <gtest/gtest.h>

#include <string>

using namespace thrumwell::test;

namespace
{
MString S(const std::string& text)
{
    return MString::FromCString(text.c_str());
}

// One control to paint. The tables fill it by position, so the order of the fields matters; a row
// that stops after value gets no caption and the default grey.
struct Item
{
    int32_t type;
    MSize size; // in style units
    // Bits handed unchanged to MControlDrawer. The focus test below adds 2 to 1 for its focused
    // look, just as the type 17 row here does.
    uint8_t state;
    // A negative number means the control shows no value: ValueOf then reports no source. 0 is a
    // real value.
    double value;
    int32_t captionType = 0;
    uint32_t colorize = 0x00808080;
};

// Rows of controls: frames, buttons in four states, trackers, knobs, lists and the rest.
const Item kItems[] = {
    {2, {150, 70}, 1, -1, 2},  {3, {90, 70}, 1, -1, 1},
    {4, {90, 70}, 1, -1},      {5, {90, 70}, 1, -1},
    {17, {90, 22}, 1 | 2, -1}, {8, {60, 24}, 1, -1},
    {8, {60, 24}, 1 | 4, -1},  {8, {60, 24}, 1 | 8, -1},
    {8, {60, 24}, 0, -1},      {8, {60, 24}, 1, -1, 0, 0xC0FF4000},
    {10, {20, 20}, 1, -1},     {11, {140, 20}, 1, 0.3},
    {12, {24, 90}, 1, 0.6},    {21, {140, 16}, 1, 0.45},
    {14, {110, 48}, 1, 0.25},  {14, {110, 48}, 1 | 4, 0.75},
    {13, {90, 30}, 1, 0.5},    {19, {70, 20}, 1, -1},
    {20, {70, 20}, 1, -1},     {22, {70, 24}, 1, -1},
    {23, {90, 40}, 1, -1},     {24, {90, 20}, 1, -1},
    {16, {14, 80}, 1, -1},     {9, {24, 20}, 1 | 4, -1},
};

// Carries the current item's value into ValueOf, which is given just the control. It keeps its
// last value between calls and tests, so set it before every ValueOf.
double g_value = 0.0;

// Builds the value a look paints from g_value. The text stays "-6.0 dB" whatever the value is, so
// do not read the number in a golden as the knob's position.
MTexturedStyle::KnobValue ValueOf(MControl* control)
{
    MTexturedStyle::KnobValue v;
    v.hasSource = g_value >= 0.0;
    v.value = g_value;
    v.arcOrigin = 0.0;
    v.label = control->controlType == 13 ? MString("Rate") : MString("Gain");
    v.text = MString("-6.0 dB");
    return v;
}

// Lays the items out from left to right in rows on one canvas and paints them one by one.
// Positions come from this loop alone; the controls themselves are never given one.
MBitmap Render(double scale)
{
    MTexturedStyle style;
    // The scale has to be set before the elements are read and before the first ScaleX or ScaleY,
    // so that sizes, gaps and looks all follow the scale under test.
    style.displayScale = scale;
    style.ReadElements(nullptr);

    const int32_t width = style.ScaleX(640), height = style.ScaleY(300);
    MBitmap target(MSize{width, height});
    target.Fill(MColor::FromRGBA(40, 44, 48));
    MDrawerToMBitmap drawer(&target);
    // MRect includes its right and bottom edges, so a canvas of width 640 is clipped at 639. The
    // same "- 1" returns wherever a rectangle is built from a size.
    drawer.SetClipRect(MRect{0, 0, width - 1, height - 1});

    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("Golden"));
    window->style = &style;
    window->size = MSize{width, height};
    int32_t x = style.ScaleX(6), y = style.ScaleY(6), rowHeight = 0;
    for (const Item& item : kItems)
    {
        MControl* c = new MControl(window, MString("c"));
        c->controlType = item.type;
        c->size = MSize{style.ScaleX(item.size.width), style.ScaleY(item.size.height)};
        c->colorize = item.colorize;
        // Caption type 0 stands for no caption, so SetCaption is skipped instead of being called
        // with type 0.
        if (item.captionType)
            c->SetCaption(MString("Caption"), item.captionType);
        // Wraps before painting, keeping a 6 unit margin on the right. At scale 1 the sixth item
        // starts at x 546 and ends at 606, within 634; the seventh would start at 612 and end at
        // 672, so it moves to x 6 and y 6 + 70 + 6 = 82.
        if (x + c->size.width > width - style.ScaleX(6))
        {
            x = style.ScaleX(6);
            y += rowHeight + style.ScaleY(6);
            rowHeight = 0;
        }
        // Must come before the ValueOf call below, or the control would be painted with the
        // previous item's value.
        g_value = item.value;
        MControlDrawer control(&drawer, MPoint{x, y}, c->size, c, item.state, 0);
        // The clip is in the control's own coordinates, starting at 0,0 although the control sits
        // at x,y on the canvas. It keeps a look from painting over its neighbours.
        control.SetClipRect(MRect{0, 0, c->size.width - 1, c->size.height - 1});
        style.PaintValueLook(c, control, ValueOf(c));
        x += c->size.width + style.ScaleX(6);
        rowHeight = std::max(rowHeight, c->size.height);
    }
    // The window goes while the style it points to and the root it hangs under still exist. The
    // item controls are not deleted one by one, as they are its children.
    delete window;
    return target;
}

// Shared by the parameterised golden test and the plain TEST_F tests below. The latter have no
// parameter, so GetParam may be called in TEST_P bodies alone.
class GoldenTest : public ::testing::TestWithParam<int>
{
protected:
    // Runs before the first SetUp of a suite, so the font files are in place when
    // InitializeLibrary is called. The TEST_P instances form a suite of their own, so the copying
    // can happen twice in a run and has to bear repeating.
    static void SetUpTestSuite()
    {
        const std::string folder = Str(MModule::GetDataPath_Global(MString("Fonts")));
        MFile::CreatePath(MString::FromCString(folder.c_str())); // installed fonts: a folder of the sandbox
        for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
            MFile::CopyFile(S(std::string("/usr/share/fonts/truetype/dejavu/") + name),
                            S(folder + "/" + name));
    }
    // The font library is opened and closed around every test. Styles and drawers are locals of
    // the test bodies, so they are gone before TearDown closes it.
    void SetUp() override { MFont::InitializeLibrary(); }
    void TearDown() override { MFont::ShutdownLibrary(); }
};
} // namespace

TEST_P(GoldenTest, ControlLooksMatchTheGolden)
{
    const int scale = GetParam();
    const MBitmap rendered = Render(scale);
    // The scale picks the golden: 1 compares with controls_scale1.png, 2 with controls_scale2.png.
    // A new scale in the instantiation below needs a golden of its own.
    thrumwell::test::ExpectMatchesGolden(rendered, std::string(THRUMWELL_TEST_DATA) +
                                                       "/styles/controls_scale" + std::to_string(scale) +
                                                       ".png");
}

INSTANTIATE_TEST_SUITE_P(Scales, GoldenTest, ::testing::Values(1, 2));

namespace
{
// A window painted by the built-in style, under a root of its own.
MControl* StyledWindow(MTexturedStyle& style, std::unique_ptr<MControl>& root, const char* id)
{
    // The style keeps its default display scale here. The caller owns all three objects: it
    // declares style and root first and deletes the returned window itself before they go.
    style.ReadElements(nullptr);
    root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString::FromCString(id));
    window->style = &style;
    return window;
}
} // namespace

// A user sees which control takes the keys: focused and unfocused looks differ for the
// controls that take keyboard input.
TEST_F(GoldenTest, TheFocusedControlLooksDifferent)
{
    MTexturedStyle style;
    std::unique_ptr<MControl> root;
    MControl* window = StyledWindow(style, root, "Focus");
    // Sizes are used as pixels here, without ScaleX or ScaleY. The state field is left at 0
    // because the loop below makes its own state.
    const std::pair<const char*, Item> kinds[] = {{"button", {8, {60, 24}, 0, -1}},
                                                  {"edit", {17, {90, 22}, 0, -1}},
                                                  {"list", {4, {90, 60}, 0, -1}},
                                                  {"knob", {14, {110, 48}, 0, 0.5}}};
    for (const auto& [name, item] : kinds)
    {
        MControl* c = new MControl(window, MString("c"));
        c->controlType = item.type;
        c->size = MSize{item.size.width, item.size.height};
        g_value = item.value;
        MBitmap looks[2];
        // Both looks start from the same background, value and control, so whatever differs
        // between the two bitmaps comes from the state.
        for (int32_t focused = 0; focused < 2; ++focused)
        {
            looks[focused].SetSize(c->size);
            looks[focused].Fill(MColor::FromRGBA(40, 44, 48));
            MDrawerToMBitmap drawer(&looks[focused]);
            drawer.SetClipRect(MRect{0, 0, c->size.width - 1, c->size.height - 1});
            // State 1 for the plain look and 1 | 2 = 3 for the focused one.
            MControlDrawer control(&drawer, MPoint{}, c->size, c, uint8_t(1 | (focused ? 2 : 0)), 0);
            control.SetClipRect(MRect{0, 0, c->size.width - 1, c->size.height - 1});
            style.PaintValueLook(c, control, ValueOf(c));
        }
        int64_t differing = 0;
        for (int32_t y = 0; y < c->size.height; ++y)
            for (int32_t x = 0; x < c->size.width; ++x)
                differing += MColor::ToHex(looks[0].Pixel(x, y)) != MColor::ToHex(looks[1].Pixel(x, y));
        // At least an outline's worth of pixels.
        EXPECT_GE(differing, c->size.width) << name;
    }
    delete window;
}

// The caption's state image decides the dark background of the caption panel; the window's own
// flag, which its children may follow, is not the caption's to change.
TEST_F(GoldenTest, TheCaptionsInversionMarksItsPanelAndLeavesTheWindow)
{
    MTexturedStyle style;
    std::unique_ptr<MControl> root;
    MControl* window = StyledWindow(style, root, "Framed");
    window->controlType = 2;
    window->size = MSize{300, 140};
    window->SetCaption(MString("Caption"), 2);
    // Metrics come first, then the layout, then the paint: the caption panel checked below gets
    // its place from this chain.
    style.UpdateControlMetrics(window);
    window->UpdateLayout();
    MCaptionLook* look = style.GetCaptionLook(window->controlType, window->GetCaptionType());
    ASSERT_NE(look, nullptr);
    MBitmap target(MSize{300, 140});
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(MRect{0, 0, 299, 139});
    // One whole paint places the caption panel.
    MControlDrawer control(&drawer, MPoint{}, window->size, window, 1, 0);
    control.SetClipRect(MRect{0, 0, window->size.width - 1, window->size.height - 1});
    style.PaintControl(window, control);
    MCaptionData* data = MTexturedStyle::GetCaptionData(window);
    ASSERT_TRUE(data && data->panel);
    // What the caption's state image makes of a control in the panel's place.
    MControl* probe = new MControl(window, MString("Probe"));
    // Both window flags are tried, because a panel that merely copied its window would pass with
    // one of them.
    for (bool windowDark : {false, true})
    {
        window->SetFlag(MControl::DarkBackground, windowDark);
        uint8_t alpha = 0;
        style.UpdateDarkBackground(look->look.Choose(window->GetVisualState(), alpha), probe);
        const bool captionDark = probe->Is(MControl::DarkBackground);
        // The panel starts with the opposite of the expected flag, so the check below passes only
        // if PaintCaption really writes it.
        data->panel->SetFlag(MControl::DarkBackground, !captionDark);
        style.PaintCaption(window, control);
        EXPECT_EQ(window->Is(MControl::DarkBackground), windowDark);
        EXPECT_EQ(data->panel->Is(MControl::DarkBackground), captionDark);
    }
    delete window;
}

// A window given rich caption content shows it in its caption bar (an icon beside the text,
// measured whole); once it is taken away the caption text is measured again. (The plain
// caption's pixels are pinned by the style's goldens.)
TEST(CaptionContent, TheCaptionBarShowsTheWindowsRichCaptionContent)
{
    // Options and clock are global to the process. They are set to known values here and put back
    // at the end of the test, so other tests do not inherit them.
    MGUIOptions::ResetToBuiltIn();
    MWindowSystemHeadless::UseFakeClock(100000);
    MWindowsModule module(MString("Caption Content"));
    auto* system = new MWindowSystemHeadless();
    module.InitGUISubsystem(nullptr, nullptr, system);
    {
        // Style, root and window are declared in this order so that they are destroyed in reverse.
        // The inner scope ends before the module and the fake clock do.
        MTexturedStyle style;
        style.ReadElements(nullptr);
        auto root = MControl::CreateRoot(&module);
        auto window = std::make_unique<MControl>(root.get(), MString("Framed"));
        window->SetFlag(MControl::AutoSaveState, false);
        window->style = &style;
        window->SetCaption(MString("Caption"), 3);
        // Wider than either caption row, which the window would otherwise shrink to: both
        // pictures have one size.
        window->minimalClientSize = MSize{260, 0};

        // Without content of its own the window makes one from the caption text on request. It is
        // flagged as derived and not stored, which is why the count is 1 and HasCaptionContent
        // stays false.
        MCaptionRef derived = window->GetCaptionContent();
        ASSERT_FALSE(derived.IsNull());
        EXPECT_EQ(derived.GetText(), MString("Caption"));
        EXPECT_TRUE(derived.Get()->m_textLayoutFlags & MControl::kDerivedCaption);
        EXPECT_EQ(derived.GetRefCount(), 1) << "a new content each time";
        EXPECT_FALSE(window->HasCaptionContent());

        window->CreateWindow(nullptr, MString("Caption"), 0, MPoint{100, 100}, MSize{300, 200}, false);
        window->ShowNative();
        system->Pump();
        // Inclusive edges again: 100 to 399 and 100 to 299 are the 300 by 200 of the creation
        // call.
        system->SetBounds(window.get(), MRect{100, 100, 399, 299});
        system->Pump();
        // The caption bar as shown, and the caption placeholder's measured width.
        const auto shown = [&](const char* name, int32_t& placeholderWidth) {
            // Clearing the flag makes the layout measure again; otherwise a width from the
            // previous caption could still count as valid.
            window->SetFlag(MControl::MinimalSizeValid, false);
            window->UpdateLayout();
            window->Invalidate();
            system->Pump();
            MWindows::Instance.load()->OnTimer();
            system->Pump();
            MCaptionData* data = MTexturedStyle::GetCaptionData(window.get());
            // -1 marks a caption without a text placeholder, so a missing rich caption fails the
            // "wider than plain" check.
            placeholderWidth = data && data->text ? data->text->GetContentSize().width : -1;
            MBitmap front = system->FindWindow(window.get())->front;
            front.SavePNG(S(RenderOutputPath(std::string("caption-content-") + name + ".png")));
            return front;
        };
        int32_t plainWidth = 0, richWidth = 0, againWidth = 0;
        const MBitmap plain = shown("plain", plainWidth);

        MCaptionRef rich = MCaptionRef::FromIconAndText(MString("Caption"), 26, MCaption::ImageLeft);
        window->SetCaptionContent(rich);
        EXPECT_TRUE(window->HasCaptionContent());
        EXPECT_EQ(window->GetCaptionContent().Get(), rich.Get()) << "the control's own content, shared";
        const MBitmap withIcon = shown("rich", richWidth);
        EXPECT_GT(richWidth, plainWidth) << "the icon is measured with the text";
        // Fatal, because the loop below reads both pictures at the coordinates of the plain one.
        ASSERT_EQ(withIcon.GetWidth(), plain.GetWidth());
        int64_t differing = 0;
        for (int32_t y = 0; y < plain.GetHeight(); ++y)
            for (int32_t x = 0; x < plain.GetWidth(); ++x)
                differing += MColor::ToHex(plain.Pixel(x, y)) != MColor::ToHex(withIcon.Pixel(x, y));
        EXPECT_GE(differing, 20) << "the icon shows in the caption bar";
        EXPECT_EQ(
            rich.Get()->m_textColourIndex,
            MCaptionRef::FromIconAndText(MString("x"), 26, MCaption::ImageLeft).Get()->m_textColourIndex)
            << "painting left the window's content as it was";

        // An empty reference takes the content away. The picture returned by the next call is
        // dropped, since the width alone is compared.
        window->SetCaptionContent(MCaptionRef());
        shown("again", againWidth);
        EXPECT_EQ(againWidth, plainWidth) << "the caption text is measured again";

        window->SetCaptionContent(rich);
        // One reference is held by rich and one by the window, so the earlier removal gave its
        // reference back.
        EXPECT_EQ(rich.GetRefCount(), 2);
        window.reset();
        EXPECT_EQ(rich.GetRefCount(), 1) << "the window's reference goes with it";
        // Runs events still queued after the window's end while the style, root and module exist.
        MEventQueue::Global().ExecutePendingEvents();
    }
    MWindowSystemHeadless::UseSystemClock();
    MGUIOptions::ResetToBuiltIn();
}
