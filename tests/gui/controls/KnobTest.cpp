// Knobs, value buttons and vertical sliders: their defaults and description elements, the
// knob's text area and label, and a knob bound to a plug-in's parameter dragged with injected
// input: the host sees one begin, the values, one end; undo restores the value.

#include "support/gui/RecordingGUIServices.h"
#include "ControlsFixture.h"
#include "HeadlessGui.h"

#include "gui/controls/MStandardControls.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MParameterBinding.h"
#include "gui/elements/factories/MElementFactories.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "plugin/PluginTestSupport.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
// Narrows character by character, which is enough for the plain ASCII texts compared here; other
// characters would be cut down to a char.
std::string Plain(const MString& s)
{
    std::string out;
    for (int32_t i = 0; i < s.Length(); ++i)
        out += char(s[i]);
    return out;
}

class KnobTest : public HeadlessGui
{};

// What a host sees of edits: the gestures and the values, in order.
struct GestureHost : MAudioPluginInterface
{
    void BeginEdit(int32_t index) override { log.push_back("begin " + std::to_string(index)); }
    void PerformEdit(int32_t index, double value) override
    {
        // The values go to a list of their own, so the log can be compared as plain text while the
        // numbers are checked for their order.
        log.push_back("value " + std::to_string(index));
        values.push_back(value);
    }
    void EndEdit(int32_t index) override { log.push_back("end " + std::to_string(index)); }
    std::vector<std::string> log;
    std::vector<double> values;
};
} // namespace

TEST_F(KnobTest, ElementsMakeTheControlsWithTheirDefaults)
{
    // Both sets of factories are installed before the description is read, because ReadDescription
    // makes the controls from the element names.
    MStandardControls::Install();
    MElementFactories::Install();
    MXMLItem tree;
    ParseXML(tree, R"(<window><left>
        <knob label="Gain"><value type="float" min="0" max="10" default="5"/></knob>
        <rotator/><valuebutton/><vtracker/>
        </left></window>)");
    window->ReadDescription(tree);
    const auto& children = window->GetChildren();
    // The children are looked up by position below, in the order of the elements, so the test
    // stops here if one is missing.
    ASSERT_EQ(children.size(), 4u);
    auto* knob = dynamic_cast<MKnob*>(children[0]);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->controlType, 14);
    EXPECT_EQ(Plain(knob->GetLabel().GetText()), "Gain");
    EXPECT_EQ(knob->GetLabel().Get()->m_textLayoutFlags, 25);
    // Only this knob's element contains a value; the text it shows is that value's own text.
    ASSERT_NE(knob->GetValue(), nullptr);
    EXPECT_EQ(knob->GetCaptionRef().GetText(), knob->GetValue()->GetText());
    EXPECT_EQ(knob->dragStepDivisor, 1) << "made without a value";
    EXPECT_EQ(knob->layoutRatioY, 0);
    EXPECT_EQ(knob->GetResizable(), 1);

    auto* rotator = dynamic_cast<MKnob*>(children[1]);
    ASSERT_NE(rotator, nullptr);
    EXPECT_EQ(rotator->controlType, 13);
    EXPECT_EQ(rotator->GetFontIndex(), 4);

    auto* button = dynamic_cast<MValueButton*>(children[2]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->controlType, 19);
    EXPECT_EQ(button->valueBarAlpha, -1);
    EXPECT_EQ(button->valueTextAlphaMetric, 43);
    EXPECT_EQ(button->valueTextColouriseMetric, 47);
    EXPECT_EQ(button->captionAlpha, 180);

    auto* slider = dynamic_cast<MVTracker*>(children[3]);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->controlType, 12);
    EXPECT_EQ(slider->minimalClientSize.height, 80);
    EXPECT_EQ(slider->layoutRatioX, 0);

    // The shared base class lets one loop ask each control for its help.
    const struct
    {
        MDragValueControl* control;
        const char* name;
    } kHelp[] = {{knob, "Knob"}, {button, "Value button"}, {slider, "Vertical slider"}};
    for (const auto& k : kHelp)
    {
        MXMLItem help(MString("help"));
        k.control->GetHelp(help);
        EXPECT_EQ(Plain(help.GetAttributeText(MXMLKey(MString("controlname")), MString())), k.name);
        EXPECT_FALSE(help.GetAttributeText(MXMLKey(MString("control")), MString()).IsEmpty());
        EXPECT_GE(help.GetSubItemCount(), 6);
    }
}

TEST_F(KnobTest, LabelTextComesFromTheBuddyThenTheKnobsLabel)
{
    // Made without a value: the label text doesn't depend on one.
    MKnob knob(window, MString("k"), nullptr, false);
    knob.SetLabel(MCaptionRef::FromText("Gain", 24));
    EXPECT_EQ(Plain(knob.GetLabelText(false)), "Gain");
    MLabel named(window, MString("l"), MCaptionRef::FromText("Level", 24));
    knob.SetBuddy(&named);
    EXPECT_EQ(Plain(knob.GetLabelText(false)), "Level");
    MLabel empty(window, MString("e"), MCaptionRef::FromText("", 24));
    knob.SetBuddy(&empty);
    EXPECT_EQ(Plain(knob.GetLabelText(false)), "Gain") << "an empty buddy text falls back to the label";
    // The labels are declared after the knob and so are destroyed before it. Clearing the buddy
    // keeps the knob from holding a pointer to a label that is gone.
    knob.SetBuddy(nullptr);
}

TEST_F(KnobTest, ClicksRightOfTheSquareOpenTheTextEntryOthersDrag)
{
    // Static, so the lambda can count without capturing it. It therefore survives the test, which
    // is why it is set to zero again on each run.
    static int entries = 0;
    entries = 0;
    TestGUIServices().Reset();
    // Stands in for the real text entry: it counts the request and returns an empty control, so
    // the knob gets a result without an editor being opened.
    TestGUIServices().openValueEntry = [](MValueControl* control, const MString&, const MString&,
                                          bool) -> MControl* {
        ++entries;
        return new MControl(MGuiRoot(control->guiModule), MString("entry"));
    };
    auto* value = new MRealValue(MValueBinding<double>::Own(0.5), 0, 1);
    // 100 wide and 40 high: the knob's square is as wide as the control is high, and what is right
    // of it is the text area.
    auto* knob = Place(new MKnob(window, MString("k"), value, true), MRect{20, 20, 119, 59});
    Press(0, 30, 30); // x 10 of a 40 pixel high knob: the square
    EXPECT_TRUE(knob->IsDragging());
    Release(0, 30, 30);
    EXPECT_EQ(entries, 0);
    Press(0, 90, 30); // x 70: the text area
    EXPECT_FALSE(knob->IsDragging());
    Release(0, 90, 30);
    EXPECT_EQ(entries, 1);
    // The services are shared between tests, so the replaced entry is taken out again.
    TestGUIServices().Reset();
}

TEST_F(KnobTest, KnobDraggedOnAPluginParameterIsOneHostGestureAndOneUndoStep)
{
    TestClock clock;
    GestureHost host;
    TestPlugin plugin;
    MRealParameter& gain = plugin.AddReal("Gain");
    plugin.hostInterface = &host;
    plugin.PostAttach();
    // The undo steps counted below need the suppression to be at zero.
    plugin.undoSuppressed = 0;
    // One row, so the host sees the parameter under index 0.
    ASSERT_EQ(plugin.GetRowCount(), 1);
    const double before = gain.GetNormalized();

    auto* knob = Place(new MKnob(window, MString("gain"), nullptr, false), MRect{20, 20, 59, 59});
    // The knob was made without a value; the binding gives it the parameter's own value object, so
    // both show the same text and there is nothing to keep in step.
    MParameterBinding::Attach(knob, &gain);
    EXPECT_EQ(knob->GetValue(), gain.GetValueObject()) << "the parameter's own value, its own conversions";
    EXPECT_EQ(knob->GetCaptionRef().GetText(), gain.GetValueObject()->GetText());

    separatePresses = false;
    Press(0, 40, 40);
    // Ten moves of one pixel, 20 apart on the test clock, make a drag with many values that must
    // still be one gesture.
    for (int32_t y = 39; y >= 30; --y)
    {
        TestClock::now += 20;
        Move(40, y);
    }
    Release(0, 40, 30);
    const double after = gain.GetNormalized();
    EXPECT_GT(after, before);

    // A begin, a value and an end at the least. The test stops otherwise, as front and back need a
    // filled log.
    ASSERT_GE(host.log.size(), 3u);
    EXPECT_EQ(host.log.front(), "begin 0");
    EXPECT_EQ(host.log.back(), "end 0");
    for (size_t i = 1; i + 1 < host.log.size(); ++i)
        EXPECT_EQ(host.log[i], "value 0") << i;
    ASSERT_FALSE(host.values.empty());
    // Strictly rising, so no value is sent twice or out of order during the drag.
    for (size_t i = 1; i < host.values.size(); ++i)
        EXPECT_GT(host.values[i], host.values[i - 1]) << "values rise with the drag";
    EXPECT_DOUBLE_EQ(host.values.back(), after);
    EXPECT_EQ(plugin.GetUndoStepCount(), 1) << "one drag, one undo step";

    // A wheel notch outside a drag is a gesture of its own, and a step of its own.
    host.log.clear();
    // The clock jumps far beyond the 20 between the drag's moves, and the wheel is then a second
    // undo step instead of joining the first.
    TestClock::now += 5000;
    Wheel(40, 40, 120);
    EXPECT_EQ(host.log, (std::vector<std::string>{"begin 0", "value 0", "end 0"}));
    EXPECT_EQ(plugin.GetUndoStepCount(), 2);

    // The steps come off in reverse: the first undo takes back the wheel and returns to the drag's
    // end, the second takes back the drag.
    plugin.Undo();
    EXPECT_DOUBLE_EQ(gain.GetNormalized(), after);
    plugin.Undo();
    EXPECT_DOUBLE_EQ(gain.GetNormalized(), before) << "undo restores the value before the drag";
    // The knob follows once the pending events have been handled, so its caption is read after the
    // pump.
    Pump();
    EXPECT_EQ(knob->GetCaptionRef().GetText(), gain.GetValueObject()->GetText()) << "the knob follows";

    // A knob deleted in a gesture ends it for the host (the undo's own sends ended first, as
    // the adapter's timer ends them).
    host.EndAllTouches();
    host.log.clear();
    separatePresses = true;
    Press(0, 40, 40);
    // The button is still down and nothing has moved, so the destructor has an open gesture to
    // close, and the log holds a begin and an end with no value between them.
    delete knob;
    EXPECT_EQ(host.log, (std::vector<std::string>{"begin 0", "end 0"}));
    // Cut off before the plug-in is destroyed at the end of the test, so that it has no host to
    // call then.
    plugin.hostInterface = nullptr;
}
