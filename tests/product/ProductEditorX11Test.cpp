// The product's editor through both plug-in libraries under an Xvfb server the test starts,
// as a Linux host shows it: embedded at its size into a host window, painted as the reviewed
// golden, a knob dragged with XTest reaching the macro and the host (begin, perform, end edit)
// and the audio, and five closes and reopens that leave no window behind. With OpenGL on, the
// same editor shows through the GL drawer (llvmpipe).

#include "MEditorSession.h"
#include "ProductTestSupport.h"
#include "ProductX11Suite.h"

#include "graphics/raster/MBitmap.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace producthost;

namespace
{
class ProductEditorX11 : public ProductX11Suite
{
protected:
    // A screen the editor fits on at 150 %.
    static void SetUpTestSuite() { StartServer({"-screen", "0", "1920x1200x24"}); }
    void SetUp() override
    {
        ASSERT_FALSE(server->Name().empty()) << "Xvfb did not start (scripts/setup-deps installs it)";
        UseOpenGL(false);
    }
};

// Pixels further than tolerance from the golden in any channel.
int64_t Differing(const std::vector<uint8_t>& rgba, const MBitmap& golden, int32_t tolerance)
{
    int64_t n = 0;
    for (int32_t y = 0; y < golden.GetHeight(); ++y)
        for (int32_t x = 0; x < golden.GetWidth(); ++x)
        {
            const uint8_t* p = &rgba[(size_t(y) * size_t(golden.GetWidth()) + size_t(x)) * 4];
            const MColor q = golden.Pixel(x, y);
            n += std::abs(p[0] - q.r) > tolerance || std::abs(p[1] - q.g) > tolerance ||
                 std::abs(p[2] - q.b) > tolerance;
        }
    return n;
}

// Pumps the editor until the window is the golden's size and shows it within the bound of
// differing pixels (at least 300 ms, at most 5 s): a loaded or instrumented machine may take
// longer than a few frames to resize, paint and settle the meters. Returns the pixels differing.
int64_t PumpUntilShown(MEditorSession& session, const MBitmap& golden, std::vector<uint8_t>& pixels)
{
    const int64_t bound = int64_t(golden.GetWidth()) * golden.GetHeight() / 1000;
    int64_t differing = int64_t(golden.GetWidth()) * golden.GetHeight();
    for (int32_t waited = 0; waited < 5000; waited += 100)
    {
        session.Pump(100);
        if (session.width != golden.GetWidth() || session.height != golden.GetHeight())
            continue;
        if (!session.Capture(pixels))
            break;
        differing = Differing(pixels, golden, 2);
        if (waited >= 200 && differing < bound)
            break;
    }
    return differing;
}

// Turns the loop until the window shows the picture within bound differing pixels (at most
// 5 s); returns the pixels still differing, the last capture in pixels.
int64_t PumpUntilShown(MEditorSession& session, const std::vector<uint8_t>& picture,
                       std::vector<uint8_t>& pixels, int64_t bound)
{
    int64_t differing = int64_t(picture.size() / 4);
    for (int32_t waited = 0; waited < 5000 && differing >= bound; waited += 50)
    {
        session.Pump(50);
        if (!session.Capture(pixels))
            break;
        differing = MDifferingPixels(pixels, picture, 2);
    }
    return differing;
}

void WriteBeside(const std::string& name, const std::vector<uint8_t>& pixels, const MEditorSession& session)
{
    MWritePNG((std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string(), pixels,
              session.width, session.height);
}

MBitmap Golden()
{
    MBitmap golden;
    golden.LoadPNG(
        MString::FromCString((std::string(THRUMWELL_TEST_DATA) + "/product/editor_100.png").c_str()));
    return golden;
}
} // namespace

TEST_P(ProductEditorX11, ShowsTheEditorAndAKnobDragReachesTheHostAndTheAudio)
{
    auto host = Open(Format());
    const MHostPluginInfo info = host->Scan();
    const uint32_t sub = Row(info, "Sub");
    const Audio in = BassLine(0.5);
    const double quiet = EnergyBelow60Hz(Process(*host, in)[0]);
    // Silence: the meters follow the audio and fall to rest, as in the golden.
    Process(*host, Audio(2, std::vector<float>(size_t(4 * kRate))));

    MEditorSession session(*host);
    std::string error;
    ASSERT_TRUE(session.Open(error)) << error;
    EXPECT_EQ(session.width, 800);
    EXPECT_EQ(session.height, 640);
    std::vector<uint8_t> pixels;
    const MBitmap golden = Golden();
    ASSERT_EQ(golden.GetWidth(), 800);
    EXPECT_LT(PumpUntilShown(session, golden, pixels), 800 * 640 / 1000)
        << "the window shows the reviewed editor";

    host->TakeCalls();
    host->TakeAutomation();
    const double before = host->GetParameter(sub);
    // The Sub knob's centre at scale 0.5, dragged up by 20 pixels.
    session.Drag(580, 369, 580, 349);
    // The release may reach the editor's connection a little later on a loaded X server.
    std::vector<std::string> edits;
    for (int32_t waited = 0; waited <= 3000; waited += 50)
    {
        for (const MHostCall& call : host->TakeCalls())
        {
            const std::string name = call.name;
            if (name.find("eginEdit") != std::string::npos || name.find("ndEdit") != std::string::npos)
                edits.push_back(name);
            EXPECT_FALSE(call.audioThread && name.find("Edit") != std::string::npos)
                << name << " on the audio thread";
        }
        if (!edits.empty() && edits.back().find("ndEdit") != std::string::npos)
            break;
        session.Pump(50);
    }
    ASSERT_EQ(edits.size(), 2u) << "one gesture: one begin and one end";
    EXPECT_NE(edits[0].find("eginEdit"), std::string::npos);
    EXPECT_NE(edits[1].find("ndEdit"), std::string::npos);
    const std::vector<MHostAutomation> performed = host->TakeAutomation();
    ASSERT_FALSE(performed.empty());
    for (const MHostAutomation& a : performed)
        EXPECT_EQ(a.id, sub);
    EXPECT_GT(performed.back().value, before + 0.05);
    EXPECT_LT(performed.back().value, 0.999);
    EXPECT_NEAR(host->GetParameter(sub), performed.back().value, 1e-6);
    const double loud = EnergyBelow60Hz(Process(*host, in)[0]);
    EXPECT_GT(loud, quiet * 1.05) << "the Sub macro adds energy below 60 Hz";

    for (int i = 0; i < 5; ++i)
    {
        session.Close();
        EXPECT_EQ(session.CountChildren(), 0) << "closing left a window behind";
        ASSERT_TRUE(session.Open(error)) << error;
        EXPECT_EQ(session.CountChildren(), 1);
    }
    session.Close();
    EXPECT_EQ(session.CountChildren(), 0);
}

TEST_P(ProductEditorX11, TheFirstFrameShownIsTheWholeReviewedEditor)
{
    // The skin decodes on worker threads from the host's first question on: whatever the first
    // paint finds done or has to wait for, the first picture the window shows is the whole
    // editor, no image missing or half decoded.
    auto host = Open(Format());
    MEditorSession session(*host);
    std::string error;
    ASSERT_TRUE(session.Open(error)) << error;
    std::vector<uint8_t> pixels;
    const auto painted = [&] {
        if (!session.Capture(pixels) || pixels.size() < 4)
            return false;
        for (size_t i = 4; i < pixels.size(); i += 4)
            if (std::memcmp(&pixels[i], &pixels[0], 3) != 0)
                return true;
        return false;
    };
    for (int i = 0; i < 1000 && !painted(); ++i)
        session.Pump(5);
    MWritePNG((std::filesystem::read_symlink("/proc/self/exe").parent_path() /
               (std::string("x11-first-frame-") + Format().name + ".png"))
                  .string(),
              pixels, session.width, session.height);
    EXPECT_LT(Differing(pixels, Golden(), 2), 800 * 640 / 1000) << "the first frame is the reviewed editor";
    session.Close();
}

TEST_P(ProductEditorX11, TheOpenGLDrawerShowsTheSameEditor)
{
    UseOpenGL(true);
    auto host = Open(Format());
    MEditorSession session(*host);
    std::string error;
    ASSERT_TRUE(session.Open(error)) << error;
    session.Pump(500);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(session.Capture(pixels));
    // Filtering differs between the drawers; the picture must be the editor's.
    EXPECT_LT(Differing(pixels, Golden(), 24), 800 * 640 / 20);
    session.Close();
}

// With no options file the editor would start on OpenGL; on a software rasterizer it paints
// with the software drawer instead: no rasterizer threads, the same picture. "SoftwareOpenGL"
// asks for OpenGL there anyway (which shows what the default saves).
TEST_P(ProductEditorX11, ASoftwareRasterizerLeavesTheEditorToTheSoftwareDrawer)
{
    auto opened = [&](const char* options) {
        WriteOptions(options);
        auto host = Open(Format());
        const int32_t before = ThreadCount("llvmpipe");
        MEditorSession session(*host);
        std::string error;
        EXPECT_TRUE(session.Open(error)) << error;
        session.Pump(300);
        const int32_t grown = ThreadCount("llvmpipe") - before;
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(session.Capture(pixels));
        EXPECT_LT(Differing(pixels, Golden(), 24), 800 * 640 / 20) << options;
        session.Close();
        return grown;
    };
    const int32_t gl = opened(R"(<GPU Enable="2" SoftwareOpenGL="1"/>)");
    const int32_t chosen = opened("");
    if (gl <= 2)
        GTEST_SKIP() << "OpenGL here started " << gl
                     << " rasterizer threads: no software rasterizer to spare";
    EXPECT_EQ(chosen, 0) << "the default started " << chosen << " rasterizer threads, OpenGL " << gl;
}

// The host window and the editor keep one size: a host-driven resize (VST3 asks canResize and
// checkSizeConstraint first) lands on a zoom step; the size reaches the state, and a state of
// another size loaded while the editor shows makes the editor ask the host (resizeView,
// audioMasterSizeWindow), whose window follows, the editor whole inside it.
TEST_P(ProductEditorX11, TheHostWindowAndTheEditorKeepOneSize)
{
#ifndef THRUMWELL_PRODUCT_VST3
    GTEST_SKIP() << "the state of another size comes from the VST3 library";
#else
    std::vector<uint8_t> large;
    {
        auto vst3 = Open(Entries().back());
        MEditorSession session(*vst3);
        std::string error;
        ASSERT_TRUE(session.Open(error)) << error;
        ASSERT_TRUE(session.Resize(1250, 1000)) << "VST3 offers a host-driven resize";
        EXPECT_EQ(session.width, 1200) << "the nearest zoom step (150 %)";
        EXPECT_EQ(session.height, 960);
        int32_t w = 0, h = 0;
        session.GetEditorWindowSize(w, h);
        EXPECT_EQ(w, 1200);
        EXPECT_EQ(h, 960);
        large = vst3->SaveState();
        session.Close();
    }
    auto host = Open(Format());
    MEditorSession session(*host);
    std::string error;
    ASSERT_TRUE(session.Open(error)) << error;
    ASSERT_EQ(session.width, 800);
    session.Pump(100);
    ASSERT_TRUE(host->LoadState(large));
    MBitmap golden;
    golden.LoadPNG(
        MString::FromCString((std::string(THRUMWELL_TEST_DATA) + "/product/editor_150.png").c_str()));
    ASSERT_EQ(golden.GetWidth(), 1200);
    std::vector<uint8_t> pixels;
    const int64_t differing = PumpUntilShown(session, golden, pixels);
    EXPECT_EQ(host->requestedEditorWidth, 1200) << "the editor asked the host";
    EXPECT_EQ(session.width, 1200);
    EXPECT_EQ(session.height, 960);
    int32_t w = 0, h = 0;
    session.GetEditorWindowSize(w, h);
    EXPECT_EQ(w, 1200);
    EXPECT_EQ(h, 960);
    ASSERT_TRUE(session.Capture(pixels));
    // Beside the test in the build tree, to look at.
    MWritePNG((std::filesystem::read_symlink("/proc/self/exe").parent_path() /
               (std::string("x11-resized-") + Format().name + ".png"))
                  .string(),
              pixels, session.width, session.height);
    EXPECT_LT(differing, 1200 * 960 / 1000) << "the whole editor at 150 %, nothing cropped";
    session.Close();
    // The reopened editor keeps the size, and so does a new instance on the saved state.
    ASSERT_TRUE(session.Open(error)) << error;
    EXPECT_EQ(session.width, 1200);
    session.Close();
    auto again = Open(Format());
    ASSERT_TRUE(again->LoadState(host->SaveState()));
    ASSERT_TRUE(again->GetEditorSize(w, h));
    EXPECT_EQ(w, 1200);
    EXPECT_EQ(h, 960);
#endif
}

// A host that sets values on the controller alone while no block runs (VST3 setParamNormalized,
// VST2 setParameter), as a validator's editor automation does and a host that stops calling
// process while its transport stands: the open editor follows on its own turns and shows what a
// fresh editor with those values shows. The audio takes them once: with the host bringing the
// same values with the next block (VST3 hosts do) or without, the blocks play what the fresh
// instance plays. While blocks run the audio takes what the blocks bring, not a value the host
// shows on the controller meanwhile; when the blocks stop, the editor follows what the host
// sets on the controller.
TEST_P(ProductEditorX11, TheEditorFollowsValuesSetOnTheControllerWithNoBlock)
{
    const std::pair<const char*, double> set[] = {{"Input", 0.8}, {"Cure", 0.9},    {"Saturation", 0.7},
                                                  {"Sub", 1.0},   {"Output", 0.25}, {"LP ON", 0.0}};
    const Audio in = BassLine(0.5);
    std::string error;
    // What a fresh editor shows with the values, taken the usual way (VST3: with a block), and
    // what the instance plays then.
    auto fresh = Open(Format());
    const MHostPluginInfo info = fresh->Scan();
    std::vector<MHostAutomation> values, defaults;
    for (const auto& [name, value] : set)
    {
        values.push_back({Row(info, name), 0, value});
        defaults.push_back({Row(info, name), 0, fresh->GetParameter(Row(info, name))});
        fresh->SetParameter(Row(info, name), value);
    }
    std::vector<uint8_t> expected;
    {
        MEditorSession session(*fresh);
        ASSERT_TRUE(session.Open(error)) << error;
        ASSERT_TRUE(session.CaptureSettled(expected));
        session.Close();
    }
    const Audio expectedOut = Process(*fresh, in);

    auto host = Open(Format());
    MEditorSession session(*host);
    ASSERT_TRUE(session.Open(error)) << error;
    std::vector<uint8_t> before;
    ASSERT_TRUE(session.CaptureSettled(before));
    const int64_t bound = int64_t(before.size() / 4) / 1000;
    ASSERT_GT(MDifferingPixels(before, expected, 2), 4 * bound) << "the values show in the picture";
    for (const MHostAutomation& v : values)
        host->SetControllerValue(v.id, v.value);
    std::vector<uint8_t> pixels;
    const int64_t differing = PumpUntilShown(session, expected, pixels, bound);
    WriteBeside(std::string("x11-controller-values-") + Format().name + ".png", pixels, session);
    EXPECT_LT(differing, bound) << "the editor shows the values set on the controller, with no block";
    for (const MHostAutomation& v : values)
        EXPECT_NEAR(host->GetParameter(v.id), v.value, 1e-6);

    // The host brings the values with the first block: taken once, as the fresh instance took them.
    EXPECT_EQ(FirstDifference(Process(*host, in, values), expectedOut), "");
    // A host that never sends them to the processor: the instance saves and plays what it shows.
    {
        auto alone = Open(Format());
        for (const MHostAutomation& v : values)
            alone->SetControllerValue(v.id, v.value);
        auto copy = Open(Format());
        ASSERT_TRUE(copy->LoadState(alone->SaveState()));
        for (const MHostAutomation& v : values)
            EXPECT_NEAR(copy->GetParameter(v.id), v.value, 1e-6) << "a state saved holds it";
        EXPECT_EQ(FirstDifference(Process(*alone, in), expectedOut), "")
            << "values set on the controller alone";
    }

    // While blocks run, the audio takes what the blocks bring, not what the host shows on the
    // controller meanwhile (a host playing automation sets it at its GUI's pace, behind the
    // blocks): a block brings the defaults, the controller is then set to the values of a
    // moment before, and the next blocks play the defaults as the fresh instance does. A VST2
    // host has the one road, which its twin takes too.
    EXPECT_EQ(FirstDifference(Process(*host, in, defaults), Process(*fresh, in, defaults)), "");
    for (const MHostAutomation& v : values)
    {
        host->SetControllerValue(v.id, v.value);
        if (!MIsVST3Path(Format().path))
            fresh->SetControllerValue(v.id, v.value);
    }
    EXPECT_EQ(FirstDifference(Process(*host, in), Process(*fresh, in)), "")
        << "a value set on the controller while blocks run is left to the blocks";

    // The blocks stop without bringing what the host set meanwhile on the controller: once the
    // last block is a second old, the editor follows (the values' picture again).
    Process(*host, Audio(2, std::vector<float>(size_t(4 * kRate))));
    for (const MHostAutomation& v : values)
        host->SetControllerValue(v.id, v.value);
    const int64_t left = PumpUntilShown(session, expected, pixels, bound);
    WriteBeside(std::string("x11-controller-values-after-blocks-") + Format().name + ".png", pixels, session);
    EXPECT_LT(left, bound) << "the editor follows values set on the controller after the blocks stopped";
    session.Close();
}

INSTANTIATE_TEST_SUITE_P(Formats, ProductEditorX11, ::testing::Range(0, int(Entries().size())), FormatName);
