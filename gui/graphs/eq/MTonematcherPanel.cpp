/*
 * Builds the panel around the module's engine: a strip of commands on top, and below it a graph
 * with three analysis curves under the band layer. The constructor creates the widgets from
 * tables, runs Update once and then starts the timer, so the controls exist before the first tick.
 * Click handlers hand the request to the engine and leave the buttons alone; Update then reads the
 * engine back and sets switches, enabling and curve visibility from it. The matching commands
 * share RunMatch, which also reports the bands and shows errors.
 */
#include "gui/graphs/eq/MTonematcherPanel.h"

#include "core/errors/MException.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/services/MGUIServices.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/eq/MEqGraphSet.h"
#include "modules/equalizer/MTonematcherPlugin.h"

#include <cmath>

namespace
{
MString Text(const char* text)
{
    return MString::FromCString(text);
}

MButton* AddButton(MControl* parent, MLayout* row, const char* id, const char* caption, const char* help,
                   bool switchable)
{
    auto* button = new MButton(parent, Text(id), MCaptionRef(Text(caption), 24));
    button->SetHelp(Text(help));
    if (switchable)
        // The engine decides whether it is on: Update shows its state.
        button->buttonFlags = uint8_t((button->buttonFlags | MButton::Switchable) & ~MButton::ToggleOnClick);
    row->Add(button);
    return button;
}
} // namespace

void MAnalysisCurveView::GetSpectrum(float* destination)
{
    // Levels are in dB and the spectrum wants amplitudes: 0 dB gives 1, -20 dB gives 0.1 and -200
    // dB gives 1e-10. A view without levels yields zeros.
    for (int32_t i = 0; i < kPoints; ++i)
        destination[i] = levels ? float(std::pow(10.0, double(levels[i]) / 20)) : 0.0f;
}

MTonematcherPanel::MTonematcherPanel(MControl* parent, MTonematcherPlugin& equalizerModule)
    : MPanel(parent, Text("Equalizer"), false), module(equalizerModule)
{
    strip = new MPanel(this, Text("Tonematcher"), true);
    strip->SetCaption(Text("Automatic equalization"), 1);
    strip->SetFlag(Collapsable, true);
    // The stored state is applied before OnStripCollapsed is connected, so restoring it does not
    // write it back to the module.
    strip->SetCollapsed(module.collapsedTonematcherPanel);
    strip->changeEvent.Connect(this, &MTonematcherPanel::OnStripCollapsed);
    auto ownRow = std::make_unique<MObjectLayout>(strip, MObjectLayout::Horizontal);
    // The plain pointer is taken before the move, because ownRow is empty afterwards while the row
    // is still being filled.
    MObjectLayout* row = ownRow.get();
    strip->AddLayout(std::move(ownRow));
    using Handler = void (MTonematcherPanel::*)(MPointEventPayload*);
    const struct
    {
        MButton* MTonematcherPanel::*button;
        const char *id, *caption, *help;
        bool switchable;
        Handler handler;
    } commands[] = {
        {&MTonematcherPanel::captureSource, "CaptureSource", "Capture source",
         "<name>Capture source</name> analyses the material to correct while it plays; press it again "
         "to keep the analysis.",
         true, &MTonematcherPanel::OnCaptureSource},
        {&MTonematcherPanel::captureTarget, "CaptureTarget", "Capture target",
         "<name>Capture target</name> analyses the material the source should come to resemble; press "
         "it again to keep the analysis.",
         true, &MTonematcherPanel::OnCaptureTarget},
        {&MTonematcherPanel::match, "Match", "Match",
         "<name>Match</name> sets the bands so that the source comes to sound like the target.", false,
         &MTonematcherPanel::OnMatch},
        {&MTonematcherPanel::resonances, "Resonances", "Resonances",
         "<name>Resonances</name> puts narrow cuts where the source stands out above the target.", false,
         &MTonematcherPanel::OnResonances},
    };
    for (const auto& c : commands)
    {
        // Reached on the third pass, so the row reads Capture source, Capture target, Side-chain,
        // Match, Resonances.
        if (c.handler == &MTonematcherPanel::OnMatch)
        {
            // The input switch sits with the capture switches it serves.
            sideChain = new MCheckBox(strip, Text("SideChain"), MCaptionRef(Text("Side-chain"), 24),
                                      MBoolBinding::Outside(&m_fromSideChain));
            sideChain->SetHelp(Text("<name>Side-chain</name> makes the next capture analyse the reference on "
                                    "the second input instead of the main input."));
            row->Add(sideChain);
        }
        MButton* button = AddButton(strip, row, c.id, c.caption, c.help, c.switchable);
        button->onClick.Connect(this, c.handler);
        // Update uses these button members without a null check, so the loop has to fill them
        // before the constructor calls it.
        this->*c.button = button;
    }
    MSideLayout::AddTo(this, MSideLayout::Top)->Add(strip);

    graph = new MGraphEditor(this, Text("Bands"));
    graph->minimalClientSize = MSize{400, 200};
    graphSet = std::make_unique<MEqGraphSet>(module.equalizer);
    graphSet->ShowIn(*graph);
    // Under the bands: what is being captured, the source and the target.
    const struct
    {
        MAnalysisCurveView* view;
        const float* levels;
        const char* name;
        int32_t colour;
    } curves[] = {{&liveView, m_live, "Capture", 4},
                  {&sourceView, module.engine.SourceAnalysis(), "Source analysis", 2},
                  {&targetView, module.engine.TargetAnalysis(), "Target analysis", 3}};
    for (const auto& c : curves)
    {
        // The view keeps the address and not a copy: m_live is the panel's own buffer, the other
        // two belong to the engine.
        c.view->levels = c.levels;
        c.view->name = Text(c.name);
        c.view->colorIndex = c.colour;
        c.view->layerFlags =
            uint8_t(c.view->layerFlags & ~(MGraphLayer::LayerVisible | MGraphLayer::LayerInteractive));
        graph->AddGraph(c.view, false);
    }
    // The band layer stays on top.
    graph->DetachLayer(&graphSet->bandLayer);
    graph->AddGraph(&graphSet->bandLayer, false);
    // The graph takes what the strip leaves.
    auto rest = std::make_unique<MObjectLayout>(this, MObjectLayout::Vertical);
    rest->Add(graph);
    AddLayout(std::move(rest));

    // Shows the engine's state at once; otherwise the buttons would wait for the first 50 ms
    // period to pass.
    Update();
    m_timer.timerEvent.Connect(this, &MTonematcherPanel::OnTimer);
    m_timer.Start(kUpdatePeriodMs);
}

MTonematcherPanel::~MTonematcherPanel()
{
    // Members are destroyed after this body, so the timer stops first and no tick runs Update on
    // them.
    m_timer.Stop();
}

void MTonematcherPanel::Update()
{
    MTonematcherEngine& engine = module.engine;
    const MTonematcherEngine::ControlStates states = engine.GetControlStates();
    captureSource->Enable(states.sourceSwitchEnabled);
    // The engine has one capture at a time with a direction flag: running and not aimed at the
    // target means the source is being captured.
    captureSource->SetSwitched(engine.capturing && !engine.captureToTarget);
    captureTarget->Enable(states.targetSwitchEnabled);
    captureTarget->SetSwitched(states.targetSwitchOn);
    // The box is read when a capture switch is pressed, so it is locked until the running capture
    // ends.
    sideChain->Enable(!engine.capturing);
    match->Enable(states.matchEnabled);
    resonances->Enable(states.matchEnabled);
    // GetCurve is asked only while the live curve is to be shown. If it has none, the buffer drops
    // to -200 dB, so levels of an earlier capture are not drawn.
    if (states.liveVisible && !engine.analyzer.GetCurve(m_live))
        std::fill(std::begin(m_live), std::end(m_live), -200.0f);
    bool repaint = false;
    for (auto [view, visible] :
         {std::pair{&liveView, states.liveVisible}, std::pair{&sourceView, states.sourceVisible},
          std::pair{&targetView, states.targetVisible}})
    {
        if (visible)
            view->Update();
        // The old flag is tested before it is overwritten: a curve that is being hidden needs one
        // more repaint to vanish, while one that stays hidden asks for none.
        repaint |= visible || view->HasLayerFlag(MGraphLayer::LayerVisible);
        view->layerFlags = uint8_t(visible ? view->layerFlags | MGraphLayer::LayerVisible
                                           : view->layerFlags & ~MGraphLayer::LayerVisible);
    }
    if (repaint)
        graph->Invalidate();
    graphSet->RepaintIfChanged();
}

void MTonematcherPanel::OnTimer(MEventPayload*)
{
    Update();
}

void MTonematcherPanel::OnCaptureSource(MPointEventPayload*)
{
    // False aims the capture at the source analysis, true at the target. Update follows directly,
    // so the switch does not lag until the next tick.
    module.engine.PressCaptureSwitch(false, m_fromSideChain != 0);
    Update();
}

void MTonematcherPanel::OnCaptureTarget(MPointEventPayload*)
{
    module.engine.PressCaptureSwitch(true, m_fromSideChain != 0);
    Update();
}

template <typename Command> void MTonematcherPanel::RunMatch(Command command)
{
    // The report comes after the command inside the same try: a command that throws MException
    // reports no bands. Update runs on success and after such a failure; another exception type
    // would leave the method before it.
    try
    {
        command(module.engine);
        graphSet->ReportAllBands();
    }
    catch (const MException& failure)
    {
        GetServices().ShowError(this, failure.GetMessage());
    }
    Update();
}

void MTonematcherPanel::OnMatch(MPointEventPayload*)
{
    RunMatch([](MTonematcherEngine& engine) { engine.MatchAnalyses(); });
}

void MTonematcherPanel::OnResonances(MPointEventPayload*)
{
    RunMatch([](MTonematcherEngine& engine) { engine.MatchResonances(); });
}

void MTonematcherPanel::OnStripCollapsed(MEventPayload*)
{
    // Writes the state to the field that the constructor reads, so the next panel of this module
    // opens the same way.
    module.collapsedTonematcherPanel = strip->IsCollapsed();
}
