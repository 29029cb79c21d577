#pragma once
// A graph editor in a window of the headless window system with the fake clock and the built-in
// style, laid out to a chosen size, with input sent through the window's dispatch and painting
// into a bitmap through the software drawer.

#include "core/events/MEvent.h"
#include "graphics/raster/MBitmap.h"
#include "gui/framework/control/MControl.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/styles/MTexturedStyle.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/module/MWindowsModule.h"

class MBarGraphLayer;
class MXMLItem;

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace thrumwell::test
{
class GraphTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A window of the size whose client control is a new graph editor; laid out. Layout keeps
    // the size (m_size), which tests may change.
    MGraphEditor* MakeEditor(MSize size);
    void Layout();
    // Resizes the window so that the editor's graph area gets exactly this size.
    void SizeGraphArea(MSize size);
    // Input at control-relative coordinates of the editor.
    int32_t Send(int32_t type, int32_t x, int32_t y, uint8_t state = 0, int32_t key = 0, int32_t delta = 0,
                 int32_t contact = 0);
    // The editor and its children painted over an opaque background.
    MBitmap Paint(MColor background = MColor::FromRGBA(30, 34, 38));

    std::unique_ptr<MWindowsModule> module;
    MWindowSystemHeadless* system = nullptr;
    std::unique_ptr<MControl> root;
    std::unique_ptr<MTexturedStyle> style;
    MControl* window = nullptr;
    MGraphEditor* editor = nullptr;
    MSize m_size;
};

// Input at coordinates relative to control, for the window target, handed to the control.
int32_t SendInput(MControl* target, MControl* control, int32_t type, int32_t x, int32_t y, uint8_t state = 0,
                  int32_t key = 0, int32_t delta = 0, int32_t contact = 0);
// A control and its visible children painted into a drawer (top: painted even when hidden).
void PaintTree(MControl* control, MDrawer& target, bool top);
void ParseXML(MXMLItem& item, const std::string& text);
// Runs f on a thread of its own; false when it has not returned within the limit (the thread
// is left behind: a watchdog for code that must never block).
template <class F> bool ReturnsWithin(std::chrono::seconds limit, F f)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, f]() mutable {
        f();
        done->set_value();
    }).detach();
    return finished.wait_for(limit) == std::future_status::ready;
}
// The bytes of a mono 16-bit WAV file.
std::string MonoWav(int32_t rate, const std::vector<int16_t>& samples);
// The first window of type W that owner owns (a shown menu or dialog), or null.
template <class W> W* OwnedWindow(MControl* owner)
{
    for (MControl* shown : owner->GetOwnedWindows())
        if (auto* w = dynamic_cast<W*>(shown))
            return w;
    return nullptr;
}
// The control of the tree under control with this id, depth first (null when absent).
MControl* FindById(MControl* control, const char* id);
// Fonts for label measuring: DejaVu copied into the test's data folder.
void InstallTestFonts();
// The pixels a bar layer's labels ink, in window coordinates: the layer painted through the
// editor's drawer over black, against the same painting without a font.
std::vector<MPoint> BarLabelInk(MGraphEditor& editor, MBarGraphLayer& layer, MSize windowSize);
// The bar of a layer along x whose inside (its slot less the free pixel at each side) holds
// window column x, or -1.
int32_t BarInside(MGraphEditor& editor, int32_t count, int32_t x);
// Compares with a golden PNG in tests/data/graphs (THRUMWELL_UPDATE_GOLDENS=1 writes it).
void ExpectGolden(const MBitmap& rendered, const std::string& name);
} // namespace thrumwell::test
