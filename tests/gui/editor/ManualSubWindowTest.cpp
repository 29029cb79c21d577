// The manual's pages of on-demand windows: what buttons, graph editors, the envelope graph and
// the signal generator editor add in manual mode, the window system's filter while a page is
// written, and what the textured style keeps out of the pages. Headless, with the editor's
// GUI module (the textured style installed).

#include "EditorFixture.h"

#include "core/streams/MMemoryStream.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/editor/manual/MManual.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"
#include "gui/graphs/generator/MSignalGeneratorEditor.h"
#include "modulation/generators/MSignalGenerator.h"
#include "support/TempDir.h"
#include "windowing/manager/MWindows.h"
#include "windowing/system/MNativeWindowSystem.h"

#include <filesystem>
#include <string>

using namespace editortest;
using thrumwell::test::TempDir;

namespace
{
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Records who raised a manual event and the context it carried.
struct ManualListener : MEventTarget
{
    void On(MManualPayload* payload)
    {
        senders.push_back(payload->sender);
        context = payload->context;
        filterWindow = MNativeWindowSystem::MessageFilterWindow;
    }
    std::vector<void*> senders;
    MManualContext* context = nullptr;
    MControlBase* filterWindow = nullptr;
};

// A control that counts its paints.
struct PaintCounter : MControl
{
    using MControl::MControl;
    void PaintContent(MDrawer& drawer) override
    {
        ++paints;
        MControl::PaintContent(drawer);
    }
    int paints = 0;
};

class ManualSubWindowTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        root = MEditorGUI::Acquire();
        MManualContext::manualMode = 1;
    }
    void TearDown() override
    {
        delete window;
        window = nullptr;
        MManualContext::manualMode = 0;
        MEditorGUI::Release();
        EditorTest::TearDown();
    }
    // A shown top-level window of the given size (no caption unless asked).
    MControl* Window(const char* id, MSize size, bool caption = false)
    {
        window = new MControl(root, Text(id));
        window->SetFlag(MControl::AutoSaveState, false);
        window->CreateWindow(nullptr, Text(id), 0, MPoint{10, 10}, size, false);
        if (!caption)
            window->SetCaptionType(0);
        window->size = size;
        window->SetHelp(Text("<name>Test window</name> holds the part."));
        return window;
    }
    void Show()
    {
        window->ShowNative();
        window->UpdateLayout();
        System().Pump();
    }
    // The page of the window, as the manual writes it.
    std::string Page()
    {
        run = MManualContext();
        run.imagesFolder = Text(images.Path());
        run.headingLevel = 1;
        MMemoryStream out;
        run.output = &out;
        try
        {
            MManual::WriteWindowPage(window, run, MString(), 0, true);
        }
        catch (const MException& error)
        {
            ADD_FAILURE() << Str(error.GetMessage());
        }
        out.Seek(0, 0);
        return thrumwell::test::ReadAll(out);
    }

    MControl* root = nullptr;
    MControl* window = nullptr;
    MManualContext run;
    TempDir images;
};
} // namespace

// A button raises its manual event with the run's context while its window is the filter
// window; outside manual mode the writer asks nothing.
TEST_F(ManualSubWindowTest, ButtonsHandTheContextToWhoeverOpensTheirWindow)
{
    Window("ButtonWindow", MSize{200, 100});
    auto* button = new MButton(window, Text("Open"), MCaptionRef(Text("Open"), 24));
    button->SetHelp(Text("<name>Open</name> button opens the other window."));
    window->SetClientControl(button);
    ManualListener listener;
    button->manualEvent.Connect(&listener, &ManualListener::On);
    Show();

    const std::string html = Page();
    ASSERT_EQ(listener.senders.size(), 1u) << html;
    EXPECT_EQ(listener.senders[0], button);
    EXPECT_EQ(listener.context, &run);
    EXPECT_EQ(listener.filterWindow, window) << "other windows are held back while the page is written";
    EXPECT_EQ(MNativeWindowSystem::MessageFilterWindow, nullptr) << "and let go afterwards";

    MManualContext::manualMode = 0;
    Page();
    EXPECT_EQ(listener.senders.size(), 1u);
}

// Another window that needs painting while a page is written waits until the page is done
// (its paint is neither lost nor made ahead of the page's window).
TEST_F(ManualSubWindowTest, OtherWindowsWaitWhileAPageIsWritten)
{
    using Counter = PaintCounter;
    Window("PageWindow", MSize{200, 100});
    MControl* part = new MControl(window, Text("part"));
    part->SetHelp(Text("<name>Part</name> of the page."));
    window->SetClientControl(part);
    Show();
    auto* other = new Counter(root, Text("Other"));
    other->SetFlag(MControl::AutoSaveState, false);
    other->CreateWindow(nullptr, Text("Other"), 0, MPoint{300, 10}, MSize{100, 100}, false);
    other->SetCaptionType(0);
    other->size = MSize{100, 100};
    other->ShowNative();
    System().Pump();

    struct Painter : MEventTarget
    {
        void On(MValueEventPayload*)
        {
            before = other->paints;
            other->Invalidate();
            other->FlushInvalidation();
            system->Pump();
            during = other->paints - before;
        }
        MWindowSystemHeadless* system = nullptr;
        Counter* other = nullptr;
        int before = 0, during = -1;
    } painter;
    painter.system = &System();
    painter.other = other;
    MControlManager()->captureEvent.Connect(&painter, &Painter::On);
    Page();
    MControlManager()->captureEvent.DisconnectTarget(&painter);
    EXPECT_EQ(painter.during, 0);
    System().Pump();
    EXPECT_GT(other->paints, painter.before) << "the paint comes once the page is written";
    delete other;
}

// The envelope graph documents its menu one heading level deeper than the editor, before the
// editor's manual event; manual mode 2 keeps the menu out and still raises the event.
TEST_F(ManualSubWindowTest, GraphEditorsDocumentTheirLayersMenusUnlessModeTwo)
{
    Window("GraphWindow", MSize{300, 200});
    auto* graph = new MGraphEditor(window, Text("Graph"));
    graph->SetHelp(Text("<name>Curve editor</name> edits the curve."));
    window->SetClientControl(graph);
    MEnvelopeGraph layer;
    layer.CreateOwnEnvelope();
    graph->AddGraph(&layer, true);
    ManualListener listener;
    graph->subWindowPagesEvent.Connect(&listener, &ManualListener::On);
    Show();

    std::string html = Page();
    const size_t editor = html.find("Curve editor</h");
    const size_t menu = html.find("Snap to grid X");
    ASSERT_NE(editor, std::string::npos) << html;
    ASSERT_NE(menu, std::string::npos) << "the menu's page is missing\n" << html;
    EXPECT_GT(menu, editor);
    EXPECT_EQ(listener.senders.size(), 1u);
    EXPECT_EQ(run.headingLevel, 1) << "the level is restored";
    EXPECT_EQ(MNativeWindowSystem::MessageFilterWindow, nullptr);

    MManualContext::manualMode = 2;
    html = Page();
    EXPECT_EQ(html.find("Snap to grid X"), std::string::npos) << html;
    EXPECT_NE(html.find("Curve editor</h"), std::string::npos);
    EXPECT_EQ(listener.senders.size(), 2u) << "the editor's own event fires in mode 2 too";
    graph->DetachLayer(&layer);
}

// The generator editor documents its harmonics panel (and leaves the generator in its normal
// mode) and, through its buttons, the four windows it opens, without keeping any of them.
TEST_F(ManualSubWindowTest, TheSignalGeneratorEditorDocumentsItsPanelAndWindows)
{
    Window("GeneratorWindow", MSize{720, 420});
    auto* editor = new MSignalGeneratorEditor(window, 0);
    editor->SetHelp(Text("<name>Signal generator</name> makes the shape."));
    window->SetClientControl(editor);
    Show();

    const std::string html = Page();
    for (const char* name : {"Signal generator custom shape editor", "Signal generator step sequencer editor",
                             "Harmonics generator", "Invert"})
        EXPECT_EQ(Count(html, std::string(name) + "</h"), 1u) << name << "\n" << html;
    EXPECT_GE(Count(html, "<div class=\"subwindow\">"), 4u);
    EXPECT_EQ(editor->GetGenerator()->Mode, MSignalGenerator::Normal);
    EXPECT_EQ(editor->GetCustomShapeWindow(), nullptr);
    EXPECT_EQ(editor->GetStepSequencerWindow(), nullptr);
    EXPECT_EQ(editor->GetAdvancedWindow(), nullptr);
    EXPECT_EQ(editor->GetHarmonicsWindow(), nullptr);
    EXPECT_EQ(MNativeWindowSystem::MessageFilterWindow, nullptr);

    // An editor made in manual mode 2 documents its panel but none of its windows.
    delete window;
    window = nullptr;
    MManualContext::manualMode = 2;
    Window("GeneratorWindow2", MSize{720, 420});
    editor = new MSignalGeneratorEditor(window, 0);
    window->SetClientControl(editor);
    Show();
    const std::string quiet = Page();
    EXPECT_NE(quiet.find("ModeHarmonics</h"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("Harmonics generator</h"), std::string::npos);
    EXPECT_EQ(quiet.find("subwindow"), std::string::npos);
}

// The textured style's caption strip and its text placeholder are shown by the window's own
// picture: even with help texts of their own they get no sections and no pictures.
TEST_F(ManualSubWindowTest, TheTexturedCaptionPanelsStayOutOfTheManual)
{
    Window("CaptionWindow", MSize{240, 120}, true);
    MControl* part = new MControl(window, Text("part"));
    part->SetHelp(Text("<name>Body</name> of the window."));
    window->SetClientControl(part);
    Show();
    MControl* panel = nullptr;
    MControl* text = nullptr;
    std::vector<MControl*> open{window};
    while (!open.empty())
    {
        MControl* c = open.back();
        open.pop_back();
        if (Str(c->GetId()) == "CaptionPanel")
            panel = c;
        if (Str(c->GetId()) == "Dummy")
            text = c;
        for (MControl* child : c->GetChildren())
            open.push_back(child);
    }
    ASSERT_NE(panel, nullptr) << "the style made no caption panel";
    ASSERT_NE(text, nullptr);
    panel->SetHelp(Text("<name>Caption strip</name> of the window."));
    text->SetHelp(Text("<name>Caption text</name> of the window."));

    const std::string html = Page();
    EXPECT_NE(html.find("Body</h"), std::string::npos) << html;
    for (const char* outside : {"Caption strip", "Caption text", "CaptionPanel", "Dummy"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside << "\n" << html;
    for (const auto& entry : std::filesystem::directory_iterator(images.Path()))
        EXPECT_EQ(entry.path().filename().string().find("CaptionPanel"), std::string::npos);
}

// In manual mode a repaint of one part repaints the whole window (the page's capture never
// shows half an update); otherwise only the part.
TEST_F(ManualSubWindowTest, InManualModeARepaintCoversTheWholeWindow)
{
    Window("PaintWindow", MSize{200, 100});
    auto* left = new PaintCounter(window, Text("left"));
    auto* right = new PaintCounter(window, Text("right"));
    left->size = right->size = MSize{50, 50};
    left->position = MPoint{0, 0};
    right->position = MPoint{100, 0};
    Show();
    // The first invalidation after showing still repaints everything.
    left->Invalidate();
    window->FlushInvalidation();
    System().Pump();
    for (int32_t mode : {0, 1, 0})
    {
        MManualContext::manualMode = mode;
        System().Pump();
        left->paints = right->paints = 0;
        left->Invalidate();
        window->FlushInvalidation();
        System().Pump();
        EXPECT_EQ(left->paints, 1) << mode;
        EXPECT_EQ(right->paints, mode) << mode;
    }
}
