// The looks of the skin's value display, slider, switch, menu, order control and XY pad:
// keys and their defaults, geometry, click arithmetic and what they paint.
#include "ImageStrips.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/styles/image/MImageButtonLook.h"
#include "gui/styles/image/MImageMenuLook.h"
#include "gui/styles/image/MImageOrderLook.h"
#include "gui/styles/image/MImageSliderLook.h"
#include "gui/styles/image/MImageSwitchLook.h"
#include "gui/styles/image/MImageXYPadLook.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace thrumwell::test;

namespace
{
// Checks the looks without a window: Items turns attribute text into a control's XML item, a look
// reads it together with an image map filled by ImageStrips, and the results are compared as
// fields, rectangles, values or pixels. Images go into the map before the reading that names them,
// and a look is read before it is asked or painted. Canvas paints into a black bitmap and
// InkedSpan reduces one row of it to its first and last painted column. The button test runs in a
// fixture because it draws text and needs the font library and a real face; the other looks are
// tested without it.
constexpr MColor kBlack = MColor::FromRGBA(0, 0, 0, 255);

// Owns the parsed trees. The reference handed out points into a tree kept in roots, so it holds as
// long as this object lives; when the vector grows it moves the pointers, not the items.
struct Items
{
    std::vector<std::unique_ptr<MXMLItem>> roots;
    // The attributes and the inner XML are pasted in as they are, so the caller writes the quotes
    // and any escapes.
    MXMLItem& operator()(const std::string& attributes, const std::string& inner = "")
    {
        roots.push_back(std::make_unique<MXMLItem>());
        const std::string xml = "<controls><control " + attributes + ">" + inner + "</control></controls>";
        MMemoryStream stream;
        stream.Write(xml.data(), int64_t(xml.size()));
        // Back to the start, so that the parser reads the text just written.
        stream.Seek(0, 0);
        roots.back()->ParseText(stream);
        // The outer "controls" element becomes the root itself, so its first child is the control.
        return *roots.back()->GetFirstSubItem();
    }
};

MBitmap Canvas(MSize size, const std::function<void(MDrawer&)>& paint)
{
    MBitmap target(size);
    target.Fill(kBlack);
    MDrawerToMBitmap drawer(&target);
    // Rectangles include their right and bottom edge: a canvas of 80 by 20 is clipped to 0..79 and
    // 0..19.
    drawer.SetClipRect(MRect{0, 0, size.width - 1, size.height - 1});
    paint(drawer);
    return target;
}

// The columns of a row that are not background.
std::pair<int32_t, int32_t> InkedSpan(const MBitmap& b, int32_t row)
{
    // Both stay -1 when the whole row is background. Gaps between the two ends go unnoticed, so a
    // test that cares about the inside must look at single pixels.
    int32_t from = -1, to = -1;
    for (int32_t x = 0; x < b.GetWidth(); ++x)
        if (b.Pixel(x, row) != kBlack)
        {
            if (from < 0)
                from = x;
            to = x;
        }
    return {from, to};
}
} // namespace

class ImageButtonLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before InstallTestFont, which makes the system font list and expects the
        // library to be running.
        MFont::InitializeLibrary();
        face = InstallTestFont();
    }
    void TearDown() override { MFont::ShutdownLibrary(); }
    std::string face;
};

TEST_F(ImageButtonLookTest, BarColourSizeAndTheBarBetweenCentreAndValue)
{
    ImageStrips images;
    images.Paint("field", MSize{80, 20}, [](int32_t, int32_t) { return MColor::FromRGBA(40, 40, 40, 255); });
    Items items;
    const struct
    {
        // In the fourth row the text colour has alpha 0x80, so the bar gets (100 * 129) >> 8 = 50.
        // In the last row hlcolor brings its own alpha and hlalpha has no effect.
        const char* attributes;
        uint8_t alpha;
    } bars[] = {
        {"", 0},
        {"hlcolor=\"FF000080\"", 0}, // "hl" absent: no bar whatever the colour
        {"hl=\"1\"", 52},            // (52 * 256) >> 8 with the opaque black text colour
        {"hl=\"1\" hlalpha=\"100\" color=\"00000080\"", 50},
        {"hl=\"1\" hlcolor=\"FF000080\" hlalpha=\"10\"", 0x80},
    };
    for (const auto& b : bars)
    {
        MImageButtonLook look;
        MSize size;
        look.Read(items(b.attributes), &images.map, size);
        EXPECT_EQ(look.barColor.a, b.alpha) << b.attributes;
    }
    MImageButtonLook look;
    MSize size;
    // The text colour is fully transparent, so the pixels checked further down show the bar and
    // the field image, never a glyph.
    look.Read(items("image=\"field\" hl=\"1\" hlcolor=\"FFFFFFFF\" corner=\"4,4\" fontheight=\"8\" font=\"" +
                    face + "\" color=\"00000000\""),
              &images.map, size);
    EXPECT_EQ(size, (MSize{80, 20})) << "the largest image's size";
    {
        // A second reading reloads the images and keeps the keys without defaults.
        images.Paint("small", MSize{30, 12}, [](int32_t, int32_t) { return kBlack; });
        MImageButtonLook again;
        MSize s2;
        again.Read(items("image=\"field\" corner=\"4,4\""), &images.map, s2);
        again.Read(items("image=\"small\""), &images.map, s2);
        // Were the images of the first reading kept, the count would be 2 and the size still 80 by
        // 20.
        EXPECT_EQ(again.image.GetCount(), 1);
        EXPECT_EQ(s2, (MSize{30, 12}));
        EXPECT_EQ(again.corner, (MPoint{4, 4}));
    }
    EXPECT_EQ(look.barCorner, (MPoint{4, 4})) << "the corner when hlcorner is absent";
    // Track 4..75; a signed value at its minimum runs from the left end to the middle.
    int32_t from = 0, to = 0;
    // Both ends are inclusive: 0.0 lands on column 4, and 0.5 on column 40, the middle of 4 and 75
    // (39.5) rounded up.
    MImageButtonLook::BarSpan(0.5, 0.0, 4, 75, from, to);
    EXPECT_EQ(from, 4);
    EXPECT_EQ(to, 40);
    MImageButtonLook::BarSpan(0.5, 0.5, 4, 75, from, to);
    EXPECT_EQ(from, to) << "a value at its centre: one column";

    MImageButtonLook::State s;
    // Still 80 by 20, because the second look above read its size into s2.
    s.size = size;
    s.text = MString("-3 dB");
    s.hasValue = true;
    s.value = 0.5;
    const MBitmap b = Canvas(size, [&](MDrawer& d) { look.Paint(d, s); });
    // The corner of 4 insets the track, so the white bar covers columns 4 to 40 while columns 2
    // and 41 show the grey field.
    EXPECT_EQ(b.Pixel(4, 10), MColor::FromRGBA(255, 255, 255, 255));
    EXPECT_EQ(b.Pixel(40, 10), MColor::FromRGBA(255, 255, 255, 255));
    EXPECT_EQ(b.Pixel(41, 10), MColor::FromRGBA(40, 40, 40, 255));
    EXPECT_EQ(b.Pixel(2, 10), MColor::FromRGBA(40, 40, 40, 255));
    s.text = MString();
    // Not even the field image is painted, so row 10 stays black and the span starts at -1.
    EXPECT_EQ(InkedSpan(Canvas(size, [&](MDrawer& d) { look.Paint(d, s); }), 10).first, -1)
        << "an empty display text draws nothing at all";
}

TEST(ImageSliderLook, HandleTravelPathsAndErrors)
{
    ImageStrips images;
    images.Paint("h", MSize{10, 20}, [](int32_t, int32_t) { return MColor::FromRGBA(255, 255, 255, 255); });
    images.Paint("v", MSize{20, 10}, [](int32_t, int32_t) { return MColor::FromRGBA(255, 255, 255, 255); });
    Items items;
    MImageSliderLook horizontal;
    MSize size;
    // Starts as true so that the check for false proves that Read wrote it.
    bool drag = true;
    horizontal.Read(items("image=\"h\" size=\"100,20\""), &images.map, size, drag);
    EXPECT_FALSE(horizontal.vertical);
    EXPECT_FALSE(drag) << "vertical dragging unless verticaldragging is 0";
    // The travel is the slider's length less the handle's: 100 - 10 = 90, so 0.5 puts the left
    // edge at 45 and 1.0 at 90.
    for (const auto& [v, left] : {std::pair{0.0, 0.0}, std::pair{0.5, 45.0}, std::pair{1.0, 90.0}})
    {
        const MRectF r = horizontal.GetHandleRect(v, size, 1, 1);
        EXPECT_EQ(r.left, left) << v;
        EXPECT_EQ(r.right - r.left + 1, 10.0) << v;
    }
    MImageSliderLook square;
    square.Read(items("image=\"v\" size=\"40,40\" verticaldragging=\"0\""), &images.map, size, drag);
    EXPECT_TRUE(square.vertical) << "a square slider is vertical";
    // The flag runs opposite to the key: verticaldragging 0 gives true.
    EXPECT_TRUE(drag);
    // The bottom edge is inclusive, so a height of 40 ends at 39.
    EXPECT_EQ(square.GetHandleRect(0, size, 1, 1).bottom, 39.0) << "value 0 at the bottom";

    MImageSliderLook path;
    // Three points make two segments, each covering half of the value range. Value 0.25 is halfway
    // along the first: (20 + 100) / 2 = 60 and (180 + 20) / 2 = 100.
    path.Read(items("image=\"h\" size=\"200,200\" pos0=\"20,180\" pos1=\"100,20\" pos2=\"180,180\""),
              &images.map, size, drag);
    const struct
    {
        double v;
        MPointF centre;
    } points[] = {{0, {20, 180}}, {0.5, {100, 20}}, {1, {180, 180}}, {0.25, {60, 100}}};
    for (const auto& p : points)
    {
        const MRectF r = path.GetHandleRect(p.v, size, 1, 1);
        // Half of the 10 by 20 handle leads from its corner to its centre: at 0.25 the left edge
        // is 55 and the top 90.
        EXPECT_EQ(r.left + 5, p.centre.x) << p.v;
        EXPECT_EQ(r.top + 10, p.centre.y) << p.v;
    }
    MImageSliderLook broken;
    EXPECT_EQ(ErrorOf([&] { broken.Read(items("vertical=\"0\""), &images.map, size, drag); }),
              "Slider requires size if there are no images.");
    // The image can supply the width, but the length along the travel must be given. With height
    // 80 below, the size becomes the image's 10 by 80.
    EXPECT_EQ(ErrorOf([&] { broken.Read(items("image=\"h\""), &images.map, size, drag); }),
              "Could not find required attribute (height).");
    MImageSliderLook sized;
    sized.Read(items("image=\"h\" height=\"80\""), &images.map, size, drag);
    EXPECT_EQ(size, (MSize{10, 80}));
}

TEST(ImageSliderLook, BarFromTheCentreWithoutAValueFromZeroToAHalf)
{
    Items items;
    ImageStrips images;
    MImageSliderLook look;
    MSize size;
    bool drag = false;
    // With 101 columns a value v falls on column 100 * v, so the expected ends are whole numbers.
    look.Read(items("size=\"101,10\" vertical=\"0\" color=\"FFFFFF\""), &images.map, size, drag);
    MImageSliderLook::State s;
    s.size = size;
    EXPECT_EQ(InkedSpan(Canvas(size, [&](MDrawer& d) { look.Paint(d, s); }), 5), (std::pair{0, 50}));
    s.hasValue = true;
    s.centre = 0.5;
    s.value = 0.2;
    // The value lies below the centre, so the bar starts at the value's column 20 and ends at the
    // centre's column 50.
    EXPECT_EQ(InkedSpan(Canvas(size, [&](MDrawer& d) { look.Paint(d, s); }), 5), (std::pair{20, 50}));
}

TEST(ImageSwitchLook, StepsItemsPositionsHitTestAndRects)
{
    // Stepping through n positions; n - 1 steps one back.
    const struct
    {
        // Values are positions divided by n - 1, and steps wrap round. 2/3 of four positions is
        // index 2, and one step leads to 3 / 3 = 1; value 1 of three positions is index 2, and one
        // step wraps to 0.
        double v;
        int32_t n, step;
        double to;
    } steps[] = {{0, 2, 1, 1}, {1, 2, 1, 0}, {1, 3, 1, 0}, {0, 3, 2, 1}, {0, 4, 3, 1}, {2.0 / 3, 4, 1, 1}};
    for (const auto& s : steps)
        EXPECT_DOUBLE_EQ(MImageSwitchLook::Step(s.v, s.n, s.step), s.to)
            << s.v << " " << s.n << " " << s.step;

    ImageStrips images;
    // Two frames of 20 by 10; the right half of the second frame is nearly transparent.
    images.Paint("sw", MSize{20, 20}, [](int32_t x, int32_t y) {
        return MColor::FromRGBA(255, 255, 255, uint8_t(y >= 10 && x >= 10 ? 100 : 255));
    });
    Items items;
    MImageKnobLook knob;
    MImageSwitchLook look;
    MSize size;
    bool drag = false;
    MXMLItem& item =
        items("image=\"sw\" minclickalpha=\"128\"",
              "<item value=\"1\" pos=\"0,0\" size=\"5,5\"/><item value=\"0\" pos=\"10,0\" size=\"5,5\"/>");
    // Cleared before the reading that divides the image: the 20 by 20 sheet has to count as two
    // frames of 20 by 10.
    knob.squareFrames = 0;
    knob.Read(item, &images.map, size, drag);
    // The knob is read first, from the same item, because the switch's reading and its hit test
    // both take it.
    look.Read(item, knob, size);
    EXPECT_EQ(size, (MSize{20, 10}));
    EXPECT_EQ(knob.frameCount, 2);
    EXPECT_TRUE(look.HitTest(knob, MPoint{2, 5}, size));
    // In the first frame this point has alpha 255; the 100 is at row 15 of the sheet, in the
    // second frame. The first frame alone therefore doesn't decide the hit.
    EXPECT_FALSE(look.HitTest(knob, MPoint{17, 5}, size)) << "alpha 100 below 128";
    ASSERT_EQ(look.items.GetCount(), 2);
    // The result is the item's index, not its value: item 1 stands for value 0.
    EXPECT_EQ(look.FindItem(MPoint{12, 2}, 1, 1), 1);
    EXPECT_EQ(look.FindItem(MPoint{24, 4}, 2, 2), 1) << "points divided by the zoom";
    // Column 7 falls in the gap between the items, which cover columns 0 to 4 and 10 to 14.
    EXPECT_EQ(look.FindItem(MPoint{7, 2}, 1, 1), -1);
    // The width is split into equal parts, one for each position. Column 19 gives 19 * 3 / 20 =
    // 2.85, so index 2 and value 2 / 2 = 1; column 7 gives 1.05, so index 1 and value 0.5. Points
    // outside are clamped to the nearest end.
    EXPECT_DOUBLE_EQ(look.Under(MPoint{19, 0}, MSize{20, 10}, 3), 1.0);
    EXPECT_DOUBLE_EQ(look.Under(MPoint{7, 0}, MSize{20, 10}, 3), 0.5);
    EXPECT_DOUBLE_EQ(look.Under(MPoint{-5, 0}, MSize{20, 10}, 3), 0.0);
    EXPECT_EQ(ErrorOf([&] {
                  MImageSwitchLook l;
                  l.Read(items("", "<item value=\"1\" pos=\"0,0\"/>"), knob, size);
              }),
              "Could not find required attribute (size).");

    // Rect mode: filled positions by default; rectfilled0 0 draws the off ones as outlines.
    MImageSwitchLook rects;
    rects.Read(items("rectenable=\"1\" rectcolor0=\"404040\" rectcolor1=\"FFFFFF\""), knob, size);
    EXPECT_EQ(rects.rectFilled0, 255);
    const MSize three{62, 10};
    // Value 1.0 selects the last of the three positions, so column 50 has the "on" colour and
    // column 10 the "off" one.
    const MBitmap filled = Canvas(three, [&](MDrawer& d) { rects.PaintRects(d, 3, three, 1.0, 1); });
    EXPECT_EQ(filled.Pixel(10, 5), MColor::FromRGBA(64, 64, 64, 255));
    EXPECT_EQ(filled.Pixel(50, 5), MColor::FromRGBA(255, 255, 255, 255));
    rects.rectFilled0 = 0;
    const MBitmap outlined = Canvas(three, [&](MDrawer& d) { rects.PaintRects(d, 3, three, 1.0, 1); });
    // Column 10 is inside the first rectangle and shows the background; column 0 is on its
    // outline.
    EXPECT_EQ(outlined.Pixel(10, 5), kBlack);
    EXPECT_EQ(outlined.Pixel(0, 5), MColor::FromRGBA(64, 64, 64, 255));
}

TEST(ImageMenuLook, ZonesCursorsCategoriesAndArrows)
{
    Items items;
    ImageStrips images;
    MImageMenuLook look;
    MSize size;
    look.Read(items("size=\"100,20\" arrowwidth=\"20\" hidecategory=\"1\""), &images.map, size);
    EXPECT_EQ(size, (MSize{100, 20}));
    // An arrow width of 20 makes columns 0 to 19 step back and 80 to 99 step forward; between them
    // the zone is 0. The cursor follows the same zones.
    EXPECT_EQ(look.Zone(MPoint{10, 5}, size, 1, 1), -1);
    EXPECT_EQ(look.Zone(MPoint{85, 5}, size, 1, 1), 1);
    EXPECT_EQ(look.Zone(MPoint{50, 5}, size, 1, 1), 0);
    EXPECT_EQ(look.Cursor(MPoint{10, 5}, size, 1, 1), 4);
    EXPECT_EQ(look.Cursor(MPoint{50, 5}, size, 1, 1), 0);
    // The category ends at the "#", and the space after it goes as well. Text without the mark is
    // shown whole.
    EXPECT_EQ(Str(look.ShownText(MString("Noise # White"))), "White");
    EXPECT_EQ(Str(look.ShownText(MString("Sine"))), "Sine");
    // This look has already read a size, yet a new reading demands the key again.
    EXPECT_EQ(ErrorOf([&] { look.Read(items(""), &images.map, size); }),
              "Could not find required attribute (size).");

    MImageMenuLook vertical;
    // Giving arrowheight instead of arrowwidth moves the zones to the top and bottom 20 rows.
    vertical.Read(items("size=\"40,100\" arrowheight=\"20\""), &images.map, size);
    EXPECT_EQ(vertical.Zone(MPoint{5, 95}, size, 1, 1), -1) << "the bottom zone steps back";
    EXPECT_EQ(vertical.Zone(MPoint{5, 5}, size, 1, 1), 1);

    // Arrows with a transparent fill: outlines only.
    MImageMenuLook arrows;
    arrows.Read(items("size=\"60,21\" showarrows=\"1\" arrowcolor=\"FFFFFF\" arrowfillcolor=\"FF000000\" "
                      "arrowx=\"2\" arroww=\"8\" arrowh=\"6\""),
                &images.map, size);
    MImageMenuLook::State s;
    s.size = size;
    const MBitmap b = Canvas(size, [&](MDrawer& d) { arrows.Paint(d, s); });
    EXPECT_EQ(b.Pixel(2, 10), MColor::FromRGBA(255, 255, 255, 255)) << "the left arrow's tip";
    // The right arrow mirrors the left one: 60 - 1 - 2 = 57. The odd height of 21 gives the tips
    // an exact middle row, 10.
    EXPECT_EQ(b.Pixel(57, 10), MColor::FromRGBA(255, 255, 255, 255)) << "the right arrow's tip";
    EXPECT_EQ(b.Pixel(7, 10), kBlack) << "no fill";
}

TEST(ImageOrderLook, ItemsTheirColoursAndTheirBounds)
{
    Items items;
    ImageStrips images;
    images.Strip("ord", 20, 10, 5);
    MImageOrderLook look;
    // The keys come before the items, since having images decides whether ReadItems asks for
    // "items" or for "count".
    look.ReadKeys(items("size=\"100,20\""), &images.map);
    const auto count = [&](const std::string& attributes) {
        return ErrorOf([&] { look.ReadItems(items(attributes)); });
    };
    // The tests on both sides of each limit fix the range: 1 and 13 items are refused, 2 and 12
    // accepted.
    EXPECT_EQ(count("items=\"A\""), "Unusable number of items for order control.");
    EXPECT_EQ(count("items=\"A;B;C;D;E;F;G;H;I;J;K;L;M\""), "Unusable number of items for order control.");
    EXPECT_EQ(count("items=\"A;B\""), "no error");
    EXPECT_EQ(count("items=\"A;B;C;D;E;F;G;H;I;J;K;L\""), "no error");
    EXPECT_EQ(count("items=\"A;B;C;D\" itemcolors=\"FF0000;00FF00;0000FF\""),
              "Incorrect number of item colors for order control.");
    const auto list = look.ReadItems(items("items=\"A^B;C;D;E\""));
    ASSERT_EQ(list.size(), 4u);
    // A "^" in an item's name becomes a line break.
    EXPECT_EQ(Str(list[0].text), "A\nB");
    const uint8_t hues[4] = {255, 208, 161, 114};
    for (int32_t i = 0; i < 4; ++i)
    {
        uint8_t h = 0, s = 0, v = 0;
        MColor::ToHSV(list[size_t(i)].colour, h, s, v);
        // The hue has been through 8-bit RGB and back, which loses precision, hence the tolerance
        // of 2. The exact check below converts the expected hue the same way and compares RGB.
        EXPECT_NEAR(h, hues[i], 2) << i;
        MColor expected = MColor::FromRGBA(0, 0, 0, 255);
        MColor::FromHSV(expected, hues[i], 128, 128);
        EXPECT_EQ(list[size_t(i)].colour, expected) << i;
    }
    // With images the count is bounded the same way; frame i shows for item i.
    MImageOrderLook strip;
    strip.ReadKeys(items("size=\"100,20\" image=\"ord\""), &images.map);
    EXPECT_EQ(ErrorOf([&] { strip.ReadItems(items("count=\"13\"")); }),
              "Unusable number of items for order control.");
    EXPECT_EQ(ErrorOf([&] { strip.ReadItems(items("count=\"1\"")); }),
              "Unusable number of items for order control.");
    EXPECT_EQ(ErrorOf([&] { strip.ReadItems(items("")); }), "Could not find required attribute (count).");
    ASSERT_EQ(strip.ReadItems(items("count=\"5\"")).size(), 5u);
    MImageOrderLook::ItemState s;
    // Exactly one frame in size, 20 by 10 with inclusive edges, so no scaling blurs the colour
    // that names the frame.
    s.rect = MRect{0, 0, 19, 9};
    s.index = 3;
    s.count = 5;
    const MBitmap b = Canvas(MSize{20, 10}, [&](MDrawer& d) { strip.PaintItem(d, s); });
    // Frame 3 is rows 30 to 39 of the strip, painted with red 12, green 200 and blue 252, which
    // FrameOf turns back into 3.
    EXPECT_EQ(FrameOf(b.Pixel(10, 5)), 3);
}

TEST(ImageXYPadLook, HandleExtentInsetsThePadArea)
{
    Items items;
    ImageStrips images;
    images.Paint("dot", MSize{20, 20}, [](int32_t, int32_t) { return MColor::FromRGBA(255, 255, 255, 255); });
    MImageXYPadLook look;
    MSize size;
    bool circle = true;
    look.Read(items("image=\"dot\" size=\"200,100\" circle=\"0\""), &images.map, size, circle);
    EXPECT_FALSE(circle);
    EXPECT_EQ(size, (MSize{200, 100}));
    // Must run before InsetPadArea, which takes no zoom and uses the extent stored here. Half of
    // the 20 by 20 image is 10, so 0..199 shrinks to 10..189.
    look.UpdateHalfExtent(1, 1);
    EXPECT_EQ(look.InsetPadArea(MRect{0, 0, 199, 99}), (MRect{10, 10, 189, 89}));
    MImageXYPadLook big;
    big.Read(items("image=\"dot\" size=\"200,100\" handlesize=\"30\" border=\"2,3\""), &images.map, size,
             circle);
    // Half the handle size plus the border: 15 + 2 = 17 across and 15 + 3 = 18 down.
    EXPECT_EQ(big.UpdateHalfExtent(1, 1), (MPoint{17, 18}));
    EXPECT_EQ(ErrorOf([&] { MImageXYPadLook().Read(items("size=\"20,20\""), &images.map, size, circle); }),
              "No images are available for an XY pad.");
    EXPECT_EQ(ErrorOf([&] { MImageXYPadLook().Read(items("image=\"dot\""), &images.map, size, circle); }),
              "Could not find required attribute (size).");
    MImageXYPadLook::State s;
    s.size = size;
    // The drawn handle keeps the image's proportions; centred on the point.
    const MBitmap b = Canvas(MSize{200, 100}, [&](MDrawer& d) { big.PaintHandle(d, s, MPoint{50, 50}); });
    // The handle is drawn at the image's width of 20, from 50 - 10 = 40 to 59, although handlesize
    // 30 sets the extent.
    EXPECT_EQ(InkedSpan(b, 50), (std::pair{40, 59}));
}
