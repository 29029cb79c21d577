// Glyph drawing with DejaVu Sans at 14 pixels beside FreeType in the same run; ratio = ours /
// anchor. The anchor renders each glyph with FT_Render_Glyph (from the loaded outline, with
// the face's hinting) and blends its coverage into the target with a plain per-pixel loop.
//   BM_CachedGlyph: one glyph drawn from the face's cache, in ns per glyph;
//   BM_TextGlyphs: 10,000 glyphs (80 lines of 125 characters) through the text output,
//                  layout included, against the anchor at the same pen positions.
#include "AnchorRatio.h"

#include "core/streams/MMemoryStream.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "graphics/drawer/MAlphaMaskKernels.h"
#include "graphics/drawer/MTextKernels.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <string>

namespace
{
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kPixels = 14, kLines = 80, kColumns = 125;
const MColor kInk{40, 40, 40, 255};

// Our font and FreeType's own face on the same file and size, and a target to draw on.
struct Fixture
{
    Fixture() : target(MSize{1600, 1280})
    {
        MFont::InitializeLibrary();
        std::ifstream in(kSans, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        MMemoryStream stream;
        stream.Write(bytes.data(), int64_t(bytes.size()));
        stream.Seek(0, 0);
        font.SetFromStream(stream, false, false, kPixels, 0);
        FT_Init_FreeType(&library);
        FT_New_Face(library, kSans, 0, &face);
        FT_Set_Char_Size(face, kPixels * 64, kPixels * 64, 0, 0);
        baseline = int32_t(face->size->metrics.ascender / 64);
        target.Fill(MColor{230, 220, 200, 255});
    }
    ~Fixture()
    {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        font.Clear();
        MFont::ShutdownLibrary();
    }

    // The anchor's glyph: FreeType renders the outline, a plain loop blends it at the pen.
    int32_t DrawWithFreeType(char c, int32_t pen, int32_t top)
    {
        FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(c)), FT_LOAD_FORCE_AUTOHINT);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        const FT_Bitmap& b = face->glyph->bitmap;
        const int32_t left = pen + face->glyph->bitmap_left, y0 = top + baseline - face->glyph->bitmap_top;
        for (int32_t y = 0; y < int32_t(b.rows); ++y)
        {
            const int32_t py = y0 + y;
            if (py < 0 || py >= target.GetHeight())
                continue;
            for (int32_t x = 0; x < int32_t(b.width); ++x)
            {
                const int32_t px = left + x;
                if (px >= 0 && px < target.GetWidth())
                    MBlendOperatorFor<MBlendMode::AlphaBlend>::Apply(
                        target.Pixel(px, py), kInk, MBlend::PointAlpha(kInk, b.buffer[y * b.pitch + x]));
            }
        }
        return int32_t(face->glyph->advance.x / 64);
    }

    MFont font;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int32_t baseline = 0;
    MBitmap target;
};

const char kText[] = "Thrumwell quickly jams five wobbly oscillators, 0123456789!";

void BM_CachedGlyph(benchmark::State& state)
{
    Fixture f;
    MFontFace& face = *f.font.GetFace();
    size_t next = 0;
    const auto ours = [&] {
        const MGlyph* glyph = face.GetGlyph(char16_t(kText[next]));
        next = (next + 1) % (sizeof kText - 1);
        if (glyph->mask)
        {
            MRect r{100 + glyph->left, 100 - glyph->top, 100 + glyph->left + glyph->mask->GetWidth() - 1,
                    100 - glyph->top + glyph->mask->GetHeight() - 1};
            kAlphaMaskKernels[size_t(MBlendMode::AlphaBlend)](f.target, r, *glyph->mask, MPoint{}, &kInk);
        }
        benchmark::ClobberMemory();
    };
    const auto anchor = [&] {
        f.DrawWithFreeType(kText[next], 100, 100 - f.baseline);
        next = (next + 1) % (sizeof kText - 1);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
}

void BM_TextGlyphs(benchmark::State& state)
{
    Fixture f;
    std::string line;
    while (line.size() < size_t(kColumns))
        line += kText;
    line.resize(size_t(kColumns));
    const MString text = MString::FromCString(line.c_str());
    const int32_t lineHeight = f.target.GetHeight() / kLines;
    const auto ours = [&] {
        for (int32_t row = 0; row < kLines; ++row)
        {
            const MRect r{0, row * lineHeight, f.target.GetWidth() - 1, (row + 1) * lineHeight - 1};
            kTextKernels[size_t(MBlendMode::AlphaBlend)](f.target, &r, text, f.font, 0, &kInk);
        }
        benchmark::ClobberMemory();
    };
    const auto anchor = [&] {
        for (int32_t row = 0; row < kLines; ++row)
        {
            int32_t pen = 0;
            for (char c : line)
                pen += f.DrawWithFreeType(c, pen, row * lineHeight);
        }
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.counters["ours_ns_per_glyph"] = state.counters["ours_ns"] / (kLines * kColumns);
    state.counters["anchor_ns_per_glyph"] = state.counters["anchor_ns"] / (kLines * kColumns);
}
} // namespace

BENCHMARK(BM_CachedGlyph);
BENCHMARK(BM_TextGlyphs)->Unit(benchmark::kMillisecond);
