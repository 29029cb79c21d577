// The OpenGL drawer against the software drawer: every primitive of the drawing interface in
// every blend mode, drawn by GL over a background and compared with the software drawer's
// coverage of the same primitive composited by the GL blend factors of the mode. Blits,
// fills, polygons, masks, text and pixels must agree within +-2 per channel everywhere,
// stretched and turned pictures within the bound of the two filters, edges included;
// anti-aliased primitives (GL smooths lines and tessellates curves its own way) within +-2
// away from their edges, with no ink farther than one pixel from where the software drawer
// puts it.

#include "OpenGLFixture.h"

#include "core/streams/MMemoryStream.h"
#include "fuzz/DrawerBlitsFuzz.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MTextLayout.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>

#include <epoxy/gl.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

using namespace thrumwell::test;

namespace
{
constexpr int32_t kWidth = 160, kHeight = 120;
constexpr int32_t kTurnedBound = 6;

// Exact: equal within +-2 everywhere. Edged: +-2 away from the primitive's edges.
// Filtered (stretched and turned pictures): both drawers sample the same positions, but the
// software drawer's bilinear weights are bytes and each of its blends truncates (255 between
// two 255s comes out 254, then 253, and the blit's alpha loses as much), where GL's filter
// rounds: within +-5 everywhere. A large turned picture, whose every pixel falls between four
// texels, has both truncations at nearly every pixel: one more (kTurnedBound).
// Masked (masks and text): Exact but within +-3. The software drawer takes the alpha of a
// coverage m as ((a + 1) * m) >> 8, where GL's fragment has a * m / 255, and GL rounds its
// fragment and its blend to 8 bits: within 1.5 of the exact blend (measured over every
// coverage, colour and background below), the software coverage's alpha up to one level off
// it. Against the software drawer's own render, whose mix divides by 256 and truncates (up to
// 2.7 below the exact blend), the two differ by 3 in about one sample in a thousand.
enum class Match
{
    Exact,
    Edged,
    Filtered,
    Masked
};

struct Assets
{
    MBitmap background{MSize{kWidth, kHeight}};
    MBitmap picture{MSize{24, 18}};
    // Three frames of 16 x 12 stacked: red, a gradient, blue. Drawing the middle one must take
    // in nothing of its neighbours.
    MBitmap strip{MSize{16, 36}};
    MAlphaMask mask;
    MFont font;
    bool hasFont = false;

    Assets()
    {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                background.Pixel(x, y) = MColor{uint8_t(x * 255 / kWidth), uint8_t(y * 255 / kHeight),
                                                uint8_t(((x / 8 + y / 8) & 1) ? 200 : 60), 255};
        for (int32_t y = 0; y < 18; ++y)
            for (int32_t x = 0; x < 24; ++x)
                picture.Pixel(x, y) =
                    MColor{uint8_t(40 + x * 9), uint8_t(220 - y * 10), uint8_t(x * y / 2), 255};
        for (int32_t y = 0; y < 36; ++y)
            for (int32_t x = 0; x < 16; ++x)
                strip.Pixel(x, y) = y < 12 ? MColor{0, 0, 255, 255}
                                    : y >= 24
                                        ? MColor{255, 0, 0, 255}
                                        : MColor{uint8_t(x * 16), uint8_t(120 + (y - 12) * 10), 90, 255};
        mask.SetSize(MSize{20, 14});
        for (int32_t y = 0; y < 14; ++y)
            for (int32_t x = 0; x < 20; ++x)
                mask.At(x, y) = uint8_t((x * 13 + y * 17) & 0xFF);
        MFont::InitializeLibrary();
        const std::string bytes = ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        if (!bytes.empty())
        {
            MMemoryStream stream;
            stream.Write(bytes.data(), int64_t(bytes.size()));
            stream.Seek(0, 0);
            font.SetFromStream(stream, false, false, 16, 0);
            hasFont = true;
        }
    }
};

Assets& TheAssets()
{
    static Assets assets;
    return assets;
}

struct Primitive
{
    const char* name;
    Match match;
    void (*draw)(MDrawer& d, int32_t mode);
    // GL draws masks as textured quads: modes that ignore the source alpha act on the whole
    // quad. Fills the quads; null when the fragments are the covered pixels.
    void (*quads)(MDrawer& d) = nullptr;
    // How far (pixels) GL's ink may reach beyond the software drawer's near an edge.
    int32_t reach = 1;
};

const MColor kWhite{255, 255, 255, 255};

const MColor kColour{40, 80, 200, 180}; // blue 40, green 80, red 200, alpha 180
const MColor kOpaque{30, 190, 230, 255};

MPointArray Points(std::initializer_list<MPoint> list)
{
    MPointArray a;
    for (const MPoint& p : list)
        a.Add(p);
    return a;
}

MPointFArray PointsF(std::initializer_list<MPointF> list)
{
    MPointFArray a;
    for (const MPointF& p : list)
        a.Add(p);
    return a;
}

// Draws under a clip rectangle that cuts the primitive on every side, then clears it.
template <typename Draw> void Clipped(MDrawer& d, Draw draw)
{
    d.SetClipRect(MRect{33, 21, 107, 77});
    draw();
    d.SetClipRect(MRect{0, 0, kWidth - 1, kHeight - 1});
}

MPointFArray Wave(int32_t from, int32_t to, double y, double amplitude)
{
    MPointFArray a;
    for (int32_t x = from; x <= to; ++x)
        a.Add(MPointF{double(x), y + amplitude * std::sin(x * 0.15)});
    return a;
}

// A one-colour graph in kColour.
void PaintGraph(MDrawer& d, MPointFArray& points, int32_t baseY, int32_t mode, MPoint offset = MPoint{0, 0})
{
    MGraphColors colours;
    colours.color1 = colours.color2 = kColour;
    d.PaintHorizontalGraph(points, baseY, colours, mode, offset);
}

const Primitive kPrimitives[] = {
    {"FillRectangle", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.FillRectangle(MRect{20, 15, 99, 74}, kColour, m);
     }},
    {"FillRectangleGradientAcross", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.FillRectangleGradient(MRect{10, 10, 109, 59}, kColour, MColor{200, 250, 20, 90}, 1, m);
     }},
    {"FillRectangleGradientDown", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.FillRectangleGradient(MRect{10, 10, 109, 59}, kColour, MColor{200, 250, 20, 90}, 0, m);
     }},
    // Corners in either order.
    {"FillRectangleGradientMirrored", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.FillRectangleGradient(MRect{109, 59, 10, 10}, kColour, MColor{200, 250, 20, 90}, 1, m);
     }},
    {"Rectangle", Match::Edged,
     [](MDrawer& d, int32_t m) {
         d.Rectangle(MRect{12, 9, 130, 100}, kColour, m);
     }},
    {"SetPixel", Match::Exact,
     [](MDrawer& d, int32_t) {
         for (int32_t i = 0; i < 20; ++i)
             d.SetPixel(MPoint{10 + i * 5, 20 + i * 3}, kOpaque);
     }},
    {"BitBlt", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.BitBlt(MRect{30, 20, 80, 80}, &TheAssets().picture, MPoint{2, 3}, 200, m);
     }},
    {"PatBlt", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.PatBlt(MRect{5, 7, 140, 100}, &TheAssets().picture, MRect{2, 2, 17, 13}, 200, m);
     }},
    // Stretched pictures by 1, 1.5, 2 and 0.5: the whole picture, a part of it, a frame of a strip.
    {"StretchBltSame", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{10, 10, 33, 27}, &TheAssets().picture, MRect{0, 0, 23, 17}, 200, m);
     }},
    {"StretchBltOneAndAHalf", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{10, 10, 45, 36}, &TheAssets().picture, MRect{0, 0, 23, 17}, 200, m);
     }},
    {"PatBltClipped", Match::Exact,
     [](MDrawer& d, int32_t m) {
         Clipped(d, [&] {
             d.PatBlt(MRect{5, 7, 140, 100}, &TheAssets().picture, MRect{2, 2, 17, 13}, 200, m);
         });
     }},
    {"StretchBltDouble", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{10, 10, 57, 45}, &TheAssets().picture, MRect{0, 0, 23, 17}, 200, m);
     }},
    {"StretchBltHalf", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{10, 10, 21, 18}, &TheAssets().picture, MRect{0, 0, 23, 17}, 200, m);
     }},
    {"StretchBltPartSame", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{30, 20, 41, 28}, &TheAssets().picture, MRect{5, 4, 16, 12}, 200, m);
     }},
    {"StretchBltPartOneAndAHalf", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{30, 20, 47, 33}, &TheAssets().picture, MRect{5, 4, 16, 12}, 200, m);
     }},
    {"StretchBltPartDouble", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{30, 20, 53, 37}, &TheAssets().picture, MRect{5, 4, 16, 12}, 200, m);
     }},
    {"StretchBltFrameSame", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{20, 30, 35, 41}, &TheAssets().strip, MRect{0, 12, 15, 23}, 200, m);
     }},
    {"StretchBltFrameOneAndAHalf", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{20, 30, 43, 47}, &TheAssets().strip, MRect{0, 12, 15, 23}, 200, m);
     }},
    {"StretchBltFrameDouble", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{20, 30, 51, 53}, &TheAssets().strip, MRect{0, 12, 15, 23}, 200, m);
     }},
    // Source rectangles reaching past the picture: only the pixels whose positions lie on it.
    {"StretchBltPastTheEnd", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{20, 20, 75, 67}, &TheAssets().picture, MRect{12, 9, 30, 25}, 200, m);
     }},
    {"StretchBltFromBeforeTheStart", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRect{20, 20, 75, 67}, &TheAssets().picture, MRect{-6, -4, 11, 8}, 200, m);
     }},
    {"StretchBltFrameClipped", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         Clipped(d, [&] {
             d.StretchBlt(MRect{25, 15, 115, 85}, &TheAssets().strip, MRect{0, 12, 15, 23}, 200, m);
         });
     }},
    {"StretchBltH", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBltH(MRect{10, 10, 57, 90}, &TheAssets().picture, MRect{0, 0, 23, 17}, 200, m);
     }},
    {"StretchBltHFrame", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBltH(MRect{10, 10, 33, 50}, &TheAssets().strip, MRect{0, 12, 15, 23}, 200, m);
     }},
    {"StretchBltV", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBltV(MRect{10, 10, 120, 45}, &TheAssets().picture, MRect{0, 0, 23, 17}, 200, m);
     }},
    {"StretchBltVClipped", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         Clipped(d, [&] {
             d.StretchBltV(MRect{10, 10, 120, 95}, &TheAssets().strip, MRect{0, 12, 15, 23}, 200, m);
         });
     }},
    {"StretchBltVFrame", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBltV(MRect{10, 10, 100, 27}, &TheAssets().strip, MRect{0, 12, 15, 23}, 200, m);
     }},
    // Stretched patterns reaching past the picture, and sources wholly beside it (nothing).
    {"StretchBltHFromBeforeTheStart", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBltH(MRect{20, 20, 75, 67}, &TheAssets().picture, MRect{-6, -4, 11, 8}, 200, m);
     }},
    {"StretchBltVPastTheEnd", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBltV(MRect{20, 20, 75, 67}, &TheAssets().picture, MRect{12, 9, 30, 25}, 200, m);
     }},
    {"StretchBltOffThePicture", Match::Exact,
     [](MDrawer& d, int32_t m) {
         const MRect beside{-20, 0, -8, 6};
         d.StretchBlt(MRectF{0, 0, 39, 29}, &TheAssets().picture, beside, 200, m);
         d.StretchBlt(MRect{0, 0, 39, 29}, &TheAssets().picture, beside, 200, m);
         d.StretchBltH(MRect{0, 0, 39, 29}, &TheAssets().picture, beside, 200, m);
         d.StretchBltV(MRect{0, 0, 39, 29}, &TheAssets().picture, beside, 200, m);
         d.StretchBltV(MRect{40, 0, 79, 29}, &TheAssets().picture, MRect{0, -20, 6, -8}, 200, m);
         d.StretchBltArc(MRect{0, 30, 39, 59}, &TheAssets().picture, MRect{-5, 0, -5, 6}, 0, 7, 200, m);
     }},
    {"StretchBltRealDestination", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.StretchBlt(MRectF{10, 10, 57, 45}, &TheAssets().picture, MRect{0, 0, 23, 17}, 200, m);
     }},
    {"RotatedBltZero", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.RotatedBlt(MRect{40, 30, 63, 47}, &TheAssets().picture, MRect{0, 0, 23, 17}, 0.0f, 200, m);
     }},
    {"RotatedBlt", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.RotatedBlt(MRect{40, 30, 87, 65}, &TheAssets().picture, MRect{0, 0, 23, 17}, 0.5f, 200, m);
     }},
    // Scaled unevenly: the picture turns in its own pixels, so it comes out sheared.
    {"RotatedBltUneven", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         d.RotatedBlt(MRect{20, 30, 139, 79}, &TheAssets().picture, MRect{0, 0, 23, 17}, 0.7f, 200, m);
     }},
    {"RotatedBltClipped", Match::Filtered,
     [](MDrawer& d, int32_t m) {
         Clipped(d, [&] {
             d.RotatedBlt(MRect{20, 10, 139, 99}, &TheAssets().picture, MRect{0, 0, 23, 17}, 2.0f, 200, m);
         });
     }},
    {"StretchBltArc", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.StretchBltArc(MRect{20, 10, 99, 89}, &TheAssets().picture, MRect{0, 0, 23, 17}, 0.3, 4.0, 200, m);
     }},
    {"AlphaMask", Match::Masked,
     [](MDrawer& d, int32_t m) {
         d.AlphaMask(MRect{50, 40, 69, 53}, &TheAssets().mask, MPoint{0, 0}, kColour, m);
     },
     [](MDrawer& d) {
         d.FillRectangle(MRect{50, 40, 69, 53}, kWhite, 12);
     }},
    {"Text", Match::Masked,
     [](MDrawer& d, int32_t m) {
         if (TheAssets().hasFont)
             d.DrawAlignedText(&TheAssets().font, MRect{5, 5, 150, 60}, MString("Thrumwell 42"), 0, kColour,
                               m);
     },
     [](MDrawer& d) {
         if (!TheAssets().hasFont)
             return;
         MDrawGlyphs(MRect{5, 5, 150, 60}, MString("Thrumwell 42"), TheAssets().font, 0,
                     [&](const MRect& place, const MAlphaMask&) { d.FillRectangle(place, kWhite, 12); });
     }},
    {"Line", Match::Edged,
     [](MDrawer& d, int32_t m) {
         d.Line(MPoint{10, 100}, MPoint{140, 20}, MPen{kColour, 1, m});
     }},
    {"LineF", Match::Edged,
     [](MDrawer& d, int32_t m) {
         d.Line(MPointF{10.3, 30.7}, MPointF{150.2, 90.1}, MPen{kColour, 1, m});
     }},
    {"LinePath", Match::Edged,
     [](MDrawer& d, int32_t m) {
         const MPen pen{kColour, 1, m};
         d.LineTo(MPoint{20, 20}, pen);
         d.LineTo(MPoint{120, 30}, pen);
         d.LineTo(MPoint{60, 100}, pen);
         d.LineToF();
     }},
    {"LinePathF", Match::Edged,
     [](MDrawer& d, int32_t m) {
         const MPen pen{kColour, 1, m};
         d.LineToF(MPointF{20.25, 20.5}, pen);
         d.LineToF(MPointF{120.5, 30.75}, pen);
         d.LineToF(MPointF{60.5, 100.5}, pen);
         d.LineToF();
     }},
    {"PolyLineTwoPoints", Match::Edged,
     [](MDrawer& d, int32_t m) {
         MPointArray points = Points({{10, 10}, {130, 70}});
         d.PolyLine(points, MPen{kColour, 1, m}, MPoint{3, 4});
     }},
    {"PolyLine", Match::Edged,
     [](MDrawer& d, int32_t m) {
         MPointArray points = Points({{10, 10}, {130, 30}, {40, 90}, {150, 110}});
         d.PolyLine(points, MPen{kColour, 1, m}, MPoint{0, 0});
     }},
    {"PolyLineF", Match::Edged,
     [](MDrawer& d, int32_t m) {
         MPointFArray points = Wave(5, 150, 60.0, 30.0);
         d.PolyLineF(points, MPen{kColour, 1, m}, MPoint{0, 0});
     }},
    {"PolyLineFWide", Match::Edged,
     [](MDrawer& d, int32_t m) {
         MPointFArray points = PointsF({{10.0, 20.0}, {80.0, 25.0}, {140.0, 90.0}});
         d.PolyLineF(points, MPen{kColour, 3, m}, MPoint{0, 0});
     }},
    {"HorizontalPolyLine", Match::Edged,
     [](MDrawer& d, int32_t m) {
         MPointFArray points = Wave(5, 150, 60.0, 20.0);
         d.PaintHorizontalPolyLine(points, MPen{kColour, 3, m}, MPoint{0, 0});
     },
     nullptr, 4}, // the bars of steep flanks take in their neighbours' (3 pixels a column here)
    {"RoundRectangle", Match::Edged,
     [](MDrawer& d, int32_t m) {
         d.RoundRectangle(MRect{10, 10, 140, 100}, 12, kColour, m);
     }},
    {"FillRoundRectangle", Match::Edged,
     [](MDrawer& d, int32_t m) {
         d.FillRoundRectangle(MRect{10, 10, 140, 100}, 12, kColour, m);
     },
     [](MDrawer& d) {
         d.FillRectangle(MRect{10, 10, 140, 100}, kWhite, 12);
     }},
    {"FillRoundRectangleLarge", Match::Edged,
     [](MDrawer& d, int32_t m) {
         d.FillRoundRectangle(MRect{5, -20, 154, 140}, 70, kColour, m);
     }},
    {"Circle", Match::Edged,
     [](MDrawer& d, int32_t m) {
         d.Circle(MPoint{80, 60}, 40, kColour, m);
     }},
    {"FillCircle", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.FillCircle(MPoint{80, 60}, 30, kColour, m);
     },
     [](MDrawer& d) {
         d.FillRectangle(MRect{50, 30, 110, 90}, kWhite, 12);
     }},
    {"FillCircleLarge", Match::Edged,
     [](MDrawer& d, int32_t m) {
         d.FillCircle(MPoint{80, 60}, 70, kColour, m);
     }},
    {"FillTriangle", Match::Exact,
     [](MDrawer& d, int32_t m) {
         d.FillTriangle(MPoint{20, 100}, MPoint{80, 10}, MPoint{140, 90}, kColour, m);
     }},
    {"FillPolygonThreePoints", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointArray points = Points({{20, 100}, {80, 10}, {140, 90}});
         d.FillPolygon(points, kColour, m, MPoint{0, 0});
     }},
    {"FillPolygonF", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointFArray points = PointsF({{30.5, 10.5}, {130.5, 20.5}, {140.5, 100.5}, {20.5, 90.5}});
         d.FillPolygon(points, kColour, m, MPoint{2, 3});
     }},
    {"FillPolygonConcave", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointArray points = Points({{20, 10}, {60, 10}, {60, 60}, {140, 60}, {140, 100}, {20, 100}});
         d.FillPolygon(points, kColour, m, MPoint{0, 0});
     }},
    // Self-crossing: the non-zero winding rule fills the pentagon in the middle too.
    {"FillPolygonStar", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointArray points = Points({{80, 5}, {112, 105}, {27, 43}, {133, 43}, {48, 105}});
         d.FillPolygon(points, kColour, m, MPoint{0, 0});
     }},
    {"FillPolygonStarClipped", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointArray points = Points({{80, 5}, {112, 105}, {27, 43}, {133, 43}, {48, 105}});
         Clipped(d, [&] { d.FillPolygon(points, kColour, m, MPoint{0, 0}); });
     }},
    // Crossing itself: both halves of the bow tie fill, though they wind opposite ways.
    {"FillPolygonBowTieF", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointFArray points = PointsF({{10.7, 10.2}, {150.3, 100.9}, {150.1, 10.4}, {10.2, 100.6}});
         d.FillPolygon(points, kColour, m, MPoint{0, 0});
     }},
    {"HorizontalGraphTwoPoints", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointFArray points = PointsF({{10.0, 30.0}, {140.0, 50.0}});
         PaintGraph(d, points, 100, m, MPoint{0, 0});
     }},
    {"HorizontalGraph", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointFArray points = Wave(5, 150, 50.0, 25.0);
         PaintGraph(d, points, 110, m, MPoint{0, 0});
     }},
    // Real points (truncated by both), a jagged spectrum-like curve, steep and flat sides.
    {"HorizontalGraphJaggedF", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointFArray points;
         for (int32_t i = 0; i <= 70; ++i)
             points.Add(MPointF{7.6 + 2.03 * i, 20.3 + ((i * 37) % 61) + (i % 9 == 0 ? 0.0 : 0.7)});
         PaintGraph(d, points, 105, m, MPoint{0, 0});
     }},
    // The base above the curve, moved by an offset.
    {"HorizontalGraphHanging", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointFArray points = Wave(0, 140, 60.0, 30.0);
         PaintGraph(d, points, 12, m, MPoint{9, 4});
     }},
    {"HorizontalGraphClipped", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointFArray points = Wave(5, 150, 50.0, 25.0);
         Clipped(d, [&] { PaintGraph(d, points, 110, m); });
     }},
    {"HorizontalIntervalGraph", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointFArray upper = Wave(5, 150, 40.0, 20.0), lower = Wave(5, 150, 90.0, 10.0);
         d.PaintHorizontalIntervalGraph(upper, lower, kColour, m, MPoint{0, 0});
     }},
    // A lower curve in real points off the pixel grid, a band of varying width.
    {"HorizontalIntervalGraphOffGrid", Match::Exact,
     [](MDrawer& d, int32_t m) {
         MPointFArray upper = Wave(12, 147, 50.0, 30.0), lower;
         for (int32_t i = 0; i < upper.GetCount(); ++i)
             lower.Add(MPointF{upper[i].x + 0.4, upper[i].y + 10.3 + 3.0 * std::sin(i * 0.05)});
         d.PaintHorizontalIntervalGraph(upper, lower, kColour, m, MPoint{0, 0});
     }},
};

bool IgnoresSourceAlpha(int32_t mode)
{
    return mode == int32_t(MBlendMode::Modulate) || mode == int32_t(MBlendMode::Copy) ||
           mode == int32_t(MBlendMode::Invert) || mode == int32_t(MBlendMode::Subtract);
}

// The GL blend factors of a mode applied to a layer pixel (the software coverage of the
// primitive: colour and alpha) over a destination channel; channels in 0..255.
double Blend(int32_t mode, double s, double a, double d, bool fragment)
{
    if (!fragment)
        return d;
    switch (MBlendMode(mode))
    {
    case MBlendMode::Modulate:
        return d * s / 255.0;
    case MBlendMode::Copy:
        return s;
    case MBlendMode::Invert:
        return (255.0 - d) * s / 255.0;
    case MBlendMode::Add:
        return std::min(255.0, s * a / 255.0 + d);
    case MBlendMode::Subtract:
        return d * (255.0 - s) / 255.0;
    default:
        return s * a / 255.0 + d * (1.0 - a / 255.0);
    }
}

class OpenGLAgainstSoftware : public ::testing::TestWithParam<std::tuple<int32_t, int32_t>>
{
protected:
    static void SetUpTestSuite()
    {
        MGUIOptions::ResetToBuiltIn();
        MGUIOptions::enable = 1;
        MSetWarningSink(nullptr);
        MInstallOpenGLRenderer();
        module = new MWindowsModule(MString("OpenGL Drawer Test"));
        auto* system = new MWindowSystemHeadless();
        module->InitGUISubsystem(nullptr, nullptr, system);
        window = new TestWindow(module);
        window->size = MSize{kWidth, kHeight};
        window->CreateNativeWindow(true, false);
        layers = new std::map<int32_t, std::unique_ptr<MBitmap>>();
    }
    static void TearDownTestSuite()
    {
        window->DestroyNativeWindow();
        delete window;
        delete module;
        delete layers;
        MSetWindowRendererFactory(nullptr);
        MGUIOptions::ResetToBuiltIn();
    }

    // The software drawer's coverage of a primitive: colour and alpha on a transparent bitmap
    // (mode Overlay takes colour and coverage into an empty pixel as they are).
    static const MBitmap& Layer(int32_t primitive)
    {
        auto& slot = (*layers)[primitive];
        if (!slot)
        {
            slot = std::make_unique<MBitmap>(MSize{kWidth, kHeight});
            slot->Fill(MColor{0, 0, 0, 0});
            MDrawerToMBitmap software(slot.get());
            kPrimitives[primitive].draw(software, int32_t(MBlendMode::Overlay));
        }
        return *slot;
    }

    // Where GL makes fragments for a mode that ignores the source alpha (the quads of masks).
    static const MBitmap* Quads(int32_t primitive)
    {
        if (!kPrimitives[primitive].quads)
            return nullptr;
        auto& slot = (*layers)[1000 + primitive];
        if (!slot)
        {
            slot = std::make_unique<MBitmap>(MSize{kWidth, kHeight});
            slot->Fill(MColor{0, 0, 0, 0});
            MDrawerToMBitmap software(slot.get());
            kPrimitives[primitive].quads(software);
        }
        return slot.get();
    }

    static MWindowsModule* module;
    static TestWindow* window;
    static std::map<int32_t, std::unique_ptr<MBitmap>>* layers;
};

MWindowsModule* OpenGLAgainstSoftware::module = nullptr;
TestWindow* OpenGLAgainstSoftware::window = nullptr;
std::map<int32_t, std::unique_ptr<MBitmap>>* OpenGLAgainstSoftware::layers = nullptr;

TEST_P(OpenGLAgainstSoftware, DrawsWhatTheSoftwareDrawerCovers)
{
    const auto [index, mode] = GetParam();
    const Primitive& primitive = kPrimitives[index];
    MWindowRecord* record = MWindowRecord::Find(window);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->renderer, nullptr) << "no OpenGL context";
    MDrawerOpenGL* gl = GetOpenGLDrawer(record->renderer.get());
    const Assets& assets = TheAssets();
    record->renderer->BeginFrame(kWidth, kHeight, 1.0, 1.0);
    gl->BitBlt(MRect{0, 0, kWidth - 1, kHeight - 1}, &assets.background, MPoint{0, 0}, 255,
               int32_t(MBlendMode::Copy));
    primitive.draw(*gl, mode);
    record->renderer->EndFrame();
    MBitmap drawn;
    ASSERT_TRUE(gl->GetScreenShot(drawn));

    const MBitmap& layer = Layer(index);
    const MBitmap* quads = IgnoresSourceAlpha(mode) ? Quads(index) : nullptr;
    const bool draws = IsDrawingBlendMode(mode);
    const bool opaqueSetPixel = std::string(primitive.name) == "SetPixel";
    int32_t worst = 0, stray = 0, inked = 0;
    MPoint worstAt;
    std::string worstText;
    const auto covered = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < kWidth && y < kHeight && layer.Pixel(x, y).a > 0;
    };
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            const MColor& l = layer.Pixel(x, y);
            const MColor& b = assets.background.Pixel(x, y);
            const MColor& g = drawn.Pixel(x, y);
            // SetPixel takes no mode: plain alpha blending whatever the mode.
            const int32_t effective = opaqueSetPixel ? int32_t(MBlendMode::AlphaBlend) : mode;
            const bool fragment = (draws || opaqueSetPixel) && (quads ? quads->Pixel(x, y).a > 0 : l.a > 0);
            // A texel of no coverage still carries the mask's colour.
            const MColor source = l.a > 0 || !quads ? l : kColour;
            const double expected[3] = {Blend(effective, source.b, l.a, b.b, fragment),
                                        Blend(effective, source.g, l.a, b.g, fragment),
                                        Blend(effective, source.r, l.a, b.r, fragment)};
            const int32_t changed = std::max({std::abs(g.b - b.b), std::abs(g.g - b.g), std::abs(g.r - b.r)});
            if (changed > 2)
                ++inked;
            bool edge = false;
            const int32_t reach = primitive.reach;
            for (int32_t dy = -reach; dy <= reach && !edge; ++dy)
                for (int32_t dx = -reach; dx <= reach && !edge; ++dx)
                {
                    const int32_t nx = x + dx, ny = y + dy;
                    const uint8_t na =
                        nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight ? layer.Pixel(nx, ny).a : 0;
                    edge = na != l.a;
                }
            if (primitive.match == Match::Edged && edge)
            {
                // Near an edge GL's own smoothing decides; only ink far from the primitive is wrong.
                bool near = false;
                const int32_t r = primitive.reach;
                for (int32_t dy = -r; dy <= r; ++dy)
                    for (int32_t dx = -r; dx <= r; ++dx)
                        near = near || covered(x + dx, y + dy);
                if (changed > 2 && !near)
                    ++stray;
                continue;
            }
            const int32_t got[3] = {g.b, g.g, g.r};
            int32_t difference = 0;
            for (int32_t c = 0; c < 3; ++c)
                difference = std::max(difference, int32_t(std::lround(std::fabs(expected[c] - got[c]))));
            if (difference > worst)
            {
                worst = difference;
                worstAt = MPoint{x, y};
                worstText = "expected " + std::to_string(std::lround(expected[2])) + "," +
                            std::to_string(std::lround(expected[1])) + "," +
                            std::to_string(std::lround(expected[0])) + " got " + std::to_string(g.r) + "," +
                            std::to_string(g.g) + "," + std::to_string(g.b) + " layer a " +
                            std::to_string(l.a) + " edge " + std::to_string(edge);
            }
        }
    const std::string name = std::string(primitive.name) + "-mode" + std::to_string(mode);
    if (mode == 1 || mode == 12 || mode == 15)
    {
        Keep(drawn, "gl-vs-sw-" + name);
        Keep(layer, "sw-coverage-" + std::string(primitive.name));
    }
    EXPECT_LE(worst, primitive.match == Match::Filtered ? 5 : primitive.match == Match::Masked ? 3 : 2)
        << name << " at " << worstAt.x << "," << worstAt.y << ": " << worstText;
    EXPECT_EQ(stray, 0) << name << ": ink away from the primitive";
    if (!draws && !opaqueSetPixel)
    {
        EXPECT_EQ(inked, 0) << name << ": a mode that draws nothing";
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int32_t, int32_t>>& info)
{
    return std::string(kPrimitives[std::get<0>(info.param)].name) + "_" +
           kBlendModeNames[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(PrimitiveByMode, OpenGLAgainstSoftware,
                         ::testing::Combine(::testing::Range(0, int32_t(std::size(kPrimitives))),
                                            ::testing::Range(0, kBlendModeCount)),
                         CaseName);
} // namespace

namespace
{
using OpenGLBlitCorpus = OpenGLAgainstSoftware;

// Every record of the blit fuzz corpus (far-off, extreme and beside-the-picture rectangles)
// drawn in Copy by both drawers under the record's clip: the same pixels written, their
// colours within the filters' bound. The software drawer's own geometry is checked by the
// corpus test of the drawer.
TEST_F(OpenGLBlitCorpus, EveryRecordWritesWhatTheSoftwareDrawerWrites)
{
    MWindowRecord* record = MWindowRecord::Find(window);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->renderer, nullptr) << "no OpenGL context";
    MDrawerOpenGL* gl = GetOpenGLDrawer(record->renderer.get());
    namespace fz = thrumwell::fuzz;
    const std::filesystem::path folder =
        std::filesystem::path(THRUMWELL_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" / "drawer_blits";
    MBitmap canary(MSize{kWidth, kHeight});
    canary.Fill(fz::kBlitCanary);
    int32_t records = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder))
    {
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 6)
            continue;
        const MBitmap source = fz::BlitSource(bytes.data());
        const MRect asked = fz::BlitClip(bytes.data());
        const MRect clip{std::max(asked.left, 0), std::max(asked.top, 0),
                         std::min(asked.right, fz::kBlitTargetWidth - 1),
                         std::min(asked.bottom, fz::kBlitTargetHeight - 1)};
        int32_t index = 0;
        fz::ForEachBlitRecord(bytes.data(), bytes.size(), [&](const fz::BlitRecord& r) {
            SCOPED_TRACE(::testing::Message() << file.path().filename().string() << " record " << index++
                                              << " primitive " << r.primitive);
            ++records;
            MBitmap software(MSize{fz::kBlitTargetWidth, fz::kBlitTargetHeight});
            software.Fill(fz::kBlitCanary);
            MDrawerToMBitmap d(&software);
            d.SetClipRect(asked);
            fz::DrawBlit(d, source, r, int32_t(MBlendMode::Copy), 255);
            record->renderer->BeginFrame(kWidth, kHeight, 1.0, 1.0);
            gl->BitBlt(MRect{0, 0, kWidth - 1, kHeight - 1}, &canary, MPoint{0, 0}, 255, int32_t(MBlendMode::Copy));
            gl->SetClipRect(clip);
            fz::DrawBlit(*gl, source, r, int32_t(MBlendMode::Copy), 255);
            gl->SetClipRect(MRect{0, 0, kWidth - 1, kHeight - 1});
            record->renderer->EndFrame();
            MBitmap drawn;
            ASSERT_TRUE(gl->GetScreenShot(drawn));
            int32_t onlyOne = 0, worst = 0;
            MPoint at;
            for (int32_t y = 0; y < fz::kBlitTargetHeight; ++y)
                for (int32_t x = 0; x < fz::kBlitTargetWidth; ++x)
                {
                    // The source's red is 200 everywhere, the canary's 3.
                    const MColor s = software.Pixel(x, y), g = drawn.Pixel(x, y);
                    if ((s.r > 100) != (g.r > 100))
                    {
                        if (onlyOne++ == 0)
                            at = MPoint{x, y};
                    }
                    else if (s.r > 100)
                        worst = std::max({worst, std::abs(s.b - g.b), std::abs(s.g - g.g)});
                }
            EXPECT_EQ(onlyOne, 0) << "pixels written by one drawer only, the first at " << at.x << "," << at.y;
            EXPECT_LE(worst, kTurnedBound);
        });
    }
    EXPECT_GT(records, 0);
}

class OpenGLRotatedEdges : public OpenGLAgainstSoftware
{
protected:
    // The picture drawn by both drawers over the background: the software drawer's render and GL's.
    static std::pair<MBitmap, MBitmap> DrawBoth(const MBitmap& background, const MBitmap& picture,
                                                const MRect& dest, float angle)
    {
        const MRect whole{0, 0, kWidth - 1, kHeight - 1};
        const MRect source{0, 0, picture.GetWidth() - 1, picture.GetHeight() - 1};
        const int32_t blend = int32_t(MBlendMode::AlphaBlend);
        MBitmap software(MSize{kWidth, kHeight}), drawn;
        MDrawerToMBitmap d(&software);
        d.BitBlt(whole, &background, MPoint{0, 0}, 255, int32_t(MBlendMode::Copy));
        MWindowRecord* record = MWindowRecord::Find(window);
        MDrawerOpenGL* gl = GetOpenGLDrawer(record->renderer.get());
        record->renderer->BeginFrame(kWidth, kHeight, 1.0, 1.0);
        gl->BitBlt(whole, &background, MPoint{0, 0}, 255, int32_t(MBlendMode::Copy));
        d.RotatedBlt(dest, &picture, source, angle, 200, blend);
        gl->RotatedBlt(dest, &picture, source, angle, 200, blend);
        record->renderer->EndFrame();
        EXPECT_TRUE(gl->GetScreenShot(drawn));
        return {std::move(software), std::move(drawn)};
    }
    static int32_t Distance(const MColor& p, const MColor& q)
    {
        return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }
    // The largest difference of the two renders, and where.
    static int32_t Worst(const std::pair<MBitmap, MBitmap>& renders, MPoint& at)
    {
        int32_t worst = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (const int32_t d = Distance(renders.first.Pixel(x, y), renders.second.Pixel(x, y));
                    d > worst)
                {
                    worst = d;
                    at = MPoint{x, y};
                }
        return worst;
    }
};

// A turned picture inks the same pixels on both drawers at every angle, scale and shear, the
// pixels whose centres fall on the turned outline included (a white picture over black shows
// them), and its colours agree within the filters' bound for a turned picture.
TEST_F(OpenGLRotatedEdges, ATurnedPictureInksThePixelsTheSoftwareDrawerInks)
{
    ASSERT_NE(MWindowRecord::Find(window), nullptr);
    ASSERT_NE(MWindowRecord::Find(window)->renderer, nullptr) << "no OpenGL context";
    const Assets& assets = TheAssets();
    MBitmap black(MSize{kWidth, kHeight}), white(MSize{24, 18});
    black.Fill(MColor{0, 0, 0, 255});
    white.Fill(MColor{255, 255, 255, 255});
    const MRect dests[] = {{30, 20, 129, 99}, // 100 x 80
                           {40, 30, 87, 65},  // twice the picture
                           {20, 30, 139, 79}, // sheared
                           {5, 5, 154, 114},  // turned past the window's edges
                           {60, 50, 77, 63}}; // smaller than the picture
    for (const MRect& dest : dests)
    {
        MPoint at;
        for (int32_t step = 1; step < 63; ++step)
        {
            const float angle = float(step) * 0.1f;
            SCOPED_TRACE(::testing::Message() << "destination " << dest.left << "," << dest.top << "-"
                                              << dest.right << "," << dest.bottom << " angle " << angle);
            const auto coverage = DrawBoth(black, white, dest, angle);
            int32_t onlyOne = 0;
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    if ((coverage.first.Pixel(x, y).g > 100) != (coverage.second.Pixel(x, y).g > 100) &&
                        onlyOne++ == 0)
                        at = MPoint{x, y};
            EXPECT_EQ(onlyOne, 0) << "pixels inked by one drawer only, the first at " << at.x << "," << at.y;
            const int32_t turned = Worst(DrawBoth(assets.background, assets.picture, dest, angle), at);
            EXPECT_LE(turned, kTurnedBound) << "at " << at.x << "," << at.y;
        }
    }
}
} // namespace

namespace
{
using OpenGLMaskSweep = OpenGLRotatedEdges;

// The masks' bound: every coverage (a 16 x 16 mask holding 0 to 255) under 2,800 colours and
// alphas over as many backgrounds, in AlphaBlend. GL keeps within 1.5 of the exact blend (alpha
// a * m / 255), the software drawer's render within 2.7 of it (its mix divides by 256 and
// truncates), and the two differ by at most 3.
TEST_F(OpenGLMaskSweep, EveryCoverageColourAndBackground)
{
    MAlphaMask mask;
    mask.SetSize(MSize{16, 16});
    for (int32_t i = 0; i < 256; ++i)
        mask.At(i % 16, i / 16) = uint8_t(i);
    MWindowRecord* record = MWindowRecord::Find(window);
    ASSERT_TRUE(record && record->renderer) << "no OpenGL context";
    MDrawerOpenGL* gl = GetOpenGLDrawer(record->renderer.get());
    const int32_t blend = int32_t(MBlendMode::AlphaBlend);
    const MRect whole{0, 0, kWidth - 1, kHeight - 1};
    int32_t worstSoft = 0, worstGL = 0, worstSW = 0;
    std::map<int32_t, int64_t> histogram;
    int64_t samples = 0;
    std::string worstText;
    for (int32_t frame = 0; frame < 40; ++frame)
    {
        MBitmap background(MSize{kWidth, kHeight});
        std::vector<MColor> colours;
        for (int32_t t = 0; t < 70; ++t)
        {
            const int32_t k = frame * 70 + t;
            const int32_t tx = (t % 10) * 16, ty = (t / 10) * 16;
            const MColor under{uint8_t(k * 53 + 7), uint8_t(255 - k * 29), uint8_t(k * 71), 255};
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    background.Pixel(tx + x, ty + y) = under;
            colours.push_back(MColor{uint8_t(k * 37), uint8_t(k * 91 + 50), uint8_t(k * 13 + 200), uint8_t(k * 7 + 3)});
        }
        MBitmap software(MSize{kWidth, kHeight}), drawn;
        MDrawerToMBitmap d(&software);
        d.BitBlt(whole, &background, MPoint{0, 0}, 255, int32_t(MBlendMode::Copy));
        record->renderer->BeginFrame(kWidth, kHeight, 1.0, 1.0);
        gl->BitBlt(whole, &background, MPoint{0, 0}, 255, int32_t(MBlendMode::Copy));
        for (int32_t t = 0; t < 70; ++t)
        {
            const MRect place{(t % 10) * 16, (t / 10) * 16, (t % 10) * 16 + 15, (t / 10) * 16 + 15};
            d.AlphaMask(place, &mask, MPoint{0, 0}, colours[size_t(t)], blend);
            gl->AlphaMask(place, &mask, MPoint{0, 0}, colours[size_t(t)], blend);
        }
        record->renderer->EndFrame();
        ASSERT_TRUE(gl->GetScreenShot(drawn));
        for (int32_t t = 0; t < 70; ++t)
        {
            const MColor c = colours[size_t(t)];
            for (int32_t m = 0; m < 256; ++m)
            {
                const int32_t x = (t % 10) * 16 + m % 16, y = (t / 10) * 16 + m / 16;
                const MColor b = background.Pixel(x, y), s = software.Pixel(x, y), g = drawn.Pixel(x, y);
                const double alpha = c.a * m / (255.0 * 255.0);
                const uint8_t cs[3] = {c.r, c.g, c.b}, bs[3] = {b.r, b.g, b.b}, ss[3] = {s.r, s.g, s.b},
                              gs[3] = {g.r, g.g, g.b};
                for (int32_t ch = 0; ch < 3; ++ch)
                {
                    const double exact = cs[ch] * alpha + bs[ch] * (1.0 - alpha);
                    const int32_t soft = std::abs(ss[ch] - gs[ch]);
                    ++histogram[soft];
                    worstGL = std::max(worstGL, int32_t(std::lround(std::fabs(gs[ch] - exact) * 100)));
                    worstSW = std::max(worstSW, int32_t(std::lround(std::fabs(ss[ch] - exact) * 100)));
                    ++samples;
                    if (soft > worstSoft)
                    {
                        worstSoft = soft;
                        worstText = "colour " + std::to_string(cs[ch]) + " alpha " + std::to_string(c.a) +
                                    " coverage " + std::to_string(m) + " under " + std::to_string(bs[ch]) +
                                    ": software " + std::to_string(ss[ch]) + " GL " + std::to_string(gs[ch]) +
                                    " exact " + std::to_string(exact);
                    }
                }
            }
        }
    }
    EXPECT_LE(worstGL, 150) << "GL against the exact blend, hundredths";
    EXPECT_LE(worstSW, 270) << "the software drawer against the exact blend, hundredths";
    EXPECT_LE(worstSoft, 3) << worstText;
    // Rare: a difference of 3 needs both drawers' errors near their ends.
    EXPECT_LT(histogram[3] * 100, samples);
}
} // namespace
