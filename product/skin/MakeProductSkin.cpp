// Build-time tool: draws the product's skin with our own software drawer and stores each image
// in the MIMG form (type 0: the 36-byte header, then the zlib-compressed pixels) under the name
// the product's definition uses. Drawing and compression are deterministic, so every build
// writes the same bytes. The fonts are the Roboto faces of the Debian package.
//
//   thrumwell-make-skin <out-folder>
// writes <name>.mimg for every image and ProductSkinData.S, which puts them into the library
// (kProductSkin_<name> and kProductSkin_<name>_end).

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/drawing/MStyleShape.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MTextLayout.h"
#include "product/ProductSkin.h"
#include "storage/streams/MCompressionStreams.h"
#include "storage/streams/MFileStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace
{
// Overlay mixes the colour in and adds up the alphas: shapes drawn onto a transparent strip
// keep their coverage.
constexpr int32_t kBlend = int32_t(MBlendMode::Overlay);
constexpr int32_t kCopy = int32_t(MBlendMode::Copy);
constexpr double kPi = 3.14159265358979323846;
// The knobs turn through 270 degrees, from lower left (0) to lower right (1).
constexpr double kStartAngle = 135.0, kSweep = 270.0;
const char kFontFolder[] = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/";

MColor Rgb(int32_t r, int32_t g, int32_t b, int32_t a = 255)
{
    return MColor::FromRGBA(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
}

// The palette: charcoal panels, a teal accent (the definition's fourth colour), warm white text.
const MColor kAccent = Rgb(0, 162, 109);
const MColor kAccentDim = Rgb(0, 70, 50);
const MColor kText = Rgb(228, 230, 224);
const MColor kTextDim = Rgb(140, 146, 140);

struct Canvas
{
    MBitmap bitmap;
    MDrawerToMBitmap drawer{&bitmap};
    Canvas(int32_t w, int32_t h) : bitmap(MSize{w, h})
    {
        bitmap.Fill(MColor{});
        drawer.SetClipRect(MRect{0, 0, w - 1, h - 1});
    }
};

std::unique_ptr<MFont> Font(const char* file, double pixels)
{
    auto font = std::make_unique<MFont>();
    MFileStream stream(MString::FromCString((std::string(kFontFolder) + file).c_str()), MFileStream::OpenRead);
    font->SetFromStream(stream, false, false, -pixels, 0);
    return font;
}

void Label(Canvas& c, MFont& font, MRect rect, const char* text, MColor colour, int32_t spacing = 0)
{
    font.m_spacing = spacing * 64;
    c.drawer.AlignedTextOut(&font, rect, MString::FromCString(text),
                            MTextLayout::Centre | MTextLayout::VerticalCentre | MTextLayout::OneLine, colour, kBlend);
    font.m_spacing = 0;
}

MPointF Polar(double cx, double cy, double radius, double degrees)
{
    const double a = degrees * kPi / 180.0;
    return MPointF{cx + radius * std::cos(a), cy + radius * std::sin(a)};
}

// A ring segment between two radii from angle a to angle b (degrees, clockwise on screen).
void Arc(Canvas& c, double cx, double cy, double inner, double outer, double a, double b, MColor colour)
{
    if (b - a < 0.01)
        return;
    MPointFArray points;
    const int32_t steps = std::max(8, int32_t((b - a) / 2.0));
    for (int32_t i = 0; i <= steps; ++i)
        points.Add(Polar(cx, cy, outer, a + (b - a) * i / steps));
    for (int32_t i = steps; i >= 0; --i)
        points.Add(Polar(cx, cy, inner, a + (b - a) * i / steps));
    c.drawer.FillPolygon(points, colour, kBlend, MPoint{0, 0});
}

// Concentric circles from edge to centre blend a radial shading.
void ShadedDisc(Canvas& c, double cx, double cy, double radius, MColor edge, MColor centre, int32_t steps)
{
    for (int32_t i = 0; i < steps; ++i)
    {
        const double t = double(i) / std::max(1, steps - 1);
        const MColor colour = Rgb(int32_t(edge.r + (centre.r - edge.r) * t), int32_t(edge.g + (centre.g - edge.g) * t),
                                  int32_t(edge.b + (centre.b - edge.b) * t), 255);
        const double r = radius * (1.0 - 0.55 * t);
        MPointFArray points;
        for (int32_t k = 0; k < 96; ++k)
            points.Add(Polar(cx - radius * 0.12 * t, cy - radius * 0.18 * t, r, k * 3.75));
        c.drawer.FillPolygon(points, colour, kBlend, MPoint{0, 0});
    }
}

void Disc(Canvas& c, double cx, double cy, double radius, MColor colour)
{
    MPointFArray points;
    const int32_t steps = std::max(24, int32_t(radius * 2));
    for (int32_t k = 0; k < steps; ++k)
        points.Add(Polar(cx, cy, radius, k * 360.0 / steps));
    c.drawer.FillPolygon(points, colour, kBlend, MPoint{0, 0});
}

// One knob frame of side s at value v: a dark track ring, the lit value arc, a shaded cap and
// a pointer line.
void KnobFrame(Canvas& c, int32_t top, int32_t s, double v)
{
    const double cx = (s - 1) / 2.0, cy = top + (s - 1) / 2.0;
    const double outer = s * 0.47, track = s * 0.40, cap = s * 0.34;
    Arc(c, cx, cy, track, outer, kStartAngle, kStartAngle + kSweep, Rgb(22, 24, 22));
    Arc(c, cx, cy, track + s * 0.012, outer - s * 0.012, kStartAngle, kStartAngle + kSweep, Rgb(40, 44, 40));
    Arc(c, cx, cy, track + s * 0.012, outer - s * 0.012, kStartAngle, kStartAngle + kSweep * v, kAccent);
    // Tick marks outside the cap at the ends and the centre.
    Disc(c, cx, cy + s * 0.015, cap + s * 0.02, Rgb(0, 0, 0, 110));
    Disc(c, cx, cy, cap + s * 0.01, Rgb(12, 13, 12));
    ShadedDisc(c, cx, cy, cap, Rgb(46, 50, 46), Rgb(92, 98, 92), 14);
    // The pointer: a bar from near the centre to the cap's edge.
    const double angle = kStartAngle + kSweep * v, half = std::max(1.2, s * 0.022);
    const MPointF a = Polar(cx, cy, cap * 0.30, angle), b = Polar(cx, cy, cap * 0.90, angle);
    const MPointF n = Polar(0, 0, half, angle + 90);
    MPointFArray bar;
    bar.Add(MPointF{a.x + n.x, a.y + n.y});
    bar.Add(MPointF{b.x + n.x, b.y + n.y});
    bar.Add(MPointF{b.x - n.x, b.y - n.y});
    bar.Add(MPointF{a.x - n.x, a.y - n.y});
    c.drawer.FillPolygon(bar, kText, kBlend, MPoint{0, 0});
    Disc(c, b.x, b.y, half, kText);
}

MBitmap KnobStrip(const ProductSkinImage& image)
{
    Canvas c(image.width, image.height);
    const int32_t s = image.height / image.frames;
    for (int32_t f = 0; f < image.frames; ++f)
        KnobFrame(c, f * s, s, double(f) / (image.frames - 1));
    return c.bitmap;
}

// Two frames: off (dark, rim only) and on (lit ring and glyph).
MBitmap ButtonStrip(const ProductSkinImage& image, const char* glyph)
{
    Canvas c(image.width, image.height);
    const int32_t s = image.width;
    auto font = Font("Roboto-Bold.ttf", s * 0.26);
    for (int32_t f = 0; f < 2; ++f)
    {
        const double cx = (s - 1) / 2.0, cy = f * s + (s - 1) / 2.0;
        const bool on = f == 1;
        Disc(c, cx, cy + s * 0.02, s * 0.46, Rgb(0, 0, 0, 120));
        Disc(c, cx, cy, s * 0.45, on ? kAccent : Rgb(30, 33, 30));
        ShadedDisc(c, cx, cy, s * 0.39, Rgb(40, 44, 40), Rgb(78, 84, 78), 10);
        if (std::strcmp(glyph, "power") == 0)
        {
            const MColor ink = on ? Rgb(120, 255, 200) : kTextDim;
            Arc(c, cx, cy, s * 0.14, s * 0.185, -60, 240, ink);
            MPen pen;
            pen.colour = ink;
            pen.width = std::max(2, int32_t(s * 0.045));
            c.drawer.Line(MPointF{cx, cy - s * 0.22}, MPointF{cx, cy - s * 0.04}, pen);
        }
        else
            Label(c, *font, MRect{0, f * s, s - 1, f * s + s - 1}, glyph, on ? Rgb(120, 255, 200) : kTextDim);
    }
    return c.bitmap;
}

// Preset stepping arrows: normal and pressed.
MBitmap ArrowStrip(const ProductSkinImage& image, bool left)
{
    Canvas c(image.width, image.height);
    const int32_t s = image.width;
    for (int32_t f = 0; f < 2; ++f)
    {
        const MRect r{1, f * s + 1, s - 2, f * s + s - 2};
        c.drawer.FillRoundRectangle(r, s / 5, f ? Rgb(54, 60, 54) : Rgb(36, 40, 36), kCopy);
        c.drawer.RoundRectangle(r, s / 5, Rgb(70, 78, 70), kBlend);
        const double cx = s / 2.0, cy = f * s + s / 2.0, d = s * 0.18;
        MPointFArray points;
        points.Add(MPointF{cx + (left ? d : -d), cy - d * 1.3});
        points.Add(MPointF{cx + (left ? -d : d), cy});
        points.Add(MPointF{cx + (left ? d : -d), cy + d * 1.3});
        c.drawer.FillPolygon(points, f ? kAccent : kText, kBlend, MPoint{0, 0});
    }
    return c.bitmap;
}

// The meter's cells, sixteen side by side. The lit strip is the image (the meter shows it up to
// the level, in whole cells); the dark cells are part of the background.
void MeterCells(Canvas& c, int32_t x0, int32_t y0, int32_t width, int32_t height, int32_t cells, bool lit)
{
    const int32_t w = width / cells;
    for (int32_t k = 0; k < cells; ++k)
    {
        const MRect cell{x0 + k * w + 3, y0 + 14, x0 + k * w + w - 4, y0 + height - 15};
        if (!lit)
        {
            c.drawer.FillRoundRectangle(cell, 4, Rgb(14, 16, 14), kCopy);
            c.drawer.RoundRectangle(cell, 4, Rgb(50, 56, 50), kBlend);
            continue;
        }
        // Teal up to -12 dB, amber to -3 dB, red at the top.
        const MColor top = k < 12 ? Rgb(60, 230, 160) : k < 15 ? Rgb(250, 200, 70) : Rgb(255, 90, 70);
        const MColor bottom = k < 12 ? Rgb(0, 130, 86) : k < 15 ? Rgb(190, 120, 20) : Rgb(190, 30, 20);
        c.drawer.FillRoundRectangle(cell, 4, bottom, kCopy);
        c.drawer.FillRectangleGradient(MRect{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1}, top, bottom,
                                       0, kCopy);
        c.drawer.RoundRectangle(cell, 4, Rgb(20, 22, 20), kBlend);
    }
}

MBitmap MeterStrip(const ProductSkinImage& image)
{
    Canvas c(image.width, image.height);
    MeterCells(c, 0, 0, image.width, image.height, image.frames, true);
    return c.bitmap;
}

void Panel(Canvas& c, MRect r, int32_t radius, MColor top, MColor bottom, MColor outline)
{
    MStyleShape shape;
    shape.rect = r;
    shape.fill = top;
    shape.fill2 = bottom;
    shape.gradientType = MStyleShape::Vertical;
    shape.cornerType = MStyleShape::Round;
    shape.cornerSize = radius;
    shape.outline = outline;
    shape.fillMode = kCopy;
    c.drawer.PaintShape(shape);
}

// The background at the reference size: the panels, the title, every label and the meter
// scale. Control positions are those of the definition's layout.
MBitmap Background(const ProductSkinImage& image)
{
    Canvas c(image.width, image.height);
    const int32_t W = image.width, H = image.height;
    c.drawer.FillRectangleGradient(MRect{0, 0, W - 1, H - 1}, Rgb(38, 42, 38), Rgb(17, 19, 14), 0, kCopy);
    // Header bar.
    Panel(c, MRect{24, 12, W - 25, 96}, 18, Rgb(30, 33, 30), Rgb(22, 24, 21), Rgb(58, 64, 58));
    auto title = Font("Roboto-Black.ttf", 46);
    auto small = Font("Roboto-Medium.ttf", 22);
    auto label = Font("Roboto-Bold.ttf", 30);
    auto bigLabel = Font("Roboto-Bold.ttf", 36);
    Label(*&c, *title, MRect{48, 20, 470, 88}, "THRUMWELL", kText, 6);
    Label(c, *small, MRect{1110, 20, W - 48, 88}, "FARROWDYNE  SUB HARMONICS", kTextDim, 2);
    // The preset field behind the name display.
    c.drawer.FillRoundRectangle(MRect{570, 26, 1046, 72}, 10, Rgb(12, 14, 12), kCopy);
    c.drawer.RoundRectangle(MRect{570, 26, 1046, 72}, 10, Rgb(64, 72, 64), kBlend);
    // Main panel.
    Panel(c, MRect{24, 120, W - 25, 852}, 26, Rgb(34, 37, 33), Rgb(26, 28, 25), Rgb(54, 60, 54));
    // Knob wells: a darker disc behind each knob and its label below.
    struct Knob
    {
        int32_t x, y, s;
        const char* name;
        const char* hint;
    };
    const Knob knobs[] = {{254, 371, 128, "INPUT", "DRIVE IN"},  {671, 397, 257, "CURE", "LOW END"},
                          {396, 696, 85, "SATURATION", nullptr}, {1119, 696, 85, "SUB", nullptr},
                          {1220, 371, 128, "OUTPUT", "LEVEL"}};
    for (const Knob& k : knobs)
    {
        const double cx = k.x + k.s / 2.0, cy = k.y + k.s / 2.0;
        Disc(c, cx, cy + 4, k.s * 0.62, Rgb(0, 0, 0, 70));
        Disc(c, cx, cy, k.s * 0.60, Rgb(22, 24, 21));
        Arc(c, cx, cy, k.s * 0.56, k.s * 0.60, kStartAngle, kStartAngle + kSweep, Rgb(60, 66, 60));
        // Scale ticks.
        MPen tick;
        tick.colour = kTextDim;
        tick.width = k.s > 200 ? 3 : 2;
        for (int32_t t = 0; t <= 10; ++t)
        {
            const double a = kStartAngle + kSweep * t / 10.0;
            c.drawer.Line(Polar(cx, cy, k.s * 0.63, a), Polar(cx, cy, k.s * (t % 5 == 0 ? 0.71 : 0.67), a), tick);
        }
        const int32_t labelTop = int32_t(cy + k.s * 0.74);
        MFont& font = k.s > 200 ? *bigLabel : *label;
        Label(c, font, MRect{int32_t(cx) - 200, labelTop, int32_t(cx) + 200, labelTop + 44}, k.name, kText, 3);
        if (k.hint)
            Label(c, *small, MRect{int32_t(cx) - 200, labelTop + 40, int32_t(cx) + 200, labelTop + 70}, k.hint,
                  kTextDim, 2);
    }
    // Bypass and LP labels beside their switches.
    Label(c, *small, MRect{84, 334, 250, 364}, "BYPASS", kTextDim, 3);
    Label(c, *small, MRect{463, 370, 663, 400}, "LOW PASS", kTextDim, 3);
    // Meter area.
    Panel(c, MRect{24, 858, W - 25, H - 110}, 26, Rgb(28, 31, 27), Rgb(20, 22, 19), Rgb(54, 60, 54));
    for (int32_t y : {870, 948})
        MeterCells(c, 366, y, 864, 73, 16, false);
    Label(c, *label, MRect{240, 870, 350, 943}, "IN", kText, 3);
    Label(c, *label, MRect{240, 948, 350, 1021}, "OUT", kText, 3);
    const char* marks[] = {"-60", "-48", "-36", "-24", "-12", "-6", "0"};
    for (int32_t i = 0; i < 7; ++i)
    {
        const int32_t x = 366 + int32_t(std::lround(864.0 * i / 6.0));
        MPen pen;
        pen.colour = kTextDim;
        pen.width = 2;
        c.drawer.Line(MPoint{x, 1026}, MPoint{x, 1036}, pen);
        Label(c, *small, MRect{x - 40, 1038, x + 40, 1066}, marks[i], kTextDim);
    }
    // Footer.
    Label(c, *small, MRect{24, H - 100, W - 25, H - 30}, "LOW-FREQUENCY ENHANCER", kTextDim, 8);
    return c.bitmap;
}

MBitmap Draw(const ProductSkinImage& image)
{
    switch (image.art)
    {
    case ProductSkinArt::Background:
        return Background(image);
    case ProductSkinArt::Knob:
        return KnobStrip(image);
    case ProductSkinArt::PowerSwitch:
        return ButtonStrip(image, "power");
    case ProductSkinArt::LowPassButton:
        return ButtonStrip(image, "LP");
    case ProductSkinArt::LeftArrow:
    case ProductSkinArt::RightArrow:
        return ArrowStrip(image, image.art == ProductSkinArt::LeftArrow);
    case ProductSkinArt::Meter:
        break;
    }
    return MeterStrip(image);
}

void PutInt(std::string& out, int32_t v)
{
    for (int32_t i = 0; i < 4; ++i)
        out.push_back(char(uint32_t(v) >> (8 * i) & 0xFF));
}

std::string Mimg(const MBitmap& bitmap, const ProductSkinImage& image)
{
    std::string out = "MIMG";
    PutInt(out, bitmap.GetWidth());
    PutInt(out, bitmap.GetHeight());
    PutInt(out, image.vertical ? image.height / image.frames : 0);
    for (int32_t i = 0; i < 6; ++i)
        PutInt(out, 0); // type 0, no colour or alpha planes, padding
    out.resize(36);
    MMemoryStream target;
    MZlibStream zlib;
    zlib.Attach(&target, true, 91);
    zlib.Write(bitmap.GetPixels(), int64_t(bitmap.GetWidth()) * bitmap.GetHeight() * 4);
    zlib.Finish();
    zlib.Detach();
    out.append(reinterpret_cast<const char*>(target.GetData()), size_t(target.GetSize()));
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: thrumwell-make-skin <out-folder>\n");
        return 2;
    }
    try
    {
        MFont::InitializeLibrary();
        const std::string folder = argv[1];
        std::ofstream assembly(folder + "/ProductSkinData.S.tmp", std::ios::trunc);
        assembly << "// Generated by thrumwell-make-skin; do not edit.\n.section .rodata\n";
        int32_t count = 0;
        const ProductSkinImage* images = GetProductSkinImages(count);
        for (int32_t i = 0; i < count; ++i)
        {
            const ProductSkinImage& image = images[i];
            const std::string bytes = Mimg(Draw(image), image);
            const std::string path = folder + "/" + image.name + ".mimg";
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), std::streamsize(bytes.size()));
            file.close();
            if (!file)
                throw MException(MString(), MString::FromCString(("could not write " + path).c_str()));
            assembly << ".balign 16\n.global kProductSkin_" << image.name << "\nkProductSkin_" << image.name
                     << ":\n.incbin \"" << path << "\"\n.global kProductSkin_" << image.name << "_end\nkProductSkin_"
                     << image.name << "_end:\n";
        }
        assembly << ".section .note.GNU-stack,\"\",@progbits\n";
        assembly.close();
        std::rename((folder + "/ProductSkinData.S.tmp").c_str(), (folder + "/ProductSkinData.S").c_str());
        MFont::ShutdownLibrary();
    }
    catch (const MException& e)
    {
        const MBuffer text = e.GetMessage().ToUTF8(true);
        std::fprintf(stderr, "thrumwell-make-skin: %s\n", reinterpret_cast<const char*>(text.GetData()));
        return 1;
    }
    return 0;
}
