// The signal generator editor: the order in which every control brings the generator up to date
// (commit, render or one posted request, the setting event, the change event, the repaint), the
// harmonic count clamped on open with its grid, settings through the editor's state, the signal
// view's phase gestures and picture, the signal type menu, the editor's windows, the 'PARA' slot
// table of linked controls and the preset buttons.
#include "GraphFixture.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/presets/MPresetBar.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/framework/painting/MWindowPainter.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "gui/graphs/dialogs/MSignalGeneratorWindows.h"
#include "gui/graphs/dialogs/MStepSequence.h"
#include "gui/graphs/generator/MGeneratorControlHandlers.h"
#include "gui/graphs/generator/MSignalGeneratorEditor.h"
#include "gui/graphs/generator/MSignalViewer.h"
#include "modulation/generators/MGeneratorParameters.h"
#include "modulation/generators/MGeneratorShapes.h"
#include "modulation/generators/MTableOscillator.h"
#include "plugin/presets/MPresetManager.h"
#include "storage/settings/MXMLItem.h"
#include "support/gui/RecordingGUIServices.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
std::string Narrow(const MString& text)
{
    return Str(text);
}

// Records what reaches the generator's listeners and the editor's, and how far the generator
// was brought up to date when each arrived.
class Recorder : public MEventTarget
{
public:
    // Connects to the generator's setting events and table events and to the editor's change
    // event, all into one log, so that the log also shows their order.
    explicit Recorder(MSignalGeneratorEditor* e) : editor(e), g(e->GetGenerator())
    {
        for (auto& event : g->settingEvents)
            event.Connect(this, &Recorder::OnItem);
        for (auto& event : g->tableEvents)
            event.Connect(this, &Recorder::OnTable);
        editor->changeEvent.Connect(this, &Recorder::OnChange);
    }
    // Committed: the rendering copy equals the edited one. Rendered: the table is the edited
    // settings' picture.
    std::string State()
    {
        // Two independent checks joined into one text such as "committed+stale". The text is built
        // when an event arrives, so it shows what a listener would find at that moment, not the
        // state after the whole action.
        std::string s;
        const MGeneratorShapeBlock &a = g->shape, &b = g->edited;
        // Exact comparison is right here because a commit copies values without calculating. The
        // harmonics are compared as whole arrays, byte by byte, so one differing entry counts as
        // uncommitted.
        const bool committed = a.value == b.value && a.EnvelopeDepth == b.EnvelopeDepth &&
                               a.StepDepth == b.StepDepth && a.Smoothness == b.Smoothness && a.Phase == b.Phase &&
                               std::memcmp(g->harmonics.Magnitudes, g->editedHarmonics.Magnitudes,
                                           sizeof g->harmonics.Magnitudes) == 0 &&
                               std::memcmp(g->harmonics.Phases, g->editedHarmonics.Phases,
                                           sizeof g->harmonics.Phases) == 0;
        s += committed ? "committed" : "uncommitted";
        // Renders into a separate buffer and leaves the generator's own table alone; otherwise the
        // check would bring the table up to date by itself and could not find a stale one.
        std::vector<float> fresh(MSignalGenerator::kSize);
        g->RenderInto(fresh.data());
        s += std::memcmp(fresh.data(), g->GetTable(), fresh.size() * sizeof(float)) == 0 ? "+rendered" : "+stale";
        return s;
    }
    void OnItem(MEventPayload*) { log.push_back("item:" + State()); }
    void OnTable(MValueEventPayload*) { log.push_back("table:" + State()); }
    void OnChange(MEventPayload*)
    {
        log.push_back("change:" + State());
    }

    MSignalGeneratorEditor* editor;
    MSignalGenerator* g;
    std::vector<std::string> log;
};

// Opens a real window with one editor as its client control. Tests act on the editor and read the
// results from its generator through gen.
class GeneratorEditorTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        BuildShapeTables();
        // Replaces the fixture's window pointer, so the inherited helpers that use it work on this
        // window from here on.
        window = new MControl(root.get(), MString("EditorWindow"));
        window->style = style.get();
        window->SetFlag(MControl::AutoSaveState, false);
        window->CreateWindow(nullptr, MString("EditorWindow"), 0, MPoint{100, 100}, MSize{720, 420}, false);
        window->size = MSize{720, 420};
        window->SetPainter(std::make_unique<MWindowPainter>());
        ed = new MSignalGeneratorEditor(window, 0);
        window->SetClientControl(ed);
        window->SetVisible(true);
        // Gives the controls their sizes and window positions. The tests that aim input at a
        // control's centre or read pixels depend on it.
        window->UpdateLayout();
        gen = ed->GetGenerator();
    }
    // Paints what is pending, so that a new invalidation shows.
    void ClearPaint()
    {
        // Painting first uses up what is pending, and the rectangle is then emptied by hand, so an
        // area found dirty later comes from the action under test.
        window->PerformPaintDispatch();
        window->dirtyRect = MRect{};
    }
    // Runs the click handlers directly, not through the event queue or the button's own input
    // handling. Their effects are complete on return, and a disabled button's handlers run as
    // well.
    void Click(MButton* b)
    {
        MPointEventPayload payload;
        payload.sender = b;
        b->onClick.ExecuteImmediately(&payload);
    }
    // Coordinates are passed on together with the control they are meant for. The result is
    // non-zero if the event was handled, which the wheel cases check.
    int32_t SendTo(MControl* c, int32_t type, int32_t x, int32_t y, uint8_t state = 0, int32_t delta = 0)
    {
        return SendInput(window, c, type, x, y, state, 0, delta);
    }

    MSignalGeneratorEditor* ed = nullptr;
    MSignalGenerator* gen = nullptr;
};
} // namespace

TEST_F(GeneratorEditorTest, EveryControlCommitsRendersNotifiesThenRepaints)
{
    struct Case
    {
        const char* name;
        std::function<void()> act;
        // The events that come before the change event, in order; the loop appends the change
        // event itself, since each row must end with it.
        std::vector<std::string> expected;
    };
    const std::string item = "item:committed+rendered", change = "change:committed+rendered";
    // The rows build on each other and their order matters. Harmonics mode comes before the bars
    // and the count that belong to it, and type 13 is the last choice of a shape, which the check
    // after the loop relies on. Switching mode or changing the count raises no setting event, only
    // the change event.
    const std::vector<Case> cases = {
        {"Shape knob", [&] { ed->GetKnob(0)->StepValue(30); }, {item}},
        {"Custom knob", [&] { ed->GetKnob(1)->StepValue(400); }, {item}},
        {"Step knob", [&] { ed->GetKnob(2)->StepValue(400); }, {item}},
        {"Smooth knob", [&] { ed->GetKnob(3)->StepValue(400); }, {item}},
        {"rect button", [&] { Click(ed->GetShapeButton(2)); }, {item}},
        {"view wheel", [&] { SendTo(ed->GetViewer(), MInputEvent::Wheel, 20, 20, 0, 120); }, {item}},
        {"type menu", [&] { ed->ChooseType(13); }, {item}},
        {"Harmonics mode", [&] { Click(ed->GetModeButton(1)); }, {}},
        {"magnitude bar", [&] { ed->GetBarLayer(0).SetBar(*ed->GetGraph(0), 3, 0.5); }, {"table:committed+rendered"}},
        {"phase bar", [&] { ed->GetBarLayer(1).SetBar(*ed->GetGraph(1), 2, -0.25); }, {"table:committed+rendered"}},
        {"harmonic count", [&] { ed->GetHarmonicCountButton()->StepValue(-4); }, {}},
        {"Normal mode", [&] { Click(ed->GetModeButton(0)); }, {}},
    };
    for (const Case& c : cases)
    {
        Recorder recorder(ed);
        // Delivers what the previous row posted, so that the single pending notification checked
        // below is this row's own.
        MEventQueue::Global().ExecutePendingEvents();
        ClearPaint();
        c.act();
        std::vector<std::string> expected = c.expected;
        expected.push_back(change);
        // The repaint comes after the change event, and the view's own repaint is one posted
        // render notification.
        EXPECT_EQ(recorder.log, expected) << c.name;
        EXPECT_FALSE(window->dirtyRect.IsEmpty()) << c.name;
        EXPECT_EQ(gen->renderedEvent.GetPendingCount(), 1) << c.name;
    }
    // 13 was set by the type menu row, so this also shows that no later row, the mode switches
    // included, touched the shape.
    EXPECT_EQ(gen->edited.value, 13.0);
    EXPECT_LT(gen->Count, 32);
    // A grid for n harmonics has marks 0 to n, one more than the count, and must have been rebuilt
    // when the count fell from 32.
    EXPECT_EQ(ed->GetHarmonicGrid().GetMarkCount(), gen->Count + 1);
    EXPECT_FLOAT_EQ(gen->editedHarmonics.Magnitudes[3], 0.5f);
    // Bar layer 1 feeds the phases, which are signed, while layer 0 feeds the magnitudes.
    EXPECT_FLOAT_EQ(gen->editedHarmonics.Phases[2], -0.25f);
}

// The harmonics panel's two bar layers: plain colours (neighbouring bars of one value alike)
// and every label inside its own bar where the graphs sit in the window.
TEST_F(GeneratorEditorTest, HarmonicBarsArePlainAndLabelledInTheirOwnBars)
{
    // The harmonics panel has to be switched on and laid out before its graphs have positions
    // worth sampling.
    Click(ed->GetModeButton(1));
    window->UpdateLayout();
    // The labels checked below go up to bar 31, so this test needs exactly the default 32 bars.
    ASSERT_EQ(gen->Count, 32);
    // With all bars at full height, a difference in colour between two of them cannot come from
    // their values.
    for (int32_t graph = 0; graph < 2; ++graph)
        for (int32_t i = 0; i < gen->Count; ++i)
            ed->GetBarLayer(graph).SetBar(*ed->GetGraph(graph), i, 1.0);
    // As large as the window, so that window coordinates can be used as pixel positions without
    // conversion.
    MBitmap whole(window->size);
    whole.Fill(MColor::FromRGBA(0, 0, 0, 255));
    MDrawerToMBitmap drawer(&whole);
    drawer.SetClipRect(MRect{0, 0, window->size.width - 1, window->size.height - 1});
    PaintTree(window, drawer, true);
    // Setting this environment variable to a path writes the picture there for a look by eye;
    // without it no file is written.
    if (const char* dump = std::getenv("THRUMWELL_DUMP_PNG"))
        whole.SavePNG(MString::FromCString(dump));
    for (int32_t graph = 0; graph < 2; ++graph)
    {
        SCOPED_TRACE(graph == 0 ? "levels" : "phases");
        MGraphEditor& editor = *ed->GetGraph(graph);
        MBarGraphLayer& layer = ed->GetBarLayer(graph);
        EXPECT_EQ(layer.flags, MBarGraphLayer::BarsAlongX | MBarGraphLayer::PlainColours);
        // At the window's corner, control and window coordinates would be equal, and mixing them
        // up would go unnoticed.
        ASSERT_GT(editor.windowPosition.x + editor.windowPosition.y, 0); // away from the corner
        const std::vector<MPoint> ink = BarLabelInk(editor, layer, window->size);
        // One counter per bar for the label pixels found inside it; pixels that belong to no
        // labelled bar are counted in stray.
        std::vector<int32_t> inked(size_t(gen->Count));
        int32_t stray = 0;
        for (const MPoint& p : ink)
        {
            const int32_t bar = BarInside(editor, gen->Count, p.x);
            // Two kinds of stray pixel: one outside the bars altogether, and one over a bar that
            // has no label, which can only have spilled from a neighbour.
            if (bar < 0 || MBarGraphLayer::BarLabel(bar).IsEmpty())
                ++stray;
            else
                ++inked[size_t(bar)];
        }
        EXPECT_EQ(stray, 0) << "of " << ink.size() << " ink pixels";
        // These indices are one below the powers of two (harmonics 1, 2, 4, 8, 16 and 32). The
        // minimum of 10 pixels asks for a label that was really drawn.
        for (int32_t i : {0, 1, 3, 7, 15, 31}) // "Fundamental" to "+5 oct"
            EXPECT_GT(inked[size_t(i)], 10) << Str(MBarGraphLayer::BarLabel(i));
        // Bars 4 and 5 (harmonics 5 and 6, neither an octave) at one value: one colour.
        const MRect area = editor.GetGraphArea();
        // Three pixels below the top of the graph area, which is inside the bars because they were
        // all set to 1.0.
        const int32_t y = editor.windowPosition.y + area.top + 3;
        // Centre of a bar in window pixels. For bar 4 of 32 that is 4.5 / 32 = 0.140625 of the way
        // across the graph.
        const auto middle = [&](int32_t bar) {
            const double p0 = editor.FractionToPixelX(0.0),
                         h = (editor.FractionToPixelX(1.0) - p0) / gen->Count;
            return editor.windowPosition.x + int32_t(p0 + (bar + 0.5) * h);
        };
        // Confirms the sampling point before the colours are compared; a point in the wrong bar
        // could make the comparisons pass or fail by accident.
        ASSERT_EQ(BarInside(editor, gen->Count, middle(4)), 4);
        EXPECT_EQ(whole.Pixel(middle(4), y), whole.Pixel(middle(5), y));
        EXPECT_NE(whole.Pixel(middle(4), y), whole.Pixel(middle(3), y)); // an octave bar is highlighted
    }
}

TEST_F(GeneratorEditorTest, ParameterOwnedGeneratorOnlyRequestsARender)
{
    // A generator that belongs to a parameter set must not be rendered by the editor: a choice
    // only raises the pending flag and posts one change request.
    MGeneratorParameters set;
    set.Attach(nullptr, gen, MString("LFO"), false);
    gen->parameterLink = &set; // as registration does
    // Cleared first, so that finding it set afterwards proves the choices below did it.
    gen->pendingChange.store(false);
    // A copy of the table, since the generator would overwrite it in place if it rendered.
    const std::vector<float> before(gen->GetTable(), gen->GetTable() + MSignalGenerator::kSize);
    int32_t changes = 0;
    struct Counter : MEventTarget
    {
        int32_t* n;
        void On(MEventPayload*) { ++*n; }
    } counter;
    counter.n = &changes;
    gen->changeEvent.Connect(&counter, &Counter::On);
    ed->ChooseType(11);
    ed->ChooseType(0);
    EXPECT_TRUE(gen->pendingChange.load());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), gen->GetTable())); // not rendered here
    // Two choices in a row are merged: the second finds a request already posted. The counter
    // confirms that one delivery follows.
    EXPECT_EQ(gen->changeEvent.GetPendingCount(), 1); // one posted request for both choices
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(changes, 1);
    // set is a local, while the generator belongs to the editor and lives on. The links are cut in
    // both directions before set is destroyed, so that neither side is left with a pointer to the
    // other.
    set.generator = nullptr;
    gen->parameterLink = nullptr;
}

TEST_F(GeneratorEditorTest, HarmonicCountClampedOnOpenAndGridFollows)
{
    // Pairs of the count written in the state and the count expected after loading: 1000 is
    // brought down to 256 and -5 up to 1.
    for (const auto& [stored, count] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1000, 256}, {-5, 1}})
    {
        MXMLItem state(MString("state"));
        MXMLItem* value = state.GetOrAddSubItem(MString("value"));
        MStoreContext save{MStoreContext::Save, value};
        // A valid harmonics state is saved first, with a count of 40 that is none of the expected
        // results, so a load that ignored the count could not pass.
        gen->Count = 40;
        gen->Mode = MSignalGenerator::Harmonics;
        gen->Store(save);
        MXMLItem* harmonics = value->GetOrAddSubItem(MString("Harmonics"));
        // Overwrites just the count in the saved state, which puts a value there that the clamp
        // has to deal with on loading.
        harmonics->SetAttributeInt(MXMLKey(MString("Count")), stored);
        ed->LoadState(state);
        EXPECT_EQ(gen->Count, count) << stored;
        const auto marks = ed->GetHarmonicGrid().GetMarks();
        ASSERT_EQ(int32_t(marks.size()), count + 1) << stored;
        EXPECT_EQ(Narrow(marks.front().text), "0");
        EXPECT_EQ(Narrow(marks.back().text), std::to_string(count));
        EXPECT_DOUBLE_EQ(marks.back().value, 1.0);
        // With a count of 1 the second mark is also the last, so this check and the one above look
        // at the same mark at 1.0.
        EXPECT_DOUBLE_EQ(marks[1].value, 1.0 / count);
    }
}

TEST_F(GeneratorEditorTest, StateRoundTripsAndResets)
{
    // Only the edited settings are changed and nothing is committed, so the state has to be saved
    // from the edited copy for the values to come back below.
    gen->edited.value = 7.5;
    gen->edited.EnvelopeDepth = 0.3;
    gen->edited.StepDepth = 0.6;
    gen->edited.Smoothness = 0.1;
    gen->edited.Phase = -0.4;
    MXMLItem shapeState(MString("state"));
    ASSERT_TRUE(ed->SaveState(shapeState));
    ASSERT_TRUE(shapeState.HasSubItem(MTextRef("value")));

    // Turns the shape into harmonics and switches the mode. The button then disables itself,
    // because there is no shape left to convert.
    Click(ed->GetConvertButton());
    ASSERT_EQ(gen->Mode, MSignalGenerator::Harmonics);
    EXPECT_FALSE(ed->GetConvertButton()->IsEnabledInTree());
    EXPECT_TRUE(ed->GetModeButton(1)->IsOn());
    EXPECT_FALSE(ed->GetNormalPanel()->Is(MControl::Visible));
    // Convert again: nothing changes, the change event still comes.
    const float firstMagnitude = gen->editedHarmonics.Magnitudes[0];
    Recorder recorder(ed);
    // The button is disabled by now, but Click calls its handlers directly, so this tests the
    // handler's own guard against converting twice.
    Click(ed->GetConvertButton());
    EXPECT_EQ(recorder.log, std::vector<std::string>{"change:committed+rendered"});
    EXPECT_EQ(gen->editedHarmonics.Magnitudes[0], firstMagnitude);
    MXMLItem harmonicState(MString("state"));
    ASSERT_TRUE(ed->SaveState(harmonicState));

    // A second editor with a generator of its own, so nothing can match merely because it is still
    // there from the first one.
    auto* other = new MSignalGeneratorEditor(window, 0);
    MSignalGenerator& h = *other->GetGenerator();
    // The committed copy, shape, is checked after this load: loading must commit and not just fill
    // the edited settings.
    other->LoadState(shapeState);
    EXPECT_EQ(h.Mode, MSignalGenerator::Normal);
    EXPECT_DOUBLE_EQ(h.shape.value, 7.5);
    EXPECT_DOUBLE_EQ(h.shape.EnvelopeDepth, 0.3);
    EXPECT_DOUBLE_EQ(h.shape.StepDepth, 0.6);
    EXPECT_DOUBLE_EQ(h.shape.Smoothness, 0.1);
    EXPECT_DOUBLE_EQ(h.shape.Phase, -0.4);
    EXPECT_EQ(Narrow(other->GetKnob(0)->GetValue()->ValueToText()), Narrow(FormatShapeMix(7.5)));
    // Loading the harmonic state over the shape state also has to switch the mode button and hide
    // the normal panel.
    other->LoadState(harmonicState);
    EXPECT_EQ(h.Mode, MSignalGenerator::Harmonics);
    EXPECT_EQ(h.Count, gen->Count);
    // Compared with a tolerance because magnitudes pass through the stored form, which need not
    // keep the last digits.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(h.editedHarmonics.Magnitudes[i], gen->editedHarmonics.Magnitudes[i], 1e-6) << i;
    EXPECT_TRUE(other->GetModeButton(1)->IsOn());
    EXPECT_FALSE(other->GetNormalPanel()->Is(MControl::Visible));

    // A node without "value": the generator's defaults, and the sub-item is added.
    MXMLItem bare(MString("state"));
    // An empty node must not leave the previous harmonics in force: the generator falls back to
    // Normal mode and a shape of 5.0.
    other->LoadState(bare);
    EXPECT_TRUE(bare.HasSubItem(MTextRef("value")));
    EXPECT_EQ(h.Mode, MSignalGenerator::Normal);
    EXPECT_DOUBLE_EQ(h.edited.value, 5.0);
    // h refers to a generator inside this editor and must not be used past this point.
    delete other;

    // The first editor is still in Harmonics mode with its own values here, so mode, shape and
    // depths all have to move.
    ed->ResetToDefault();
    EXPECT_EQ(gen->Mode, MSignalGenerator::Normal);
    EXPECT_DOUBLE_EQ(gen->shape.value, 5.0);
    EXPECT_DOUBLE_EQ(gen->shape.EnvelopeDepth, 0.25);
    EXPECT_DOUBLE_EQ(gen->shape.StepDepth, 0.25);
    EXPECT_DOUBLE_EQ(gen->shape.Smoothness, 0.5);
    EXPECT_TRUE(ed->GetModeButton(0)->IsOn());
}

TEST_F(GeneratorEditorTest, ShapeButtonsSetExactPositions)
{
    // Position set by each of the four shape buttons, in button order.
    const double expected[4] = {5, 1, 11, 13};
    for (int32_t i = 0; i < 4; ++i)
    {
        // Starts each round away from all four positions, so a button that did nothing, or only
        // rounded the value to 10, would be noticed.
        gen->edited.value = 10.4;
        Click(ed->GetShapeButton(i));
        EXPECT_EQ(gen->shape.value, expected[i]);
    }
    // The loop ended on button 3, position 13, so the knob has to read "Saw" without being
    // refreshed by hand.
    EXPECT_EQ(Narrow(ed->GetKnob(0)->GetValue()->ValueToText()), "Saw");
    gen->edited.value = 10.4;
    Click(ed->GetShapeButton(2));
    EXPECT_EQ(Narrow(ed->GetKnob(0)->GetValue()->ValueToText()), "Rectangle");
}

TEST_F(GeneratorEditorTest, SignalViewPhaseGestures)
{
    MSignalViewer* view = ed->GetViewer();
    const int32_t width = view->GetEffectiveSize().width;
    ASSERT_GT(width, 50);
    // A reference to the value the view edits, so the test can both set a starting phase and see
    // each gesture's result.
    double& phase = gen->edited.Phase;
    phase = 0;
    EXPECT_EQ(SendTo(view, MInputEvent::LeftDown, 10, 10), 1);
    EXPECT_EQ(view->GetCursor(MPoint{}, nullptr), MSignalViewer::CursorHollow);
    // A drag over the full width is one whole phase, so a quarter of the width adds about 0.25.
    // The expected value repeats the integer division because the pointer moves by whole pixels.
    SendTo(view, MInputEvent::Move, 10 + width / 4, 10);
    EXPECT_NEAR(phase, double(width / 4) / width, 1e-12);
    // Pointer warping is refused here, so the next move counts from where the pointer is.
    SendTo(view, MInputEvent::Move, 10 + width, 10);
    EXPECT_EQ(phase, 1.0); // clamped
    SendTo(view, MInputEvent::LeftUp, 10, 10);
    EXPECT_EQ(view->GetCursor(MPoint{}, nullptr), MControl::CursorArrowLR);
    // A double click puts the phase back to 0, whatever the drag left.
    SendTo(view, MInputEvent::LeftDoubleClick, 10, 10);
    EXPECT_EQ(phase, 0.0);

    struct Wheel
    {
        int32_t delta;
        uint8_t state;
        double phase;
        int32_t handled;
    };
    // One notch is 120 and moves the phase by 0.01, so 240 gives 0.02 and -360 gives -0.03. A part
    // of a notch counts as a full one: 60 still gives 0.01. A delta of 0 is handled without
    // effect, and with Ctrl held the view leaves the event alone.
    for (const Wheel& w : {Wheel{240, 0, 0.02, 1}, Wheel{60, 0, 0.01, 1}, Wheel{-360, 0, -0.03, 1},
                           Wheel{0, 0, 0.0, 1}, Wheel{120, MInputEvent::Ctrl, 0.0, 0}})
    {
        phase = 0;
        const int32_t handled = SendTo(view, MInputEvent::Wheel, 10, 10, w.state, w.delta);
        EXPECT_NEAR(phase, w.phase, 1e-12) << w.delta;
        EXPECT_EQ(handled != 0, w.handled != 0) << w.delta;
    }

    // Read-only without a phase.
    view->SetPhase(nullptr);
    SendTo(view, MInputEvent::LeftDown, 10, 10);
    EXPECT_FALSE(view->IsDragging());
    EXPECT_NE(view->GetCursor(MPoint{}, nullptr), MControl::CursorArrowLR);
    // Gives the view its phase back, so it ends the test in the state it started in.
    view->SetPhase(&phase);
}

TEST_F(GeneratorEditorTest, SignalViewPicture)
{
    MSignalViewer* view = ed->GetViewer();
    gen->edited.value = kShapeSelectorSine;
    // The order counts: the commit copies the edited shape into the rendering copy, and the render
    // then fills the table that the view reads.
    gen->CommitSettings();
    gen->Render();
    // Paints the view alone into a bitmap of the given size. The size is set directly, without a
    // layout pass, so the pixel positions below can be worked out from it.
    const auto paint = [&](MSize size)
    {
        view->size = size;
        MBitmap picture(size);
        // Black background, so that lit can take any pixel with some colour as drawn.
        picture.Fill(MColor::FromRGBA(0, 0, 0));
        MDrawerToMBitmap target(&picture);
        MControlDrawer drawer(&target, MPoint{}, size, view, 1, 0);
        drawer.SetClipRect(MRect{0, 0, size.width - 1, size.height - 1});
        view->PaintContent(drawer);
        return picture;
    };
    // Counts the drawn pixels of a rectangle, both corners included; swapped corners would count
    // nothing.
    const auto lit = [](const MBitmap& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        int32_t n = 0;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                n += b.Pixel(x, y).r + b.Pixel(x, y).g + b.Pixel(x, y).b > 0;
        return n;
    };

    // The curve: n = width - 10 points of one sine period around base = y2 - A - 5.
    gen->currentPosition.store(2.25);
    MBitmap plain = paint(MSize{205, 120});
    const MPointFArray& curve = view->GetCurve();
    ASSERT_EQ(curve.GetCount(), 205 - 10);
    const int32_t amplitude = (119 - 9) / 2, base = 119 - amplitude - 5;
    for (int32_t i = 0; i < curve.GetCount(); i += 13)
        EXPECT_NEAR(curve[i].y, base - std::sin(2 * M_PI * i / curve.GetCount()) * amplitude, 0.6) << i;
    // A play position of 2.25 marks a quarter of the curve's width, from top to bottom; no text
    // without a custom sample.
    const int32_t marker = 5 + int32_t(std::lround(195 * 0.25));
    // Rows 1 to 3 are above the curve's highest point at y = 4, so what is lit there has to be the
    // marker; two pixels further right the same rows are dark.
    EXPECT_EQ(lit(plain, marker, 1, marker, 3), 3);
    EXPECT_EQ(lit(plain, marker + 2, 1, marker + 4, 3), 0);
    // The bottom left corner is free of the curve, which is in its upper half there, so any pixel
    // in it would be text.
    EXPECT_EQ(lit(plain, 1, 106, 40, 118), 0);

    // A negative position draws no marker; a view 10 pixels wide draws no curve.
    gen->currentPosition.store(-1);
    MBitmap narrow = paint(MSize{10, 60});
    // A width of 10 leaves 10 - 10 = 0 curve points. Row 29 is left out of both checks because it
    // is the base line at this height: (59 - 9) / 2 = 25 and 59 - 25 - 5 = 29.
    EXPECT_EQ(lit(narrow, 0, 0, 9, 28), 0);
    EXPECT_EQ(lit(narrow, 0, 30, 9, 59), 0);

    // A custom sample blended in shows its depth at the bottom left (exactly 1e-8 shows none).
    gen->customSample = 1;
    // The limit itself still counts as no blend, so the text needs a depth above 1e-8.
    gen->edited.Depth = 1e-8;
    EXPECT_EQ(lit(paint(MSize{205, 120}), 1, 106, 40, 118), 0);
    gen->edited.Depth = 0.5;
    MBitmap withText = paint(MSize{205, 120});
    EXPECT_GT(lit(withText, 1, 106, 40, 118), 10);
    ExpectGolden(withText, "signal_view");
}

// A user turns the Shape knob with the wheel: the view draws the new signal as the table
// oscillator reads it, one period from phase 0 at a point per pixel with linear reads, plain in
// the editor and bent by a shape at its amount when the view is given one.
TEST_F(GeneratorEditorTest, TheViewReadsTheTurnedSignalThroughTheTableOscillator)
{
    MSignalViewer* view = ed->GetViewer();
    // Empties the event queue first so that a posted render notification can invalidate the view,
    // then paints and returns a copy of the samples the view read.
    const auto paint = [&] {
        MEventQueue::Global().ExecutePendingEvents();
        window->PerformPaintDispatch();
        window->dirtyRect = MRect{};
        const MArray<float>& samples = view->GetSamples();
        return std::vector<float>(samples.GetData(), samples.GetData() + samples.GetCount());
    };
    // The period as the oscillator reads it from the generator's own table.
    const auto expected = [&](int32_t type, double amount) {
        // Three entries more than one period, one in front and two behind. They are filled from
        // the opposite ends so that a read across the period's edge sees the wave continue.
        std::vector<float> table(MSignalGenerator::kSize + 3);
        float* entries = table.data() + 1;
        gen->RenderInto(entries);
        entries[-1] = entries[MSignalGenerator::kSize - 1];
        entries[MSignalGenerator::kSize] = entries[0];
        entries[MSignalGenerator::kSize + 1] = entries[1];
        // One point per pixel of the curve, with the same 10 pixels of margin as in the picture
        // test. A step of 1 / n makes the n points cover exactly one period.
        const int32_t n = view->GetEffectiveSize().width - 10;
        std::vector<float> out(n);
        const WavetableRef ref{entries};
        RenderTableOscillator(&ref, type, out.data(), 0.0, 1.0 / n, amount, 0.0, n, false);
        return out;
    };
    const std::vector<float> before = paint();
    ASSERT_GT(before.size(), 100u);

    MControl* knob = ed->GetKnob(0);
    const int32_t x = knob->windowPosition.x + knob->size.width / 2;
    const int32_t y = knob->windowPosition.y + knob->size.height / 2;
    const double shape = gen->edited.value;
    window->ActivateWindow(); // the wheel reaches only the active window
    // The pointer is placed in screen coordinates, so the window's position is added, while the
    // injected move takes coordinates within the window.
    system->PointerTo(MPoint{window->position.x + x, window->position.y + y});
    system->InjectMove(window, x, y);
    for (int32_t notch = 0; notch < 20; ++notch)
        system->InjectWheel(window, 120);
    // The injected input is only queued until the system is pumped; the shape cannot have changed
    // before this.
    system->Pump();
    ASSERT_NE(gen->edited.value, shape);
    const std::vector<float> turned = paint();
    // Exact equality of floats is asked for: the view has to read through the same oscillator with
    // the same table and step, not through a similar calculation.
    EXPECT_EQ(turned, expected(0, 0.0));
    EXPECT_NE(turned, before);

    struct Bent
    {
        int32_t type;
        double amount;
    };
    // 3, 17 and 29 are known types, 29 being the last; 30 and -1 are the nearest values outside on
    // either side.
    for (const Bent& b : {Bent{3, 0.5}, Bent{17, 0.8}, Bent{29, 0.25}, Bent{30, 0.5}, Bent{-1, 0.5}})
    {
        view->SetLookup(b.type, b.amount);
        // Marks the view for painting, so that the following paint reads the samples again with
        // the new lookup.
        view->Invalidate();
        const std::vector<float> bent = paint();
        const bool known = b.type >= 0 && b.type <= 29;
        // A type the oscillator does not know reads the period plainly.
        EXPECT_EQ(bent, known ? expected(b.type, b.amount) : turned) << b.type;
        if (known)
        {
            EXPECT_NE(bent, turned) << b.type;
        }
        const MPointFArray& curve = view->GetCurve();
        const int32_t height = view->GetEffectiveSize().height;
        const int32_t amplitude = (height - 1 - 9) / 2, base = height - 1 - amplitude - 5;
        // Ties the drawn curve to the samples just checked: point 7 has to be sample 7 scaled by
        // the amplitude and measured upwards from the base line.
        EXPECT_FLOAT_EQ(curve[7].y, float(base - bent[7] * amplitude)) << b.type;
    }
}

TEST_F(GeneratorEditorTest, SignalTypeMenu)
{
    // With Ctrl held the menu call is a shortcut that resets the phase and opens nothing.
    system->SetModifiers(MInputEvent::Ctrl);
    gen->edited.Phase = 0.5;
    ed->OpenTypeMenu(nullptr);
    EXPECT_EQ(ed->GetTypeMenu(), nullptr);
    EXPECT_EQ(gen->edited.Phase, 0.0);
    system->SetModifiers(0);

    ed->OpenTypeMenu(nullptr);
    MPopupMenuList* first = ed->GetTypeMenu();
    ASSERT_NE(first, nullptr);
    // Sixteen entries in four columns. An entry's index is also the type passed to ChooseType, as
    // entry 11, "Rectangle", and the shape value 11 below show.
    EXPECT_EQ(first->GetColumnCount(), 4);
    ASSERT_EQ(first->GetCount(), 16);
    EXPECT_EQ(Narrow(first->GetMenuItem(11)->GetCaption(nullptr, 0).GetText()), "Rectangle");
    MBitmap* icon = ed->GetTypeIcon(11);
    ASSERT_NE(icon, nullptr);
    // An odd width gives the icon a true middle column.
    EXPECT_EQ(icon->GetWidth() % 2, 1);
    ed->OpenTypeMenu(nullptr);
    EXPECT_NE(ed->GetTypeMenu(), nullptr);
    EXPECT_EQ(ed->GetTypeIcon(11), icon); // made once

    Recorder recorder(ed);
    // Choosing through the menu itself, so the menu's connection to the editor is covered as well
    // as ChooseType.
    ed->GetTypeMenu()->Choose(11);
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(gen->shape.value, 11.0);
    EXPECT_EQ(Narrow(ed->GetKnob(0)->GetValue()->ValueToText()), "Rectangle");
    ed->ChooseType(11); // the entry in force: the events still come
    ed->ChooseType(-1); // out of range: nothing
    ed->ChooseType(100);
    // Four entries: a setting and a change event for the menu's choice, and the same pair for
    // choosing 11 again. The two calls outside the range add nothing.
    EXPECT_EQ(recorder.log.size(), 4u);
    ExpectGolden(*icon, "signal_type_icon_rect");
}

TEST_F(GeneratorEditorTest, WindowsToggleAndRebuild)
{
    // Several panels have a button with the id "edit", so the search is limited to the siblings of
    // the knob it belongs to, here knob 1.
    MButton* edit = nullptr;
    for (MControl* c : ed->GetKnob(1)->GetParent()->GetChildren())
        if (c->GetId().Equals(MString("edit")))
            edit = static_cast<MButton*>(c);
    ASSERT_NE(edit, nullptr);
    Click(edit);
    MControl* first = ed->GetCustomShapeWindow();
    ASSERT_NE(first, nullptr);
    auto* shapeWindow = static_cast<MSignalGeneratorCustomShapeWindow*>(first);
    EXPECT_EQ(Narrow(shapeWindow->GetPresets().presetSetName), kCustomShapePresetName);
    // The toggle can only be tested if the window counts as shown; in that case the next click
    // closes it and the one after opens a new one.
    if (first->IsShownInTree())
    {
        Click(edit); // shown: closed
        EXPECT_EQ(ed->GetCustomShapeWindow(), nullptr);
        Click(edit);
        ASSERT_NE(ed->GetCustomShapeWindow(), nullptr);
    }
    // Closed by the user: deleted and rebuilt by the next click, not shown again.
    struct Deaths : MEventTarget
    {
        int32_t n = 0;
        void On(MEventPayload*) { ++n; }
    } deaths;
    // Hiding stands for the user closing the window: it is off screen, but the editor still holds
    // it.
    ed->GetCustomShapeWindow()->Hide();
    EXPECT_FALSE(ed->GetCustomShapeWindow()->IsShownInTree());
    ed->GetCustomShapeWindow()->destroyEvent.Connect(&deaths, &Deaths::On);
    Click(edit);
    EXPECT_EQ(deaths.n, 1);
    ASSERT_NE(ed->GetCustomShapeWindow(), nullptr);
    EXPECT_TRUE(ed->GetCustomShapeWindow()->IsShownInTree());

    // The axis reads as bars only for a generator that does not interpolate shape changes.
    gen->InterpolateShapeChanges = 0;
    // Built after the flag was cleared, since the axis is chosen by the generator's setting at
    // that time. The bar grid runs from 1 to 5.
    MSignalGeneratorCustomShapeWindow bars(ed, gen);
    EXPECT_EQ(bars.GetGraphEditor()->gridX, bars.GetBarGrid());
    EXPECT_EQ(bars.GetGraphEditor()->axisXMin, 1.0);
    EXPECT_EQ(bars.GetGraphEditor()->axisXMax, 5.0);
    EXPECT_EQ(Narrow(bars.GetGraphEditor()->FormatXValue(2.5)), "2.50");
    gen->InterpolateShapeChanges = 1;
    // With interpolation on, a new window over the same generator gets the plain axis, which ends
    // at 1.
    MSignalGeneratorCustomShapeWindow plain(ed, gen);
    EXPECT_NE(plain.GetGraphEditor()->gridX, plain.GetBarGrid());
    EXPECT_EQ(plain.GetGraphEditor()->axisXMax, 1.0);

    // An edit in the custom shape window reaches the generator through the regenerate step.
    {
        Recorder recorder(ed);
        auto* open = static_cast<MSignalGeneratorCustomShapeWindow*>(ed->GetCustomShapeWindow());
        // The point is written straight into the generator's envelope, which tells nobody; the
        // notification from the graph is what starts the regenerate step.
        gen->Envelope.GetPoint(1).y = 0.5;
        open->GetGraph().NotifyChanged();
        MEventQueue::Global().ExecutePendingEvents();
        ASSERT_FALSE(recorder.log.empty());
        // Only the last entry is fixed: other events may come before it, but the change event has
        // to be last and find the table rendered.
        EXPECT_EQ(recorder.log.back(), "change:committed+rendered");
    }

    // The step sequencer, advanced settings and harmonics generator windows follow the same rule
    // over the generator's own settings.
    MButton* step = nullptr;
    // The same search as above, now among the siblings of knob 2, whose "edit" button opens the
    // step sequencer.
    for (MControl* c : ed->GetKnob(2)->GetParent()->GetChildren())
        if (c->GetId().Equals(MString("edit")))
            step = static_cast<MButton*>(c);
    ASSERT_NE(step, nullptr);
    gen->StepItemCount = 5;
    Click(step);
    auto* steps = dynamic_cast<MStepSequence*>(ed->GetStepSequencerWindow());
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(Narrow(steps->GetId()), "SignalGenerator_StepSequencer");
    EXPECT_TRUE(steps->IsShownInTree());
    // The step sequencer is deleted by the second click, as the null pointer shows, unlike the
    // advanced window below, which is only hidden.
    Click(step);
    EXPECT_EQ(ed->GetStepSequencerWindow(), nullptr);
    Click(ed->FindButton("Advanced"));
    MControl* advanced = ed->GetAdvancedWindow();
    ASSERT_NE(advanced, nullptr);
    EXPECT_TRUE(advanced->IsVisibleInTree());
    // Three clicks: opened, hidden, shown again, one window object throughout.
    advanced->size = MSize{400, 300};
    Click(ed->FindButton("Advanced"));
    EXPECT_EQ(ed->GetAdvancedWindow(), advanced);
    EXPECT_FALSE(advanced->IsVisibleInTree());
    Click(ed->FindButton("Advanced"));
    // The same address before and after shows that hiding and showing kept the window, so a
    // pointer to it stays valid across clicks.
    EXPECT_EQ(ed->GetAdvancedWindow(), advanced);
    EXPECT_TRUE(advanced->IsVisibleInTree());
    Click(ed->FindButton("Generator"));
    ASSERT_NE(ed->GetHarmonicsWindow(), nullptr);
    // A window's change runs the regenerate step.
    Recorder recorder(ed);
    MEventPayload payload{nullptr, ed->GetAdvancedWindow()};
    // Raises the event as the window would and runs the handlers at once. One entry is expected: a
    // window's change runs the regenerate step without a setting event.
    ed->GetAdvancedWindow()->changeEvent.ExecuteImmediately(&payload);
    EXPECT_EQ(recorder.log, std::vector<std::string>{"change:committed+rendered"});
}

TEST_F(GeneratorEditorTest, ParameterTagSlots)
{
    MGeneratorParameters set;
    set.Attach(nullptr, gen, MString("LFO"), false);
    MParameter& p = set.shapeParameter;
    struct Case
    {
        std::vector<int32_t> taken; // slots holding other tags first
        int32_t slot;               // where 'PARA' lands (-1: none)
    };
    // The search starts at the tag's home slot, 2, and goes up, wrapping from 15 to 0. So with 2
    // taken the tag lands in 3, with 2 to 15 taken in 0, with 0 taken as well in 1, and in a full
    // table nowhere.
    const std::vector<Case> cases = {
        {{}, 2},
        {{2}, 3},
        {{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0},
        {{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, 1},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, -1},
    };
    EXPECT_EQ(MTagTable<16>::StartIndex(kParameterTag), 2);
    for (const Case& c : cases)
    {
        // A new control for each row, so its tag table holds nothing but the tags inserted here.
        MControl control(window, MString("linked"));
        for (int32_t slot : c.taken)
        {
            // A tag whose home is this slot (one byte carries the index).
            const uint32_t tag = 0x7A7A0000u | uint32_t(slot);
            // Confirms that the filler landed in its intended slot; if it had been pushed on, the
            // row would be testing a different layout.
            ASSERT_EQ(control.tags.Insert(tag, 0, nullptr), slot);
        }
        const bool linked = AttachControl(p, control);
        EXPECT_EQ(ParameterTagSlot(control), c.slot);
        // Finding a slot is not enough for success: with 15 slots taken 'PARA' gets the last one
        // and the parameter can be looked up, yet AttachControl returns false.
        EXPECT_EQ(linked, c.slot >= 0 && int32_t(c.taken.size()) < 15);
        EXPECT_EQ(LinkedParameter(control), c.slot >= 0 ? &p : nullptr);
    }

    // Linking twice reuses the slot; the connections are added again. The parameter's GUI
    // update makes the control re-read, the control's change updates the parameter.
    struct Watched : MControl
    {
        using MControl::MControl;
        void Actualise() override { ++actualised; }
        int32_t actualised = 0;
    } control(window, MString("twice"));
    // Only the first call asks for input; the second passes no flags, so the input checks below
    // depend on what the first one set up.
    ASSERT_TRUE(AttachControl(p, control, LinkNotifyOnChange | LinkWantsInput));
    ASSERT_TRUE(AttachControl(p, control, 0));
    EXPECT_EQ(ParameterTagSlot(control), 2);
    p.Update(true, false, false);
    // Two re-reads for one update, because both calls connected the control even though they share
    // one slot.
    EXPECT_EQ(control.actualised, 2);
    struct Inputs : MEventTarget
    {
        int32_t n = 0;
        void On(MInputEventPayload* payload)
        {
            // Adds 1 for a wheel event and 0 for others, so the count also shows that the event's
            // type came through.
            n += payload->event.type == MInputEvent::Wheel;
        }
    } inputs;
    ASSERT_NE(LinkedInputEvent(control), nullptr);
    LinkedInputEvent(control)->Connect(&inputs, &Inputs::On);
    MInputEventPayload raw;
    raw.event.type = MInputEvent::Wheel;
    control.rawInputEvent.ExecuteImmediately(&raw);
    // One delivery in spite of two links: the second call did not ask for input and so added no
    // second forwarding.
    EXPECT_EQ(inputs.n, 1);
    // set is about to be destroyed while the generator lives on, so both pointers are cleared
    // first.
    set.generator = nullptr;
    gen->parameterLink = nullptr;
}

TEST_F(GeneratorEditorTest, PresetsButtons)
{
    // A manager with no presets set up is inactive, and the button refuses both kinds of click
    // without opening a window.
    MPresetManager none;
    EXPECT_FALSE(OnPresetsButton(none, nullptr, MInputEvent::Ctrl));
    EXPECT_FALSE(OnPresetsButton(none, nullptr, 0));
    EXPECT_FALSE(none.IsPresetWindowOpen());

    MPresetManager& presets = gen->GetPresetManager();
    ASSERT_TRUE(presets.IsActive());
    OnPresetsButton(presets, nullptr, MInputEvent::Ctrl); // a random preset (none stored): no window
    EXPECT_FALSE(presets.IsPresetWindowOpen());
    // A plain click toggles the window: this call opens it, the next closes it, and both report
    // that they did something.
    EXPECT_TRUE(OnPresetsButton(presets, nullptr, 0));
    EXPECT_TRUE(presets.IsPresetWindowOpen());
    EXPECT_TRUE(OnPresetsButton(presets, nullptr, 0));
    EXPECT_FALSE(presets.IsPresetWindowOpen());

    // A loaded preset re-lays out the editor and raises its change event.
    Recorder recorder(ed);
    presets.presetLoaded.ExecuteImmediately(nullptr);
    // One entry means that the load raised the change event alone, without setting events for the
    // values it replaced.
    EXPECT_EQ(recorder.log.size(), 1u);
}

// Ctrl+click on Presets loads a random stored preset; one that does not decode is shown as an
// error and leaves the generator and its presets file as they were.
TEST_F(GeneratorEditorTest, ARandomPresetThatDoesNotDecodeShowsItsError)
{
    TempDir dir;
    MXMLItem root(MString("Presets"));
    // The only preset in the file, so the random choice has to hit it.
    MXMLItem* broken = root.AddSubItem(MString("preset"));
    broken->SetAttributeText(MXMLKey(MString("name")), MString("Broken"));
    broken->SetAttributeInt(MXMLKey(MString("compressed")), 1);
    const std::string damaged = "\x78\x9c not a deflate stream at all";
    broken->GetValue().SetBlock(damaged.data(), int64_t(damaged.size()), true);
    const std::string path = dir.File("Generator.presets");
    root.SaveFile(MString::FromCString(path.c_str()), MXMLItem::Uncompressed);
    MPresetManager& presets = gen->GetPresetManager();
    // From here on the generator's own manager reads the prepared file.
    presets.SetPresetDirectory(presets.owner, MString(), nullptr, MString::FromCString(path.c_str()));
    const std::string before = ReadFileBytes(path);
    // Away from 0, so that a load, or a reset of the generator to its defaults, would be seen in
    // the check below.
    gen->edited.Phase = 0.25;

    // The advanced panel's own Presets button, not the preset bar's.
    std::function<MButton*(MControl*)> find = [&](MControl* c) -> MButton* {
        // Cuts off the whole bar, which has a "Presets" button of its own that would otherwise be
        // a possible match.
        if (dynamic_cast<MPresetBar*>(c))
            return nullptr;
        if (Narrow(c->GetId()) == "Presets")
            if (auto* b = dynamic_cast<MButton*>(c))
                return b;
        for (MControl* child : c->GetChildren())
            if (MButton* b = find(child))
                return b;
        return nullptr;
    };
    MButton* button = find(ed);
    ASSERT_NE(button, nullptr);
    TestGUIServices().Reset();
    // Click runs the handler before it returns, so the key is held exactly for its duration and
    // cannot affect what follows.
    system->SetModifiers(MInputEvent::Ctrl);
    Click(button);
    system->SetModifiers(0);
    EXPECT_EQ(TestGUIServices().Count("ShowError"), 1);
    EXPECT_EQ(Narrow(TestGUIServices().Last("ShowError")), "Source compressed stream has invalid content.");
    EXPECT_EQ(gen->edited.Phase, 0.25);
    EXPECT_FALSE(presets.IsPresetWindowOpen());
    EXPECT_EQ(ReadFileBytes(path), before);
    TestGUIServices().Reset();
}

TEST_F(GeneratorEditorTest, EditorPicture)
{
    gen->edited.value = 12.5;
    gen->edited.StepDepth = 0.4;
    gen->CommitSettings();
    gen->Render();
    // The knobs' texts changed with the settings: they are measured again.
    window->SetFlag(MControl::MinimalSizeValid, false);
    // Without a new layout the picture would show the new texts in space measured for the old
    // ones.
    window->UpdateLayout();
    ExpectGolden(Paint(), "signal_generator_editor");
    Click(ed->GetModeButton(1));
    // The mode switch exchanges the visible panels, so they are laid out again before the second
    // picture.
    window->UpdateLayout();
    ExpectGolden(Paint(), "signal_generator_editor_harmonics");
}

TEST_F(GeneratorEditorTest, RightClickOnViewAndDoubleClickOnShapeOpenTheMenu)
{
    // Sends the event to the window at the control's centre, so the window has to find the control
    // itself; SendTo names the control instead.
    const auto dispatch = [&](MControl* c, int32_t type)
    {
        MInputEvent event;
        event.target = window;
        event.type = type;
        event.x = c->windowPosition.x + c->GetEffectiveSize().width / 2;
        event.y = c->windowPosition.y + c->GetEffectiveSize().height / 2;
        window->DispatchEvent(event);
    };
    dispatch(ed->GetViewer(), MInputEvent::RightDown);
    dispatch(ed->GetViewer(), MInputEvent::RightUp);
    // The menu is opened from the event queue and not during the click, so the queue has to run
    // before the check.
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_NE(ed->GetTypeMenu(), nullptr);
    ed->GetTypeMenu()->Dismiss();
    MEventQueue::Global().ExecutePendingEvents();

    // A new menu replaces the old one, which goes.
    struct Deaths : MEventTarget
    {
        int32_t n = 0;
        void On(MEventPayload*) { ++n; }
    } deaths;
    // The dismissed menu is still held by the editor, so its destroy event can be connected here
    // and has to fire when the next menu takes its place.
    ed->GetTypeMenu()->destroyEvent.Connect(&deaths, &Deaths::On);
    dispatch(ed->GetKnob(0), MInputEvent::LeftDown);
    dispatch(ed->GetKnob(0), MInputEvent::LeftUp);
    // A full double click as a system delivers it: press, release, double click, release. The pair
    // before it must not open a menu of its own in place of the one counted.
    dispatch(ed->GetKnob(0), MInputEvent::LeftDoubleClick);
    dispatch(ed->GetKnob(0), MInputEvent::LeftUp);
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(deaths.n, 1);
    EXPECT_NE(ed->GetTypeMenu(), nullptr);
}

TEST_F(GeneratorEditorTest, DescriptionElementMakesTheEditor)
{
    // Registers the element name with the control registry; the lookup below depends on it.
    MSignalGeneratorEditor::Install();
    auto* host = new MPanel(window, MString("host"), false);
    // The new control should also join the host's layout, which the last check looks for, so the
    // host needs one before the factory runs.
    host->AddLayout(std::make_unique<MObjectLayout>(host, MObjectLayout::Vertical));
    MXMLItem node(MString("signalgeneratoreditor"));
    node.SetAttributeText(MXMLKey(MString("id")), MString("LFOShape"));
    const MControlTypeFactory* factory = MControlTypeRegistry::Get().Find(node);
    ASSERT_NE(factory, nullptr);
    factory->Create(host, node, true);
    ASSERT_EQ(host->GetChildren().size(), 1u);
    auto* made = dynamic_cast<MSignalGeneratorEditor*>(host->GetChildren()[0]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Narrow(made->GetId()), "LFOShape");
    EXPECT_EQ(made->controlType, MSignalGeneratorEditor::kType);
    // Being a child is not enough: a control missing from the layout would not be given a place in
    // the host.
    ASSERT_EQ(host->GetLayouts()[0]->GetControls().size(), 1u);
}

TEST_F(GeneratorEditorTest, HelpTextAndRegistryText)
{
    MXMLItem help(MString("help"));
    EXPECT_TRUE(ed->GetHelp(help));
    // The fallback "unset" would come back if the attribute were missing, so this shows that
    // GetHelp writes it even when no help was set.
    EXPECT_EQ(Narrow(help.GetAttributeText(MXMLKey(MString("info")), MString("unset"))), "");
    ed->SetHelp(MString("Edits the shape."));
    EXPECT_TRUE(ed->GetHelp(help));
    EXPECT_EQ(Narrow(help.GetAttributeText(MXMLKey(MString("info")), MString())), "Edits the shape.");
    // Compares just the first 20 characters, the name tag and the start of the sentence, so the
    // rest of the text can change without failing here.
    EXPECT_EQ(Narrow(ed->GetKnob(0)->GetHelpText()).substr(0, 20), "<name>Shape</name> c");
}

TEST_F(GeneratorEditorTest, PresetRoundTripRefreshesTheEditor)
{
    gen->edited.value = 12.0;
    gen->edited.Smoothness = 0.75;
    gen->CommitSettings();
    MXMLItem preset(MString("preset"));
    // The preset is taken while 12.0 and 0.75 are in force; the values set next are there to be
    // replaced by it.
    ASSERT_TRUE(gen->SavePreset(preset, 0, nullptr, true, MString("Rect saw")));
    gen->edited.value = 2.0;
    gen->edited.Smoothness = 0.0;
    gen->CommitSettings();
    // Direct writes and a commit raise no event, so the knobs are told to re-read. The check below
    // makes sure they show 2.0 before the load, or the final texts would prove nothing.
    ed->Actualise();
    ASSERT_EQ(Narrow(ed->GetKnob(0)->GetValue()->ValueToText()), Narrow(FormatShapeMix(2.0)));

    // The manager loads the preset into the generator; its load event re-lays out the editor,
    // whose knobs then show the loaded settings, and raises the editor's change event.
    Recorder recorder(ed);
    ASSERT_TRUE(gen->GetPresetManager().ApplyPreset(preset, nullptr));
    EXPECT_EQ(recorder.log, std::vector<std::string>{"change:committed+rendered"});
    window->UpdateLayout();
    EXPECT_DOUBLE_EQ(gen->shape.value, 12.0);
    EXPECT_DOUBLE_EQ(gen->shape.Smoothness, 0.75);
    // Texts are read from the knobs and not from the generator, which shows that the load reached
    // the controls: 12.0 reads as the mix between 11 and 13, and 0.75 as 75.0%.
    EXPECT_EQ(Narrow(ed->GetKnob(0)->GetValue()->ValueToText()), "Rect-saw");
    EXPECT_EQ(Narrow(ed->GetKnob(3)->GetValue()->ValueToText()), "75.0%");
}

TEST_F(GeneratorEditorTest, ChangesFromElsewhereRefreshKnobsAndModes)
{
    // A parameter set or a load changes the generator behind the editor's back and says so.
    gen->edited.value = kShapeSelectorSaw;
    gen->edited.StepDepth = 0.5;
    MEventPayload payload;
    // Only the shape event is raised, yet the step knob has to follow too: the editor re-reads its
    // knobs as a whole and does not match them to single events.
    gen->settingEvents[MSignalGenerator::EventShape].ExecuteImmediately(&payload);
    EXPECT_EQ(Narrow(ed->GetKnob(0)->GetValue()->ValueToText()), "Saw");
    EXPECT_EQ(Narrow(ed->GetKnob(2)->GetValue()->ValueToText()), "50.0%");
    gen->Mode = MSignalGenerator::Harmonics;
    // The mode has just been set directly, and the envelope's change event is the only sign of it,
    // so the editor has to check the mode on this event as well.
    gen->Envelope.changeEvent.ExecuteImmediately(&payload);
    EXPECT_TRUE(ed->GetModeButton(1)->IsOn());
    EXPECT_TRUE(ed->GetHarmonicsPanel()->Is(MControl::Visible));
    EXPECT_FALSE(ed->GetConvertButton()->IsEnabledInTree());
}
