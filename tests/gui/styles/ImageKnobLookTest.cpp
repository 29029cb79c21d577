// The image knob's look: frame geometry from strips, "count", "height" and "size", its error
// texts and the broken looks it survives, frame choice and blending, meter fillers, the arc
// and the highlight segment, painted into bitmaps through the software drawer.
#include "ImageStrips.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/styles/image/MImageKnobLook.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

using namespace thrumwell::test;

namespace
{
// Opaque black. Columns and Rows count whatever differs from it, so an opaque black image pixel
// would be counted as background.
constexpr MColor kBackground = MColor::FromRGBA(0, 0, 0, 255);

// A look read from one control item, with the canvas size it reported. The tests declare their
// ImageStrips before the knobs built from them, so the strips outlive the looks.
struct Knob
{
    MXMLItem root;
    MImageKnobLook look;
    // Filled in by look.Read, and then used both as the canvas and as the painted size in Render.
    MSize size;
    bool horizontal = false;

    // Reads <control .../> inside a controls item.
    Knob(ImageStrips& images, const std::string& attributes)
    {
        // The attributes go into the markup unescaped, so callers write the quotes themselves:
        // image="k64" becomes a controls item holding one control with that image.
        const std::string xml = "<controls><control " + attributes + "/></controls>";
        MMemoryStream stream;
        stream.Write(xml.data(), int64_t(xml.size()));
        // Writing leaves the stream at its end; without going back, the parser would find nothing
        // to read.
        stream.Seek(0, 0);
        root.ParseText(stream);
        // Read may throw. The exception then leaves this constructor, which is how ReadError gets
        // at the text.
        look.Read(*root.GetFirstSubItem(), &images.map, size, horizontal);
    }

    // Paints on a fresh canvas each time, so two renders can be compared pixel by pixel. Changes
    // made to look between calls, such as fillerInverted, take effect in the next render.
    MBitmap Render(double value, double centre = 0, bool enabled = true)
    {
        MBitmap target(size);
        target.Fill(kBackground);
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, size.width - 1, size.height - 1});
        MImageKnobLook::State s;
        s.size = size;
        s.value = value;
        s.centre = centre;
        s.enabled = enabled;
        look.Paint(drawer, s);
        return target;
    }
};

// Covers reading alone, nothing is painted. "no error" is the answer when the look was accepted,
// and exceptions other than MException pass through to the test.
std::string ReadError(ImageStrips& images, const std::string& attributes)
{
    try
    {
        Knob k(images, attributes);
    }
    catch (const MException& e)
    {
        return Str(e.GetMessage());
    }
    return "no error";
}

// Counts pixels of one row that differ from the background, wherever they lie; a gap does not end
// the count.
int32_t Columns(const MBitmap& b, int32_t row)
{
    int32_t n = 0;
    for (int32_t x = 0; x < b.GetWidth(); ++x)
        n += b.Pixel(x, row) != kBackground ? 1 : 0;
    return n;
}

int32_t Rows(const MBitmap& b, int32_t column)
{
    int32_t n = 0;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        n += b.Pixel(column, y) != kBackground ? 1 : 0;
    return n;
}
} // namespace

TEST(ImageKnobLook, FramesOfStripsAndTheFrameAValueShows)
{
    // k64 and k61 need no count because their frames are square: 6400 / 100 = 64. The frames of sw
    // are 40 by 20, so its 60 rows need a height (60 / 20 = 3) or a count (60 / 3 = 20).
    ImageStrips images;
    images.Strip("k64", 100, 100, 64);
    images.Strip("k61", 128, 128, 61);
    images.Strip("sw", 40, 20, 3);
    const struct
    {
        const char* attributes;
        MSize size;
        int32_t frames;
        double value;
        int32_t shown;
    } cases[] = {
        {"image=\"k64\"", {100, 100}, 64, 0.5, 32}, // 31.5 to the even neighbour
        {"image=\"k61\"", {128, 128}, 61, 0.5, 30},
        {"image=\"k64\"", {100, 100}, 64, 1.0, 63},
        {"image=\"k64\" count=\"64\"", {100, 100}, 64, 0.0, 0},
        {"image=\"sw\" height=\"20\"", {40, 20}, 3, 0.5, 1},
        {"image=\"sw\" count=\"3\" size=\"40,30\"", {40, 20}, 3, 1.0, 2},
    };
    for (const auto& c : cases)
    {
        ImageStrips* source = &images;
        Knob k(*source, c.attributes);
        // In the last case the frame wins over the attribute: size asks for 40,30 but the knob
        // reports the strip's 40,20.
        EXPECT_EQ(k.size, c.size) << c.attributes;
        const MBitmap b = k.Render(c.value);
        EXPECT_EQ(k.look.frameCount, c.frames) << c.attributes;
        // The frame is value * (frames - 1), rounded: 0.5 * 60 = 30 and 0.5 * 2 = 1. The middle
        // pixel is decoded back into the number of the frame it came from.
        EXPECT_EQ(FrameOf(b.Pixel(c.size.width / 2, c.size.height / 2)), c.shown) << c.attributes;
    }
}

TEST(ImageKnobLook, BlendsNeighbouringFramesAtTheValuesWeight)
{
    ImageStrips images;
    // Strip hands out a reference to the stored bitmap, so its pixels can be replaced in place.
    // This happens before the knob reads the image.
    MBitmap& strip = images.Strip("k64", 100, 100, 64);
    // Frame 31 black, 32 white: one step of weight shows in the result.
    for (int32_t y = 3100; y < 3300; ++y)
        for (int32_t x = 0; x < 100; ++x)
            strip.Pixel(x, y) = y < 3200 ? MColor::FromRGBA(0, 0, 0) : MColor::FromRGBA(255, 255, 255);
    Knob k(images, "image=\"k64\" count=\"64\" blend=\"1\"");
    // 0.5 * 63 = 31.5 lies halfway between frames 31 and 32, so the second frame gets the weight
    // 0.5 * 255 = 127.5.
    const MBitmap b = k.Render(0.5);
    // Frames 31 and 32, the second at weight nearest(127.5) = 128 over the first.
    const auto reference = [&](uint8_t weight) {
        // Repeats the blend with two plain blits through the same drawer, so the expected colour
        // includes the drawer's own rounding. Rows 3100 and 3200 are the tops of frames 31 and 32.
        MBitmap r(MSize{100, 100});
        r.Fill(kBackground);
        MDrawerToMBitmap d(&r);
        d.SetClipRect(MRect{0, 0, 99, 99});
        d.BitBlt(MRect{0, 0, 99, 99}, &strip, MPoint{0, 3100}, 255, int32_t(MBlendMode::AlphaBlend));
        d.BitBlt(MRect{0, 0, 99, 99}, &strip, MPoint{0, 3200}, weight, int32_t(MBlendMode::AlphaBlend));
        return r.Pixel(50, 50);
    };
    EXPECT_EQ(b.Pixel(50, 50), reference(128));
    // Without this check the comparison above could pass for a weight that is one step off.
    EXPECT_NE(reference(127), reference(128)) << "the fixture tells the weights apart";
}

TEST(ImageKnobLook, ErrorTextsAndBrokenLooksThatMustNotFail)
{
    ImageStrips images;
    images.Strip("k64", 100, 100, 64);
    // 71 * 90 = 6390 leaves 10 of the 6400 rows over, and the message names the size of the whole
    // strip, not of a frame.
    EXPECT_EQ(ReadError(images, "image=\"k64\" height=\"90\""),
              "Incorrect image size 100,6400 not vertically divisible by ImageHeight 90.");
    EXPECT_EQ(ReadError(images, ""), "Height not available.");
    EXPECT_EQ(ReadError(images, "image=\"nothing\""), "Height not available.");
    // A height of 0 or less divides nothing: without "size" there is no height.
    EXPECT_EQ(ReadError(images, "image=\"k64\" height=\"0\""), "Height not available.");
    EXPECT_EQ(ReadError(images, "image=\"k64\" height=\"-5\""), "Height not available.");
    {
        // The height of 0 is ignored and size supplies the 100 rows instead, so the look can be
        // read and painted.
        Knob k(images, "image=\"k64\" height=\"0\" size=\"100,100\"");
        EXPECT_EQ(k.look.frameHeight, 100);
        k.Render(0.7);
    }
    // No width to make square frames from: the size alone, nothing painted, no division.
    {
        Knob k(images, "size=\"30,40\"");
        EXPECT_EQ(k.size, (MSize{30, 40}));
        // The drawer has no bitmap and the state is a default one. Paint still has to report
        // success, since this look has no image to draw.
        EXPECT_TRUE(k.look.Paint(*std::make_unique<MDrawerToMBitmap>(nullptr), MImageKnobLook::State{}));
    }
    // Blending a strip of one frame shows that frame.
    images.Strip("one", 20, 20, 1);
    for (const char* a : {"image=\"one\" blend=\"1\"", "image=\"one\" count=\"1\" blend=\"1\"",
                          "image=\"one\" count=\"0\" blend=\"1\""})
    {
        // With a single frame there is no second neighbour to blend in. All three spellings, even
        // a count of 0, must show frame 0 across the whole range of values.
        Knob k(images, a);
        for (double v : {0.0, 0.5, 1.0})
            EXPECT_EQ(FrameOf(k.Render(v).Pixel(10, 10)), 0) << a << " " << v;
    }
    // More frames than the variant has rows: nothing is read outside the strip.
    images.Strip("short", 20, 1, 3);
    // The strip is three rows high, far too short for twelve frames, and blending asks for two of
    // them. There is nothing to compare: the render just has to come back.
    Knob many(images, "image=\"short\" count=\"12\" size=\"20,20\" blend=\"1\"");
    many.Render(0.4);
}

TEST(ImageKnobLook, MeterFillersRevealTheImageInSteps)
{
    ImageStrips images;
    images.Strip("metr", 864, 73, 1);
    // With a filler, count gives the number of steps and not of frames: 864 / 16 = 54 columns a
    // step, 17 edges from 0 to 864, and a frameCount of 1.
    Knob meter(images, "image=\"metr\" count=\"16\" autofillerx=\"1\"");
    ASSERT_EQ(meter.look.fillerX.GetCount(), 17);
    for (int32_t k = 0; k <= 16; ++k)
        EXPECT_EQ(meter.look.fillerX[k], 54 * k);
    EXPECT_EQ(meter.look.frameCount, 1);
    EXPECT_EQ(meter.size, (MSize{864, 73}));
    EXPECT_EQ(Columns(meter.Render(0.0), 36), 1) << "only column 0";
    // The edge column itself is shown. 0.5 is step 8 with its edge at 432, so columns 0 to 432 are
    // visible, 433 in all.
    EXPECT_EQ(Columns(meter.Render(0.5), 36), 8 * 54 + 1);
    EXPECT_EQ(Columns(meter.Render(1.0), 36), 864);
    // Inverted, the image shows from the edge to the right. At 1 the edge is 864, one past the
    // last column 863, so nothing is left.
    meter.look.fillerInverted = 1;
    EXPECT_EQ(Columns(meter.Render(0.0), 36), 864) << "the left edge moves instead";
    EXPECT_EQ(Columns(meter.Render(1.0), 36), 0);

    images.Strip("bar", 10, 100, 1);
    Knob vertical(images, "image=\"bar\" count=\"4\" autofillery=\"1\"");
    // Vertical edges run from the bottom up: 100 - 25 * k. The image shows from the edge down, so
    // 0.5 gives rows 50 to 99, and at 0 the edge lies below the last row.
    ASSERT_EQ(vertical.look.fillerY.GetCount(), 5);
    const int32_t expected[5] = {100, 75, 50, 25, 0};
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(vertical.look.fillerY[k], expected[k]);
    EXPECT_EQ(Rows(vertical.Render(0.0), 5), 0);
    EXPECT_EQ(Rows(vertical.Render(0.5), 5), 50);
    EXPECT_EQ(Rows(vertical.Render(1.0), 5), 100);

    // Listed edges are taken as written: the negative entry stays, and the one that is no number
    // reads as 0 but keeps its place in the list.
    Knob listed(images, "image=\"bar\" fillery=\"90,-3,x,40\"");
    ASSERT_EQ(listed.look.fillerY.GetCount(), 4);
    EXPECT_EQ(listed.look.fillerY[1], -3);
    EXPECT_EQ(listed.look.fillerY[2], 0);
    // One horizontal entry: a continuous filler growing from the left.
    Knob continuous(images, "image=\"bar\" autofillerx=\"2\"");
    EXPECT_EQ(Columns(continuous.Render(0.0), 50), 1);
    EXPECT_EQ(Columns(continuous.Render(1.0), 50), 10);
}

// What a meter's change repaints: every pixel that differs between the renders of two values
// lies inside the filler change of their areas, and two values of one cell change nothing.
TEST(ImageKnobLook, TheFillerChangeHoldsEveryPixelTwoValuesDrawDifferently)
{
    ImageStrips images;
    images.Strip("metr", 864, 73, 1);
    images.Strip("bar", 10, 100, 1);
    Knob meter(images, "image=\"metr\" count=\"16\" autofillerx=\"1\"");
    Knob vertical(images, "image=\"bar\" count=\"4\" autofillery=\"1\"");
    // The cases below rely on this: a look whose picture also changed outside its filler could not
    // be repainted from the filler change alone.
    ASSERT_TRUE(meter.look.ShowsValueOnlyByFiller());
    ASSERT_TRUE(vertical.look.ShowsValueOnlyByFiller());
    struct Case
    {
        Knob* knob;
        double before, after;
        bool inverted;
        int32_t changedPixels; // of the change's rectangle; 0: nothing to repaint
    };
    const Case cases[] = {
        {&meter, 0.50, 0.52, false, 0},           // one cell
        {&meter, 0.50, 0.70, false, 3 * 54 * 73}, // three cells up
        {&meter, 0.70, 0.30, false, 6 * 54 * 73}, // and down
        {&meter, 0.0, 1.0, false, 864 * 73},      // column 0 shows at 0 already
        {&meter, 0.25, 0.75, true, 8 * 54 * 73},  // the left edge moves
        {&vertical, 0.5, 1.0, false, 50 * 10},    // rows of a vertical filler
        {&vertical, 0.6, 0.55, false, 0},         // one step
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.before << " to " << c.after << (c.inverted ? " inverted" : ""));
        MImageKnobLook& look = c.knob->look;
        // The knobs are shared between cases, so the direction is set for each one. It must be set
        // before FillerArea and Render, so that both work from the same direction.
        look.fillerInverted = c.inverted ? 1 : 0;
        MRect a, b;
        // A false result means no part of the image shows, which the empty rectangle stands for in
        // the comparison.
        if (!look.FillerArea(c.before, c.knob->size, 1, 1, a))
            a = MRect{};
        if (!look.FillerArea(c.after, c.knob->size, 1, 1, b))
            b = MRect{};
        // From 0.50 to 0.70: 0.5 * 16 = 8 and 0.7 * 16 = 11.2, so step 8 moves to step 11 and
        // three cells of 54 columns change. 0.52 * 16 = 8.32 is still step 8, which leaves nothing
        // to repaint.
        const MRect change = MImageKnobLook::FillerChange(a, b);
        EXPECT_EQ(MImageKnobLook::FillerChange(b, a), change) << "either way round";
        const int64_t pixels = change.IsEmpty() ? 0 : int64_t(change.Width()) * change.Height();
        EXPECT_EQ(pixels, c.changedPixels);
        const MBitmap from = c.knob->Render(c.before), to = c.knob->Render(c.after);
        // Looks for changes the repaint would miss. The opposite, a rectangle larger than needed,
        // is caught by the pixel count above.
        int64_t outside = 0;
        for (int32_t y = 0; y < from.GetHeight(); ++y)
            for (int32_t x = 0; x < from.GetWidth(); ++x)
                if (from.Pixel(x, y) != to.Pixel(x, y) && !MRectContains(change, MRect{x, y, x, y}))
                    ++outside;
        EXPECT_EQ(outside, 0) << "pixels that change outside the repainted part";
        look.fillerInverted = 0;
    }
    EXPECT_EQ(MImageKnobLook::FillerChange(MRect{0, 0, 9, 9}, MRect{}), (MRect{0, 0, 9, 9})) << "all went";
    EXPECT_EQ(MImageKnobLook::FillerChange(MRect{0, 0, 9, 9}, MRect{2, 3, 5, 6}), (MRect{0, 0, 9, 9}))
        << "no shared edges: both areas";
    // The same strip and count without the filler attribute: count now means frames, and a new
    // frame can differ anywhere.
    Knob knob(images, "image=\"metr\" count=\"16\"");
    EXPECT_FALSE(knob.look.ShowsValueOnlyByFiller()) << "a knob's frame follows the value everywhere";
}

TEST(ImageKnobLook, ArcAnglesAndTheHighlightSegment)
{
    ImageStrips images;
    images.Strip("ring", 64, 64, 1);
    Knob k(images, "imagearc=\"ring\"");
    EXPECT_EQ(k.look.frameCount, 1);
    double start = 0, end = 0;
    // The full range is an arc of 280 degrees, from 40 to 320. The rotated image in the last test
    // turns through the same 280.
    k.look.ArcAngles(1.0, 0.0, 64, start, end);
    EXPECT_NEAR(start * 180 / std::numbers::pi, 40.0, 1e-9);
    EXPECT_NEAR(end * 180 / std::numbers::pi, 320.0, 1e-9);
    k.look.ArcAngles(0.5, 0.5, 64, start, end);
    EXPECT_EQ(start, end) << "an empty arc";
    // Value and centre are equal again, but now the arc keeps a minimal length, here pi / 64 or
    // about 2.8 degrees for the 64 passed in.
    k.look.alwaysShowArc = 1;
    k.look.ArcAngles(0.5, 0.5, 64, start, end);
    EXPECT_NEAR(end - start, std::numbers::pi / 64, 1e-12);

    images.Strip("hl", 10, 100, 1);
    Knob h(images, "imagehighlight=\"hl\" count=\"1\"");
    EXPECT_EQ(h.size, (MSize{10, 100}));
    const MBitmap b = h.Render(0.25, 0.5);
    // Rows (H - 1) - nearest(0.5 * 99) = 49 to (H - 1) - nearest(0.25 * 99) = 74.
    EXPECT_EQ(Rows(b, 5), 26);
    EXPECT_EQ(b.Pixel(5, 48), kBackground);
    EXPECT_NE(b.Pixel(5, 49), kBackground);
    EXPECT_NE(b.Pixel(5, 74), kBackground);
    EXPECT_EQ(Rows(h.Render(0.5, 0.5), 5), 0) << "no segment at the centre";
}

TEST(ImageKnobLook, DisabledLayersAndTheRotatedImage)
{
    ImageStrips images;
    images.Strip("k", 20, 20, 4);
    images.Paint("koff", MSize{20, 80}, [](int32_t, int32_t) { return MColor::FromRGBA(0, 0, 255, 255); });
    Knob plain(images, "image=\"k\" disabledalpha=\"128\"");
    // Disabled without a disabled strip: the frame at ((255 + 1) * 128) >> 8 = 128 over black.
    const MColor faded = plain.Render(0.0, 0.0, false).Pixel(10, 10);
    // Frame 0 has 255 in blue and 200 in green, so about 127 and 100 remain over black. The
    // tolerance of 2 leaves room for rounding in the blend.
    EXPECT_NEAR(faded.b, 255 * 128 / 256, 2);
    EXPECT_NEAR(faded.g, 200 * 128 / 256, 2);
    Knob own(images, "image=\"k\" imagedisabled=\"koff\"");
    // A disabled strip replaces the normal frame and is painted at full strength; the next line
    // checks that the enabled knob still shows its own frame.
    EXPECT_EQ(own.Render(0.0, 0.0, false).Pixel(10, 10), MColor::FromRGBA(0, 0, 255, 255)) << "opaque";
    EXPECT_EQ(FrameOf(own.Render(0.0, 0.0, true).Pixel(10, 10)), 0);

    // A pointer image: unrotated at 0, turned by (2 * 40 - 360) degrees at 1.
    images.Paint("pointer", MSize{41, 41}, [](int32_t x, int32_t y) {
        return x >= 18 && x <= 22 && y <= 20 ? MColor::FromRGBA(255, 255, 255, 255) : MColor{};
    });
    Knob rotated(images, "imagerotated=\"pointer\"");
    EXPECT_EQ(rotated.size, (MSize{41, 41}));
    const MBitmap up = rotated.Render(0.0);
    EXPECT_EQ(up.Pixel(20, 3), MColor::FromRGBA(255, 255, 255, 255));
    EXPECT_EQ(up.Pixel(35, 20), kBackground);
    const MBitmap turned = rotated.Render(1.0);
    // -280 degrees is +80: the pointer lies almost along one horizontal half.
    EXPECT_EQ(turned.Pixel(20, 3), kBackground);
    // At 80 degrees a point 15 pixels from the middle lies about 15 * cos 80 = 2.6 rows off the
    // middle row, so three rows are probed on each side.
    const bool right = turned.Pixel(35, 20) != kBackground || turned.Pixel(35, 18) != kBackground ||
                       turned.Pixel(35, 22) != kBackground;
    const bool left = turned.Pixel(5, 20) != kBackground || turned.Pixel(5, 18) != kBackground ||
                      turned.Pixel(5, 22) != kBackground;
    // Exactly one side may show the pointer. The test does not say which, so it leaves the
    // direction of rotation open.
    EXPECT_NE(right, left);
}
