// The skin's knobs, meters, switches, value displays, text buttons, sliders and menus on
// parameters, driven by injected mouse, wheel and key input on the headless window system:
// what each gesture does to the parameter, and that the host hears one begin/end edit pair
// per gesture.
#include "ImageGui.h"

#include "gui/controls/image/MImageButton.h"
#include "gui/controls/image/MImageControls.h"
#include "gui/controls/image/MImageKnob.h"
#include "gui/controls/image/MImageMenu.h"
#include "gui/controls/image/MImageOrderControl.h"
#include "gui/controls/image/MImageSlider.h"
#include "gui/controls/image/MImageSwitch.h"
#include "gui/controls/image/MImageTextButton.h"
#include "gui/controls/image/MImageXYPad.h"
#include "params/kinds/MSteppedParameters.h"
#include "plugin/PluginTestSupport.h"

#include <cmath>

using namespace thrumwell::test;

namespace
{
// Names for at most four items: ListTarget hands the first n of them to SetItems, so an n above 4
// would run past the array.
const char* const kFour[] = {"Off", "Low", "Mid", "High"};

// An event target that keeps what it was sent: Hit counts the events and ignores their payload,
// while Point also turns the two payload values into whole pixels, dropping any fraction.
struct Posted : MEventTarget
{
    int32_t count = 0;
    std::vector<MPoint> points;
    void Hit(MEventPayload*) { ++count; }
    void Point(MTwoValueEventPayload* p) { points.push_back(MPoint{int32_t(p->value1), int32_t(p->value2)}); }
};

// What a host sees through the plug-in: the gestures and the values, in order.
struct PluginHost : MAudioPluginInterface
{
    // Each call adds a letter and the parameter's index, so a click on parameter 1 that sends one
    // value reads "B1V1E1". The tests cut off two characters at either end, which fits as long as
    // the index has one digit.
    void BeginEdit(int32_t index) override { log += "B" + std::to_string(index); }
    // The value itself is dropped; the log only tells that one was sent, and where in the gesture
    // it came.
    void PerformEdit(int32_t index, double) override { log += "V" + std::to_string(index); }
    void EndEdit(int32_t index) override { log += "E" + std::to_string(index); }
    std::string log;
};

// A list parameter of n items whose edits are logged.
struct ListTarget
{
    MListParameter parameter;
    // Declared after the parameter it is attached to, so it is destroyed first.
    HostLog host;
    ListTarget(int32_t n, int32_t index)
    {
        parameter.value.SetItems(kFour, n);
        // The items come before the index, because the index refers to one of them. The index is
        // written straight into the value, without a gesture.
        parameter.value.Index() = index;
        parameter.SetNames(nullptr, "Mode", "Mode", "");
        // Attached last, so nothing from the setup above ends up in the log and a test can compare
        // the gestures from the very first one.
        host.Attach(parameter);
    }
    int32_t Index() const { return parameter.value.GetIndex(); }
};
} // namespace

class ImageValueControlsTest : public ImageGuiTest
{
protected:
    // Fills in only the parent, the id and the first target. Each control made through it has the
    // id "c", and one that needs a second target sets target2 on the result, as the pad test does.
    MImageControls::Args Args(MParameter* target)
    {
        MImageControls::Args a;
        a.parent = win;
        a.id = MString("c");
        a.target = target;
        return a;
    }
    // Takes the path of a real skin: the factory picks the class by type name (the empty name
    // gives a knob), the cast checks that it is C, and then the look is read. The look refers to
    // images by name in images.map, so a test paints its strips before it calls this. PlaceAt
    // comes last, when the look has set the size.
    template <class C> C* Make(const char* type, MParameter* target, const std::string& look, MPoint at)
    {
        MImageControls::Install();
        auto* c = dynamic_cast<C*>(
            MImageControls::Create(MTextRef::Narrow(type, int32_t(strlen(type))), Args(target)));
        EXPECT_NE(c, nullptr) << type;
        c->ReadLook(Item(look), &images.map);
        return PlaceAt(c, at);
    }
};

TEST_F(ImageValueControlsTest, KnobsDragAndWheelTheirParameterOneGestureEach)
{
    // 64 frames of 40 by 40. The knob takes the size of one frame, not of the whole strip.
    images.Strip("knob", 40, 40, 64);
    auto* knob = Make<MImageKnob>("", &parameter, "image=\"knob\"", MPoint{10, 10});
    EXPECT_EQ(knob->size, (MSize{40, 40}));
    EXPECT_EQ(knob->GetValue(), parameter.GetValueObject());
    // The knob covers 10 to 49 on both axes, so the press is near its centre; a negative y offset
    // is an upward drag.
    Drag(MPoint{30, 30}, 0, -10);
    // 10 pixels up: 160 fine steps of 2.5e-4.
    EXPECT_NEAR(parameter.GetNormalized(), 0.04, 1e-9);
    EXPECT_EQ(host.Gestures(), "BE");
    ASSERT_FALSE(host.values.empty());
    EXPECT_NEAR(host.values.back(), 0.04, 1e-9);
    // Render gives the control's own picture, so (20, 20) is the knob's middle and not a window
    // position. Each frame has its own colour, from which FrameOf gets the frame's number back.
    EXPECT_EQ(FrameOf(Render(knob).Pixel(20, 20)), MImageKnobLook::FrameIndex(0.04, 64));

    // 240 is two wheel notches of 120. Two notches of 4 steps of 2.5e-4 add 0.002 to the 0.04 left
    // by the drag.
    Wheel(30, 30, 240);
    EXPECT_NEAR(parameter.GetNormalized(), 0.042, 1e-9) << "two notches of 4 fine steps";
    EXPECT_EQ(host.Gestures(), "BEBE");
    // The key is a whole gesture too, so a third pair joins the log, and at 1.0 the last of the 64
    // frames shows, number 63.
    Key(MVirtualKey::End);
    EXPECT_EQ(parameter.GetNormalized(), 1.0);
    EXPECT_EQ(host.Gestures(), "BEBEBE");
    EXPECT_EQ(FrameOf(Render(knob).Pixel(20, 20)), 63);

    // "verticaldragging" 0: rightward drags increase, vertical movement is ignored.
    auto* flat = Make<MImageKnob>("", &parameter, "image=\"knob\" verticaldragging=\"0\"", MPoint{100, 10});
    // Starting from the middle leaves room to move both ways. The log is cleared after the value
    // is set, so that only the two drags below are counted.
    parameter.SetNormalized(0.5);
    host.events.clear();
    Drag(MPoint{120, 30}, 0, -10);
    EXPECT_EQ(parameter.GetNormalized(), 0.5);
    // 5 pixels at 16 fine steps each are 80 steps of 2.5e-4, which is 0.02 on top of 0.5.
    Drag(MPoint{120, 30}, 5, 0);
    EXPECT_NEAR(parameter.GetNormalized(), 0.52, 1e-9);
    // Two pairs, although the vertical drag changed nothing: the press and the release make the
    // gesture, not a change of value.
    EXPECT_EQ(host.Gestures(), "BEBE");
    EXPECT_TRUE(flat->dragState & MDragValueControl::HorizontalDrag);
}

TEST_F(ImageValueControlsTest, FollowersShowUnitsWhileTheKnobTheyFollowIsDragged)
{
    images.Strip("knob", 40, 40, 8);
    // Both knobs share this look. Pure red units can be told from the frame colours by counting
    // pixels.
    const std::string units = "image=\"knob\" unitsinside=\"1\" unitsinsidewhendragging=\"1\" font=\"" +
                              face + "\" fontheight=\"10\" unitsinsidecolor=\"FF0000\"";
    auto* a = Make<MImageKnob>("", &parameter, units, MPoint{10, 10});
    MRealParameter second;
    auto* b = Make<MImageKnob>("", &second, units, MPoint{60, 10});
    // The link is kept in the leader: a's nextControl points to b. The two knobs have separate
    // parameters, so only the drag state is shared and not the value.
    b->Follow(a);
    EXPECT_EQ(a->nextControl, b);
    // Counts pixels with much red and little green. The red limit of 100 also lets in the
    // half-blended edges of the letters, so small text is still found.
    const auto red = [](const MBitmap& bm) {
        int32_t n = 0;
        for (int32_t y = 0; y < bm.GetHeight(); ++y)
            for (int32_t x = 0; x < bm.GetWidth(); ++x)
                n += bm.Pixel(x, y).r > 100 && bm.Pixel(x, y).g < 60 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(red(Render(b)), 0) << "no units while nothing is dragged";
    // Press and Move are used instead of Drag because the checks have to run while the button is
    // still held. The point lies on a only, as b begins at x 60.
    Press(0, 30, 30);
    Move(30, 25);
    EXPECT_TRUE(b->LookState().dragging);
    EXPECT_GT(red(Render(b)), 0) << "the follower shows its units while its leader is dragged";
    // The release has to clear the state of both knobs: the follower stops reporting a drag and
    // the leader no longer paints its units.
    Release(0, 30, 25);
    EXPECT_FALSE(b->LookState().dragging);
    EXPECT_EQ(red(Render(a)), 0);
}

TEST_F(ImageValueControlsTest, SwitchesStepToggleAndPassTransparentClicksOn)
{
    // Two frames of 20 by 10; the right half of the strip is nearly transparent.
    images.Paint("sw", MSize{20, 20}, [](int32_t x, int32_t y) {
        // The picture is 20 rows high and a frame is 10, so y / 10 is the frame's number: rows 0
        // to 9 are frame 0, rows 10 to 19 are frame 1.
        MColor c = FrameColour(y / 10);
        // 100 lies below the minclickalpha of 128 given to the switch and 255 above it, so only
        // the left half takes clicks.
        c.a = x >= 10 ? 100 : 255;
        return c;
    });
    ListTarget two(2, 0);
    Posted on;
    auto* sw =
        Make<MImageSwitch>("switch", &two.parameter, "image=\"sw\" minclickalpha=\"128\"", MPoint{10, 10});
    sw->onEvent.Connect(&on, &Posted::Hit);
    EXPECT_EQ(sw->size, (MSize{20, 10}));
    // (12, 12) in the window is (2, 2) in the switch, in the opaque half.
    Click(MPoint{12, 12});
    EXPECT_EQ(two.Index(), 1);
    EXPECT_EQ(on.count, 1) << "the on event when the value passes one half";
    // The way back from 1 to 0 is an edit for the host but posts no on event, so the count stays
    // at 1.
    Click(MPoint{12, 12});
    EXPECT_EQ(two.Index(), 0);
    EXPECT_EQ(on.count, 1);
    EXPECT_EQ(two.host.Gestures(), "BEBE");
    EXPECT_EQ(FrameOf(Render(sw).Pixel(2, 5)), 0);

    // A press on a pixel below minclickalpha reaches the control beneath.
    auto* under = new Beneath(win, MString("under"));
    under->size = MSize{100, 100};
    // The control is made after the switch and covers it completely. The index of -1 and the sort
    // put it behind, so it sees only presses that the switch lets through.
    under->sortIndex = -1;
    win->SortChildren();
    PlaceAt(under, MPoint{0, 0});
    // (27, 12) is (17, 2) in the switch, where the alpha is 100. The press leaves the list alone
    // and is counted by the control below.
    Click(MPoint{27, 12});
    EXPECT_EQ(two.Index(), 0);
    EXPECT_EQ(under->presses, 1);
    // The cursor follows the same alpha test as the press: -1 at the transparent point, the link
    // cursor at the opaque one.
    EXPECT_EQ(sw->GetCursor(MPoint{17, 2}, nullptr), -1);
    EXPECT_EQ(sw->GetCursor(MPoint{2, 2}, nullptr), MControl::CursorLink);
}

TEST_F(ImageValueControlsTest, SwitchPositionsArrowsItemsAndSinglePositions)
{
    images.Strip("three", 30, 10, 3);
    images.Strip("four", 40, 10, 4);
    images.Strip("one", 20, 10, 1);
    ListTarget three(3, 2);
    Make<MImageSwitch>("switch", &three.parameter, "image=\"three\" count=\"3\"", MPoint{0, 0});
    // Stepping wraps at both ends: 2 goes on to 0 here, and the right click below takes 0 back to
    // 2.
    Click(MPoint{5, 5});
    EXPECT_EQ(three.Index(), 0) << "the last position steps to the first";
    Click(MPoint{5, 5}, 1);
    EXPECT_EQ(three.Index(), 2) << "a right click steps back";
    EXPECT_EQ(three.host.Gestures(), "BEBE");

    ListTarget four(4, 0);
    // With arrows the side decides the direction. The switch is 40 wide, so x 5 is in the left
    // half and steps from 0 round to 3, and x 35 is in the right half and steps from 3 round to 0.
    Make<MImageSwitch>("switch", &four.parameter, "image=\"four\" count=\"4\" arrows=\"1\"", MPoint{0, 20});
    Click(MPoint{5, 25});
    EXPECT_EQ(four.Index(), 3) << "the left half steps back";
    Click(MPoint{35, 25});
    EXPECT_EQ(four.Index(), 0);
    // A step in either direction would leave 0, giving 1 or 3, so an index that is still 0 shows
    // that no step took place.
    Click(MPoint{35, 25}, 1, MInputEvent::Ctrl);
    EXPECT_EQ(four.Index(), 0) << "Ctrl+right: the default";

    ListTarget picked(4, 2);
    // Without click switching, the place of the press picks the position. Four positions share 40
    // pixels, 10 each: x 25 falls in position 2, and x 39, the very last pixel, still belongs to
    // position 3.
    Make<MImageSwitch>("switch", &picked.parameter, "image=\"four\" count=\"4\" clickswitch=\"0\"",
                       MPoint{0, 40});
    Click(MPoint{25, 45});
    EXPECT_EQ(picked.Index(), 2) << "the position under the pointer";
    Click(MPoint{39, 45});
    EXPECT_EQ(picked.Index(), 3);

    ListTarget items(4, 2);
    auto* withItems =
        Make<MImageSwitch>("switch", &items.parameter, "image=\"four\" count=\"4\"", MPoint{0, 60});
    // An item is a value with its own rectangle in the control's coordinates. Once there are
    // items, they decide the outcome of a click: the one at x 35 sets 3 instead of stepping on
    // from 2.
    withItems->switchLook.items.Add(MImageSwitchLook::Item{3, MRect{30, 0, 39, 9}});
    Click(MPoint{35, 65});
    EXPECT_EQ(items.Index(), 3);
    Click(MPoint{5, 65});
    EXPECT_EQ(items.Index(), 0) << "outside every item: the minimum";
    // The cursor agrees with the items, not with the frame: outside of them it is the plain arrow,
    // although a click there still sets the minimum.
    EXPECT_EQ(withItems->GetCursor(MPoint{5, 5}, nullptr), MControl::CursorArrow);
    EXPECT_EQ(withItems->GetCursor(MPoint{35, 5}, nullptr), MControl::CursorLink);

    // A single position toggles on every press; its release does nothing.
    MRealParameter toggle;
    HostLog log;
    log.Attach(toggle);
    Make<MImageSwitch>("switch", &toggle, "image=\"one\" count=\"1\"", MPoint{0, 80});
    Click(MPoint{5, 85});
    EXPECT_EQ(toggle.GetNormalized(), 1.0);
    Click(MPoint{5, 85});
    EXPECT_EQ(toggle.GetNormalized(), 0.0);
    // Two clicks give exactly two pairs. A release that toggled as well would add more pairs and
    // undo the change each time.
    EXPECT_EQ(log.Gestures(), "BEBE");
}

TEST_F(ImageValueControlsTest, ValueDisplaysDragTheirParameterAndShowItsText)
{
    // The range is symmetric about the centre and the start is 0, so the display has room in both
    // directions and shows a text from the beginning.
    parameter.value.SetRange(-12, 12);
    parameter.value.format = "{0.1} dB";
    parameter.value.centre = 0;
    parameter.SetNumber(0);
    auto* display = Make<MImageButton>(
        "units", &parameter, "size=\"80,20\" font=\"" + face + "\" fontheight=\"12\" color=\"FFFFFF\"",
        MPoint{10, 10});
    EXPECT_GT(Inked(Render(display)), 10) << "the display text";
    // Only the direction is checked: 5 pixels up must bring the number above 0, in one gesture.
    Drag(MPoint{50, 20}, 0, -5);
    EXPECT_GT(parameter.value.GetNumber(), 0.0);
    EXPECT_EQ(host.Gestures(), "BE");
}

TEST_F(ImageValueControlsTest, TextButtonsClickAndPaintTheirStates)
{
    // The strip is one picture, 40 wide and 80 high. With neither count nor height in the look,
    // the button has to work out the two square frames by itself.
    images.Strip("tb", 40, 40, 2);
    Posted clicks;
    auto* button = Make<MImageTextButton>("textbutton", &parameter, "image=\"tb\"", MPoint{10, 10});
    button->clickedEvent.Connect(&clicks, &Posted::Point);
    EXPECT_EQ(button->size, (MSize{40, 40})) << "two frames of a strip without count or height";
    EXPECT_EQ(button->look.frameCount, 2);
    // The event carries the position inside the button: (15, 17) less the button's (10, 10) is (5,
    // 7).
    Click(MPoint{15, 17});
    ASSERT_EQ(clicks.points.size(), 1u);
    EXPECT_EQ(clicks.points[0], (MPoint{5, 7}));
    EXPECT_EQ(host.Gestures(), "") << "a click changes no value";
    // The class is driven like a dragged control here to show that moving with the button held
    // leaves the parameter at 0.
    Drag(MPoint{20, 20}, 0, -10);
    EXPECT_EQ(parameter.GetNormalized(), 0.0) << "no dragging";
    EXPECT_EQ(button->GetCursor(MPoint{1, 1}, nullptr), MControl::CursorLink);
    EXPECT_EQ(FrameOf(Render(button).Pixel(20, 20)), 0) << "without texts: the knob";

    // From here on the button has texts. They are set directly on the control, the off text in red
    // and the on text in green, so the colour tells which one was painted.
    button->offText = MString("OFF");
    button->onText = MString("ON");
    button->look.text.faceName = MString::FromCString(face.c_str());
    button->look.text.height = 12;
    button->onColor = MColor::FromRGBA(0, 255, 0, 255);
    button->look.text.color = MColor::FromRGBA(255, 0, 0, 255);
    // Counts the pixels in which one channel is above 100: green for the on text, red for the off
    // text.
    const auto ink = [](const MBitmap& b, bool green) {
        int32_t n = 0;
        for (int32_t y = 0; y < b.GetHeight(); ++y)
            for (int32_t x = 0; x < b.GetWidth(); ++x)
                n += (green ? b.Pixel(x, y).g : b.Pixel(x, y).r) > 100 ? 1 : 0;
        return n;
    };
    EXPECT_GT(ink(Render(button), false), 0);
    EXPECT_EQ(ink(Render(button), true), 0);
    // The border itself is tested: 0.5 already counts as on, so the comparison includes it.
    parameter.SetNormalized(0.5);
    EXPECT_GT(ink(Render(button), true), 0) << "0.5 exactly is the on state";
}

TEST_F(ImageValueControlsTest, SlidersDragAtHalfSpeed)
{
    // The plain white handle is 10 wide, which leaves 90 of the slider's 100 pixels for it to
    // travel.
    images.Paint("handle", MSize{10, 20},
                 [](int32_t, int32_t) { return MColor::FromRGBA(255, 255, 255, 255); });
    auto* slider = Make<MImageSlider>(
        "slider", &parameter, "image=\"handle\" size=\"100,20\" verticaldragging=\"0\"", MPoint{10, 10});
    EXPECT_TRUE(slider->dragState & MDragValueControl::HalfSpeed);
    // Half the knob's speed: 8 fine steps a pixel instead of 16, so 10 pixels are 80 steps of
    // 2.5e-4, or 0.02.
    Drag(MPoint{50, 20}, 10, 0);
    EXPECT_NEAR(parameter.GetNormalized(), 0.02, 1e-9) << "80 fine steps for 10 pixels";
    EXPECT_EQ(host.Gestures(), "BE");
    // The handle's left edge is the value times the free travel: 0.02 * 90 = 1.8. It therefore
    // covers about 1.8 to 11.8, which makes pixel 3 white and leaves pixel 20 black.
    EXPECT_NEAR(slider->GetHandleRect().left, 0.02 * 90, 1e-9);
    const MBitmap b = Render(slider);
    EXPECT_EQ(b.Pixel(3, 10), MColor::FromRGBA(255, 255, 255, 255));
    EXPECT_EQ(b.Pixel(20, 10), MColor::FromRGBA(0, 0, 0, 255));
}

TEST_F(ImageValueControlsTest, MenusStepByArrowsWheelKeysAndClickSwitch)
{
    ListTarget list(4, 0);
    auto* menu =
        Make<MImageMenu>("menu", &list.parameter, "size=\"100,20\" arrowwidth=\"20\"", MPoint{10, 10});
    // The menu begins at x 10 and is 100 wide with arrow zones of 20. So 95 is 85 in the menu,
    // inside the right zone, and 20 is 10 in the menu, inside the left one.
    Click(MPoint{95, 15});
    EXPECT_EQ(list.Index(), 1) << "the right zone: the next item";
    Click(MPoint{20, 15});
    EXPECT_EQ(list.Index(), 0);
    EXPECT_EQ(list.host.Gestures(), "BEBE");
    const struct
    {
        int32_t delta, steps;
    } wheels[] = {{240, 2}, {30, 1}, {-30, -1}, {-120, -1}, {0, 0}};
    // Whole notches of 120 count one step each, and a part of a notch still counts as one step in
    // its direction, so 30 gives 1 and -30 gives -1. Only 0 gives no step.
    for (const auto& w : wheels)
        EXPECT_EQ(MImageMenu::WheelSteps(w.delta), w.steps) << w.delta;
    Wheel(50, 15, 240);
    EXPECT_EQ(list.Index(), 2);
    // Two steps from 2 would be 4, beyond the last index, so the wheel stops at 3. The click
    // switch below wraps instead.
    Wheel(50, 15, 240);
    EXPECT_EQ(list.Index(), 3) << "kept inside the list";
    // The key goes to the control with the focus, so the menu is given it first. Down lowers the
    // index here, from 3 to 2.
    menu->SetFocus();
    Key(MVirtualKey::Down);
    EXPECT_EQ(list.Index(), 2);
    // Five gestures: two clicks, two turns of the wheel and one key. The turn cut short at the end
    // of the list counts as one like the others.
    EXPECT_EQ(list.host.Gestures(), "BEBEBEBEBE");
    EXPECT_EQ(menu->GetCursor(MPoint{10, 5}, nullptr), MControl::CursorLink);
    EXPECT_EQ(menu->GetCursor(MPoint{50, 5}, nullptr), MControl::CursorArrow);

    ListTarget cycle(3, 2);
    // With clickswitch a press in the middle of the menu steps through the list too, and the
    // button chooses the direction.
    Make<MImageMenu>("menu", &cycle.parameter, "size=\"100,20\" clickswitch=\"1\"", MPoint{10, 40});
    Click(MPoint{50, 45});
    EXPECT_EQ(cycle.Index(), 0) << "the last item wraps to the first";
    Click(MPoint{50, 45}, 1);
    EXPECT_EQ(cycle.Index(), 2) << "a right press goes back";
    EXPECT_EQ(cycle.host.Gestures(), "BEBE");
}

TEST_F(ImageValueControlsTest, AKnobAndASwitchOnAPlugInsParametersAreOneHostGestureEach)
{
    TestClock clock;
    PluginHost pluginHost;
    TestPlugin plugin;
    // The order of the two calls gives the indices in the host's log: 0 for the knob's parameter,
    // 1 for the switch's.
    MRealParameter& drive = plugin.AddReal("Drive");
    MRealParameter& lowPass = plugin.AddReal("LP ON");
    // The host and both parameters are in place before PostAttach, and the controls are bound
    // after it.
    plugin.hostInterface = &pluginHost;
    plugin.PostAttach();
    images.Strip("knob", 40, 40, 32);
    images.Strip("lp", 20, 10, 2);
    Make<MImageKnob>("", &drive, "image=\"knob\"", MPoint{10, 10});
    Make<MImageSwitch>("switch", &lowPass, "image=\"lp\" count=\"1\"", MPoint{100, 10});
    separatePresses = false;
    Press(0, 30, 30);
    // Several small moves instead of one, because splitting the gesture at each move is the
    // mistake this would reveal.
    for (int32_t y = 29; y >= 25; --y)
        Move(30, y);
    Release(0, 30, 25);
    // Six characters are the shortest complete gesture, "B0V0E0". The test stops here if there are
    // fewer, before the log is cut up below.
    ASSERT_GE(pluginHost.log.size(), 6u);
    EXPECT_EQ(pluginHost.log.substr(0, 2), "B0");
    EXPECT_EQ(pluginHost.log.substr(pluginHost.log.size() - 2), "E0");
    // The search starts behind the first letter, so it finds only a second begin.
    EXPECT_EQ(pluginHost.log.find("B0", 1), std::string::npos) << "one gesture: " << pluginHost.log;
    EXPECT_GT(drive.GetNormalized(), 0.0);
    pluginHost.log.clear();
    // A switch with one position toggles on the press, so the whole click is one value between one
    // begin and one end.
    Click(MPoint{105, 15});
    EXPECT_EQ(lowPass.GetNormalized(), 1.0);
    EXPECT_EQ(pluginHost.log, "B1V1E1");
}

TEST_F(ImageValueControlsTest, OrderControlsReorderTheirParameterInOneGesturePerDrag)
{
    auto* order = Make<MImageOrderControl>(
        "order", &parameter, "size=\"120,20\" items=\"A;B;C;D\" font=\"" + face + "\"", MPoint{10, 10});
    ASSERT_EQ(order->GetItemCount(), 4);
    EXPECT_EQ(order->size, (MSize{120, 20}));
    EXPECT_EQ(order->GetState().count, 4);
    system->Advance(200); // the GUI timer paints the window; the base lays its items out then
    // From 10 to 110 inside a control 120 wide, that is from the first item to the last place. The
    // order 0, 1, 2, 3 becomes 1, 2, 3, 0.
    Drag(MPoint{20, 20}, 100, 0);
    const MOrderState& state = order->GetState();
    EXPECT_EQ(state.order[0], 1);
    EXPECT_EQ(state.order[3], 0) << "the first item moved to the end";
    // The parameter holds the whole order as one number: the state's index, converted by
    // PositionOfIndex to the normalized range.
    EXPECT_DOUBLE_EQ(parameter.GetNormalized(), MOrderControl::PositionOfIndex(state.index));
    EXPECT_GT(state.index, 0);
    EXPECT_EQ(host.Gestures(), "BE");
    ASSERT_FALSE(host.values.empty());
    EXPECT_DOUBLE_EQ(host.values.back(), parameter.GetNormalized());
    // The control ends at x 129 and y 29, so this press is well outside it and the log must stay
    // as it was.
    Click(MPoint{200, 200});
    EXPECT_EQ(host.Gestures(), "BE") << "a press beside the items is no gesture";

    // With a strip: frame i shows for item i wherever it is placed.
    images.Strip("ord", 30, 10, 4);
    MRealParameter second;
    auto* strip = Make<MImageOrderControl>("order", &second, "size=\"120,10\" image=\"ord\" count=\"4\"",
                                           MPoint{10, 40});
    // Without gaps the four frames of 30 fill the 120 pixels exactly, so the pixels at 15 and 105
    // below lie in the middle of the first and the last place.
    EXPECT_EQ(strip->itemGap, 0);
    // Painting lays the items out, and the drag needs them laid out to find the one under the
    // pointer. Here the window is painted directly instead of by the timer.
    win->RepaintNow();
    Drag(MPoint{15, 45}, 100, 0);
    const MBitmap b = Render(strip);
    EXPECT_EQ(FrameOf(b.Pixel(15, 5)), strip->GetState().order[0]);
    EXPECT_EQ(FrameOf(b.Pixel(105, 5)), 0);

    // Items the builder gave the control stay.
    auto* given = new MImageOrderControl(win, MString("g"), nullptr);
    // The item is added before the look is read. The three items named in the look are then
    // ignored and the count stays 1.
    given->AddItem(MCaptionRef(MString("X"), 24), MColor::FromRGBA(1, 2, 3, 255));
    given->ReadLook(Item("size=\"40,20\" items=\"A;B;C\""), &images.map);
    EXPECT_EQ(given->GetItemCount(), 1);
    // The control refuses a look that names a single item. The error comes from ReadLook, before
    // any image is needed, so the map may be null.
    EXPECT_EQ(ErrorOf([&] {
                  MImageOrderControl(win, MString("x"), nullptr)
                      .ReadLook(Item("size=\"40,20\" items=\"A\""), nullptr);
              }),
              "Unusable number of items for order control.");
}

TEST_F(ImageValueControlsTest, XYPadsDragBothParametersInsideTheInsetPad)
{
    images.Paint("dot", MSize{20, 20}, [](int32_t, int32_t) { return MColor::FromRGBA(255, 255, 255, 255); });
    MRealParameter y;
    // Each parameter has its own log, so a gesture missing or doubled on one axis cannot hide
    // behind the other.
    HostLog hostY;
    hostY.Attach(y);
    MImageControls::Install();
    MImageControls::Args a = Args(&parameter);
    // The second target is why this control is not made with Make, which passes on just one.
    a.target2 = &y;
    auto* pad = dynamic_cast<MImageXYPad*>(MImageControls::Create("xypad", a));
    ASSERT_NE(pad, nullptr);
    pad->ReadLook(Item("image=\"dot\" size=\"200,100\""), &images.map);
    PlaceAt(pad, MPoint{10, 10});
    EXPECT_EQ(pad->size, (MSize{200, 100}));
    // The handle's half extent (10) keeps its centre inside the pad.
    EXPECT_EQ(pad->GetValues(), (MPoint{10, 10 + 80}));
    // One drag moves both axes: 20 / 200 = 0.1 across and 10 / 200 = 0.05 up. The pad is only 100
    // high, yet y is divided by 200 as well.
    Press(0, 100, 60);
    Move(120, 50);
    Release(0, 120, 50);
    EXPECT_NEAR(parameter.GetNormalized(), 0.1, 1e-9) << "20 pixels right over at least 200";
    EXPECT_NEAR(y.GetNormalized(), 0.05, 1e-9) << "10 pixels up";
    EXPECT_EQ(host.Gestures(), "BE");
    EXPECT_EQ(hostY.Gestures(), "BE");
    const MPoint handle = pad->GetValues();
    // The travel is 180 by 80, so 0.1 puts x at 10 + 18 = 28, and 0.05 from the bottom puts y at
    // 10 + 76 = 86.
    EXPECT_EQ(handle, (MPoint{10 + int32_t(0.1 * 180), 10 + int32_t(0.95 * 80)}));
    const MBitmap b = Render(pad);
    EXPECT_EQ(b.Pixel(handle.x, handle.y), MColor::FromRGBA(255, 255, 255, 255));
    // The handle reaches 10 pixels from its centre, so 11 to the right is already background.
    EXPECT_EQ(b.Pixel(handle.x + 11, handle.y), MColor::FromRGBA(0, 0, 0, 255)) << "a 20-pixel handle";
    // Ctrl+right: both defaults, one edit pair each.
    Click(MPoint{100, 60}, 1, MInputEvent::Ctrl);
    EXPECT_EQ(parameter.GetNormalized(), 0.0);
    EXPECT_EQ(host.Gestures(), "BEBE");
    EXPECT_EQ(hostY.Gestures(), "BEBE");

    // Binding never swaps the two values as the ends of an interval.
    parameter.SetNormalized(0.7);
    y.SetNormalized(0.25);
    MImageXYPad keeps(win, MString("k"), parameter.GetValueObject(), y.GetValueObject());
    EXPECT_EQ(parameter.GetNormalized(), 0.7);
    EXPECT_EQ(y.GetNormalized(), 0.25);

    // Three items: circle mode; "circle" 0 in the look switches it off again.
    auto* circle = new MImageXYPad(win, MString("c"), parameter.GetValueObject(), y.GetValueObject());
    circle->SetItemCount(3);
    EXPECT_TRUE(circle->modeFlags & MXYPad::CircleMode);
    // A look that doesn't mention "circle" leaves the mode as the item count set it; only the
    // explicit 0 further down clears it.
    circle->ReadLook(Item("image=\"dot\" size=\"100,100\""), &images.map);
    EXPECT_TRUE(circle->modeFlags & MXYPad::CircleMode);
    circle->ReadLook(Item("image=\"dot\" size=\"100,100\" circle=\"0\""), &images.map);
    EXPECT_FALSE(circle->modeFlags & MXYPad::CircleMode);
    // With one of the two values missing there is no handle position, and GetValues answers (-1,
    // -1).
    auto* missing = new MImageXYPad(win, MString("m"), parameter.GetValueObject(), nullptr);
    EXPECT_EQ(missing->GetValues(), (MPoint{-1, -1}));
}
