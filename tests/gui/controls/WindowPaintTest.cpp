// Painting a shown window: what the window painter hands each control's drawer.

#include "HeadlessFixture.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/framework/painting/MWindowPainter.h"
#include "support/TextAndStreams.h"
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

namespace
{
// Panels are dark, every other kind takes its parent's choice; painting a panel's look disturbs
// its flag (as list rows do), which must not reach its children.
struct InvertingStyle : MStyleBase
{
    void PreparePaint(MControlBase* base, uint8_t) override
    {
        auto* control = static_cast<MControl*>(base);
        MControl* parent = control->GetParent();
        control->SetFlag(MControl::DarkBackground, control->controlType == MControl::TypePanel ||
                                                       (parent && parent->Is(MControl::DarkBackground)));
    }
    bool PaintControl(MControlBase* base, MDrawer&) override
    {
        auto* control = static_cast<MControl*>(base);
        if (control->controlType == MControl::TypePanel)
            control->SetFlag(MControl::DarkBackground, false);
        return true;
    }
};

class DarkProbe : public MControl
{
public:
    using MControl::MControl;
    void PaintContent(MDrawer&) override { seen.push_back(Is(MControl::DarkBackground)); }
    std::vector<bool> seen;
};

// Paints itself, without the style's look.
class OwnLook : public MControl
{
public:
    using MControl::MControl;
    bool PaintLook(MDrawer&) override { return true; }
};
} // namespace

// The style decides each control's inversion before it paints, also for controls that paint no
// look (type empty) or their own; their children follow it, and what painting a look does to
// the flag is undone.
TEST_F(HeadlessTest, EveryPaintedControlIsPreparedByTheStyleAndItsChildrenFollow)
{
    InvertingStyle style;
    MControl* win = MakeWindow("Inversion", MSize{200, 80});
    win->style = &style;
    auto* panel = new MControl(win, MString("Panel"));
    panel->controlType = MControl::TypePanel;
    panel->size = MSize{200, 80};
    auto* empty = new MControl(panel, MString("Empty"));
    empty->controlType = MControl::TypeEmpty;
    auto* own = new OwnLook(panel, MString("Own"));
    auto* underEmpty = new DarkProbe(empty, MString("UnderEmpty"));
    auto* underOwn = new DarkProbe(own, MString("UnderOwn"));
    auto* direct = new DarkProbe(panel, MString("Direct"));
    own->position = MPoint{60, 0};
    direct->position = MPoint{120, 0};
    for (MControl* c : std::initializer_list<MControl*>{empty, own, underEmpty, underOwn, direct})
        c->size = MSize{50, 30};
    win->Show();
    system->Pump();
    win->MarkDirty();
    win->PerformPaintDispatch();
    for (DarkProbe* probe : {underEmpty, underOwn, direct})
    {
        ASSERT_FALSE(probe->seen.empty()) << Str(probe->GetId());
        EXPECT_TRUE(probe->seen.back()) << Str(probe->GetId());
    }
    EXPECT_TRUE(panel->Is(MControl::DarkBackground));
    win->style = nullptr;
}
