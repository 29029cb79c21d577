// Build-time tool: makes the built-in style's resource library. The definition is the readable
// XML in gui/styles/data; every image it names is drawn here with our own software drawer in
// neutral tones (the style tints them towards the scheme when it loads), stored as a zlib
// stream of an uncompressed 32-bit TGA image (or, for the check-box icons, of an alpha mask),
// and listed in the definition's "resources" element. Drawing and compression are
// deterministic, so every build writes the same bytes.
//
//   thrumwell-make-style <in.xml> <out.cpp>
// defines `extern const unsigned char kBuiltInStyleData[]` and `kBuiltInStyleSize`.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/drawing/MStyleShape.h"
#include "graphics/images/MImageReaders.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "gui/styles/make/MakeStdIcons.h"
#include "storage/resources/MResourceLibrary.h"
#include "storage/streams/MCompressionStreams.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Overlay accumulates alpha: shapes drawn onto the transparent canvas keep their coverage.
constexpr int32_t kAlphaBlend = 13;
constexpr int32_t kCopy = 12;

MColor Grey(int32_t level, int32_t alpha = 255)
{
    return MColor::FromRGBA(uint8_t(level), uint8_t(level), uint8_t(level), uint8_t(alpha));
}

MColor Rgb(int32_t r, int32_t g, int32_t b, int32_t a = 255)
{
    return MColor::FromRGBA(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
}

struct Canvas
{
    MBitmap bitmap;
    MDrawerToMBitmap drawer{&bitmap};
    Canvas(int32_t w, int32_t h) : bitmap(MSize{w, h})
    {
        bitmap.Fill(MColor{});
        drawer.SetClipRect(MRect{0, 0, w - 1, h - 1});
    }
    MRect All() const { return MRect{0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1}; }
};

MRect Inset(MRect r, int32_t d)
{
    return MRect{r.left + d, r.top + d, r.right - d, r.bottom - d};
}

// A rounded panel: outline, then a vertical gradient fill.
void Panel(Canvas& c, MRect r, int32_t radius, MColor outline, MColor top, MColor bottom)
{
    c.drawer.FillRoundRectangle(r, radius, outline, kCopy);
    MStyleShape shape;
    shape.rect = Inset(r, 1);
    shape.fill = top;
    shape.fill2 = bottom;
    shape.gradientType = MStyleShape::Vertical;
    shape.cornerType = radius > 1 ? MStyleShape::Round : MStyleShape::Normal;
    shape.cornerSize = std::max(0, radius - 1);
    shape.outline = MColor{};
    shape.fillMode = kCopy;
    c.drawer.PaintShape(shape);
}

void ThickLine(Canvas& c, MPointF a, MPointF b, int32_t width, MColor colour)
{
    MPen pen;
    pen.colour = colour;
    pen.width = width;
    pen.mode = kAlphaBlend;
    c.drawer.Line(a, b, pen);
}

// --- the images ---

MBitmap MessageBitmap(int32_t kind)
{
    Canvas c(32, 32);
    const MColor fills[5] = {Rgb(46, 160, 67), Rgb(200, 50, 50), Rgb(40, 110, 200), Rgb(40, 110, 200),
                             Rgb(230, 170, 20)};
    c.drawer.FillCircle(MPoint{15, 15}, 15, fills[kind], kAlphaBlend);
    const MColor white = Grey(255);
    switch (kind)
    {
    case 0:
        ThickLine(c, {8, 16}, {13, 22}, 3, white);
        ThickLine(c, {13, 22}, {23, 9}, 3, white);
        break;
    case 1:
        ThickLine(c, {9, 9}, {22, 22}, 3, white);
        ThickLine(c, {22, 9}, {9, 22}, 3, white);
        break;
    case 2:
        c.drawer.FillRectangle(MRect{14, 13, 17, 24}, white, kAlphaBlend);
        c.drawer.FillCircle(MPoint{15, 8}, 2, white, kAlphaBlend);
        break;
    case 3:
        c.drawer.Circle(MPoint{15, 11}, 5, white, kAlphaBlend);
        c.drawer.FillRectangle(MRect{10, 12, 21, 16}, fills[kind], kAlphaBlend);
        ThickLine(c, {20, 12}, {15, 18}, 3, white);
        c.drawer.FillCircle(MPoint{15, 24}, 2, white, kAlphaBlend);
        break;
    default:
        c.drawer.FillRectangle(MRect{14, 6, 17, 19}, white, kAlphaBlend);
        c.drawer.FillCircle(MPoint{15, 24}, 2, white, kAlphaBlend);
        break;
    }
    MBitmap out(MSize{32, 32});
    out.Assign(c.bitmap);
    return out;
}

void PutU32(std::string& out, uint32_t v)
{
    for (int32_t i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string EncodeMask(const MAlphaMask& mask)
{
    std::string out = "MASK";
    PutU32(out, uint32_t(mask.GetWidth()));
    PutU32(out, uint32_t(mask.GetHeight()));
    PutU32(out, 0);
    PutU32(out, 0);
    out.append(reinterpret_cast<const char*>(mask.GetCoverage()), size_t(mask.GetWidth()) * size_t(mask.GetHeight()));
    return out;
}

std::string CheckMask(int32_t state)
{
    Canvas c(12, 12);
    const MColor ink = Grey(255);
    c.drawer.Rectangle(MRect{0, 0, 11, 11}, ink, kCopy);
    if (state == 1)
    {
        ThickLine(c, {2.5, 6}, {5, 8.5}, 2, ink);
        ThickLine(c, {5, 8.5}, {9.5, 3}, 2, ink);
    }
    else if (state == 2)
        c.drawer.FillRectangle(MRect{3, 5, 8, 6}, ink, kCopy);
    MAlphaMask mask;
    mask.SetSize(MSize{12, 12});
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x)
            mask.At(x, y) = c.bitmap.Pixel(x, y).a;
    return EncodeMask(mask);
}

MBitmap Button(bool clicked)
{
    Canvas c(24, 24);
    if (clicked)
        Panel(c, c.All(), 5, Grey(60), Grey(120), Grey(150));
    else
        Panel(c, c.All(), 5, Grey(60), Grey(180), Grey(130));
    MBitmap out;
    out.Assign(c.bitmap);
    return out;
}

MBitmap CheckBox(int32_t state, bool radio)
{
    Canvas c(14, 14);
    if (radio)
    {
        c.drawer.FillCircle(MPoint{6, 6}, 6, Grey(60), kAlphaBlend);
        c.drawer.FillCircle(MPoint{6, 6}, 5, Grey(200), kAlphaBlend);
        if (state == 1)
            c.drawer.FillCircle(MPoint{6, 6}, 3, Grey(40), kAlphaBlend);
        else if (state == 2)
            c.drawer.FillCircle(MPoint{6, 6}, 3, Grey(140), kAlphaBlend);
    }
    else
    {
        Panel(c, c.All(), 3, Grey(60), Grey(215), Grey(180));
        if (state == 1)
        {
            ThickLine(c, {3, 7}, {6, 10}, 2, Grey(30));
            ThickLine(c, {6, 10}, {11, 3}, 2, Grey(30));
        }
        else if (state == 2)
            c.drawer.FillRectangle(MRect{3, 6, 10, 7}, Grey(90), kAlphaBlend);
    }
    MBitmap out;
    out.Assign(c.bitmap);
    return out;
}

MBitmap Track(int32_t w, int32_t h, bool filled)
{
    Canvas c(w, h);
    if (filled)
        Panel(c, c.All(), 3, Grey(70), Grey(230), Grey(190));
    else
        Panel(c, c.All(), 3, Grey(40), Grey(70), Grey(95));
    MBitmap out;
    out.Assign(c.bitmap);
    return out;
}

MBitmap Pointer(int32_t w, int32_t h)
{
    Canvas c(w, h);
    Panel(c, c.All(), 3, Grey(40), Grey(245), Grey(200));
    MBitmap out;
    out.Assign(c.bitmap);
    return out;
}

// A ring drawn over the arc's sweep by the painter: the full ring, light.
MBitmap KnobArc(int32_t side, int32_t thickness)
{
    Canvas c(side, side);
    const MPoint centre{side / 2, side / 2};
    const int32_t radius = side / 2 - 1;
    c.drawer.FillCircle(centre, radius, Grey(235), kAlphaBlend);
    c.drawer.FillCircle(centre, radius - thickness, MColor{}, kCopy);
    MBitmap out;
    out.Assign(c.bitmap);
    return out;
}

// The knob body: a dark groove ring around a shaded cap.
MBitmap KnobBackground(int32_t side, int32_t thickness, int32_t cap)
{
    Canvas c(side, side);
    const MPoint centre{side / 2, side / 2};
    const int32_t radius = side / 2 - 1;
    c.drawer.FillCircle(centre, radius, Grey(45), kAlphaBlend);
    c.drawer.FillCircle(centre, radius - thickness, MColor{}, kCopy);
    c.drawer.FillCircle(centre, radius - thickness - 2, Grey(cap), kAlphaBlend);
    c.drawer.FillCircle(MPoint{centre.x, centre.y - 1}, radius - thickness - 4, Grey(cap + 25), kAlphaBlend);
    MBitmap out;
    out.Assign(c.bitmap);
    return out;
}

MBitmap Splitter(bool vertical)
{
    const int32_t w = vertical ? 6 : 24, h = vertical ? 24 : 6;
    Canvas c(w, h);
    for (int32_t i = 0; i < 3; ++i)
    {
        const MPoint p = vertical ? MPoint{2, 8 + 4 * i} : MPoint{8 + 4 * i, 2};
        c.drawer.FillRectangle(MRect{p.x, p.y, p.x + 1, p.y + 1}, Grey(160), kCopy);
    }
    MBitmap out;
    out.Assign(c.bitmap);
    return out;
}

MBitmap Rotated(MBitmap bitmap)
{
    bitmap.RotateClockwise();
    return bitmap;
}

// --- storage ---

std::string Compress(const std::string& raw)
{
    MMemoryStream target;
    MZlibStream zlib;
    zlib.Attach(&target, true, 91);
    zlib.Write(raw.data(), int64_t(raw.size()));
    zlib.Finish();
    zlib.Detach();
    return std::string(reinterpret_cast<const char*>(target.GetData()), size_t(target.GetSize()));
}

struct Image
{
    const char* id;
    std::function<std::string()> make;
};

std::string Tga(const MBitmap& bitmap)
{
    MMemoryStream stream;
    TGAWrite(bitmap, stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

std::vector<Image> Images()
{
    return {
        {"bitmapyes", [] { return Tga(MessageBitmap(0)); }},
        {"bitmapno", [] { return Tga(MessageBitmap(1)); }},
        {"bitmapnotice", [] { return Tga(MessageBitmap(2)); }},
        {"bitmapquestion", [] { return Tga(MessageBitmap(3)); }},
        {"bitmapexclamation", [] { return Tga(MessageBitmap(4)); }},
        {"controlcheckboxoff", [] { return CheckMask(0); }},
        {"controlcheckboxon", [] { return CheckMask(1); }},
        {"controlcheckboxgrayed", [] { return CheckMask(2); }},
        {"buttonimagenormal", [] { return Tga(Button(false)); }},
        {"buttonimageclicked", [] { return Tga(Button(true)); }},
        {"checkboxonnormal", [] { return Tga(CheckBox(1, false)); }},
        {"checkboxoffnormal", [] { return Tga(CheckBox(0, false)); }},
        {"checkboxgrayednormal", [] { return Tga(CheckBox(2, false)); }},
        {"radiobuttononnormal", [] { return Tga(CheckBox(1, true)); }},
        {"radiobuttonoffnormal", [] { return Tga(CheckBox(0, true)); }},
        {"radiobuttongrayednormal", [] { return Tga(CheckBox(2, true)); }},
        {"trackerimagenormal", [] { return Tga(Track(24, 8, false)); }},
        {"trackerselectornormal", [] { return Tga(Track(24, 8, true)); }},
        {"trackerpointernormal", [] { return Tga(Pointer(10, 16)); }},
        {"vtrackerimagenormal", [] { return Tga(Rotated(Track(24, 8, false))); }},
        {"vtrackerselectornormal", [] { return Tga(Rotated(Track(24, 8, true))); }},
        {"vtrackerpointernormal", [] { return Tga(Rotated(Pointer(10, 16))); }},
        {"progressbarimagenormal", [] { return Tga(Track(24, 12, false)); }},
        {"progressbarselectornormal", [] { return Tga(Track(24, 12, true)); }},
        {"knobimagearcnormal", [] { return Tga(KnobArc(40, 4)); }},
        {"knobimagebackgroundnormal", [] { return Tga(KnobBackground(40, 4, 150)); }},
        {"knobindisplayimagearcnormal", [] { return Tga(KnobArc(40, 3)); }},
        {"knobindisplayimagebackgroundnormal", [] { return Tga(KnobBackground(40, 3, 110)); }},
        {"rotatorimagearcnormal", [] { return Tga(KnobArc(24, 3)); }},
        {"rotatorimagebackgroundnormal", [] { return Tga(KnobBackground(24, 3, 150)); }},
        {"rotatorindisplayimagearcnormal", [] { return Tga(KnobArc(24, 2)); }},
        {"rotatorindisplayimagebackgroundnormal", [] { return Tga(KnobBackground(24, 2, 110)); }},
        {"splittervimagenormal", [] { return Tga(Splitter(true)); }},
        {"splitterhimagenormal", [] { return Tga(Splitter(false)); }},
    };
}

std::string Narrow(const MString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.Length(); ++i)
        out += char(text[i] < 128 ? text[i] : '?');
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: thrumwell-make-style <in.xml> <out.cpp>\n");
        return 2;
    }
    try
    {
        MXMLItem tree;
        tree.LoadFile(MString::FromCString(argv[1]));
        MResourceLibrary library;
        library.SwapContent(tree);
        MXMLItem* list = library.GetOrAddSubItem(MString("resources"));
        list->ClearSubItems();
        std::string data;
        auto add = [&](const std::string& id, const std::string& raw)
        {
            const std::string stored = Compress(raw);
            MXMLItem* item = list->AddSubItem(MString::FromCString(("resource" + id).c_str()));
            item->SetAttributeInt(MXMLKey(MString("compressed")), 1);
            item->SetAttributeText(MXMLKey(MString("id")), MString::FromCString(id.c_str()));
            item->SetAttributeInt(MXMLKey(MString("offset")), int32_t(data.size()));
            item->SetAttributeInt(MXMLKey(MString("size")), int32_t(stored.size()));
            data += stored;
        };
        for (const Image& image : Images())
            add(image.id, image.make());
        // The standard icons in two sets (13 and 26 pixels) and the cursor images.
        for (int32_t i = 0; i < kStdIconCount; ++i)
            for (const auto& [set, side] : {std::pair{"small", 13}, std::pair{"large", 26}})
            {
                MAlphaMask icon;
                MakeStdIcon(i, side, icon);
                add(std::string("stdicon") + set + std::to_string(i), EncodeMask(icon));
            }
        for (int32_t kind = 0; kind < kStdCursorCount; ++kind)
            add("stdcursor" + std::to_string(kind), Tga(MakeStdCursor(kind)));
        library.SetData(data.data(), int64_t(data.size()));
        MMemoryStream bytes;
        library.Save(bytes);

        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << "// Generated by thrumwell-make-style from " << argv[1] << "; do not edit.\n"
            << "#include <cstdint>\n"
            << "extern const unsigned char kBuiltInStyleData[];\n"
            << "extern const int32_t kBuiltInStyleSize;\n"
            << "const unsigned char kBuiltInStyleData[] = {";
        const uint8_t* bytesData = bytes.GetData();
        for (int64_t i = 0; i < bytes.GetSize(); ++i)
            out << (i % 20 == 0 ? "\n    " : "") << unsigned(bytesData[i]) << ",";
        out << "\n};\nconst int32_t kBuiltInStyleSize = " << bytes.GetSize() << ";\n";
        out.close();
        if (!out)
        {
            std::fprintf(stderr, "thrumwell-make-style: could not write %s\n", argv[2]);
            return 1;
        }
    }
    catch (const MException& e)
    {
        std::fprintf(stderr, "thrumwell-make-style: %s: %s\n", argv[1], Narrow(e.GetMessage()).c_str());
        return 1;
    }
    return 0;
}
