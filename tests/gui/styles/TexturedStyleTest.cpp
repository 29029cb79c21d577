// The textured style's element table and fall-backs, the state-image rule, control painting,
// scaled instances, style loading and the start-up creation.
#include "core/errors/MException.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"

#include "StyleFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace thrumwell::test;

namespace
{
// Adds nothing to StyleSuite; it gives the tests below a suite name of their own.
class TexturedStyleTest : public StyleSuite
{
};

// A window with controls of given types; the controls are owned by the window.
struct TexturedTree
{
    // Must be declared before window, whose initialiser calls root.get(); members are initialised
    // in order of declaration.
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), S("Window"));
    explicit TexturedTree(MStyleBase* style) { window->style = style; window->controlType = 2; }
    // The destructor body runs before the members are destroyed, so the window and its controls go
    // while their root still exists.
    ~TexturedTree() { delete window; }
    static MControl* Add(MControl* parent, int32_t type, MSize size = MSize{40, 20})
    {
        MControl* c = new MControl(parent, S("c"));
        c->controlType = type;
        c->size = size;
        return c;
    }
};

// Paints one control's look into a bitmap of its size over a grey background.
// The control's look on grey; paint: what the control does (by default the style's look of
// its type, as for a bare control).
MBitmap PaintLook(MControl* control, uint8_t state, const std::function<bool(MDrawer&)>& paint = {})
{
    MBitmap target(control->size);
    target.Fill(MColor::FromRGBA(128, 128, 128));
    MDrawerToMBitmap drawer(&target);
    // Clip rectangles include their last column and row, hence the size minus one.
    drawer.SetClipRect(MRect{0, 0, control->size.width - 1, control->size.height - 1});
    // With the origin at {0, 0} the control's coordinates equal those of the bitmap, so tests can
    // probe pixels directly.
    MControlDrawer inner(&drawer, MPoint{0, 0}, control->size, control, state, 0);
    inner.SetClipRect(MRect{0, 0, control->size.width - 1, control->size.height - 1});
    // An empty paint function counts as false and selects the style's own painting. Either way the
    // call has to return true, even where nothing is drawn.
    EXPECT_TRUE(paint ? paint(inner) : control->GetStyle()->PaintControl(control, inner));
    return target;
}

// The strongest channel of a colour: 'r', 'g' or 'b'.
char Dominant(MColor c)
{
    // Comparisons are strict and blue is the last resort, so equal channels, as in the grey
    // background, give 'b'.
    return c.r > c.g && c.r > c.b ? 'r' : c.g > c.b ? 'g' : 'b';
}

// Compares the two measures and leaves out the look pointer, so entries of different looks can
// count as equal.
bool SameBorders(const MTexturedStyle::KindEntry& a, const MTexturedStyle::KindEntry& b)
{
    return a.borders == b.borders && a.contentOffset == b.contentOffset;
}
} // namespace

TEST_F(TexturedStyleTest, MissingSectionsFallBackToTheirNeighbours)
{
    // The control and edit sections have different numbers in every measure, so an equal entry
    // shows which of the two a missing section was taken from.
    auto style = Make(Root("", "<control><image borderx=\"3\" bordery=\"5\" contentoffsetx=\"1\"/></control>"
                               "<edit><image borderx=\"7\" bordery=\"2\" contentoffsety=\"4\"/></edit>"
                               "<tracker><image borderx=\"6\" bordery=\"1\"/></tracker><vtracker/>"
                               "<knob><valuebutton/></knob><knobindisplay><image borderx=\"9\"/></knobindisplay>"));
    // Displays and editors take the control look, value controls and selectors the edit look.
    EXPECT_TRUE(SameBorders(style->kinds[5], style->kinds[4]));
    EXPECT_TRUE(SameBorders(style->kinds[6], style->kinds[4]));
    for (int32_t type : {18, 19, 20})
        EXPECT_TRUE(SameBorders(style->kinds[type], style->kinds[17])) << type;
    EXPECT_EQ(style->kinds[17].borders, (MSize{7, 2}));
    // An empty vtracker section is the tracker turned a quarter: its pairs swap.
    EXPECT_EQ(style->kinds[11].borders, (MSize{6, 1}));
    // The tracker's {6, 1} becomes {1, 6}, because the vertical form exchanges width and height.
    EXPECT_EQ(style->kinds[12].borders, (MSize{1, 6}));
    // A knob-in-display section without "enabled" is not used.
    EXPECT_EQ(style->GetLooks().knobInDisplay.enabled, 0);
    // Types without a look keep empty entries.
    for (int32_t type : {0, 1, 7})
    {
        EXPECT_EQ(style->kinds[type].look, nullptr);
        EXPECT_EQ(style->inversion[type], nullptr);
    }
    // A definition without the check-box icon names is refused with the key's name.
    try
    {
        // Two of the three icon names are given, so the message has to name the third. Catching
        // the exception by hand gives access to that text.
        Make("<mstyle>" + std::string(kFonts) + "<controlcheckbox iconon=\"a\" iconoff=\"b\"/></mstyle>");
        FAIL() << "no exception";
    }
    catch (const MException& e)
    {
        EXPECT_NE(Str(e.GetMessage()).find("icongrayed"), std::string::npos) << Str(e.GetMessage());
    }
}

TEST_F(TexturedStyleTest, PerTypeTableGrowsPlainContainersAndMakesRoomForTheCheckMark)
{
    const std::map<std::string, std::string> images = {{"mark", Tga(Solid(13, 13, MColor::FromRGBA(0, 0, 0)))},
                                                       {"over", Tga(Solid(32, 32, MColor::FromRGBA(9, 9, 9)))}};
    // The panel and the control both ask for borders of 8, but the control's normal image is
    // oversampled by 2. Comparing them separates the two scaling rules.
    const std::string body =
        "<panel><image borderx=\"8\" bordery=\"8\" deflayoutborderx=\"5\"/></panel>"
        "<control><image borderx=\"8\" bordery=\"8\"><normal><image id=\"over\" Oversampling=\"2\"/></normal>"
        "</image></control>"
        "<window><image borderx=\"8\" deflayoutborderx=\"5\"/></window><menu><image deflayoutborderx=\"5\"/></menu>"
        "<button><image borderx=\"8\"/></button>"
        "<checkbox contentspace=\"4\"><image borderx=\"2\" contentoffsetx=\"1\"/>"
        "<on><normal><image id=\"mark\"/></normal></on></checkbox>"
        "<tracker enablevaluebutton=\"1\"><valuebutton/></tracker><tabset><selecteditem/></tabset>"
        "<menubar><selecteditem/></menubar>";
    struct Case
    {
        double scale;
        int32_t panel, control, window, button;
    };
    // Scale(8) = 12 at 1.5: plain containers grow by 4; oversampled artwork (its borders read
    // as 8 / 2, scaled) and buttons do not.
    for (const Case& c : {Case{1.0, 8, 4, 8, 8}, Case{1.5, 12, 6, 12, 8}, Case{2.0, 16, 8, 16, 8}})
    {
        // At 2.0 the panel gets 8 + (16 - 8) = 16, the oversampled control 8 / 2 * 2 = 8, and the
        // button keeps its 8.
        auto style = Make(Root("", body), c.scale, images);
        EXPECT_EQ(style->kinds[3].borders.width, c.panel) << c.scale;
        EXPECT_EQ(style->kinds[3].borders.height, c.panel) << c.scale;
        EXPECT_EQ(style->kinds[4].borders.width, c.control) << c.scale;
        EXPECT_EQ(style->kinds[2].borders.width, c.window) << c.scale;
        EXPECT_EQ(style->kinds[8].borders.width, c.button) << c.scale;
        // Window and menu never take a default layout border.
        EXPECT_EQ(style->defaultLayoutBorders[2].width, 0);
        EXPECT_EQ(style->defaultLayoutBorders[23].width, 0);
        // The expected value goes through the style's own Scale, so 5 * 1.5 = 7.5 is rounded the
        // same way on both sides.
        EXPECT_EQ(style->defaultLayoutBorders[3].width, style->Scale(5));
    }
    auto style = Make(Root("", body), 1.0, images);
    // 13-pixel mark, content space 4: (13 + 4 + 1) / 2 = 9 more on both.
    EXPECT_EQ(style->kinds[10].borders.width, 2 + 9);
    EXPECT_EQ(style->kinds[10].contentOffset.width, 1 + 9);
    // The inversion table holds pointers into this structure. Addresses are compared, so an equal
    // look stored elsewhere would not pass.
    MTexturedStyle::Looks& l = style->GetLooks();
    EXPECT_EQ(style->inversion[11], &l.tracker.valueButton); // value button shown
    EXPECT_EQ(style->inversion[12], &l.vtracker.valueButton); // taken over from the tracker
    EXPECT_EQ(style->inversion[21], &l.progressBar.image);
    EXPECT_EQ(style->inversion[22], &l.tabset.selectedItem);
    EXPECT_EQ(style->inversion[24], &l.menubar.selectedItem);
    EXPECT_EQ(style->inversion[18], &l.value);
    EXPECT_EQ(style->inversion[10], &l.checkBox.image);
}

TEST_F(TexturedStyleTest, StateImageRuleTable)
{
    // Every state has an alpha of its own, so the number returned by Choose identifies the state
    // it worked out, apart from the image it picked.
    const std::string alphas = "normalalpha=\"10\" Focusedalpha=\"20\" HLalpha=\"30\" FocusedHLalpha=\"40\" "
                               "Clickedalpha=\"50\" ClickedHLalpha=\"60\" Disabledalpha=\"70\"";
    // Three levels of completeness: the button has all seven state elements, the caption button
    // none, and the edit has normal, focused and hl.
    auto style = Make(Root("", "<button><image " + alphas +
                                   "><normal/><focused/><hl/><focusedhl/><clicked/><clickedhl/><disabled/></image>"
                                   "</button><captionbutton><image " + alphas + "/></captionbutton>"
                                   "<edit><image " + alphas + "><normal/><focused/><hl/></image></edit>"));
    // Bits of the state byte, combined in the rows below. When bit 1 is clear the state is
    // Disabled, whatever the other bits say.
    enum : uint8_t
    {
        E = 1,
        F = 2,
        H = 4,
        P = 8
    };
    using S7 = MStateLook::State;
    struct Row
    {
        uint8_t state;
        S7 all, onlyNormal, normalFocusedHL;
        uint8_t alpha;
    };
    // The fall-back looks at the bits again and not just at the missing state. For the edit, E | P
    // falls to Normal, E | P | H to HL and E | P | F to Focused, although the alpha for the first
    // and last is 50. With F and H both set, Focused wins; a missing Disabled gives Normal even
    // then.
    const Row rows[] = {
        {0, S7::Disabled, S7::Normal, S7::Normal, 70},
        {F | H | P, S7::Disabled, S7::Normal, S7::Normal, 70},
        {E, S7::Normal, S7::Normal, S7::Normal, 10},
        {E | F, S7::Focused, S7::Normal, S7::Focused, 20},
        {E | H, S7::HL, S7::Normal, S7::HL, 30},
        {E | F | H, S7::FocusedHL, S7::Normal, S7::Focused, 40},
        {E | P, S7::Clicked, S7::Normal, S7::Normal, 50},
        {E | P | H, S7::ClickedHL, S7::Normal, S7::HL, 60},
        {E | P | F, S7::Clicked, S7::Normal, S7::Focused, 50},
        {E | P | F | H, S7::ClickedHL, S7::Normal, S7::Focused, 60},
    };
    MTexturedStyle::Looks& l = style->GetLooks();
    for (const Row& row : rows)
    {
        // Choose hands the alpha back through this argument; clearing it before each call keeps an
        // earlier result from passing for a new one.
        uint8_t alpha = 0;
        EXPECT_EQ(&l.button.image.Choose(row.state, alpha), &l.button.image.states[row.all]) << int(row.state);
        EXPECT_EQ(alpha, row.alpha) << int(row.state);
        // The alpha follows the state even when the image is a fall-back.
        alpha = 0;
        EXPECT_EQ(&l.captionButton.image.Choose(row.state, alpha), &l.captionButton.image.states[row.onlyNormal]);
        EXPECT_EQ(alpha, row.alpha) << int(row.state);
        alpha = 0;
        EXPECT_EQ(&l.edit.body.Choose(row.state, alpha), &l.edit.body.states[row.normalFocusedHL])
            << int(row.state);
        EXPECT_EQ(alpha, row.alpha) << int(row.state);
    }
}

TEST_F(TexturedStyleTest, InversionFollowsTheLookOfTheNearestContainer)
{
    // The sections say opposite things about inversion, so the resulting flag shows which one was
    // used. The knobincontrol section asks for inversion but lacks "enabled".
    auto style = Make(Root("", "<knob enablevaluebutton=\"1\"><valuebutton inversion=\"Not inverted\"/></knob>"
                               "<knobindisplay enabled=\"1\" enablevaluebutton=\"1\"><valuebutton "
                               "inversion=\"Inverted\"/></knobindisplay>"
                               "<knobincontrol enablevaluebutton=\"1\"><valuebutton inversion=\"Inverted\"/>"
                               "</knobincontrol><button><image inversion=\"Inverted\"/></button>"
                               "<panel><image inversion=\"Not inverted\"/></panel>"));
    // Declared after the style, so the tree is destroyed first and its window does not outlive the
    // style it points to.
    TexturedTree tree(style.get());
    MControl* display = TexturedTree::Add(tree.window, 5, MSize{200, 200});
    MControl* knob = TexturedTree::Add(display, 14);
    MControl* panel = TexturedTree::Add(display, 3, MSize{100, 100});
    MControl* knobInPanel = TexturedTree::Add(panel, 14);
    MControl* control = TexturedTree::Add(tree.window, 4, MSize{100, 100});
    MControl* knobInControl = TexturedTree::Add(control, 14);
    // The group type is that of the nearest container above: the knob directly in the display gets
    // 5, while the one inside the panel gets 3, although the display is further up.
    EXPECT_EQ(knob->GetStyleGroupType(), 5);
    EXPECT_EQ(knobInPanel->GetStyleGroupType(), 3);
    EXPECT_EQ(tree.window->GetStyleGroupType(), 2); // none above: window
    style->PreparePaint(knob, 1);
    EXPECT_TRUE(knob->Is(MControl::DarkBackground)); // the enabled knob-in-display look
    // The flag is set beforehand so that a false result proves PreparePaint cleared it, and did
    // not merely leave it alone.
    knobInPanel->SetFlag(MControl::DarkBackground, true);
    style->PreparePaint(knobInPanel, 1);
    EXPECT_FALSE(knobInPanel->Is(MControl::DarkBackground)); // the panel is the nearest: knob look
    knobInControl->SetFlag(MControl::DarkBackground, true);
    style->PreparePaint(knobInControl, 1);
    EXPECT_FALSE(knobInControl->Is(MControl::DarkBackground)); // knobincontrol not enabled
    MControl* button = TexturedTree::Add(panel, 8);
    // The button has to be prepared before its child below, which takes the flag from it.
    style->PreparePaint(button, 1);
    EXPECT_TRUE(button->Is(MControl::DarkBackground));
    // A kind without an inversion look takes the parent's flag; caption-bar parts stay as they are.
    MControl* plain = TexturedTree::Add(button, 7);
    style->PreparePaint(plain, 1);
    EXPECT_TRUE(plain->Is(MControl::DarkBackground));
    button->SetFlag(MControl::CaptionBarPart, true);
    // The button's look asks for inversion, so an ordinary button would have the flag set again;
    // as a caption-bar part it keeps the cleared value.
    button->SetFlag(MControl::DarkBackground, false);
    style->PreparePaint(button, 1);
    EXPECT_FALSE(button->Is(MControl::DarkBackground));
}

TEST_F(TexturedStyleTest, PaintingStaticsGripAndScrollBarVariants)
{
    // The window's colour has alpha 0, so its body leaves the grey visible and black pixels come
    // from the grip. The scroll bar's three parts are pure green, red and blue to tell them apart.
    auto style = Make(Root("", "<window><image borderx=\"10\" bordery=\"12\" linewidth=\"4\" color=\"00000000\"/>"
                               "</window><hscrollbar><image color=\"00FF00FF\"/><imagedark color=\"FF0000FF\"/>"
                               "<locator color=\"0000FFFF\"/></hscrollbar>"));
    TexturedTree tree(style.get());
    // A static text paints nothing and still lets the content paint.
    MControl* text = TexturedTree::Add(tree.window, 7, MSize{10, 10});
    EXPECT_EQ(PaintLook(text, 1).Pixel(5, 5), MColor::FromRGBA(128, 128, 128));

    // Line width 4: c = 5; borders 10 and 12: g = max(9, 10 * 15 / 10) = 15.
    MControl* window = TexturedTree::Add(tree.root.get(), 2, MSize{60, 60});
    // This window hangs directly under the root, beside tree.window, so it has no parent window to
    // take the style from and is given it here.
    window->style = style.get();
    window->flags |= MControlBase::NativeFlag;
    window->SetFlag(MControl::ResizableX, true);
    // In the 60-pixel window the grip reaches from 60 - 15 = 45 to 60 - 5 = 55. Column 45 is
    // therefore black, while 42 and 56 lie outside.
    const MBitmap grip = PaintLook(window, 1);
    EXPECT_EQ(grip.Pixel(53, 53), MColor::FromRGBA(0, 0, 0)) << "inside the triangle";
    EXPECT_EQ(grip.Pixel(54 - 9, 54 - 1), MColor::FromRGBA(0, 0, 0)) << "near the corner at g";
    EXPECT_NE(grip.Pixel(56, 56), MColor::FromRGBA(0, 0, 0)) << "c keeps the corner free";
    EXPECT_NE(grip.Pixel(42, 54), MColor::FromRGBA(0, 0, 0)) << "beyond g";
    EXPECT_NE(grip.Pixel(46, 46), MColor::FromRGBA(0, 0, 0)) << "above the slope";
    window->SetFlag(MControl::ResizableX, false);
    window->SetFlag(MControl::ResizableY, false);
    // With both directions off the same pixel is no longer black, so the black found above came
    // from the grip and not from the window's look.
    EXPECT_NE(PaintLook(window, 1).Pixel(53, 53), MColor::FromRGBA(0, 0, 0)) << "no grip without resizing";
    // Deleting tree.window would not reach this one, so it is deleted by hand once its last
    // painting is done.
    delete window;

    // The dark pair on a parent whose shape colour has no channel from 128 up.
    struct Case
    {
        bool parent;
        MColor shape;
        char expected;
    };
    // The first two cases sit on either side of the limit: a highest channel of 127 takes the dark
    // red pair, 128 the light green one. A bar without a parent takes the light pair.
    for (const Case& c : {Case{true, MColor::FromRGBA(100, 120, 127), 'r'},
                          Case{true, MColor::FromRGBA(100, 128, 0), 'g'}, Case{false, MColor{}, 'g'}})
    {
        // The colour is written straight into the style, and must be in place before the bar is
        // painted.
        style->colors[1] = c.shape;
        std::unique_ptr<MControl> lone = MControl::CreateRoot(nullptr);
        MControl* bar = c.parent ? TexturedTree::Add(tree.window, 15, MSize{60, 10}) : lone.get();
        // Set for both kinds of bar, because the lone root was not made by Add and has no type,
        // style or size from it.
        bar->controlType = 15;
        bar->style = style.get();
        bar->size = MSize{60, 10};
        EXPECT_EQ(Dominant(PaintLook(bar, 1).Pixel(5, 5)), c.expected);
        // The locator over the span the bar hands over.
        const MBitmap located =
            PaintLook(bar, 1, [&](MDrawer& d) { return style->PaintScrollBarLook(bar, d, 20, 29); });
        EXPECT_EQ(Dominant(located.Pixel(25, 5)), 'b');
        EXPECT_EQ(Dominant(located.Pixel(35, 5)), c.expected);
    }
}

TEST_F(TexturedStyleTest, CheckBoxMarksAreCentredInTheBorder)
{
    const std::map<std::string, std::string> images = {{"on", Tga(Solid(13, 13, MColor::FromRGBA(255, 0, 0)))},
                                                       {"off", Tga(Solid(13, 13, MColor::FromRGBA(0, 0, 255)))},
                                                       {"grey", Tga(Solid(9, 9, MColor::FromRGBA(0, 255, 0)))}};
    // Both box looks are fully transparent, so any pixel that differs from grey belongs to a mark.
    auto style = Make(Root("", "<checkbox contentspace=\"4\"><image borderx=\"2\" color=\"00000000\"/>"
                               "<on><normal><image id=\"on\"/></normal></on><off><normal><image id=\"off\"/>"
                               "</normal></off><grayed><normal><image id=\"grey\"/></normal></grayed></checkbox>"
                               "<radiobutton><image borderx=\"2\" color=\"00000000\"/><on><normal>"
                               "<image id=\"grey\"/></normal></on></radiobutton>"),
                      1.0, images);
    TexturedTree tree(style.get());
    MControl* box = TexturedTree::Add(tree.window, 10, MSize{40, 20});
    MTexturedStyle::CheckValue value;
    // The value is captured by reference; assigning a new one in the loop changes what the next
    // painting shows.
    const auto withState = [&](MDrawer& d) { return style->PaintCheckBoxLook(box, d, value, nullptr); };
    const MColor grey = MColor::FromRGBA(128, 128, 128);
    // Without a state source only the box's look is painted.
    EXPECT_EQ(PaintLook(box, 1).Pixel(8, 9), grey);
    struct Case
    {
        int32_t state;
        bool radio;
        MPoint inside, outside;
        char colour;
    };
    // 13-pixel marks: left (13 + 4 - 13 + 1) / 2 = 2, top (20 - 13) / 2 = 3; the 9-pixel grayed
    // mark: left (13 + 4 - 9 + 1) / 2 = 4, top 5.
    for (const Case& c : {Case{1, false, {2, 3}, {1, 3}, 'r'}, Case{0, false, {14, 15}, {15, 15}, 'b'},
                          Case{2, false, {4, 5}, {3, 5}, 'g'}, Case{1, true, {4, 5}, {3, 5}, 'g'}})
    {
        value = MTexturedStyle::CheckValue{true, c.state, c.radio};
        const MBitmap painted = PaintLook(box, 1, withState);
        EXPECT_EQ(Dominant(painted.Pixel(c.inside.x, c.inside.y)), c.colour) << c.state << c.radio;
        EXPECT_EQ(painted.Pixel(c.outside.x, c.outside.y), grey) << c.state << c.radio;
    }
}

TEST_F(TexturedStyleTest, ScaledInstancesAreSharedPerScale)
{
    auto style = Make(Root("Resize=\"1\"", "<panel><image borderx=\"4\"/></panel>"));
    // A scale this close to the style's own gives the style itself, and no instance is made.
    EXPECT_EQ(style->GetScaledInstanceForScale(1.0 + 5e-11), style.get());
    MStyle* a = style->GetScaledInstanceForScale(1.5);
    ASSERT_NE(a, style.get());
    // The same tolerance applies to instances already made, so tiny rounding differences share
    // one; a step of 0.0001 below makes a second.
    EXPECT_EQ(style->GetScaledInstanceForScale(1.5 + 5e-11), a);
    MStyle* b = style->GetScaledInstanceForScale(1.5001);
    EXPECT_NE(b, a);
    // The style itself is not counted, just the instances for 1.5 and 1.5001.
    EXPECT_EQ(style->GetScaledInstanceCount(), 2);
    EXPECT_EQ(a->Scale(10), 15);
    EXPECT_EQ(style->Scale(10), 10);
    // The definition's own size factor is what it was.
    EXPECT_DOUBLE_EQ(style->GetDefinition().FindAttribute(MXMLKey(S("Resize")))->value.ToDouble(), 1.0);
    // Reading the elements again drops them.
    style->ReadElements(nullptr);
    // The instances were built from the elements as read before. From here on the style no longer
    // holds a and b, so they are not used again.
    EXPECT_EQ(style->GetScaledInstanceCount(), 0);

    // Scale and GetMainColor.
    struct ScaleCase
    {
        double scale;
        int32_t in, out;
    };
    // The style's own scaling rounds halves to even (2.5 -> 2, 7.5 -> 8, 1.5 -> 2).
    for (const ScaleCase& c : {ScaleCase{1.005, 10, 10}, ScaleCase{1.5, 10, 15}, ScaleCase{1.25, 2, 2},
                               ScaleCase{1.25, 6, 8}, ScaleCase{0.5, 3, 2}})
    {
        // A new scale takes effect at once for ScaleX and ScaleY; the elements need not be read
        // again.
        style->SetScale(c.scale);
        EXPECT_EQ(style->ScaleX(c.in), c.out) << c.scale << " " << c.in;
        EXPECT_EQ(style->ScaleY(c.in), c.out) << c.scale << " " << c.in;
    }
    // The alpha is halved with rounding up, (a + 1) / 2: 255 gives 128, 128 gives 64 and 1 stays
    // 1, so a faint colour does not vanish.
    for (auto [alpha, expected] : {std::pair{255, 128}, {0, 0}, {1, 1}, {128, 64}})
    {
        style->mainColors[4].a = uint8_t(alpha);
        EXPECT_EQ(style->GetMainColor().a, expected) << alpha;
    }
}

TEST_F(TexturedStyleTest, LoadStyleFindsSafeNamesAndKeepsAGivenDefinition)
{
    TempDir folder;
    const std::string other = Root("MainColor0=\"010203FF\"", "<panel><image borderx=\"7\"/></panel>");
    // The definition is saved once to memory and then written under several names, so the files
    // differ in name alone.
    MMemoryStream bytes;
    std::unique_ptr<MResourceLibrary>(MakeDefinition(other))->Save(bytes);
    const std::string saved(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
    folder.Write("Other.mstyle", saved);
    folder.Write("zzz.mstyle", saved);
    const std::string outside = folder.Path() + "/../Escape.mstyle";
    // This file really exists outside the style folder, so the fall-back for "../Escape" below
    // comes from the form of the name and not from a missing file.
    folder.Write("../Escape.mstyle", saved);

    struct Case
    {
        const char* name;
        const char* loaded;
    };
    // "other" finds Other.mstyle and the style then reports the spelling it was asked for. Names
    // with a path separator, the name ".." and the empty name end at Default, like a name that has
    // no file.
    for (const Case& c : {Case{"Other", "Other"}, Case{"other", "other"}, Case{"Missing", "Default"},
                          Case{"../Escape", "Default"}, Case{"sub/Other", "Default"}, Case{"..", "Default"},
                          Case{"a\\b", "Default"}, Case{"", "Default"}})
    {
        MTexturedStyle style;
        style.styleFolder = S(folder.Path().c_str());
        MXMLItem settings(S("StyleConfiguration"));
        settings.SetAttributeText(MXMLKey(S("Style")), S(c.name));
        style.LoadStyle(settings);
        // LoadStyle chooses the definition, and the kinds table is filled when the elements are
        // read, so the border check needs both calls in this order.
        style.ReadElements(nullptr);
        EXPECT_EQ(Str(style.GetStyleName()), c.loaded) << c.name;
        const bool fromFile = std::string(c.loaded) != "Default";
        // A panel border of 7 is the mark of the saved definition, so it shows whether a file was
        // really used, independently of the reported name.
        EXPECT_EQ(style.kinds[3].borders.width == 7, fromFile) << c.name;
        // StoreSettings writes the name last, after the scheme.
        MXMLItem stored(S("StyleConfiguration"));
        style.StoreSettings(stored);
        // Attributes form a linked list in the order written, so the last one is found by walking
        // to the end. An empty list leaves the pointer null, which the assertion catches before it
        // is read.
        const MXMLAttribute* last = stored.GetFirstAttribute();
        while (last && last->next)
            last = last->next;
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->key.Compare(MXMLKey(S("Style"))), 0);
    }
    // The file lies beside the temporary folder, not in it, and so is removed separately.
    RemoveTree(outside);

    // A given definition stays, and the scheme still goes into it.
    MTexturedStyle given;
    given.styleFolder = S(folder.Path().c_str());
    given.SetDefinition(MakeDefinition(Root("MainColor0=\"617C8AFF\"", "")));
    // The address is kept to show later that LoadStyle left this very object in place, and not an
    // equal copy.
    MResourceLibrary* definition = &given.GetDefinition();
    MXMLItem settings(S("StyleConfiguration"));
    settings.SetAttributeText(MXMLKey(S("Style")), S("Other"));
    settings.SetAttributeText(MXMLKey(S("MainColor0")), S("112233FF"));
    settings.SetAttributeInt(MXMLKey(S("InvertColors")), 1);
    given.LoadStyle(settings);
    given.ReadElements(nullptr);
    EXPECT_EQ(&given.GetDefinition(), definition);
    // This array holds the colour as the settings gave it, even though the same settings switch
    // inversion on.
    EXPECT_EQ(given.mainColorsAsSet[0], MColor::FromHex(S("112233FF")));
    EXPECT_TRUE(given.invertColors);
    EXPECT_NE(given.kinds[3].borders.width, 7);

    // Names match ignoring case when the scheme is equal.
    MTexturedStyle named;
    named.styleFolder = S(folder.Path().c_str());
    MXMLItem pick(S("StyleConfiguration"));
    pick.SetAttributeText(MXMLKey(S("Style")), S("Other"));
    named.LoadStyle(pick);
    named.ReadElements(nullptr);
    MXMLItem same(S("StyleConfiguration"));
    // Storing the style's own settings gives an item with an equal scheme, so the two comparisons
    // below differ from it in the name alone.
    named.StoreSettings(same);
    same.SetAttributeText(MXMLKey(S("Style")), S("OTHER"));
    EXPECT_TRUE(named.MatchesSettings(same));
    // The zzz file has the same content as Other, yet it does not match: names are compared, not
    // definitions.
    same.SetAttributeText(MXMLKey(S("Style")), S("zzz"));
    EXPECT_FALSE(named.MatchesSettings(same));
}

TEST_F(TexturedStyleTest, BlendNamesAndTypeFlagsFromTheDefinition)
{
    // The operation names are written in differing case on purpose and still resolve to their
    // numbers.
    auto style = Make(Root("", "<button><image op=\"Alphablend\"/></button><edit><image op=\"DARKENBYCONTRAST\"/>"
                               "</edit><panel><image op=\"None\"/></panel>"
                               "<contentrendering><button textshadowalpha=\"77\"/></contentrendering>"));
    MTexturedStyle::Looks& l = style->GetLooks();
    EXPECT_EQ(l.button.image.states[MStateLook::Normal].shape.op, 1);
    EXPECT_EQ(l.edit.body.states[MStateLook::Normal].shape.op, 26);
    EXPECT_EQ(l.panel.body.states[MStateLook::Normal].shape.op, 0);
    TexturedTree tree(style.get());
    EXPECT_EQ(style->GetTypeFlag(TexturedTree::Add(tree.window, 8)), 77);
    // The panel has no entry under contentrendering and reads as 0, whereas type 40 gives 255.
    EXPECT_EQ(style->GetTypeFlag(TexturedTree::Add(tree.window, 3)), 0);
    EXPECT_EQ(style->GetTypeFlag(TexturedTree::Add(tree.window, 40)), 255);
}

TEST_F(TexturedStyleTest, ClassInfoAndSettingsWindowHook)
{
    const MTexturedStyle::ClassInfo info = MTexturedStyle::GetClassInfo();
    EXPECT_STREQ(info.name, "MTexturedStyle");
    EXPECT_STREQ(info.description, "Universal textured style using XML definition");
    EXPECT_EQ(info.leading, 0);
    EXPECT_EQ(info.kind, 1);
    MTexturedStyle style;
    // The maker is static and shared by the whole program, so the installed one is kept here and
    // put back at the end for the tests that follow.
    const MTexturedStyle::SettingsWindowMaker installed = MTexturedStyle::settingsWindowMaker;
    MTexturedStyle::settingsWindowMaker = nullptr;
    TexturedTree tree(&style);
    EXPECT_EQ(style.CreateSettingsWindow(tree.window), nullptr); // nothing installed
    // A lambda that becomes a plain function pointer cannot capture locals; a static variable can
    // be used in it without capture.
    static MControl* made = nullptr;
    MTexturedStyle::settingsWindowMaker = [](MControl* parent, MTexturedStyle*) {
        made = new MControl(parent, S("Settings"));
        // Set here so that the later check shows CreateSettingsWindow clearing it on the window it
        // got from the maker.
        made->SetFlag(MControl::CloseOnDeactivation, true);
        return made;
    };
    EXPECT_EQ(style.CreateSettingsWindow(nullptr), nullptr); // nobody to own it
    // The tree's window is the parent and owns the new control, so nothing is deleted here.
    EXPECT_EQ(style.CreateSettingsWindow(tree.window), made);
    EXPECT_FALSE(made->Is(MControl::CloseOnDeactivation));
    MTexturedStyle::settingsWindowMaker = installed;
}

// Every control keeps at least its type's default layout border from the style; a larger border
// of its own wins, and the space shows in the laid-out window.
TEST_F(TexturedStyleTest, ControlsKeepTheirTypesDefaultLayoutBorder)
{
    auto style = Make(Root("", "<panel><image deflayoutborderx=\"5\" deflayoutbordery=\"3\"/></panel>"));
    struct Case
    {
        int32_t type, ownX, ownY;
        MSize effective;
    };
    // Each axis takes the larger of the default and the control's own value: own 2 and 7 against 5
    // and 3 give {5, 7}. Types 7 and 8 have no default in this definition and keep their own.
    const Case cases[] = {
        {3, 0, 0, {5, 3}}, {3, 2, 7, {5, 7}}, {3, 9, 1, {9, 3}}, {7, 0, 0, {0, 0}}, {8, 2, 0, {2, 0}},
    };
    for (const Case& c : cases)
    {
        TexturedTree tree(style.get());
        MControl* child = TexturedTree::Add(tree.window, c.type);
        child->layoutBorderX = c.ownX;
        child->layoutBorderY = c.ownY;
        // The effective border is computed here, so own values set after this call would not show
        // in the check.
        child->UpdateBorders();
        EXPECT_EQ(child->effectiveBorder, c.effective) << c.type << " " << c.ownX << " " << c.ownY;
    }
    // The same panel under a style without the default border: the window is smaller by both.
    auto plain = Make(Root("", "<panel><image/></panel>"));
    MSize measured[2];
    for (int32_t i = 0; i < 2; ++i)
    {
        TexturedTree tree(i == 0 ? style.get() : plain.get());
        MControl* child = TexturedTree::Add(tree.window, 3);
        // A fixed content size leaves the default border as the one difference between the two
        // windows.
        child->minimalClientSize = MSize{40, 20};
        MSideLayout::AddTo(tree.window, MSideLayout::Top)->Add(child);
        tree.window->UpdateLayout();
        measured[i] = tree.window->minimalSize;
    }
    // The border counts on both sides of the panel: 2 * 5 = 10 across and 2 * 3 = 6 down.
    EXPECT_EQ(measured[0].width - measured[1].width, 10);
    EXPECT_EQ(measured[0].height - measured[1].height, 6);
}
