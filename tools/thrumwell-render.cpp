// Renders the product's editor without any window, through the software drawer:
//
//   thrumwell-render [--scale S] [--bypass] out.png
//   thrumwell-render --spectra out.png [--band LOW-HIGH] [label=]file.wav...
//   thrumwell-render --manual folder
//
// S is the editor's size as a share of its natural size (1: 800 by 640); --bypass renders
// it with the plug-in bypassed (controls that hide on bypass hidden). --spectra draws the
// averaged spectrum of every file (channels mixed, Hann windows of 0.34 s, half overlapping;
// one window as long as the file when it is shorter) as one curve each in one plot, the band
// in Hz shaded, and the editor of the default state beside it; curves that coincide are drawn
// once with all their names. It prints each file's strongest level in the band and the legend. The PNG is
// written opaque. --manual writes the product's manual, folder/manual.html with its pictures
// in folder/images, from the help texts of the editor of the default state (opened in a
// window of the headless window system). Exit code 0 on success; --help prints the usage.

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "dsp/spectral/MRealFFT.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MTextLayout.h"
#include "gui/editor/MEditorGUI.h"
#include "gui/editor/MEditorRender.h"
#include "gui/editor/MEditorRootControl.h"
#include "gui/editor/MPluginEditor.h"
#include "gui/editor/MPluginWindow.h"
#include "gui/editor/manual/MManual.h"
#include "plugin/MAudioPlugin.h"
#include "product/CustomPlugin.h"
#include "windowing/headless/MWindowSystemHeadless.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kUsage =
    "usage: thrumwell-render [--scale S] [--bypass] out.png\n"
    "       thrumwell-render --spectra out.png [--band LOW-HIGH] [label=]file.wav...\n"
    "       thrumwell-render --manual folder\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

[[noreturn]] void Fail(const std::string& text)
{
    throw MException(MString(), MString::FromCString(text.c_str()));
}

// The product's editor on its default state, rendered at its natural size.
void RenderDefaultEditor(double scale, bool bypass, MBitmap& picture)
{
    auto plugin = std::make_unique<CustomPlugin>(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"});
    plugin->Initialize();
    plugin->sampleRate = 48000;
    plugin->Setup();
    if (bypass && !plugin->IsBypassed())
        plugin->ToggleBypass();
    if (!plugin->CreateEditor())
        throw MException(MString(), MString("The editor could not be built."));
    auto* root = static_cast<MEditorRootControl*>(plugin->GetEditorRoot());
    MPluginWindow& window = *root->GetWindow();
    int32_t width = 0, height = 0;
    root->GetSize(width, height);
    root->SetSize(int32_t(std::lrint(width * scale)), int32_t(std::lrint(height * scale)));
    MRenderEditor(window, picture);
    plugin->DestroyPluginWindow();
}

// The picture as a viewer shows it: the drawer's blending leaves alpha a little under 255, which
// image viewers draw as a faint see-through checkerboard.
void SaveOpaque(MBitmap& picture, const char* path)
{
    picture.SetAlpha(255);
    picture.SavePNG(MString::FromCString(path));
}

// The manual of the editor on its default state, shown in a host window of the headless system.
int WriteManual(const char* folder)
{
    auto plugin = std::make_unique<CustomPlugin>(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"});
    plugin->Initialize();
    plugin->sampleRate = 48000;
    plugin->Setup();
    if (!plugin->CreateEditor())
        throw MException(MString(), MString("The editor could not be built."));
    auto& system = *static_cast<MWindowSystemHeadless*>(MEditorGUI::GetSystem());
    int32_t width = 0, height = 0;
    auto* root = static_cast<MEditorRootControl*>(plugin->GetEditorRoot());
    root->GetSize(width, height);
    const MNativeHandle parent = system.CreateForeignWindow(MRect{0, 0, width - 1, height - 1}, 0, true);
    if (!plugin->OpenEditor(parent))
        throw MException(MString(), MString("The editor could not be opened."));
    system.Pump();
    const MString page =
        MManual::WriteManual(static_cast<MPluginEditor*>(root->GetWindow()), MString::FromCString(folder));
    plugin->CloseEditor();
    system.DestroyForeignWindow(parent);
    const MBuffer text = page.ToUTF8(true);
    std::printf("%s\n", reinterpret_cast<const char*>(text.GetData()));
    return 0;
}

struct Spectrum
{
    std::string label;
    double rate = 0;
    int32_t fftSize = 0;
    std::vector<double> power; // per bin, a full-scale sine at 0 dB
};

// The analysis window in seconds, so the bins are as wide at every rate (2.9 Hz at 48 kHz:
// 16384 samples there, 131072 at 384 kHz). A shorter file is analysed in one window as long as
// the file, padded with zeros to the transform's length.
constexpr double kWindowSeconds = 0.34;

Spectrum Analyse(const std::string& label, const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        Fail(path + ": " + sf_strerror(nullptr));
    std::vector<float> frames(size_t(info.frames) * size_t(std::max(1, info.channels)));
    const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    if (info.channels < 1 || info.samplerate < 1 || got < 2)
        Fail(path + ": no audio to analyse");
    std::vector<float> mono(static_cast<size_t>(got));
    for (sf_count_t i = 0; i < got; ++i)
    {
        double sum = 0;
        for (int32_t c = 0; c < info.channels; ++c)
            sum += frames[size_t(i) * size_t(info.channels) + size_t(c)];
        mono[size_t(i)] = float(sum / info.channels);
    }
    const int32_t fftSize = int32_t(std::bit_ceil(uint32_t(std::ceil(kWindowSeconds * info.samplerate))));
    const int32_t length = int32_t(std::min<sf_count_t>(fftSize, got));
    MRealFFT fft;
    fft.SetSize(fftSize);
    std::vector<float> window(static_cast<size_t>(length)), block(static_cast<size_t>(fftSize));
    double windowSum = 0;
    for (int32_t i = 0; i < length; ++i)
    {
        window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * M_PI * i / length));
        windowSum += window[size_t(i)];
    }
    Spectrum out{label, double(info.samplerate), fftSize, std::vector<double>(size_t(fftSize / 2), 0.0)};
    int32_t blocks = 0;
    for (size_t at = 0; at + size_t(length) <= mono.size(); at += size_t(std::max(1, length / 2)), ++blocks)
    {
        std::fill(block.begin(), block.end(), 0.0f);
        for (int32_t i = 0; i < length; ++i)
            block[size_t(i)] = mono[at + size_t(i)] * window[size_t(i)];
        fft.Forward(block.data());
        // Amplitude of a sine at bin k: 2 |X_k| / sum(window); its power relative to full scale.
        for (int32_t k = 1; k < fftSize / 2; ++k)
        {
            const double re = block[size_t(2 * k)], im = block[size_t(2 * k + 1)];
            const double amplitude = 2 * std::sqrt(re * re + im * im) / windowSum;
            out.power[size_t(k)] += amplitude * amplitude;
        }
    }
    for (double& p : out.power)
        p /= std::max(1, blocks);
    return out;
}

// The strongest bin inside the band, in dB on the plot's scale (the level the shaded band shows).
double BandPeak(const Spectrum& spectrum, double bandLow, double bandHigh)
{
    const double binWidth = spectrum.rate / spectrum.fftSize;
    double peak = 0;
    for (size_t k = 1; k < spectrum.power.size(); ++k)
        if (k * binWidth >= bandLow && k * binWidth <= bandHigh)
            peak = std::max(peak, spectrum.power[k]);
    return peak > 0 ? 10 * std::log10(peak) : -INFINITY;
}

// The spectra in one plot (log frequency 10 Hz to 2 kHz, -100 to 0 dB) with the band shaded,
// and the editor beside it.
constexpr int32_t kPlotWidth = 900;

// out: kPlotWidth plus the editor's width wide, at least as high as the editor.
void DrawSpectra(const std::vector<Spectrum>& spectra, double bandLow, double bandHigh, const MBitmap& editor,
                 MBitmap& out)
{
    const int32_t plotWidth = kPlotWidth, height = out.GetHeight();
    MDrawerToMBitmap drawer(&out);
    const int32_t copy = int32_t(MBlendMode::Copy), blend = int32_t(MBlendMode::AlphaBlend);
    drawer.FillRectangle(MRect{0, 0, out.GetWidth() - 1, height - 1}, MColor::FromRGBA(24, 26, 24), copy);
    drawer.BitBlt(MRect{plotWidth, 0, plotWidth + editor.GetWidth() - 1, editor.GetHeight() - 1}, &editor,
                  MPoint{0, 0}, 255, copy);
    const MRect plot{70, 50, plotWidth - 30, height - 60};
    const double fLow = 10, fHigh = 2000, dbLow = -100, dbHigh = 0;
    auto x = [&](double f) {
        return plot.left + int32_t(std::lrint((std::log(f / fLow) / std::log(fHigh / fLow)) * (plot.right - plot.left)));
    };
    auto y = [&](double db) {
        db = std::clamp(db, dbLow, dbHigh);
        return plot.top + int32_t(std::lrint((dbHigh - db) / (dbHigh - dbLow) * (plot.bottom - plot.top)));
    };
    MFont font, title;
    MFontRequest request;
    request.family = MString("roboto");
    request.allowOtherStyle = 1;
    request.height = -14;
    font.Set(request);
    request.height = -20;
    request.bold = 1;
    title.Set(request);
    const MColor grid = MColor::FromRGBA(70, 74, 70), text = MColor::FromRGBA(210, 214, 210);
    drawer.FillRectangle(MRect{x(bandLow), plot.top, x(bandHigh), plot.bottom}, MColor::FromRGBA(0, 162, 109, 60),
                         blend);
    for (double f : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0})
    {
        drawer.Line(MPoint{x(f), plot.top}, MPoint{x(f), plot.bottom}, MPen{grid, 1, copy});
        const std::string label = f >= 1000 ? std::to_string(int(f / 1000)) + " kHz" : std::to_string(int(f)) + " Hz";
        drawer.AlignedTextOut(&font, MRect{x(f) - 40, plot.bottom + 6, x(f) + 40, plot.bottom + 26},
                              MString::FromCString(label.c_str()), MTextLayout::Centre | MTextLayout::OneLine, text,
                              blend);
    }
    for (int32_t db = int32_t(dbLow); db <= int32_t(dbHigh); db += 20)
    {
        drawer.Line(MPoint{plot.left, y(db)}, MPoint{plot.right, y(db)}, MPen{grid, 1, copy});
        drawer.AlignedTextOut(&font, MRect{plot.left - 64, y(db) - 10, plot.left - 8, y(db) + 10},
                              MString::FromCString((std::to_string(db) + " dB").c_str()),
                              MTextLayout::Right | MTextLayout::VerticalCentre | MTextLayout::OneLine, text, blend);
    }
    char band[64];
    std::snprintf(band, sizeof band, "sub-octave band %.0f-%.0f Hz", bandLow, bandHigh);
    drawer.AlignedTextOut(&title, MRect{plot.left, 12, plot.right, 40},
                          MString::FromCString("Spectrum (dBFS, sine scale)"), MTextLayout::OneLine, text, blend);
    drawer.AlignedTextOut(&font, MRect{x(bandLow) + 4, plot.top + 4, plot.right, plot.top + 22},
                          MString::FromCString(band), MTextLayout::OneLine, MColor::FromRGBA(0, 200, 140), blend);
    static const MColor colours[] = {MColor::FromRGBA(230, 230, 230), MColor::FromRGBA(0, 190, 130),
                                     MColor::FromRGBA(80, 150, 255), MColor::FromRGBA(255, 150, 40),
                                     MColor::FromRGBA(230, 80, 200),  MColor::FromRGBA(240, 220, 60)};
    // A curve that lands on the pixels of an earlier one (the two formats' outputs are the same
    // samples) is drawn once, its name added to the earlier one's legend entry.
    std::vector<std::vector<MPointF>> curves;
    std::vector<std::string> names;
    for (const Spectrum& spectrum : spectra)
    {
        // Each column shows the mean power of the bins it covers (at least the nearest bin).
        const double binWidth = spectrum.rate / spectrum.fftSize;
        std::vector<MPointF> points;
        for (int32_t px = plot.left; px <= plot.right; ++px)
        {
            const double f0 = fLow * std::pow(fHigh / fLow, double(px - plot.left) / (plot.right - plot.left));
            const double f1 = fLow * std::pow(fHigh / fLow, double(px + 1 - plot.left) / (plot.right - plot.left));
            const int32_t last = int32_t(spectrum.power.size()) - 1;
            const int32_t k0 = std::clamp(int32_t(std::lrint(f0 / binWidth)), 1, last);
            const int32_t k1 = std::clamp(int32_t(std::lrint(f1 / binWidth)), k0, last);
            double mean = 0;
            if (k1 > k0)
            {
                for (int32_t k = k0; k <= k1; ++k)
                    mean += spectrum.power[size_t(k)];
                mean /= k1 - k0 + 1;
            }
            else
            {
                // Narrower than a bin: between the two nearest bins.
                const double at = std::clamp(f0 / binWidth, 1.0, double(last));
                const int32_t k = std::min(int32_t(at), last - 1);
                const double t = at - k;
                mean = spectrum.power[size_t(k)] * (1 - t) + spectrum.power[size_t(k + 1)] * t;
            }
            points.push_back(MPointF{float(px), float(y(mean > 0 ? 10 * std::log10(mean) : dbLow))});
        }
        const auto same = std::find_if(curves.begin(), curves.end(), [&](const std::vector<MPointF>& curve) {
            return std::equal(curve.begin(), curve.end(), points.begin(), points.end(),
                              [](MPointF a, MPointF b) { return a.x == b.x && a.y == b.y; });
        });
        if (same != curves.end())
        {
            names[size_t(same - curves.begin())] += " = " + spectrum.label;
            continue;
        }
        curves.push_back(std::move(points));
        names.push_back(spectrum.label);
    }
    for (size_t row = 0; row < curves.size(); ++row)
    {
        const MColor colour = colours[row % (sizeof colours / sizeof colours[0])];
        MPointFArray points;
        for (MPointF point : curves[row])
            points.Add(point);
        // Later curves thinner, so one that runs close to an earlier one leaves it showing.
        const int32_t width = 2 + int32_t(curves.size() - 1 - row);
        drawer.PolyLineF(points, MPen{colour, width, blend}, MPoint{0, 0});
        const int32_t ly = plot.top + 30 + int32_t(row) * 22;
        drawer.FillRectangle(MRect{plot.right - 360, ly + 8, plot.right - 336, ly + 11}, colour, copy);
        std::string name = names[row];
        if (name.find(" = ") != std::string::npos)
            name += " (identical)";
        std::printf("curve: %s\n", name.c_str());
        drawer.AlignedTextOut(&font, MRect{plot.right - 328, ly, plot.right - 4, ly + 20},
                              MString::FromCString(name.c_str()), MTextLayout::OneLine, text, blend);
    }
}

int RunSpectra(int argc, char** argv)
{
    const char* out = nullptr;
    double bandLow = 18, bandHigh = 25;
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--band" && i + 1 < argc)
        {
            if (std::sscanf(argv[++i], "%lf-%lf", &bandLow, &bandHigh) != 2 || !(bandLow > 0) || !(bandHigh > bandLow))
                return Usage();
        }
        else if (arg.size() > 1 && arg[0] == '-')
            return Usage();
        else if (!out)
            out = argv[i];
        else
        {
            const size_t eq = arg.find('=');
            files.push_back(eq == std::string::npos ? std::make_pair(arg, arg)
                                                    : std::make_pair(arg.substr(0, eq), arg.substr(eq + 1)));
        }
    }
    if (!out || files.empty())
        return Usage();
    std::vector<Spectrum> spectra;
    for (const auto& [label, path] : files)
    {
        spectra.push_back(Analyse(label, path));
        std::printf("%s: strongest in %g-%g Hz: %.1f dBFS\n", label.c_str(), bandLow, bandHigh,
                    BandPeak(spectra.back(), bandLow, bandHigh));
    }
    MBitmap editor;
    RenderDefaultEditor(1.0, false, editor);
    MBitmap picture(MSize{kPlotWidth + editor.GetWidth(), std::max(640, editor.GetHeight())});
    DrawSpectra(spectra, bandLow, bandHigh, editor, picture);
    SaveOpaque(picture, out);
    std::printf("%s: %dx%d\n", out, picture.GetWidth(), picture.GetHeight());
    return 0;
}
} // namespace

// Runs the job with the fonts up and the GUI headless; an error is printed and exits with 1.
template <class Job> int RunGuarded(Job job)
{
    MFont::InitializeLibrary();
    MEditorGUI::ForceHeadless(true);
    int result = 0;
    try
    {
        result = job();
    }
    catch (const MException& e)
    {
        const MBuffer text = e.GetMessage().ToUTF8(true);
        std::fprintf(stderr, "thrumwell-render: %s\n", reinterpret_cast<const char*>(text.GetData()));
        result = 1;
    }
    MFont::ShutdownLibrary();
    return result;
}

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::printf("%s", kUsage);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--manual") == 0)
        return RunGuarded([&] { return WriteManual(argv[2]); });
    if (argc > 1 && std::strcmp(argv[1], "--spectra") == 0)
        return RunGuarded([&] { return RunSpectra(argc, argv); });
    double scale = 1.0;
    bool bypass = false;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            scale = std::strtod(argv[++i], &end);
            if (!end || *end || !std::isfinite(scale) || scale < 0.25 || scale > 4.0)
                return Usage();
        }
        else if (std::strcmp(argv[i], "--bypass") == 0)
            bypass = true;
        else if (!out && argv[i][0] != '-')
            out = argv[i];
        else
            return Usage();
    }
    if (!out)
        return Usage();
    return RunGuarded([&] {
        MBitmap picture;
        RenderDefaultEditor(scale, bypass, picture);
        SaveOpaque(picture, out);
        std::printf("%s: %dx%d\n", out, picture.GetWidth(), picture.GetHeight());
        return 0;
    });
}
