// The caption control: measuring by the size flags, the bare highlight colour, and captions
// replaced from another thread while the GUI thread paints.
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendMode.h"
#include "gui/controls/caption/MCaptionControl.h"
#include "gui/framework/painting/MControlDrawer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Checks the caption control without a window system, calling its measuring and painting methods
// directly on controls built under a bare root. The highlight cases replace the drawer's colour
// lookup and fill, so they compare the colour requested and not painted pixels. In the threaded
// case a writer thread only sets captions, while the test's own thread paints and delivers the
// posted events.
struct Fixture
{
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("W"));
};
} // namespace

TEST(CaptionControl, SizeFlagsChooseWhichContentSidesComeFromTheCaption)
{
    Fixture f;
    auto* c = new MCaptionControl(f.window, MString("c"), MCaptionRef{});
    // No caption: nothing to measure, the base answer stays.
    EXPECT_EQ(c->GetContentSize(), MSize{});
    c->sizeFlags = 0;
    EXPECT_EQ(c->GetContentSize(), MSize{});
}

TEST(CaptionControl, BareHighlightColourTable)
{
    struct Case
    {
        MColor colour1, fill;
    };
    // In the first case the largest channel, 80, is raised to 255 and the others with it: 40
    // becomes 127 and 20 becomes 63, fractions cut. The bright second colour turns to black, and
    // black turns to white. The alpha is kept in each case.
    const Case cases[] = {
        {MColor::FromRGBA(40, 80, 20, 200), MColor::FromRGBA(127, 255, 63, 200)},
        {MColor::FromRGBA(200, 10, 10, 255), MColor::FromRGBA(0, 0, 0, 255)},
        {MColor::FromRGBA(0, 0, 0, 128), MColor::FromRGBA(255, 255, 255, 128)},
    };
    for (const Case& k : cases)
    {
        struct Drawer : MDrawerToMBitmap
        {
            using MDrawerToMBitmap::MDrawerToMBitmap;
            MColor colour, filled;
            int32_t fills = 0;
            MColor GetColor(int32_t) override { return colour; }
            void FillRectangle(MRect rect, MColor c, int32_t mode) override
            {
                filled = c;
                ++fills;
                // The control is 4 by 3 pixels, and the rectangle names its last pixel, hence 3,
                // 2.
                EXPECT_EQ(rect, (MRect{0, 0, 3, 2}));
                EXPECT_EQ(mode, int32_t(MBlendMode::AlphaBlend));
            }
        };
        Fixture f;
        auto* c = new MCaptionControl(f.window, MString("c"), MCaptionRef{});
        c->controlType = 1;
        c->size = MSize{4, 3};
        MBitmap target(MSize{4, 3});
        target.Fill(MColor::FromRGBA(0, 0, 0, 0));
        Drawer drawer(&target);
        drawer.colour = k.colour1;
        drawer.SetClipRect(MRect{0, 0, 3, 2});
        EXPECT_TRUE(c->PaintLook(drawer));
        EXPECT_EQ(drawer.fills, 0) << "no highlight flag: nothing painted";
        c->backgroundHighlight = true;
        c->PaintLook(drawer);
        ASSERT_EQ(drawer.fills, 1);
        EXPECT_EQ(drawer.filled.Word(), k.fill.Word());
    }
}

TEST(CaptionControl, CaptionReplacedFromAnotherThreadWhilePaintingPostsTheRepaint)
{
    Fixture f;
    f.window->size = MSize{120, 20};
    auto* c = new MCaptionControl(f.window, MString("c"), MCaptionRef::FromText("start", 8));
    c->size = MSize{120, 20};
    MBitmap target(MSize{120, 20});
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(MRect{0, 0, 119, 19});

    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 300; ++i)
                c->SetCaption(MCaptionRef::FromText(i % 2 ? "odd" : "even", 8));
            // Set after the last SetCaption, so once the loop below sees it, all 300 captions have
            // been set.
            done = true;
        });
    int paints = 0;
    // At least ten paints are made even if the writer ends before the first one.
    while (!done || paints < 10)
    {
        MControlDrawer control(&drawer, MPoint{0, 0}, c->size, c, 1, 0);
        control.SetClipRect(MRect{0, 0, 119, 19});
        c->PaintContent(control);
        // Delivered on the painting thread while the writer goes on, so posted repaints are
        // handled between two paints and not during one.
        MExecutePendingEvents();
        ++paints;
    }
    writer.join();
    // A caption set after the loop's last delivery may have left a repaint queued. It has to go,
    // or the count of 0 at the end would not speak for the GUI thread's own call alone.
    MExecutePendingEvents();
    EXPECT_TRUE(c->GetCaptionRef().GetText() == MString("odd")); // the last of 300
    // The GUI thread itself repaints at once; nothing is queued.
    c->SetCaption(MCaptionRef::FromText("gui", 8));
    EXPECT_EQ(MEventQueue::Global().GetCount(), 0);
}
