// One scene at 1200 x 960 drawn by the OpenGL drawer on Mesa's llvmpipe (surfaceless EGL, a
// framebuffer frame, glFinish before the frame ends so the rasteriser's work is counted) and
// by the software drawer into a bitmap, alternating in the same run. The scene: a background
// and 40 bitmap blits (24 plain, 8 stretched, 8 patterns), 12 lines of text, 1,000 one-pixel
// lines and 60 filled polygons, all AlphaBlend. Reported: frames per second of each
// ("gl_fps", "software_fps") and "ratio" = software frame time / GL frame time (above 1: GL
// is faster).
//
// BM_PolygonSpansAgainstGLPolygon: 200 convex hexagons (radius 20 to 120) filled by the OpenGL
// drawer (the software drawer's scan-line spans, one quad each) and the same outlines sent to
// GL as one GL_POLYGON each (the way the drawer filled them before; right for convex ones
// only), alternating in the same run. Reported: "spans_ms" and "polygon_ms" per frame, and
// "ratio" = spans time / polygon time (above 1: the spans are slower).
//
// BM_GraphStripAgainstSpans: 20 jagged 1,000-point spectra over the frame's width, drawn by the
// OpenGL drawer's graph strip and, as the anchor, filled as the same closed outline through the
// drawer's polygon spans (one quad per span), alternating in the same run. Reported:
// "strip_ms", "spans_ms" per frame and "ratio" = strip time / spans time (below 1: the strip is
// faster).
#include "core/streams/MMemoryStream.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "windowing/gl/MDrawerOpenGL.h"
#include "windowing/gl/MOpenGLShared.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
// The GL frame, the software bitmap and the random coordinates all use this size, so both drawers
// cover the same pixels.
constexpr int32_t kWidth = 1200, kHeight = 960;

// Holds all the input of one frame, built once before any timing. Draw takes the drawer's base
// class, so both drawers receive the same calls in the same order.
struct Scene
{
    MBitmap background{MSize{kWidth, kHeight}};
    std::vector<MBitmap> pictures;
    MFont font;
    // Stays false when the font file can't be read; Draw then leaves the text out for both
    // drawers, and the comparison remains even.
    bool hasFont = false;
    std::vector<std::pair<MPointF, MPointF>> lines;
    std::vector<MPointArray> polygons;

    Scene()
    {
        // A fixed seed repeats the same lines and polygons in each run with the same standard
        // library. The draws share one generator, so adding or reordering them changes everything
        // drawn later.
        std::mt19937 random(11);
        const auto uniform = [&](double lo, double hi) {
            return std::uniform_real_distribution<double>(lo, hi)(random);
        };
        // The divisors keep the gradient within a byte: 1199 / 5 and 959 / 4 both give 239.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                background.Pixel(x, y) = MColor{uint8_t(x / 5), uint8_t(y / 4), 90, 255};
        for (int32_t i = 0; i < 8; ++i)
        {
            // The reference is good only until the next emplace_back, which may move the vector's
            // elements, so it is used within this pass alone. Sizes run from 96 x 64 to 152 x 92.
            MBitmap& b = pictures.emplace_back(MSize{96 + i * 8, 64 + i * 4});
            // The colour products may pass 255 and wrap in the byte casts, which only adds
            // pattern. Alpha runs from 128 to 255 across each 128 columns, so blending has real
            // work to do.
            for (int32_t y = 0; y < b.GetHeight(); ++y)
                for (int32_t x = 0; x < b.GetWidth(); ++x)
                    b.Pixel(x, y) = MColor{uint8_t(x * 3 + i * 20), uint8_t(y * 5), uint8_t(i * 30),
                                           uint8_t(128 + (x & 127))};
        }
        for (int32_t i = 0; i < 1000; ++i)
            lines.emplace_back(MPointF{uniform(0, kWidth - 1), uniform(0, kHeight - 1)},
                               MPointF{uniform(0, kWidth - 1), uniform(0, kHeight - 1)});
        for (int32_t i = 0; i < 60; ++i)
        {
            MPointArray& p = polygons.emplace_back();
            // The centre keeps 60 pixels from each edge and the radius stays below 60, so every
            // hexagon lies inside the frame.
            const double cx = uniform(60, kWidth - 60), cy = uniform(60, kHeight - 60), r = uniform(20, 60);
            for (int32_t k = 0; k < 6; ++k)
                p.Add(MPoint{int32_t(cx + r * std::cos(k * M_PI / 3)),
                             int32_t(cy + r * std::sin(k * M_PI / 3))});
        }
        MFont::InitializeLibrary();
        std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        // A file that fails to open yields an empty string here, not an error. The extra
        // parentheses round the first iterator stop the line from being parsed as a function
        // declaration.
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!bytes.empty())
        {
            MMemoryStream stream;
            stream.Write(bytes.data(), int64_t(bytes.size()));
            // The write moved the position to the end; the font has to be read from the first
            // byte.
            stream.Seek(0, 0);
            font.SetFromStream(stream, false, false, 15, 0);
            hasFont = true;
        }
    }

    void Draw(MDrawer& d)
    {
        const int32_t blend = int32_t(MBlendMode::AlphaBlend);
        // Drawn first and in Copy mode over the whole frame, so nothing of the previous frame
        // shows through. The software bitmap is reused without being cleared and relies on this.
        // Rectangles include their right and bottom edges, hence the - 1.
        d.BitBlt(MRect{0, 0, kWidth - 1, kHeight - 1}, &background, MPoint{0, 0}, 255,
                 int32_t(MBlendMode::Copy));
        for (int32_t i = 0; i < 24; ++i)
        {
            const MBitmap& b = pictures[size_t(i % 8)];
            // Three rows of eight: i = 10 falls in column 2 of row 1, at x = 290, y = 110.
            const int32_t x = (i % 8) * 140 + 10, y = (i / 8) * 100 + 10;
            d.BitBlt(MRect{x, y, x + b.GetWidth() - 1, y + b.GetHeight() - 1}, &b, MPoint{0, 0}, 230, blend);
        }
        for (int32_t i = 0; i < 8; ++i)
        {
            const MBitmap& b = pictures[size_t(i)];
            // Each target is 130 x 101 pixels, edges included. All pictures grow in height, while
            // the three widest (136, 144 and 152) shrink in width, so both directions of scaling
            // are drawn.
            d.StretchBlt(MRect{i * 140 + 10, 320, i * 140 + 139, 420}, &b,
                         MRect{0, 0, b.GetWidth() - 1, b.GetHeight() - 1}, 200, blend);
            // Repeats the picture's top left 32 x 32 corner over an area of 130 x 131.
            d.PatBlt(MRect{i * 140 + 10, 430, i * 140 + 139, 560}, &b, MRect{0, 0, 31, 31}, 200, blend);
        }
        if (hasFont)
            for (int32_t line = 0; line < 12; ++line)
                d.DrawAlignedText(&font, MRect{20, 580 + line * 30, 1180, 610 + line * 30},
                                  MString("The quick brown fox jumps over the lazy dog, 0123456789 times."),
                                  0, MColor{240, 240, 240, 255}, blend);
        const MPen pen{MColor{40, 200, 250, 160}, 1, blend};
        for (const auto& [a, b] : lines)
            d.Line(a, b, pen);
        for (MPointArray& p : polygons)
            d.FillPolygon(p, MColor{200, 60, 120, 140}, blend, MPoint{0, 0});
    }
};

void BM_SceneGLAgainstSoftware(benchmark::State& state)
{
    Scene scene;
    MDrawerOpenGL gl;
    // InitWindow is tried only once the context exists. If either fails, the benchmark reports an
    // error and ends before anything is drawn.
    if (!gl.CreateContext(nullptr, 0) || !gl.InitWindow(nullptr))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // The drawer below is given a pointer to this bitmap, so the bitmap is declared first and
    // outlives it.
    MBitmap target(MSize{kWidth, kHeight});
    MDrawerToMBitmap software(&target);
    using Clock = std::chrono::steady_clock;
    const auto glFrame = [&] {
        gl.BeginFrame(kWidth, kHeight, 1.0, 1.0);
        scene.Draw(gl);
        glFinish();
        gl.EndFrame();
    };
    const auto softwareFrame = [&] {
        // Sets the clip to the full frame before each pass, so no frame depends on the clip left
        // by the one before.
        software.SetClipRect(MRect{0, 0, kWidth - 1, kHeight - 1});
        scene.Draw(software);
        // Makes the compiler treat the pixels as read, so the drawing can't be dropped as unused.
        benchmark::ClobberMemory();
    };
    glFrame(); // uploads happen once, not per frame
    std::vector<double> glTimes, softwareTimes;
    for (auto _ : state)
    {
        // The drawers take turns within each pass, so a slow spell of the machine touches both. t1
        // ends one measurement and starts the other.
        const auto t0 = Clock::now();
        glFrame();
        const auto t1 = Clock::now();
        softwareFrame();
        const auto t2 = Clock::now();
        glTimes.push_back(std::chrono::duration<double>(t1 - t0).count());
        softwareTimes.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    std::sort(glTimes.begin(), glTimes.end());
    std::sort(softwareTimes.begin(), softwareTimes.end());
    // The median keeps a few slow frames from shifting the result. With 30 sorted samples, index
    // 15 is the upper of the two middle ones; the fixed iteration count ensures the vectors aren't
    // empty.
    const double glMedian = glTimes[glTimes.size() / 2],
                 softwareMedian = softwareTimes[softwareTimes.size() / 2];
    state.counters["gl_fps"] = 1.0 / glMedian;
    state.counters["software_fps"] = 1.0 / softwareMedian;
    // With medians of 20 ms for software and 10 ms for GL this gives 2.
    state.counters["ratio"] = softwareMedian / glMedian;
    gl.ReleaseContext();
    ReleaseOpenGL();
}
// The count is fixed because the results come from the function's own clock readings, not from the
// library's search for a stable run time.
BENCHMARK(BM_SceneGLAgainstSoftware)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_PolygonSpansAgainstGLPolygon(benchmark::State& state)
{
    MDrawerOpenGL gl;
    if (!gl.CreateContext(nullptr, 0) || !gl.InitWindow(nullptr))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::mt19937 random(5);
    const auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    std::vector<MPointArray> polygons(200);
    for (MPointArray& p : polygons)
    {
        const double cx = uniform(120, kWidth - 120), cy = uniform(120, kHeight - 120), r = uniform(20, 120);
        for (int32_t k = 0; k < 6; ++k)
            p.Add(MPoint{int32_t(cx + r * std::cos(k * M_PI / 3)), int32_t(cy + r * std::sin(k * M_PI / 3))});
    }
    const MColor colour{200, 60, 120, 140};
    const int32_t blend = int32_t(MBlendMode::AlphaBlend);
    using Clock = std::chrono::steady_clock;
    // Draws and times one whole frame. Both ways share the frame set-up, the glFinish and the
    // clock readings, so the difference between them lies in how the outlines are filled.
    const auto frame = [&](bool spans) {
        const auto t0 = Clock::now();
        gl.BeginFrame(kWidth, kHeight, 1.0, 1.0);
        for (MPointArray& p : polygons)
            if (spans)
                gl.FillPolygon(p, colour, blend, MPoint{0, 0});
            else if (gl.BeginShape(colour, blend))
            {
                // Colour and blending went to BeginShape, so only the corners are sent here; an
                // outline for which it returns false is skipped.
                glBegin(GL_POLYGON);
                for (int32_t i = 0; i < p.GetCount(); ++i)
                    glVertex2i(p[i].x, p[i].y);
                glEnd();
            }
        // GL calls may return before the drawing is done; waiting here brings that work inside the
        // measured time.
        glFinish();
        gl.EndFrame();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // One untimed frame of each kind, so that first-use costs stay out of the samples.
    frame(true);
    frame(false);
    std::vector<double> spanTimes, polygonTimes;
    for (auto _ : state)
    {
        spanTimes.push_back(frame(true));
        polygonTimes.push_back(frame(false));
    }
    std::sort(spanTimes.begin(), spanTimes.end());
    std::sort(polygonTimes.begin(), polygonTimes.end());
    const double spansMedian = spanTimes[spanTimes.size() / 2];
    const double polygonMedian = polygonTimes[polygonTimes.size() / 2];
    // The clock gives seconds: a median of 0.004 is reported as 4.
    state.counters["spans_ms"] = spansMedian * 1000.0;
    state.counters["polygon_ms"] = polygonMedian * 1000.0;
    state.counters["ratio"] = spansMedian / polygonMedian;
    gl.ReleaseContext();
    ReleaseOpenGL();
}
BENCHMARK(BM_PolygonSpansAgainstGLPolygon)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_GraphStripAgainstSpans(benchmark::State& state)
{
    MDrawerOpenGL gl;
    if (!gl.CreateContext(nullptr, 0) || !gl.InitWindow(nullptr))
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> level(0.0, 1.0);
    const int32_t baseY = kHeight - 20;
    // The two vectors run in parallel: outlines[g] is curves[g] closed along the base line.
    std::vector<MPointFArray> curves(20), outlines(20);
    for (size_t g = 0; g < curves.size(); ++g)
    {
        for (int32_t i = 0; i < 1000; ++i)
        {
            // 1,000 points have 999 gaps between them, so x runs from 10 to exactly 1190, leaving
            // 10 pixels at each side.
            const double x = 10.0 + i * (kWidth - 20) / 999.0;
            // A slow wave between 0 and 1 that scales the noise. One period is about 483 points,
            // so each curve swells roughly twice.
            const double swell = 0.5 + 0.5 * std::sin(i * 0.013);
            // Each curve starts 30 pixels below the one before. A fresh random factor for every
            // point makes neighbouring points jump, which gives the jagged shape.
            const double y = 40.0 + 30.0 * double(g) + (kHeight - 400) * swell * level(random);
            curves[g].Add(MPointF{x, y});
            outlines[g].Add(MPointF{x, y});
        }
        // The outline goes on from the last curve point down to the base line at the right, then
        // along it to the left. Swapping these two points would run an edge diagonally across the
        // shape. It ends up with 1,002 points.
        outlines[g].Add(MPointF{curves[g][999].x, double(baseY)});
        outlines[g].Add(MPointF{curves[g][0].x, double(baseY)});
    }
    MGraphColors colours;
    // Both colours are equal so that the strip is painted in the same single colour that
    // FillPolygon gets.
    colours.color1 = colours.color2 = MColor{60, 200, 120, 120};
    const int32_t blend = int32_t(MBlendMode::AlphaBlend);
    using Clock = std::chrono::steady_clock;
    const auto frame = [&](bool strip) {
        const auto t0 = Clock::now();
        gl.BeginFrame(kWidth, kHeight, 1.0, 1.0);
        for (size_t g = 0; g < curves.size(); ++g)
            if (strip)
                gl.PaintHorizontalGraph(curves[g], baseY, colours, blend, MPoint{0, 0});
            else
                gl.FillPolygon(outlines[g], colours.color1, blend, MPoint{0, 0});
        glFinish();
        gl.EndFrame();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // Both ways are drawn once before the timing starts, and their times are thrown away.
    frame(true);
    frame(false);
    std::vector<double> stripTimes, spanTimes;
    for (auto _ : state)
    {
        stripTimes.push_back(frame(true));
        spanTimes.push_back(frame(false));
    }
    std::sort(stripTimes.begin(), stripTimes.end());
    std::sort(spanTimes.begin(), spanTimes.end());
    const double stripMedian = stripTimes[stripTimes.size() / 2];
    const double spansMedian = spanTimes[spanTimes.size() / 2];
    state.counters["strip_ms"] = stripMedian * 1000.0;
    state.counters["spans_ms"] = spansMedian * 1000.0;
    // The strip is on top here, so a strip of 3 ms against spans of 6 ms gives 0.5.
    state.counters["ratio"] = stripMedian / spansMedian;
    // Comes after the last GL call, and before the shared release that follows.
    gl.ReleaseContext();
    ReleaseOpenGL();
}
BENCHMARK(BM_GraphStripAgainstSpans)->Iterations(30)->Unit(benchmark::kMillisecond);
} // namespace
