/*
 * Renders content into a bitmap and keeps a list of the requests, so that a test can check pixels
 * and calls alike. Fonts, colours and metrics come from public arrays that a test may change, and
 * icon lookups are logged by index. Each drawing override appends a DrawCall with the arguments it
 * received and then hands them to MDrawerToMBitmap, which does the drawing. The font library must
 * be running before the fonts are loaded and may stop only after they are gone, which the
 * constructor and destructor take care of.
 */
#pragma once
// A software drawer with a small style of its own for content tests: DejaVu Sans Mono fonts
// (so widths count characters), five colours, numbered metrics, square icons and bitmaps.
// Every call of the drawing operations the content uses is recorded.

#include "core/streams/MMemoryStream.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace thrumwell::test
{

// The tag in what is the one Calls searches for. Only gradients fill second, and a stretched
// bitmap, which has no colour, stores its opacity in the alpha of colour.
struct DrawCall
{
    std::string what;
    MRect rect;
    MColor colour;
    MColor second;
};

// The canvas is a base so that it exists before the drawer that points to it.
struct StyleCanvas
{
    MBitmap canvas;
};

// Bases are built in the order written and destroyed in reverse, so StyleCanvas has to stay first
// for the drawer to go before the bitmap it points to.
class StyleDrawer : private StyleCanvas, public MDrawerToMBitmap
{
public:
    // Font i has size kSizes[i]; -1 is the drawer's own font, font 0.
    static constexpr int32_t kSizes[8] = {12, 12, 12, 10, 16, 20, 24, 28};

    // Draws into its own canvas of 1200 x 400 unless given a target.
    explicit StyleDrawer(MBitmap* target = nullptr) : MDrawerToMBitmap(target ? target : &canvas)
    {
        // A target passed in by the caller keeps its own size and content.
        if (!target)
            canvas.SetSize(MSize{1200, 400});
        MFont::InitializeLibrary();
        const std::string bytes = ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
        for (int32_t i = 0; i < 8; ++i)
        {
            // Every font gets a fresh stream with the whole file, rewound to the start so that
            // loading begins at the first byte.
            MMemoryStream stream;
            stream.Write(bytes.data(), int64_t(bytes.size()));
            stream.Seek(0, 0);
            fonts[i] = std::make_unique<MFont>();
            fonts[i]->SetFromStream(stream, false, false, kSizes[i], 0);
        }
        // Numbering from 100 makes a metric recognisable in a result: index 25 gives 125. The
        // first four are then replaced by small values.
        for (int32_t i = 0; i < 200; ++i)
            metrics[i] = 100 + i;
        metrics[0] = metrics[1] = 3;
        metrics[2] = metrics[3] = 2;
        icon.SetSize(MSize{10, 10});
        icon.Fill(255);
        bitmap.SetSize(MSize{12, 8});
        bitmap.Fill(MColor::FromRGBA(0, 0, 255));
    }
    ~StyleDrawer() override
    {
        // Members are destroyed after the destructor body has run, so the fonts must be released
        // by hand before the library shuts down.
        for (auto& font : fonts)
            font.reset();
        MFont::ShutdownLibrary();
    }

    MFont* GetFont(int32_t index) override
    {
        if (index == -1)
            index = 0;
        return index >= 0 && index < 8 ? fonts[index].get() : nullptr;
    }
    MColor GetColor(int32_t index) override { return index >= 0 && index < 5 ? colours[index] : MColor{}; }
    int32_t GetMetric(int32_t index) override { return index >= 0 && index < 200 ? metrics[index] : 0; }
    // The index is logged but does not change the answer: each request gets the same mask, which
    // stays owned by the drawer.
    MAlphaMask* GetIcon(int32_t index) override
    {
        icons.push_back(index);
        return &icon;
    }
    MBitmap* GetBitmap(int32_t) override { return &bitmap; }

    void Rectangle(MRect rect, MColor colour, int32_t mode) override
    {
        calls.push_back({"Rectangle", rect, colour, {}});
        MDrawerToMBitmap::Rectangle(rect, colour, mode);
    }
    void FillRectangle(MRect rect, MColor colour, int32_t mode) override
    {
        calls.push_back({"Fill", rect, colour, {}});
        MDrawerToMBitmap::FillRectangle(rect, colour, mode);
    }
    void FillRectangleGradient(MRect rect, MColor start, MColor end, int32_t direction, int32_t mode) override
    {
        calls.push_back({"Gradient", rect, start, end});
        MDrawerToMBitmap::FillRectangleGradient(rect, start, end, direction, mode);
    }
    void AlphaMask(MRect dest, const MAlphaMask* mask, MPoint position, MColor colour, int32_t mode) override
    {
        calls.push_back({"Mask", dest, colour, {}});
        MDrawerToMBitmap::AlphaMask(dest, mask, position, colour, mode);
    }
    void DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags, MColor colour,
                         int32_t mode) override
    {
        calls.push_back({"Text", rect, colour, {}});
        MDrawerToMBitmap::DrawAlignedText(font, rect, text, flags, colour, mode);
    }
    // This override would hide the other StretchBlt overloads of the base, and the
    // using-declaration after it keeps them callable.
    void StretchBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode) override
    {
        calls.push_back({"Stretch", dest, MColor{0, 0, 0, alpha}, {}});
        MDrawerToMBitmap::StretchBlt(dest, source, sourceRect, alpha, mode);
    }
    using MDrawerToMBitmap::StretchBlt;

    std::vector<DrawCall> Calls(const std::string& what) const
    {
        std::vector<DrawCall> out;
        for (const DrawCall& call : calls)
            if (call.what == what)
                out.push_back(call);
        return out;
    }
    // In a monospaced font the advance of one letter is the advance of them all, so a text's width
    // is its length times this value.
    int32_t Advance() { return fonts[0]->Advance(fonts[0]->GetGlyph('a')->advanceX); }
    // The index goes straight into the array and must be 0 to 7; -1 is not mapped to font 0 as it
    // is in GetFont.
    int32_t LineHeight(int32_t index = 0) { return fonts[index]->GetFace()->GetLineHeight(); }

    std::unique_ptr<MFont> fonts[8];
    MColor colours[5] = {MColor::FromRGBA(200, 200, 200), MColor::FromRGBA(100, 100, 100, 255),
                         MColor::FromRGBA(255, 0, 0), MColor::FromRGBA(0, 255, 0),
                         MColor::FromRGBA(0, 0, 255)};
    int32_t metrics[200];
    MAlphaMask icon;
    MBitmap bitmap;
    std::vector<int32_t> icons;
    std::vector<DrawCall> calls;
};

} // namespace thrumwell::test
