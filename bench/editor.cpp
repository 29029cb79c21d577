// The product's editor under an Xvfb server the program starts, embedded in a host window as
// a Linux host shows it.
//   BM_EditorPaint/<percent>/<gl>: one full repaint of the window (every control invalidated
//     and painted, the background scaled, then presented), software drawer or OpenGL on
//     llvmpipe; the anchor is a memcpy of the window's pixels (ratio = ours / memcpy).
//   BM_EditorRepaintAgainstCairo/<percent>: the software drawer painting every control of the
//     laid-out editor into a bitmap (a repaint: its scaled copies of the skin kept), against
//     cairo replaying every drawing call of the same paint, recorded from ours in order with
//     its clip, into an ARGB32 image surface of the same size, in cairo's best use as a cairo
//     editor keeps its skin and fonts ("ratio"; goal at or below 0.8): each stretched blit's
//     image scaled once to its size (bilinear) into a surface of its own and blitted 1:1;
//     unscaled blits 1:1 from the image; each text draw as its glyph run (the glyph indices and
//     pen positions of our layout) through cairo_show_glyphs with a scaled font made once from
//     a FreeType face of the same font file and size (the same auto-hinting, grey
//     anti-aliasing); shapes as cairo paths, anti-aliased (outlines 1 px wide through the edge
//     pixels' centres). A Copy blit or fill (the opaque background) is painted with cairo's
//     SOURCE operator, the rest with OVER.
//     Every surface of either side starts on a page (see AlignedSurface). "unmirrored_calls"
//     counts drawing calls of kinds the replay lacks (0 for the product). Beside it:
//     "image_ratio", the earlier anchor replaying the stretched blits alone (scaled once,
//     blitted 1:1); "resample_ratio", cairo resampling the skin on every paint (bilinear,
//     stretched blits alone); "copy_share", the share of the anchor's time its background
//     copy alone takes, and "floor_ratio", our background copy alone against the anchor's
//     whole paint: the ratio ours would have with everything else free; "copy_floor_ratio",
//     every recorded blit of ours done as a plain copy (no blend, no text, no walk over the
//     controls) against the anchor's whole paint: no paint of ours that blends these images
//     can go below it.
//   BM_EditorPartialRepaintAgainstCairo/<percent>/<all>: what a moving meter repaints, with the
//     window's skin copies kept: the region a step of one meter's level invalidates (all = 0)
//     or the union of every meter's (all = 1; the window repaints one rectangle), the meters
//     lit to the step's level, painted by ours clipped to the region, against cairo replaying
//     the calls of that partial paint, recorded from ours with their clips, from the same kept
//     copies as the repaint above (each stretched blit's image scaled once to its whole size
//     and painted 1:1 through the region's clip). "ratio" (goal at or below 0.8);
//     "window_share" is the region's share of the window.
//   BM_EditorFirstPaintAtNewSize/<percent>: the first paint after the editor took a size it never
//     had (a step of a resize drag, a zoom step): the software drawer painting every control into
//     a bitmap of the new size, against cairo (bilinear) resampling the same image blits of that
//     paint from the same skin images into a surface of the size, as a cairo editor without kept
//     copies paints any frame (operators and surfaces as in the repaint above). The host grants
//     sizes on both axes, 1 to 22 px past the percent's in steps of 3, and the editor takes
//     the size its aspect fits into each (each distinct size once, "sizes"); both sides are
//     timed in the painting thread's CPU time; "ratio" is the median over the sizes, with its
//     spread. Goal: at or below 1.5 at every size (ratio_max). Beside it the second paint at
//     each size, which keeps the skin's scaled copies: its CPU time and its page faults
//     ("second_paint_faults": the copies made in fresh pages fault them in).
//   BM_EditorResizeDrag: a resize drag at 100 %: 40 frames, each 2 px wider than the last, each
//     resized, painted and presented through the window system as BM_EditorPaint presents it;
//     "max_frame_ms" is the slowest frame (goal: at or below 16) and "slowest_frame" its number,
//     "median_frame_ms" the median.
//   BM_EditorResidentAfterResizes: 240 resizes through 12 sizes (100 % to 188 %), each painted
//     twice (the second keeps the skin's scaled copies): the resident size after the first pass
//     and after the last ("growth_mb"; goal: within 16 MB), the heap's bytes in use beside
//     them. Whether a heap would grow depends on the malloc arena the drawing threads get: run
//     it also with GLIBC_TUNABLES=glibc.malloc.arena_max=1 ("arena_max_1" says which).
//   BM_EditorIdleCpuShare: the GUI thread's CPU share over 10 s with the editor open, its
//     timers served every 16 ms as a host's run loop does and the meters moving with audio
//     on another thread; the anchor is the same loop without an editor. Goal: under 1 % of a
//     core.

#include "AnchorRatio.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "graphics/text/MTextLayout.h"
#include "gui/controls/image/MImageKnob.h"
#include "gui/editor/MEditorRender.h"
#include "gui/editor/MEditorRootControl.h"
#include "gui/editor/MPluginEditor.h"
#include "plugin/MAudioPluginInterface.h"
#include "product/CustomPlugin.h"
#include "storage/settings/MGUIOptions.h"
#include "support/Xvfb.h"
#include "windowing/manager/MWindows.h"
#include "windowing/system/MWindowSystem.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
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
BENCHMARK(BM_EditorPaint)
    ->Args({100, 0})
    ->Args({150, 0})
    ->Args({100, 1})
    ->Args({150, 1})
    ->Unit(benchmark::kMillisecond);

// The drawing calls of one paint, in window pixels and in order, with the clip in force for
// each: stretched blits (the image-only anchors replay these), unscaled blits, text runs and
// shapes (the like-for-like anchor replays all of them).
struct RecordingDrawer : MDrawerToMBitmap
{
    struct Blit
    {
        MRect dest, sourceRect, clip;
        const MBitmap* source;
        uint8_t alpha;
        int32_t mode;
    };
    // A text draw as its glyph run: FreeType glyph indices at their pen positions (baseline).
    struct Text
    {
        const MFontFace* face;
        std::vector<cairo_glyph_t> glyphs;
        MColor colour;
        MRect clip;
    };
    struct Shape
    {
        enum Kind
        {
            Outline,
            Fill,
            RoundOutline,
            RoundFill
        } kind;
        MRect rect;
        int32_t radius;
        MColor colour;
        MRect clip;
        int32_t mode;
    };
    enum class Kind
    {
        Stretched,
        Plain,
        Text,
        Shape
    };
    struct Call
    {
        Kind kind;
        size_t index; // into the list of its kind
    };
    std::vector<Blit> blits; // stretched
    std::vector<Blit> plain; // unscaled: sourceRect is the source position and the dest's size
    std::vector<Text> texts;
    std::vector<Shape> shapes;
    std::vector<Call> calls;
    int32_t unmirrored = 0; // calls of kinds no anchor replays

    using MDrawerToMBitmap::MDrawerToMBitmap;
    using MDrawerToMBitmap::StretchBlt;
    void StretchBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode) override
    {
        calls.push_back({Kind::Stretched, blits.size()});
        blits.push_back({dest, sourceRect, GetClipRect(), source, alpha, mode});
        MDrawerToMBitmap::StretchBlt(dest, source, sourceRect, alpha, mode);
    }
    void BitBlt(MRect dest, const MBitmap* source, MPoint from, uint8_t alpha, int32_t mode) override
    {
        calls.push_back({Kind::Plain, plain.size()});
        const MRect sourceRect{from.x, from.y, from.x + dest.right - dest.left,
                               from.y + dest.bottom - dest.top};
        plain.push_back({dest, sourceRect, GetClipRect(), source, alpha, mode});
        MDrawerToMBitmap::BitBlt(dest, source, from, alpha, mode);
    }
    void DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags, MColor colour,
                         int32_t mode) override
    {
        if (font->GetFace() && mode == int32_t(MBlendMode::AlphaBlend))
        {
            Text run{font->GetFace(), {}, colour, GetClipRect()};
            // Each mask the layout places belongs to the next character whose glyph has it.
            int32_t next = 0;
            MDrawGlyphs(rect, text, *font, flags, [&](const MRect& place, const MAlphaMask& mask) {
                for (; next < text.Length(); ++next)
                    if (const MGlyph* glyph = font->GetGlyph(text[next]); glyph && glyph->mask == &mask)
                    {
                        run.glyphs.push_back({glyph->glyphIndex, double(place.left - glyph->left),
                                              double(place.top + glyph->top)});
                        ++next;
                        return;
                    }
            });
            calls.push_back({Kind::Text, texts.size()});
            texts.push_back(std::move(run));
        }
        else
            ++unmirrored;
        MDrawerToMBitmap::DrawAlignedText(font, rect, text, flags, colour, mode);
    }
    void AddShape(Shape::Kind kind, MRect rect, int32_t radius, MColor colour, int32_t mode)
    {
        calls.push_back({Kind::Shape, shapes.size()});
        shapes.push_back({kind, rect, radius, colour, GetClipRect(), mode});
    }
    void Rectangle(MRect rect, MColor colour, int32_t mode) override
    {
        AddShape(Shape::Outline, rect, 0, colour, mode);
        MDrawerToMBitmap::Rectangle(rect, colour, mode);
    }
    void FillRectangle(MRect rect, MColor colour, int32_t mode) override
    {
        AddShape(Shape::Fill, rect, 0, colour, mode);
        MDrawerToMBitmap::FillRectangle(rect, colour, mode);
    }
    void RoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode) override
    {
        AddShape(Shape::RoundOutline, rect, radius, colour, mode);
        MDrawerToMBitmap::RoundRectangle(rect, radius, colour, mode);
    }
    void FillRoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode) override
    {
        AddShape(Shape::RoundFill, rect, radius, colour, mode);
        MDrawerToMBitmap::FillRoundRectangle(rect, radius, colour, mode);
    }
    // The other calls an editor's looks make, counted ("unmirrored_calls") so that a paint
    // the anchor does not fully replay shows.
    void PatBlt(MRect d, const MBitmap* s, MRect r, uint8_t a, int32_t m) override
    {
        ++unmirrored;
        MDrawerToMBitmap::PatBlt(d, s, r, a, m);
    }
    void AlphaMask(MRect d, const MAlphaMask* k, MPoint p, MColor c, int32_t m) override
    {
        ++unmirrored;
        MDrawerToMBitmap::AlphaMask(d, k, p, c, m);
    }
    void StretchBltH(MRect d, const MBitmap* s, MRect r, uint8_t a, int32_t m) override
    {
        ++unmirrored;
        MDrawerToMBitmap::StretchBltH(d, s, r, a, m);
    }
    void StretchBltV(MRect d, const MBitmap* s, MRect r, uint8_t a, int32_t m) override
    {
        ++unmirrored;
        MDrawerToMBitmap::StretchBltV(d, s, r, a, m);
    }
    void StretchBltArc(MRect d, const MBitmap* s, MRect r, double a1, double a2, uint8_t a,
                       int32_t m) override
    {
        ++unmirrored;
        MDrawerToMBitmap::StretchBltArc(d, s, r, a1, a2, a, m);
    }
    void Line(const MPointF& from, const MPointF& to, const MPen& pen) override
    {
        ++unmirrored;
        MDrawerToMBitmap::Line(from, to, pen);
    }
    void FillCircle(MPoint centre, int32_t radius, MColor colour, int32_t mode) override
    {
        ++unmirrored;
        MDrawerToMBitmap::FillCircle(centre, radius, colour, mode);
    }
    void FillPolygon(MPointFArray& points, MColor colour, int32_t mode, MPoint offset) override
    {
        ++unmirrored;
        MDrawerToMBitmap::FillPolygon(points, colour, mode, offset);
    }
    void PolyLineF(MPointFArray& points, const MPen& pen, MPoint offset) override
    {
        ++unmirrored;
        MDrawerToMBitmap::PolyLineF(points, pen, offset);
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

// Our Copy mode (the opaque background's blit, a Copy fill) replaces the pixels, as cairo's
// SOURCE operator does; the other recorded modes blend over them.
void SetOperator(cairo_t* cr, int32_t mode)
{
    cairo_set_operator(cr, mode == int32_t(MBlendMode::Copy) ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

// The blit's paint, its source set.
void PaintBlit(cairo_t* cr, const RecordingDrawer::Blit& b)
{
    SetOperator(cr, b.mode);
    cairo_paint_with_alpha(cr, b.alpha / 255.0);
}

// An inclusive rectangle as a cairo path rectangle.
void AddRectangle(cairo_t* cr, const MRect& r)
{
    cairo_rectangle(cr, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

// A blit's clip and destination as cairo's clip.
void ClipToBlit(cairo_t* cr, const RecordingDrawer::Blit& b)
{
    AddRectangle(cr, b.clip);
    cairo_clip(cr);
    AddRectangle(cr, b.dest);
    cairo_clip(cr);
}

// The recorded blits' source images as cairo surfaces, one per image.
struct CairoImages
{
    explicit CairoImages(const std::vector<RecordingDrawer::Blit>& blits) { Add(blits); }
    void Add(const std::vector<RecordingDrawer::Blit>& blits)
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

// A cairo editor's kept state for replaying a recorded paint in cairo's best way: each
// stretched blit's image scaled once to its size, each font's face made once from the same
// file (FreeType, the same hinting as our glyphs) with its scaled font.
struct CairoReplay
{
    CairoReplay(const RecordingDrawer& recorded, CairoImages& images) : recorded(recorded), images(images)
    {
        images.Add(recorded.plain);
        for (const RecordingDrawer::Blit& b : recorded.blits)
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
        if (!recorded.texts.empty() && FT_Init_FreeType(&library) == 0)
            for (const RecordingDrawer::Text& t : recorded.texts)
                if (!fonts.count(t.face))
                    fonts[t.face] = MakeFont(*t.face);
    }
    ~CairoReplay()
    {
        for (cairo_surface_t* copy : scaled)
            cairo_surface_destroy(copy);
        for (auto& [face, font] : fonts)
            cairo_scaled_font_destroy(font);
        for (FT_Face face : ftFaces)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    CairoReplay(const CairoReplay&) = delete;
    CairoReplay& operator=(const CairoReplay&) = delete;

    cairo_scaled_font_t* MakeFont(const MFontFace& face)
    {
        const MBuffer path = face.Path.ToUTF8(true);
        FT_Face ft = nullptr;
        if (FT_New_Face(library, reinterpret_cast<const char*>(path.GetData()), 0, &ft) != 0)
            return nullptr;
        ftFaces.push_back(ft);
        cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_FORCE_AUTOHINT);
        // Our face's size: points at 72 dpi (pixels) or, negative, a pixel size.
        const double height = std::fabs(face.GetHeight());
        const double width = face.GetWidth() == 0 ? height : std::fabs(face.GetWidth());
        cairo_matrix_t matrix, identity;
        cairo_matrix_init_scale(&matrix, width, height);
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_scaled_font_t* font = cairo_scaled_font_create(cairoFace, &matrix, &identity, options);
        cairo_font_options_destroy(options);
        cairo_font_face_destroy(cairoFace); // the scaled font keeps it
        return font;
    }

    // Which of the recorded calls a replay paints: all, the stretched blits alone (the
    // images-only anchor) or the Copy ones among them alone (the opaque background).
    enum class Calls
    {
        All,
        Stretched,
        Background
    };
    bool Replays(const RecordingDrawer::Call& call, Calls which) const
    {
        if (which == Calls::All)
            return true;
        return call.kind == RecordingDrawer::Kind::Stretched &&
               (which == Calls::Stretched || recorded.blits[call.index].mode == int32_t(MBlendMode::Copy));
    }

    // The recorded calls in their order.
    void Paint(cairo_t* cr, Calls which = Calls::All)
    {
        for (const RecordingDrawer::Call& call : recorded.calls)
        {
            if (!Replays(call, which))
                continue;
            cairo_save(cr);
            switch (call.kind)
            {
            case RecordingDrawer::Kind::Stretched: {
                const RecordingDrawer::Blit& b = recorded.blits[call.index];
                ClipToBlit(cr, b);
                cairo_set_source_surface(cr, scaled[call.index], b.dest.left, b.dest.top);
                PaintBlit(cr, b);
                break;
            }
            case RecordingDrawer::Kind::Plain: {
                const RecordingDrawer::Blit& b = recorded.plain[call.index];
                ClipToBlit(cr, b);
                cairo_set_source_surface(cr, images.surfaces[b.source], b.dest.left - b.sourceRect.left,
                                         b.dest.top - b.sourceRect.top);
                PaintBlit(cr, b);
                break;
            }
            case RecordingDrawer::Kind::Text: {
                const RecordingDrawer::Text& t = recorded.texts[call.index];
                AddRectangle(cr, t.clip);
                cairo_clip(cr);
                cairo_set_scaled_font(cr, fonts[t.face]);
                SetColour(cr, t.colour);
                cairo_show_glyphs(cr, t.glyphs.data(), int(t.glyphs.size()));
                break;
            }
            case RecordingDrawer::Kind::Shape:
                PaintShape(cr, recorded.shapes[call.index]);
                break;
            }
            cairo_restore(cr);
        }
    }

    static void SetColour(cairo_t* cr, MColor c)
    {
        cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    }

    // Outlines run through the pixel centres of the rectangle's edge (1 px wide), fills cover
    // its pixels; corners are arcs of the radius, anti-aliased as ours.
    static void PaintShape(cairo_t* cr, const RecordingDrawer::Shape& s)
    {
        AddRectangle(cr, s.clip);
        cairo_clip(cr);
        SetOperator(cr, s.mode);
        SetColour(cr, s.colour);
        const bool outline =
            s.kind == RecordingDrawer::Shape::Outline || s.kind == RecordingDrawer::Shape::RoundOutline;
        const double inset = outline ? 0.5 : 0.0;
        const double x0 = s.rect.left + inset, y0 = s.rect.top + inset;
        const double x1 = s.rect.right + 1 - inset, y1 = s.rect.bottom + 1 - inset;
        const bool round =
            s.kind == RecordingDrawer::Shape::RoundOutline || s.kind == RecordingDrawer::Shape::RoundFill;
        const double r = round ? std::min({double(s.radius), (x1 - x0) / 2, (y1 - y0) / 2}) : 0.0;
        cairo_new_path(cr);
        if (r > 0)
        {
            cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
            cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
            cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
            cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
        }
        else
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        if (outline)
        {
            cairo_set_line_width(cr, 1.0);
            cairo_stroke(cr);
        }
        else
            cairo_fill(cr);
    }

    const RecordingDrawer& recorded;
    CairoImages& images;
    std::vector<cairo_surface_t*> scaled; // per stretched blit
    FT_Library library = nullptr;
    std::vector<FT_Face> ftFaces;
    std::map<const MFontFace*, cairo_scaled_font_t*> fonts;
};

// ReportAnchorRatio's counters kept under their own names (a later call writes over them).
template <typename Ours, typename Anchor>
void ReportNamedRatio(benchmark::State& state, const std::string& name, Ours ours, Anchor anchor)
{
    ReportAnchorRatio(state, ours, anchor);
    state.counters[name + "_ratio"] = state.counters["ratio"];
    state.counters[name + "_anchor_ns"] = state.counters["anchor_ns"];
}

// How many calls of each kind the recorded paint made.
void ReportRecordedCalls(benchmark::State& state, const RecordingDrawer& recorder)
{
    state.counters["blits"] = double(recorder.blits.size());
    state.counters["plain_blits"] = double(recorder.plain.size());
    state.counters["text_calls"] = double(recorder.texts.size());
    state.counters["shape_calls"] = double(recorder.shapes.size());
    state.counters["unmirrored_calls"] = recorder.unmirrored;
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
    CairoReplay replay(recorder, images);
    cairo_surface_t* canvas = AlignedSurface(size.width, size.height);
    cairo_t* cr = cairo_create(canvas);
    const auto finish = [&] {
        cairo_surface_flush(canvas);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas));
    };

    MDrawerToMBitmap drawer(&target);
    const auto ours = [&] {
        MPaintEditorTree(window, drawer);
        benchmark::DoNotOptimize(target.GetPixels());
    };
    const auto likeForLike = [&] {
        replay.Paint(cr);
        finish();
    };
    const auto imagesOnly = [&] {
        replay.Paint(cr, CairoReplay::Calls::Stretched);
        finish();
    };
    const auto resample = [&] {
        ResampleInCairo(cr, recorder.blits, images);
        finish();
    };
    // The floor: the opaque background's copy alone, on both sides.
    const auto oursBackground = [&] {
        for (const RecordingDrawer::Blit& b : recorder.blits)
            if (b.mode == int32_t(MBlendMode::Copy))
            {
                target.SetClipRect(b.clip);
                drawer.StretchBlt(b.dest, b.source, b.sourceRect, b.alpha, b.mode);
            }
        benchmark::DoNotOptimize(target.GetPixels());
    };
    const auto background = [&] {
        replay.Paint(cr, CairoReplay::Calls::Background);
        finish();
    };
    // A lower bound on any paint of ours that puts these images where they go: every recorded
    // blit, stretched or plain, as a plain copy through our drawer (no blend, no text, no walk
    // over the controls).
    const auto oursCopiesOnly = [&] {
        for (const RecordingDrawer::Blit& b : recorder.blits)
        {
            target.SetClipRect(b.clip);
            drawer.StretchBlt(b.dest, b.source, b.sourceRect, 255, int32_t(MBlendMode::Copy));
        }
        for (const RecordingDrawer::Blit& b : recorder.plain)
        {
            target.SetClipRect(b.clip);
            drawer.BitBlt(b.dest, b.source, MPoint{b.sourceRect.left, b.sourceRect.top}, 255,
                          int32_t(MBlendMode::Copy));
        }
        benchmark::DoNotOptimize(target.GetPixels());
    };
    for (auto _ : state)
        ours();
    ReportNamedRatio(state, "resample", ours, resample);
    ReportNamedRatio(state, "image", ours, imagesOnly);
    ReportNamedRatio(state, "background", oursBackground, background);
    const double oursBackgroundNs = state.counters["ours_ns"];
    ReportAnchorRatio(state, oursCopiesOnly, likeForLike);
    const double oursCopiesNs = state.counters["ours_ns"];
    ReportAnchorRatio(state, ours, likeForLike);
    state.counters["copy_share"] = state.counters["background_anchor_ns"] / state.counters["anchor_ns"];
    state.counters["floor_ratio"] = oursBackgroundNs / state.counters["anchor_ns"];
    state.counters["copy_floor_ratio"] = oursCopiesNs / state.counters["anchor_ns"];
    ReportRecordedCalls(state, recorder);
    cairo_destroy(cr);
    cairo_surface_destroy(canvas);
}
BENCHMARK(BM_EditorRepaintAgainstCairo)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

// The meters of the window (knobs whose look shows the value by its filler alone), each set
// to level 0.625, and the region a step of its level from 0.5 invalidates, as the meter
// computes it (two of a 16-cell meter's cells), in window pixels.
std::vector<MRect> MeterSteps(MControl& control)
{
    std::vector<MRect> out;
    if (auto* knob = dynamic_cast<MImageKnob*>(&control);
        knob && knob->look.ShowsValueOnlyByFiller() && knob->IsVisibleInTree() && knob->GetValue())
    {
        knob->GetValue()->SetNormalized(0.625);
        const MImageKnobLook::State s = knob->LookState();
        MRect before, after;
        if (knob->look.FillerArea(0.5, s.size, s.scaleX, s.scaleY, before) &&
            knob->look.FillerArea(0.625, s.size, s.scaleX, s.scaleY, after))
        {
            const MRect step = MImageKnobLook::FillerChange(before, after);
            if (!step.IsEmpty())
                out.push_back(MOffsetRect(step, knob->windowPosition.x, knob->windowPosition.y));
        }
    }
    for (MControl* child : control.GetChildren())
        for (const MRect& r : MeterSteps(*child))
            out.push_back(r);
    return out;
}

void BM_EditorPartialRepaintAgainstCairo(benchmark::State& state)
{
    Session s;
    MControl* shown = s.StartAt(state, false);
    const std::vector<MRect> steps = shown ? MeterSteps(*shown) : std::vector<MRect>{};
    if (steps.empty())
    {
        if (shown)
            state.SkipWithError("the editor shows no meter");
        return;
    }
    // All meters moving: the window repaints the union of what they invalidate.
    MRect region = steps.front();
    for (size_t i = 1; state.range(1) != 0 && i < steps.size(); ++i)
        region = MUnionRect(region, steps[i]);
    MControl& window = *shown;
    const MSize size = window.GetEffectiveSize();
    MBitmap target(size);
    MDrawerToMBitmap drawer(&target);
    MPaintEditorTree(window, drawer); // the whole window first, as the editor opens
    RecordingDrawer recorder(&target);
    MPaintEditorTree(window, recorder, region);
    CairoImages images(recorder.blits);
    CairoReplay replay(recorder, images);
    cairo_surface_t* canvas = AlignedSurface(size.width, size.height);
    cairo_t* cr = cairo_create(canvas);
    const auto ours = [&] {
        MPaintEditorTree(window, drawer, region);
        benchmark::DoNotOptimize(target.GetPixels());
    };
    const auto anchor = [&] {
        replay.Paint(cr);
        cairo_surface_flush(canvas);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas));
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    ReportMachineLoad(state);
    state.counters["meters"] = double(steps.size());
    state.counters["region_pixels"] = double(region.Width() * region.Height());
    state.counters["window_share"] =
        double(region.Width() * region.Height()) / (double(size.width) * double(size.height));
    ReportRecordedCalls(state, recorder);
    cairo_destroy(cr);
    cairo_surface_destroy(canvas);
}
BENCHMARK(BM_EditorPartialRepaintAgainstCairo)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({150, 0})
    ->Args({150, 1})
    ->Unit(benchmark::kMicrosecond);

// The calling thread's CPU time in milliseconds and its minor page faults so far.
double ThreadCpuMilliseconds()
{
    return ThreadCpuSeconds() * 1e3;
}
long ThreadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void BM_EditorFirstPaintAtNewSize(benchmark::State& state)
{
    Session s;
    MControl* shown = s.StartAt(state, false);
    if (!shown)
        return;
    MControl& window = *shown;
    const int32_t baseWidth = int32_t(std::lrint(8.0 * double(state.range(0)))),
                  baseHeight = int32_t(std::lrint(6.4 * double(state.range(0))));
    constexpr int kSteps = 8;
    std::vector<double> ours, anchor, ratios, second, faults;
    std::set<std::pair<int32_t, int32_t>> painted;
    for (auto _ : state)
        for (int i = 0; i < kSteps * kSteps; ++i)
        {
            // The host grants a size on both axes; the editor takes the size its aspect fits
            // into it, painted only if this process never painted it.
            int32_t width = baseWidth + 1 + 3 * (i % kSteps), height = baseHeight + 1 + 3 * (i / kSteps);
            s.plugin->ResizeEditor(width, height);
            const MSize size = window.GetEffectiveSize();
            if (!painted.insert({size.width, size.height}).second)
                continue;
            MBitmap target(size);
            RecordingDrawer recorder(&target);
            // The paint's own CPU time: a preemption does not read as a slow size.
            const double t0 = ThreadCpuMilliseconds();
            MPaintEditorTree(window, recorder);
            benchmark::DoNotOptimize(target.GetPixels());
            ours.push_back(ThreadCpuMilliseconds() - t0);
            CairoImages images(recorder.blits);
            cairo_surface_t* canvas = AlignedSurface(size.width, size.height);
            cairo_t* cr = cairo_create(canvas);
            std::vector<double> theirs;
            for (int k = 0; k < 3; ++k)
            {
                const double a0 = ThreadCpuMilliseconds();
                ResampleInCairo(cr, recorder.blits, images);
                cairo_surface_flush(canvas);
                benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas));
                theirs.push_back(ThreadCpuMilliseconds() - a0);
            }
            anchor.push_back(MedianOf(theirs));
            ratios.push_back(ours.back() / anchor.back());
            cairo_destroy(cr);
            cairo_surface_destroy(canvas);
            // The second paint at the size makes the kept copies: in freed copies' memory, not
            // in fresh pages.
            MDrawerToMBitmap drawer(&target);
            const long f0 = ThreadPageFaults();
            const double s0 = ThreadCpuMilliseconds();
            MPaintEditorTree(window, drawer);
            benchmark::DoNotOptimize(target.GetPixels());
            second.push_back(ThreadCpuMilliseconds() - s0);
            faults.push_back(double(ThreadPageFaults() - f0));
        }
    state.counters["ours_ms"] = MedianOf(ours);
    state.counters["anchor_ms"] = MedianOf(anchor);
    ReportRatioSpread(state, ratios);
    state.counters["ours_max_ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["sizes"] = double(ours.size());
    state.counters["second_paint_ms"] = MedianOf(second);
    state.counters["second_paint_max_ms"] = *std::max_element(second.begin(), second.end());
    state.counters["second_paint_faults"] = MedianOf(faults);
    state.counters["second_paint_faults_max"] = *std::max_element(faults.begin(), faults.end());
    ReportMachineLoad(state);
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

// The process's resident size in MB (/proc/self/statm) and the heap's bytes in use in MB.
double ResidentMegabytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}
double HeapInUseMegabytes()
{
    return double(mallinfo2().uordblks) / 1048576.0;
}

void BM_EditorResidentAfterResizes(benchmark::State& state)
{
    Session s;
    MControl* window = s.StartAt(state, false);
    if (!window)
        return;
    MWindowSystem* system = MWindows::Instance.load()->windowSystem;
    constexpr int kSizes = 12, kResizes = 240;
    const auto paint = [&] {
        window->InvalidateWindow();
        system->InvalidateWindowRect(window, nullptr);
        system->UpdateNow(window);
    };
    double first = 0, second = 0, last = 0, start = 0, heapFirst = 0, heapLast = 0, most = 0, spareFirst = 0;
    for (auto _ : state)
    {
        start = ResidentMegabytes();
        for (int i = 0; i < kResizes; ++i)
        {
            // 100 % to 188 % in steps of 8 %, as zoom picks and a host's resizes give them.
            int32_t width = 800 + 64 * (i % kSizes), height = 0;
            s.plugin->ResizeEditor(width, height);
            paint();
            paint(); // the second paint at a size keeps the skin's scaled copies
            XSync(s.display, False);
            s.plugin->IdleEditor();
            most = std::max(most, ResidentMegabytes());
            if (i == kSizes - 1)
            {
                first = ResidentMegabytes();
                heapFirst = HeapInUseMegabytes();
                spareFirst = double(MBitmap::SpareBlockBytes()) / 1048576.0;
            }
            if (i == 2 * kSizes - 1)
                second = ResidentMegabytes();
        }
        last = ResidentMegabytes();
        heapLast = HeapInUseMegabytes();
    }
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    state.counters["arena_max_1"] = tunables && std::strstr(tunables, "arena_max=1") ? 1 : 0;
    state.counters["rss_start_mb"] = start;
    state.counters["rss_first_pass_mb"] = first;
    state.counters["rss_second_pass_mb"] = second;
    state.counters["rss_after_mb"] = last;
    state.counters["rss_most_mb"] = most;
    state.counters["growth_mb"] = last - first; // goal: within 16
    state.counters["heap_first_pass_mb"] = heapFirst;
    state.counters["heap_after_mb"] = heapLast;
    state.counters["spare_blocks_mb"] = double(MBitmap::SpareBlockBytes()) / 1048576.0;
    state.counters["spare_first_pass_mb"] = spareFirst;
    ReportMachineLoad(state);
}
BENCHMARK(BM_EditorResidentAfterResizes)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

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
