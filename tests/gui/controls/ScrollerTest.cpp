// Scroller containers, the scrolling text and the information viewer.

#include "ControlsFixture.h"
#include "HeadlessFixture.h"

#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/dialogs/MInformationViewer.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/scrolling/MScrollerContainer.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

using namespace thrumwell::test;

namespace
{
// A caption of a 3000-pixel line that takes 80 pixels at a width of 960 and wraps in proportion
// elsewhere.
class LongLine : public MCaptionPainter
{
public:
    MCaptionPainter* Clone() const override { return new LongLine; }
    void Paint(MCaptionRef&, MDrawer&, MRect, uint8_t) override {}
    void GetSize(MCaptionRef&, MDrawer&, int32_t& width, int32_t& height) override
    {
        width = 3000;
        height = 20;
    }
    bool CanWrap(MCaptionRef&) override { return true; }
    int32_t GetWidth(MCaptionRef&, MDrawer&, int32_t) override { return 3000; }
    // The line count is rounded up: at a width of 376, (3000 + 375) / 376 gives 8 lines of 20, so
    // 160. The width is raised to at least 1 before dividing, and the used width is written only
    // if the caller asks for it.
    int32_t GetHeight(MCaptionRef&, MDrawer&, int32_t width, int32_t* used) override
    {
        if (used)
            *used = width;
        return width == 960 ? 80 : 20 * ((3000 + width - 1) / std::max(1, width));
    }
    int32_t GetMinimalWidth(MCaptionRef&, MDrawer&) override { return 10; }
    int32_t GetNaturalHeight(MCaptionRef&, MDrawer&) override { return 20; }
};

// Builds a caption drawn by LongLine. The custom flag and the painter belong together, and
// FlagOwnsPainter hands the new painter to the caption, so callers have nothing to delete.
MCaptionRef LongLineCaption()
{
    MCaptionRef ref;
    MCaption& c = ref.MakePrivate();
    c.m_flags |= MCaption::FlagCustom | MCaption::FlagOwnsPainter;
    c.m_painter = new LongLine;
    return ref;
}

// Adds nothing to HeadlessTest; it only gives these tests a suite name of their own.
struct ScrollerFixture : HeadlessTest
{
};
} // namespace

TEST_F(ScrollerFixture, TheBarsFollowTheContentAndMoveThePanel)
{
    ControlsWindow w;
    auto* box = new MScrollerContainer(w.window, MString("Box"), MScrollerContainer::Vertically, 3);
    // A content of 1000 in a box of 300 overflows downwards only, so the vertical bar appears and
    // the horizontal one stays hidden.
    box->GetContent()->minimalClientSize = MSize{50, 1000};
    box->size = MSize{200, 300};
    box->UpdatePosition();
    MScrollBar* bar = box->GetVerticalBar();
    EXPECT_TRUE(bar->Is(MControl::Visible));
    EXPECT_FALSE(box->GetHorizontalBar()->Is(MControl::Visible));
    const int32_t h = box->clientRect.bottom - box->clientRect.top + 1;
    EXPECT_EQ(bar->GetMaximum(), 1000);
    EXPECT_EQ(bar->GetPage(), h);
    bar->SetPosition(200, true);
    // The panel is moved during layout, so the new bar position shows in its offset after this
    // call. The offset is the negative position.
    box->UpdatePosition();
    EXPECT_EQ(box->GetContent()->positionOffset.y, -200);
    EXPECT_EQ(box->GetContent()->size.height, 1000);
    EXPECT_EQ(box->GetContentSize().height, 0); // a scrolled direction reports nothing
    EXPECT_EQ(box->GetContentSize().width, box->GetContent()->minimalSize.width);

    // Content that fits clears the bar and the panel takes the whole height.
    box->size = MSize{200, 1200 + (300 - h)};
    box->UpdatePosition();
    EXPECT_EQ(bar->GetMaximum(), 100);
    EXPECT_EQ(bar->GetPage(), 100);
    EXPECT_EQ(box->GetContent()->size.height, 1200);
    EXPECT_EQ(box->GetContent()->positionOffset.y, 0);

    // Without a modifier the wheel is not the bars' over a plain container.
    box->size = MSize{200, 300};
    box->UpdatePosition();
    bar->SetPosition(0, false);
    MInputEvent wheel = Input(MInputEvent::Wheel, 0, 0, 0, 0, -120);
    box->OnEvent(wheel);
    EXPECT_EQ(bar->GetPosition(), 0);
    // The same turn is sent again with Ctrl, so the modifier alone makes the difference. A
    // negative delta moves towards the end.
    wheel.state = MInputEvent::Ctrl;
    box->OnEvent(wheel);
    EXPECT_GT(bar->GetPosition(), 0);
}

TEST_F(ScrollerFixture, ScrollingTextsTakeTheShapeOfHalfTheWorkArea)
{
    MControl* win = MakeWindow("W", MSize{300, 200});
    auto* text = new MScrollingText(win, MString("T"), LongLineCaption(), false);
    const MSize fitted = text->FitSize(MRect{0, 0, 1919, 1039});
    // Half of 1920 by 1040 is 960 by 520, and at 960 wide the text is 80 high. The same area in
    // the shape of 960 to 520 has a width of sqrt(960 * 80 * 960 / 520), about 376.5, cut to 376.
    // The height is then measured again at that width.
    EXPECT_EQ(fitted.width, 376);
    EXPECT_EQ(fitted.height, 20 * ((3000 + 375) / 376));
    // Wider and taller than half the work area: exactly half.
    EXPECT_EQ(text->FitSize(MRect{0, 0, 99, 39}), (MSize{50, 20}));

    // The wheel scrolls a scrolling text without a modifier.
    text->GetContent()->minimalClientSize = MSize{50, 1000};
    text->size = MSize{200, 300};
    text->UpdatePosition();
    MInputEvent wheel = Input(MInputEvent::Wheel, 0, 0, 0, 0, -120);
    text->OnEvent(wheel);
    EXPECT_GT(text->GetVerticalBar()->GetPosition(), 0);

    auto* viewer = new MInformationViewer(win, MString("Info"), LongLineCaption(), MString(), false);
    // The viewer has win as its owner but is deleted through the fixture's window list.
    windows.emplace_back(viewer);
    EXPECT_EQ(Str(viewer->GetCaption()), "Information");
    EXPECT_EQ(viewer->GetOwner(), win);
    EXPECT_EQ(viewer->GetClientControl(), viewer->GetViewer());
    // The test has run no layout on the viewer, so this width was set while it was constructed.
    EXPECT_NE(viewer->GetViewer()->GetText()->minimalClientSize.width, 0);
}
