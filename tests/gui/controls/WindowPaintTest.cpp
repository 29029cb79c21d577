// Painting a shown window: what the window painter hands each control's drawer.

#include "HeadlessFixture.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/framework/painting/MWindowPainter.h"
#include "windowing/styles/MStyleBase.h"

#include <gtest/gtest.h>

#include <vector>

using namespace thrumwell::test;

namespace
{
// Records the text shadow each paint hands it.
class ShadowProbe : public MControl
{
public:
    using MControl::MControl;
    void PaintContent(MDrawer& drawer) override { seen.push_back(drawer.m_textShadow); }
    std::vector<int32_t> seen;
};

struct ShadowStyle : MStyleBase
{
    uint8_t GetTextShadowAlpha(MControlBase*) const override { return 200; }
};
} // namespace

// A control that asks for text shadows paints with the style's strength for its type; one that
// does not paints without.
TEST_F(HeadlessTest, TheWindowPainterHandsTheStylesTextShadowToControlsThatAskForIt)
{
    ShadowStyle shadows;
    MControl* win = MakeWindow("Shadows", MSize{120, 60});
    win->style = &shadows;
    auto* plain = new ShadowProbe(win, MString("Plain"));
    auto* shadowed = new ShadowProbe(win, MString("Shadowed"));
    for (ShadowProbe* probe : {plain, shadowed})
    {
        probe->controlType = MControl::TypeControl;
        probe->size = MSize{50, 20};
    }
    shadowed->position = MPoint{60, 0};
    shadowed->SetFlag(MControl::TextShadow, true);
    plain->SetFlag(MControl::TextShadow, false);
    win->Show();
    system->Pump();
    MWindowPainter* painter = win->GetPainter();
    ASSERT_NE(painter, nullptr);
    for (ShadowProbe* probe : {plain, shadowed})
        painter->PaintControl(probe, MRect{0, 0, 49, 19});
    ASSERT_FALSE(plain->seen.empty());
    ASSERT_FALSE(shadowed->seen.empty());
    EXPECT_EQ(plain->seen.back(), 0);
    EXPECT_EQ(shadowed->seen.back(), 200);
    win->style = nullptr;
}
