// The product's editor under an Xvfb server the program starts, embedded in a host window as
// a Linux host shows it.
//   BM_EditorPaint/<percent>/<gl>: one full repaint of the window (every control invalidated
//     and painted, the background scaled, then presented), software drawer or OpenGL on
//     llvmpipe; the anchor is a memcpy of the window's pixels (ratio = ours / memcpy).
//   BM_EditorRepaintAgainstCairo/<percent>: the software drawer painting every control of the
//     laid-out editor into a bitmap (a repaint: its scaled copies of the skin kept), against
//     cairo replaying the same image blits, recorded from our paint, into an ARGB32 image
//     surface of the same size. The anchor's best use, as a cairo editor keeps its skin: each
//     blit's image scaled once to its size (cairo, bilinear) into a surface of its own, and
//     every paint blits those 1:1 with the same clips and alpha ("ratio"; goal at or below
//     0.8). Beside it cairo resampling the skin on every paint ("resample_ratio", bilinear).
//     A Copy blit (the opaque background) is painted with cairo's SOURCE operator, the others
//     with OVER. Every surface of either side starts on a page (see AlignedSurface). Text,
//     shapes and unscaled blits are ours alone (the anchor replays the stretched blits only).
//   BM_EditorFirstPaintAtNewSize/<percent>: the first paint after the editor took a size it never
//     had (a step of a resize drag, a zoom step): the software drawer painting every control into
//     a bitmap of the new size, against cairo (bilinear) resampling the same image blits of that
//     paint from the same skin images into a surface of the size, as a cairo editor without kept
//     copies paints any frame (operators and surfaces as in the repaint above). Sizes 2 px of
//     width apart from the percent's; "ratio" is the median over the sizes, with its spread.
//     Goal: at or below 1.5.
//   BM_EditorResizeDrag: a resize drag at 100 %: 40 frames, each 2 px wider than the last, each
//     resized, painted and presented through the window system as BM_EditorPaint presents it;
//     "max_frame_ms" is the slowest frame (goal: at or below 16) and "slowest_frame" its number,
//     "median_frame_ms" the median.
//   BM_EditorIdleCpuShare: the GUI thread's CPU share over 10 s with the editor open, its
//     timers served every 16 ms as a host's run loop does and the meters moving with audio
//     on another thread; the anchor is the same loop without an editor. Goal: under 1 % of a
//     core.

#include "AnchorRatio.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "gui/editor/MEditorRender.h"
#include "gui/editor/MEditorRootControl.h"
#include "gui/editor/MPluginEditor.h"
#include "graphics/text/MFont.h"
#include "plugin/MAudioPluginInterface.h"
#include "product/CustomPlugin.h"
#include "storage/settings/MGUIOptions.h"
#include "support/Xvfb.h"
#include "windowing/manager/MWindows.h"
#include "windowing/system/MWindowSystem.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
struct Session
{
    // A screen that holds the editor at 150 %.
    thrumwell::test::Xvfb server{{"-screen", "0", "1920x1200x24"}};
    Display* display = nullptr;
    Window parent = 0;
    std::unique_ptr<MAudioPluginInterface> host = std::make_unique<MAudioPluginInterface>();
    CustomPlugin* plugin = nullptr;

    bool Start(bool gl)
    {
        if (server.Name().empty())
            return false;
        setenv("DISPLAY", server.Name().c_str(), 1);
        // A home of its own: no options file of the user's decides the drawer.
        char home[] = "/tmp/thrumwell-bench-XXXXXX";
        if (mkdtemp(home))
        {
            setenv("HOME", home, 1);
            unsetenv("XDG_DATA_HOME");
        }
        MGUIOptions::enable = gl ? 1 : 0;
        MFont::InitializeLibrary();
        plugin = new CustomPlugin(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"});
        host->AttachPlugin(plugin, "VST3");
        host->SetSampleRate(48000);
        host->SetChannelCounts(2, 2);
        host->UpdateSetup(false);
        display = XOpenDisplay(server.Name().c_str());
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 960, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        if (!plugin->OpenEditor(parent))
            return false;
        Pump(300);
        return true;
    }
    // Started with the editor at the benchmark's first argument (percent); its window, or
    // null with the benchmark skipped.
    MControl* StartAt(benchmark::State& state, bool gl)
    {
        if (!Start(gl))
        {
            state.SkipWithError("Xvfb or the editor did not start");
            return nullptr;
        }
        int32_t width = int32_t(std::lrint(8.0 * double(state.range(0)))), height = 0;
        plugin->ResizeEditor(width, height);
        Pump(100);
        return static_cast<MEditorRootControl*>(plugin->GetEditorRoot())->GetWindow();
    }
    void Pump(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            plugin->IdleEditor();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~Session()
    {
        host.reset(); // the instance and its editor go first
        if (display)
            XCloseDisplay(display);
        MFont::ShutdownLibrary();
    }
};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_EditorPaint(benchmark::State& state)
{
    Session s;
    MControl* window = s.StartAt(state, state.range(1) != 0);
    if (!window)
        return;
    const int32_t width = window->GetEffectiveSize().width, height = window->GetEffectiveSize().height;
    MWindowSystem* system = MWindows::Instance.load()->windowSystem;
    std::vector<uint8_t> from(size_t(width) * size_t(height) * 4, 1), to(from.size());
    const auto paint = [&] {
        // The controls too, not only the native area: otherwise the frame paints nothing and
        // only presents the back bitmap.
        window->InvalidateWindow();
        system->InvalidateWindowRect(window, nullptr);
        system->UpdateNow(window);
        XSync(s.display, False);
    };
    const auto copy = [&] {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    };
    for (auto _ : state)
        paint();
    ReportAnchorRatio(state, paint, copy);
    state.counters["width"] = width;
}
BENCHMARK(BM_EditorPaint)->Args({100, 0})->Args({150, 0})->Args({100, 1})->Args({150, 1})->Unit(benchmark::kMillisecond);

// The image blits of one paint, in window pixels, with the clip in force for each.
struct RecordingDrawer : MDrawerToMBitmap
{
    struct Blit
    {
        MRect dest, sourceRect, clip;
        const MBitmap* source;
        uint8_t alpha;
        int32_t mode;
    };
    std::vector<Blit> blits;
    int32_t others = 0;

    using MDrawerToMBitmap::MDrawerToMBitmap;
    using MDrawerToMBitmap::StretchBlt;
    void StretchBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode) override
    {
        blits.push_back({dest, sourceRect, GetClipRect(), source, alpha, mode});
        MDrawerToMBitmap::StretchBlt(dest, source, sourceRect, alpha, mode);
    }
    void DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags, MColor colour,
                         int32_t mode) override
    {
        ++others;
        MDrawerToMBitmap::DrawAlignedText(font, rect, text, flags, colour, mode);
    }
};

// An ARGB32 surface whose pixels start on a page, as our bitmaps of a page or more do: with
// malloc's addresses, two surfaces' rows may sit a few bytes apart in their pages, and copying
// between them then runs 2-4x slower (4K aliasing) in one process and not in the next.
cairo_surface_t* AlignedSurface(int width, int height)
{
    static const cairo_user_data_key_t key{};
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    const size_t bytes = (size_t(stride) * size_t(height) + 4095) / 4096 * 4096;
    auto* data = static_cast<unsigned char*>(std::aligned_alloc(4096, std::max<size_t>(bytes, 4096)));
    std::memset(data, 0, std::max<size_t>(bytes, 4096)); // as cairo's own surfaces start
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_surface_set_user_data(surface, &key, data, std::free);
    return surface;
}

// A bitmap as cairo's premultiplied ARGB32 surface.
cairo_surface_t* ToCairo(const MBitmap& bitmap)
{
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    cairo_surface_t* surface = AlignedSurface(w, h);
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < h; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int32_t x = 0; x < w; ++x)
        {
            const MColor c = bitmap.Pixel(x, y);
            const auto pre = [&](uint8_t v) { return uint32_t(v * c.a + 127) / 255; };
            row[x] = uint32_t(c.a) << 24 | pre(c.r) << 16 | pre(c.g) << 8 | pre(c.b);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// The blit's paint, its source set: a Copy blit (the opaque background) replaces the pixels,
// as cairo's SOURCE operator does; the others blend over them.
void PaintBlit(cairo_t* cr, const RecordingDrawer::Blit& b)
{
    if (b.mode == int32_t(MBlendMode::Copy))
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint_with_alpha(cr, b.alpha / 255.0);
}

// A blit's clip and destination as cairo's clip.
void ClipToBlit(cairo_t* cr, const RecordingDrawer::Blit& b)
{
    cairo_rectangle(cr, b.clip.left, b.clip.top, b.clip.right - b.clip.left + 1, b.clip.bottom - b.clip.top + 1);
    cairo_clip(cr);
    cairo_rectangle(cr, b.dest.left, b.dest.top, b.dest.right - b.dest.left + 1, b.dest.bottom - b.dest.top + 1);
    cairo_clip(cr);
}

// The recorded blits' source images as cairo surfaces, one per image.
struct CairoImages
{
    explicit CairoImages(const std::vector<RecordingDrawer::Blit>& blits)
    {
        for (const RecordingDrawer::Blit& b : blits)
            if (!surfaces.count(b.source))
                surfaces[b.source] = ToCairo(*b.source);
    }
    ~CairoImages()
    {
        for (auto& [bitmap, surface] : surfaces)
            cairo_surface_destroy(surface);
    }
    CairoImages(const CairoImages&) = delete;
    CairoImages& operator=(const CairoImages&) = delete;

    std::map<const MBitmap*, cairo_surface_t*> surfaces;
};

// Cairo replaying recorded blits, each resampled from its image (bilinear) into canvas.
void ResampleInCairo(cairo_t* cr, const std::vector<RecordingDrawer::Blit>& blits, CairoImages& images)
{
    for (const RecordingDrawer::Blit& b : blits)
    {
        const double dw = b.dest.right - b.dest.left + 1, dh = b.dest.bottom - b.dest.top + 1;
        const double sw = b.sourceRect.right - b.sourceRect.left + 1,
                     sh = b.sourceRect.bottom - b.sourceRect.top + 1;
        cairo_save(cr);
        ClipToBlit(cr, b);
        cairo_translate(cr, b.dest.left, b.dest.top);
        cairo_scale(cr, dw / sw, dh / sh);
        cairo_set_source_surface(cr, images.surfaces[b.source], -b.sourceRect.left, -b.sourceRect.top);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        PaintBlit(cr, b);
        cairo_restore(cr);
    }
}

void BM_EditorRepaintAgainstCairo(benchmark::State& state)
{
    Session s;
    MControl* shown = s.StartAt(state, false);
    if (!shown)
        return;
    MControl& window = *shown;
    const MSize size = window.GetEffectiveSize();
    MBitmap target(size);
    RecordingDrawer recorder(&target);
    MPaintEditorTree(window, recorder);

    CairoImages images(recorder.blits);
    cairo_surface_t* canvas = AlignedSurface(size.width, size.height);
    cairo_t* cr = cairo_create(canvas);
    // Each blit's image at its destination size, scaled once; a 1:1 blit uses the image itself.
    std::vector<cairo_surface_t*> scaled;
    for (const RecordingDrawer::Blit& b : recorder.blits)
    {
        const int dw = b.dest.right - b.dest.left + 1, dh = b.dest.bottom - b.dest.top + 1;
        const int sw = b.sourceRect.right - b.sourceRect.left + 1,
                  sh = b.sourceRect.bottom - b.sourceRect.top + 1;
        cairo_surface_t* copy = AlignedSurface(dw, dh);
        cairo_t* c = cairo_create(copy);
        cairo_scale(c, double(dw) / sw, double(dh) / sh);
        cairo_set_source_surface(c, images.surfaces[b.source], -b.sourceRect.left, -b.sourceRect.top);
        cairo_pattern_set_filter(cairo_get_source(c),
                                 dw == sw && dh == sh ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_paint(c);
        cairo_destroy(c);
        cairo_surface_flush(copy);
        scaled.push_back(copy);
    }

    MDrawerToMBitmap drawer(&target);
    const auto ours = [&] {
        MPaintEditorTree(window, drawer);
        benchmark::DoNotOptimize(target.GetPixels());
    };
    const auto blitCopies = [&] {
        for (size_t i = 0; i < recorder.blits.size(); ++i)
        {
            const RecordingDrawer::Blit& b = recorder.blits[i];
            cairo_save(cr);
            ClipToBlit(cr, b);
            cairo_set_source_surface(cr, scaled[i], b.dest.left, b.dest.top);
            PaintBlit(cr, b);
            cairo_restore(cr);
        }
        cairo_surface_flush(canvas);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas));
    };
    const auto resample = [&] {
        ResampleInCairo(cr, recorder.blits, images);
        cairo_surface_flush(canvas);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas));
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, resample);
    const double resampleRatio = state.counters["ratio"], resampleNs = state.counters["anchor_ns"];
    ReportAnchorRatio(state, ours, blitCopies);
    state.counters["resample_ratio"] = resampleRatio;
    state.counters["resample_anchor_ns"] = resampleNs;
    for (cairo_surface_t* copy : scaled)
        cairo_surface_destroy(copy);
    state.counters["blits"] = double(recorder.blits.size());
    state.counters["text_calls"] = recorder.others;
    cairo_destroy(cr);
    cairo_surface_destroy(canvas);
}
BENCHMARK(BM_EditorRepaintAgainstCairo)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

void BM_EditorFirstPaintAtNewSize(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Session s;
    MControl* shown = s.StartAt(state, false);
    if (!shown)
        return;
    MControl& window = *shown;
    const int32_t base = int32_t(std::lrint(8.0 * double(state.range(0))));
    constexpr int kSizes = 15;
    std::vector<double> ours, anchor, ratios;
    int32_t step = 0;
    for (auto _ : state)
        for (int i = 0; i < kSizes; ++i)
        {
            // A width never asked before in this process.
            int32_t width = base + 2 * ++step, height = 0;
            s.plugin->ResizeEditor(width, height);
            const MSize size = window.GetEffectiveSize();
            MBitmap target(size);
            RecordingDrawer recorder(&target);
            const Clock::time_point t0 = Clock::now();
            MPaintEditorTree(window, recorder);
            benchmark::DoNotOptimize(target.GetPixels());
            ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            CairoImages images(recorder.blits);
            cairo_surface_t* canvas = AlignedSurface(size.width, size.height);
            cairo_t* cr = cairo_create(canvas);
            std::vector<double> theirs;
            for (int k = 0; k < 3; ++k)
            {
                const Clock::time_point a0 = Clock::now();
                ResampleInCairo(cr, recorder.blits, images);
                cairo_surface_flush(canvas);
                benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas));
                theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a0).count());
            }
            anchor.push_back(MedianOf(theirs));
            ratios.push_back(ours.back() / anchor.back());
            cairo_destroy(cr);
            cairo_surface_destroy(canvas);
        }
    state.counters["ours_ms"] = MedianOf(ours);
    state.counters["anchor_ms"] = MedianOf(anchor);
    ReportRatioSpread(state, ratios);
    state.counters["ours_max_ms"] = *std::max_element(ours.begin(), ours.end());
}
BENCHMARK(BM_EditorFirstPaintAtNewSize)->Arg(100)->Arg(150)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EditorResizeDrag(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Session s;
    MControl* window = s.StartAt(state, false);
    if (!window)
        return;
    MWindowSystem* system = MWindows::Instance.load()->windowSystem;
    constexpr int kFrames = 40;
    std::vector<double> frames;
    for (auto _ : state)
        for (int i = 1; i <= kFrames; ++i)
        {
            const Clock::time_point t0 = Clock::now();
            int32_t width = 800 + 2 * i, height = 0;
            s.plugin->ResizeEditor(width, height);
            window->InvalidateWindow();
            system->InvalidateWindowRect(window, nullptr);
            system->UpdateNow(window);
            XSync(s.display, False);
            frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    state.counters["max_frame_ms"] = *std::max_element(frames.begin(), frames.end());
    state.counters["slowest_frame"] = double(std::max_element(frames.begin(), frames.end()) - frames.begin());
    state.counters["median_frame_ms"] = MedianOf(frames);
}
BENCHMARK(BM_EditorResizeDrag)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EditorIdleCpuShare(benchmark::State& state)
{
    Session s;
    if (!s.Start(false))
    {
        state.SkipWithError("Xvfb or the editor did not start");
        return;
    }
    std::atomic<bool> run{true};
    std::thread audio([&] {
        std::vector<float> in(2 * 512), out(2 * 512);
        for (size_t i = 0; i < 512; ++i)
            in[i] = in[512 + i] = float(0.5 * std::sin(2 * M_PI * 55.0 * double(i) / 48000.0));
        float* ins[2] = {in.data(), in.data() + 512};
        float* outs[2] = {out.data(), out.data() + 512};
        while (run.load())
        {
            s.host->ProcessAudio(ins, outs, 512);
            std::this_thread::sleep_for(std::chrono::microseconds(10667)); // real time
        }
    });
    const auto loop = [&](bool editor) {
        const double cpu = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        {
            if (editor)
                s.plugin->IdleEditor();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return (ThreadCpuSeconds() - cpu) / 10.0;
    };
    double ours = 0, anchor = 0;
    for (auto _ : state)
    {
        ours = loop(true);
        anchor = loop(false);
    }
    run = false;
    audio.join();
    state.counters["ours_percent"] = ours * 100;
    state.counters["anchor_percent"] = anchor * 100;
    state.counters["ratio"] = anchor > 0 ? ours / anchor : 0;
}
BENCHMARK(BM_EditorIdleCpuShare)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
