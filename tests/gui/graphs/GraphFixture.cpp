/*
 * Sets up a headless window system, a style and a window filled by one graph editor, and provides
 * the means to drive and inspect it. SetUp prepares the shared objects; a test then calls
 * MakeEditor, which has to come before Layout, Send or Paint, because those use the window and
 * editor it creates. Input goes straight to a control's event handler, and painting walks the
 * control tree into a bitmap, so results are available as soon as the call returns. Further
 * helpers build WAV and XML input, find controls and locate the pixels of bar labels.
 */
#include "GraphFixture.h"

#include "core/streams/MMemoryStream.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/controls/MStandardControls.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/graphs/bars/MBarGraphLayer.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "support/GoldenImage.h"
#include "support/TextAndStreams.h"
#include "support/gui/RecordingGUIServices.h"

namespace thrumwell::test
{
namespace
{
MString S(const std::string& text)
{
    return MString::FromCString(text.c_str());
}
} // namespace

// Parents are painted before their children, so children end up on top. A hidden control takes its
// whole subtree with it, and so does one without a size, even at the top.
void PaintTree(MControl* control, MDrawer& target, bool top)
{
    if ((!top && !control->Is(MControl::Visible)) || control->size.width <= 0 || control->size.height <= 0)
        return;
    MControlDrawer drawer(&target, control->windowPosition, control->size, control, control->GetVisualState(), 0);
    drawer.SetClipRect(MRect{0, 0, control->size.width - 1, control->size.height - 1});
    // When PaintLook returns false, the control's content is skipped, but its children are still
    // painted.
    if (control->PaintLook(drawer))
        control->PaintContent(drawer);
    for (MControl* child : control->GetChildren())
        PaintTree(child, target, false);
}

std::string MonoWav(int32_t rate, const std::vector<int16_t>& samples)
{
    std::string b;
    // Writes the lowest n bytes of a number, lowest first, as WAV requires: 36 in four bytes is 24
    // 00 00 00 in hex.
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(char((v >> (8 * i)) & 0xFF));
    };
    const uint32_t bytes = uint32_t(samples.size()) * 2;
    b += "RIFF";
    // The RIFF size counts everything after its own field: 4 bytes for "WAVE", 24 for the format
    // chunk, 8 for the data header, then the samples. 100 samples give 236 in a file of 244 bytes.
    le(36 + bytes, 4);
    b += "WAVEfmt ";
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(uint32_t(rate), 4);
    le(uint32_t(rate) * 2, 4);
    le(2, 2);
    le(16, 2);
    b += "data";
    le(bytes, 4);
    for (int16_t v : samples)
        le(uint16_t(v), 2);
    return b;
}

void ParseXML(MXMLItem& item, const std::string& text)
{
    MMemoryStream stream;
    stream.Write(text.data(), int64_t(text.size()));
    // Writing leaves the stream at its end, so it goes back to the start before parsing.
    stream.Seek(0, 0);
    item.ParseText(stream);
}

// The control itself is tested before its children, and the first match ends the search if an id
// occurs twice.
MControl* FindById(MControl* control, const char* id)
{
    if (control->GetId() == MString::FromCString(id))
        return control;
    for (MControl* child : control->GetChildren())
        if (MControl* found = FindById(child, id))
            return found;
    return nullptr;
}

void InstallTestFonts()
{
    const std::string folder = Str(MModule::GetDataPath_Global(MString("Fonts")));
    MFile::CreatePath(MString::FromCString(folder.c_str())); // installed fonts: a folder of the sandbox
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
        MFile::CopyFile(S(std::string("/usr/share/fonts/truetype/dejavu/") + name), S(folder + "/" + name));
}

void GraphTest::SetUp()
{
    TestGUIServices().Reset();
    InstallTestFonts();
    // Graph windows carry dialog buttons, made by the standard controls.
    MStandardControls::Install();
    MFont::InitializeLibrary();
    MGUIOptions::ResetToBuiltIn();
    // A fake clock keeps time under the test's control. TearDown has to switch back, since the
    // setting is static and would carry over into later tests.
    MWindowSystemHeadless::UseFakeClock(100000);
    module = std::make_unique<MWindowsModule>(MString("Graph Test"));
    system = new MWindowSystemHeadless();
    module->InitGUISubsystem(nullptr, nullptr, system);
    root = MControl::CreateRoot(module.get());
    style = std::make_unique<MTexturedStyle>();
    style->displayScale = 1.0;
    style->ReadElements(nullptr);
}

void GraphTest::TearDown()
{
    // The window goes first because it hangs under root and points to the style. Pending events
    // run while the module still exists, and the style outlives the controls that used it. Without
    // MakeEditor the window is null, which delete accepts.
    delete window;
    window = nullptr;
    root.reset();
    MEventQueue::Global().ExecutePendingEvents();
    module.reset();
    style.reset();
    MWindowSystemHeadless::UseSystemClock();
    MGUIOptions::ResetToBuiltIn();
    MFont::ShutdownLibrary();
}

MGraphEditor* GraphTest::MakeEditor(MSize size)
{
    window = new MControl(root.get(), MString("GraphWindow"));
    window->style = style.get();
    window->SetFlag(MControl::AutoSaveState, false);
    window->SetFlag(MControl::ResizableRequest, false);
    window->CreateWindow(nullptr, MString("GraphWindow"), 0, MPoint{100, 100}, size, false);
    // A bare host: the editor fills the whole window, over where its caption buttons would sit.
    window->captionFlags = 0;
    window->SetFlag(MControl::ResizableX, true);
    window->SetFlag(MControl::ResizableY, true);
    window->size = size;
    m_size = size;
    editor = new MGraphEditor(window, MString("graph"));
    window->SetClientControl(editor);
    Layout();
    return editor;
}

void GraphTest::Layout()
{
    window->size = m_size;
    window->UpdateLayout();
    // UpdateLayout may settle on a size of its own, so the chosen one is set again before the
    // editor is stretched over it.
    window->size = m_size;
    // The editor fills the window whatever its own minimal size.
    editor->position = MPoint{0, 0};
    editor->size = window->size;
    window->InvalidateLayout();
}

void GraphTest::SizeGraphArea(MSize size)
{
    Layout();
    const MRect g = editor->GetGraphArea();
    // The margins around the graph area stay the same, so one correction by the difference is
    // enough: if a window of 700 leaves 654 columns and 600 are wanted, the new width is 646.
    m_size = MSize{m_size.width + size.width - int32_t(g.right - g.left + 1),
                   m_size.height + size.height - int32_t(g.bottom - g.top + 1)};
    Layout();
}

int32_t SendInput(MControl* target, MControl* control, int32_t type, int32_t x, int32_t y, uint8_t state,
                  int32_t key, int32_t delta, int32_t contact)
{
    MInputEvent event;
    event.target = target;
    event.type = type;
    // Callers give coordinates relative to the control, while events carry window coordinates. The
    // handler is called directly, so no hit test decides who gets the event.
    event.x = x + control->windowPosition.x;
    event.y = y + control->windowPosition.y;
    event.state = state;
    event.key = key;
    event.delta = delta;
    event.contact = contact;
    return control->OnEvent(event);
}

int32_t GraphTest::Send(int32_t type, int32_t x, int32_t y, uint8_t state, int32_t key, int32_t delta,
                        int32_t contact)
{
    return SendInput(window, editor, type, x, y, state, key, delta, contact);
}

MBitmap GraphTest::Paint(MColor background)
{
    MBitmap target(window->size);
    target.Fill(background);
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(MRect{0, 0, window->size.width - 1, window->size.height - 1});
    PaintTree(window, drawer, true);
    return target;
}

std::vector<MPoint> BarLabelInk(MGraphEditor& editor, MBarGraphLayer& layer, MSize windowSize)
{
    // Without a font the layer paints its bars but no labels. Both pictures are otherwise painted
    // alike, so each pixel that differs belongs to a label.
    struct NoFont : MControlDrawer
    {
        using MControlDrawer::MControlDrawer;
        MFont* GetFont(int32_t) override { return nullptr; }
    };
    const auto paint = [&](bool labels) {
        MBitmap target(windowSize);
        target.Fill(MColor::FromRGBA(0, 0, 0, 255));
        MDrawerToMBitmap bitmap(&target);
        bitmap.SetClipRect(MRect{0, 0, windowSize.width - 1, windowSize.height - 1});
        std::unique_ptr<MControlDrawer> drawer =
            labels
                ? std::make_unique<MControlDrawer>(&bitmap, editor.windowPosition, editor.size, &editor, 0, 0)
                : std::make_unique<NoFont>(&bitmap, editor.windowPosition, editor.size, &editor, 0, 0);
        drawer->SetClipRect(MRect{0, 0, editor.size.width - 1, editor.size.height - 1});
        layer.Paint(editor, *drawer);
        return target;
    };
    const MBitmap with = paint(true), without = paint(false);
    std::vector<MPoint> ink;
    // Scanning row by row puts the topmost ink first in the result.
    for (int32_t y = 0; y < windowSize.height; ++y)
        for (int32_t x = 0; x < windowSize.width; ++x)
            if (with.Pixel(x, y) != without.Pixel(x, y))
                ink.push_back(MPoint{x, y});
    return ink;
}

int32_t BarInside(MGraphEditor& editor, int32_t count, int32_t x)
{
    // The layer's own slot arithmetic, in the editor's coordinates.
    const double p0 = editor.FractionToPixelX(0.0), h = (editor.FractionToPixelX(1.0) - p0) / count;
    const int32_t local = x - editor.windowPosition.x;
    // Both comparisons are strict, so the edges of a slot belong to no bar. With p0 = 0 and h =
    // 40, bar 0 holds columns 1 to 38, and 39 and 40 give -1.
    for (int32_t i = 0; i < count; ++i)
        if (local > int32_t(p0 + i * h) && local < int32_t(p0 + (i + 1) * h) - 1)
            return i;
    return -1;
}

void ExpectGolden(const MBitmap& rendered, const std::string& name)
{
    ExpectMatchesGolden(rendered, std::string(THRUMWELL_TEST_DATA) + "/graphs/" + name + ".png");
}
} // namespace thrumwell::test
