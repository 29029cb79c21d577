// Statics, labels, panels, swatches and the progress bar, and the description elements that
// now make the real controls.
#include "ControlsFixture.h"

#include "gui/controls/MStandardControls.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/buttons/MRepeaterButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/progress/MProgressBar.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/scrolling/MZoomer.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace thrumwell::test;

TEST(ProgressBar, PercentagesAndPositions)
{
    ControlsWindow w;
    auto* bar = new MProgressBar(w.window, MString());
    // The halves round to even: 12.5 gives 12 and 13.5 gives 14. Values below the minimum aren't
    // clamped, so -10 stays -10. An empty range, 5 to 5, counts as full whatever the value, which
    // also avoids a division by zero. A huge value saturates at the largest int32_t instead of
    // overflowing in the conversion.
    const struct
    {
        double min, max, value;
        int32_t percent;
    } kCases[] = {{0, 100, 0, 0},   {0, 100, 100, 100}, {0, 100, 12.5, 12}, {0, 100, 13.5, 14},
                  {0, 100, -10, -10}, {5, 5, 3, 100},   {0, 1, 0.5, 50},     {0, 100, 1e300, 2147483647}};
    for (const auto& k : kCases)
    {
        bar->minimum = k.min;
        bar->maximum = k.max;
        bar->value = k.value;
        EXPECT_EQ(bar->GetPercentage(), k.percent) << k.value;
    }
    // The position follows the same rule as the percentage: in an empty range even 3, which lies
    // below the minimum, gives 1.0.
    bar->minimum = bar->maximum = 5;
    EXPECT_EQ(bar->GetPosition(3), 1.0);
    MXMLItem node;
    // The minimum is left out, and 50 percent comes out only if it stays 0: 0.5 of the way from 0
    // to 1.
    ParseXML(node, R"(<progressbar max="1" value="0.5"/>)");
    auto* described = new MProgressBar(w.window, MString());
    described->ReadDescription(node);
    EXPECT_EQ(described->GetPercentage(), 50);
    EXPECT_EQ(described->GetResizable(), 1);
}

TEST(ColorSwatch, FillAlphaAndInset)
{
    // The colour's own alpha is 255 throughout, and each of the two further arguments is lowered
    // in turn. 255 leaves the alpha alone and 128 brings it to 128, so both arguments have to
    // reach the result.
    EXPECT_EQ(MColorSwatch::FillColour(MColor::FromRGBA(255, 0, 0, 255), 255, 255).a, 255);
    EXPECT_EQ(MColorSwatch::FillColour(MColor::FromRGBA(255, 0, 0, 255), 128, 255).a, 128);
    EXPECT_EQ(MColorSwatch::FillColour(MColor::FromRGBA(255, 0, 0, 255), 255, 128).a, 128);

    ControlsWindow w;
    auto* swatch = new MColorSwatch(w.window, MString("s"));
    EXPECT_EQ(swatch->GetContentSize(), (MSize{1, 1}));
    EXPECT_EQ(swatch->controlType, 1);
    EXPECT_FALSE(swatch->Is(MControl::TabStop));
}

TEST(StaticControls, ConstructorSettings)
{
    ControlsWindow w;
    // The constructor's settings are read back before any layout or description could change them.
    auto* s = new MStatic(w.window, MString("s"), MCaptionRef::FromText("Text", 24), false);
    EXPECT_EQ(s->controlType, 7);
    EXPECT_EQ(s->captionAlpha, 180);
    EXPECT_EQ(s->layoutRatioX, 0);
    EXPECT_FALSE(s->Is(MControl::UpperCase));
    EXPECT_FALSE(s->Is(MControl::TabStop));
    auto* l = new MLabel(w.window, MString("l"), MCaptionRef{});
    EXPECT_EQ(l->layoutPlacement, 1);
    EXPECT_EQ(l->layoutRatioY, 0);
    // The last argument alone separates the two panels: true gives control type 3, false gives
    // type 0. The unframed panel also hands help requests to its parent.
    auto* framed = new MPanel(w.window, MString("p"), true);
    EXPECT_EQ(framed->controlType, 3);
    auto* invisible = new MPanel(w.window, MString("q"), false);
    EXPECT_EQ(invisible->controlType, 0);
    EXPECT_TRUE(invisible->Is(MControl::UseParentHelp));
}

TEST(StandardControls, DescriptionElementsMakeTheRealControls)
{
    // Install has to run before ReadDescription, which looks up the element names to decide which
    // class to make.
    MStandardControls::Install();
    MXMLItem tree;
    // The children keep the order of the elements, so the indices below follow this text. Adding
    // or moving an element shifts every index after it.
    ParseXML(tree, R"(<window><left>
        <static caption="S"/><label/><multilinestatic/><panel/><button modalvalue="ok"/><repeaterbutton/>
        <checkbox check="1"/><progressbar/><scrollbar vertical="0"/><zoomer/>
        </left></window>)");
    ControlsWindow w;
    w.window->ReadDescription(tree);
    const auto& children = w.window->GetChildren();
    // A wrong count ends the test here, before the indexing below could run past the end.
    ASSERT_EQ(children.size(), 10u);
    EXPECT_NE(dynamic_cast<MStatic*>(children[0]), nullptr);
    EXPECT_NE(dynamic_cast<MLabel*>(children[1]), nullptr);
    // The multi-line static is checked only through the base class MCaptionControl, so this
    // doesn't pin down its exact class.
    EXPECT_NE(dynamic_cast<MCaptionControl*>(children[2]), nullptr);
    EXPECT_NE(dynamic_cast<MPanel*>(children[3]), nullptr);
    // ASSERT is used where the next line casts and reads a member: a null or wrong type has to
    // stop the test before the static_cast.
    ASSERT_NE(dynamic_cast<MButton*>(children[4]), nullptr);
    // The description gives the modal value as a word, and "ok" has to arrive as the number 1.
    EXPECT_EQ(static_cast<MButton*>(children[4])->modalValue, 1);
    EXPECT_NE(dynamic_cast<MRepeaterButton*>(children[5]), nullptr);
    ASSERT_NE(dynamic_cast<MCheckBox*>(children[6]), nullptr);
    EXPECT_EQ(static_cast<MCheckBox*>(children[6])->GetState(), 1);
    EXPECT_NE(dynamic_cast<MProgressBar*>(children[7]), nullptr);
    ASSERT_NE(dynamic_cast<MScrollBar*>(children[8]), nullptr);
    // The attribute vertical="0" shows up in the control type, not in a flag of its own.
    EXPECT_EQ(children[8]->controlType, MScrollBar::kHorizontal);
    EXPECT_NE(dynamic_cast<MZoomer*>(children[9]), nullptr);
}
