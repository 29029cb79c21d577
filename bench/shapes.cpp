// The drawn shapes in AlphaBlend over an 800 x 600 target beside cairo drawing the same shapes
// into an ARGB32 image surface in the same run; ratio = ours / cairo. "lines": 500
// anti-aliased one-pixel lines at sub-pixel ends (cairo strokes each with width 1);
// "discs": 200 anti-aliased filled circles of radius 24; "polygons": 100 filled five-pointed
// stars, non-zero winding (cairo without anti-aliasing, as ours has none).
#include "AnchorRatio.h"

#include "graphics/raster/MBitmap.h"
#include "graphics/drawer/MShapeKernels.h"

#include <cairo.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kWidth = 800, kHeight = 600;
// Alpha 160 of 255 is about 0.63, so each shape has to be mixed with what lies beneath it and
// cannot simply overwrite it.
constexpr MColor kColour{40, 120, 220, 160};

// Holds both drawing targets and a generator with a fixed seed, so each run draws the same shapes.
// It owns the two cairo handles and frees them in its destructor, so it must not be copied.
struct Scene
{
    MBitmap target{MSize{kWidth, kHeight}};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    // Members are initialised in the order they are declared, so surface has to stay above cr.
    cairo_t* cr = cairo_create(surface);
    std::mt19937 random{7};

    Scene()
    {
        target.Fill(MColor{90, 80, 70, 255});
        cairo_set_source_rgba(cr, kColour.r / 255.0, kColour.g / 255.0, kColour.b / 255.0, kColour.a / 255.0);
        cairo_set_line_width(cr, 1.0);
    }
    ~Scene()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }
};

void BM_Lines(benchmark::State& state)
{
    Scene scene;
    std::vector<std::pair<MPointF, MPointF>> lines;
    for (int i = 0; i < 500; ++i)
        lines.emplace_back(MPointF{scene.Uniform(0, kWidth - 1), scene.Uniform(0, kHeight - 1)},
                           MPointF{scene.Uniform(0, kWidth - 1), scene.Uniform(0, kHeight - 1)});
    const auto ours = [&] {
        for (const auto& [a, b] : lines)
            kLineFKernels[size_t(MBlendMode::AlphaBlend)](scene.target, a, b, &kColour);
        benchmark::ClobberMemory();
    };
    const auto anchor = [&] {
        for (const auto& [a, b] : lines)
        {
            // cairo puts whole coordinates on pixel corners, so half a pixel moves each end to the
            // pixel's centre: (10, 20) becomes (10.5, 20.5).
            cairo_move_to(scene.cr, a.x + 0.5, a.y + 0.5);
            cairo_line_to(scene.cr, b.x + 0.5, b.y + 0.5);
            // Stroking also clears the path, so each line is blended on its own and crossings are
            // blended twice, which one stroke over a joined path would not do.
            cairo_stroke(scene.cr);
        }
        // Flushing makes cairo finish any pending drawing to the surface, so that work is counted
        // in its time.
        cairo_surface_flush(scene.surface);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    // The loop above runs our side alone; cairo's drawing is reached only through the anchor
    // passed here.
    ReportAnchorRatio(state, ours, anchor);
    state.SetLabel("lines");
}

void BM_Discs(benchmark::State& state)
{
    Scene scene;
    std::vector<MPoint> centres;
    // Centres may lie right at the border, so some discs reach past the target and both sides have
    // to clip them.
    for (int i = 0; i < 200; ++i)
        centres.push_back(MPoint{int32_t(scene.Uniform(0, kWidth)), int32_t(scene.Uniform(0, kHeight))});
    const auto ours = [&] {
        for (const MPoint& c : centres)
            kFillCircleKernels[size_t(MBlendMode::AlphaBlend)](scene.target, c, 24, kColour);
        benchmark::ClobberMemory();
    };
    const auto anchor = [&] {
        for (const MPoint& c : centres)
        {
            // Radius 24 around a centre pixel spans 49 pixels, hence 24.5 here: c.x = 100 covers
            // 76 to 125 in cairo's coordinates, which is pixels 76 to 124.
            cairo_arc(scene.cr, c.x + 0.5, c.y + 0.5, 24.5, 0.0, 2 * M_PI);
            cairo_fill(scene.cr);
        }
        cairo_surface_flush(scene.surface);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.SetLabel("discs");
}

void BM_Polygons(benchmark::State& state)
{
    Scene scene;
    cairo_set_antialias(scene.cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(scene.cr, CAIRO_FILL_RULE_WINDING);
    std::vector<std::vector<std::pair<int64_t, int64_t>>> stars;
    for (int i = 0; i < 100; ++i)
    {
        // The margin equals the star's radius, so no star crosses the border and clipping plays no
        // part.
        const double cx = scene.Uniform(40, kWidth - 40), cy = scene.Uniform(40, kHeight - 40);
        std::vector<std::pair<int64_t, int64_t>> star;
        for (int k = 0; k < 5; ++k)
        {
            // Steps of 144 degrees visit every second tip, which makes the outline cross itself.
            // The middle is wound twice, so the non-zero rule fills it where even-odd would leave
            // a hole.
            const double angle = k * 4 * M_PI / 5;
            // Corners are cut to whole pixels once, and both sides use the result. A centre of
            // (100, 100) gives (100, 60) for k = 0 and (123, 132) for k = 1.
            star.emplace_back(int64_t(cx + 40 * std::sin(angle)), int64_t(cy - 40 * std::cos(angle)));
        }
        stars.push_back(std::move(star));
    }
    const auto ours = [&] {
        for (const auto& star : stars)
            kFillPolygonKernels[size_t(MBlendMode::AlphaBlend)](scene.target, star.data(), star.size(),
                                                                kColour);
        benchmark::ClobberMemory();
    };
    const auto anchor = [&] {
        for (const auto& star : stars)
        {
            cairo_move_to(scene.cr, double(star[0].first), double(star[0].second));
            for (size_t k = 1; k < star.size(); ++k)
                cairo_line_to(scene.cr, double(star[k].first), double(star[k].second));
            cairo_close_path(scene.cr);
            cairo_fill(scene.cr);
        }
        cairo_surface_flush(scene.surface);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.SetLabel("polygons");
}
} // namespace

BENCHMARK(BM_Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Discs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Polygons)->Unit(benchmark::kMicrosecond);
