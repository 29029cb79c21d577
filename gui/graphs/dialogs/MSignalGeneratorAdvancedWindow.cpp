/*
 * Builds the settings window for one signal generator and turns edits into commits, renders and
 * events of that generator. The constructor makes the panels and binds their controls to the
 * generator's own fields, so the handlers read the new state from the generator and take no value
 * from the event payload. Single edits go through OnSettingChanged or the per-setting events.
 * Edits that replace many fields at once (loading or clearing the sample, loading a preset) go
 * through Refresh, which also updates the enabled state and the layout. In the other direction,
 * the generator's shape-parameter event makes the window show its fields again; that connection
 * lasts from the constructor to the destructor.
 */
#include "gui/graphs/dialogs/MSignalGeneratorAdvancedWindow.h"

#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/controls/presets/MPresetBar.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "gui/framework/services/MGUIServices.h"
#include "gui/graphs/dialogs/MGeneratorWindowSupport.h"
#include "gui/graphs/envelope/MEnvelopeEditor.h"
#include "modulation/generators/MSignalGenerator.h"
#include "params/values/MValue.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

namespace
{
using E = MSignalGenerator;

MString Text(const char* text)
{
    return MString::FromCString(text);
}

// Makes a panel whose first layout is a grid with the given number of columns. A null caption or
// help is skipped, and a null grid means that the caller does not want the layout's address. The
// address handed out is for adding cells: the panel owns the layout.
MPanel* Panel(MControl* parent, const char* id, const char* caption, int32_t columns, const char* help,
              MGridLayout** grid)
{
    auto* panel = new MPanel(parent, Text(id), caption != nullptr);
    if (caption)
        panel->SetCaption(Text(caption), 1);
    if (help)
        panel->SetHelp(Text(help));
    auto cells = std::make_unique<MGridLayout>(panel, columns);
    // The raw pointer has to be taken before the move below, because cells is empty afterwards.
    if (grid)
        *grid = cells.get();
    panel->AddLayout(std::move(cells));
    return panel;
}

// Passes a control's change on to another event. The target is connected by address, so it must
// outlive the connection; the callers here use the window's own event and events inside the
// generator.
void Forward(MControl* control, MBareEvent& target)
{
    control->changeEvent.Connect(&target, &MBareEvent::PostOrExecute);
}
} // namespace

// Builds the whole window in one pass: caption bar and presets, the two columns, then the
// transformation curves as the client area. The generator is kept by reference and the controls
// point into it, so it must outlive the window. The shared variable grid is set anew by the Panel
// calls that fill it, which ties each group of controls to the call just before it.
MSignalGeneratorAdvancedWindow::MSignalGeneratorAdvancedWindow(MSignalGenerator* generator, MControl* editor)
    : MControl(MGuiRoot(editor->guiModule), MString("SignalGenerator_AdvancedSettings")), m_generator(*generator),
      m_editor(editor)
{
    MSignalGenerator& g = m_generator;
    // Two homes for the settings: the global switches, the fundamental and the curves sit in the
    // generator itself (g), the depth, shape, harmonic and post-processing values in its edited
    // block (s).
    MGeneratorShapeBlock& s = g.edited;
    CreateWindow(editor, MString("Advanced settings"), 1, MPoint{}, MSize{1, 1}, false);
    minimalClientSize.width = 300;
    SetFlag(SaveChildStates, false);
    AddCloseButton(MString());
    // The window registers itself as the preset client here, so the preset bar's saving and
    // loading end up in SavePreset and LoadPreset below.
    m_presets.SetPresetDirectory(this, MString("SignalGeneratorAdvanced"), nullptr, MString());
    m_presets.CreateRandomButton();
    m_presets.CreatePresetBar(1, true, true);
    m_presets.CreateClipboardButtons();
    MPresetBar::AddTo(this, m_presets);

    auto top = std::make_unique<MSideLayout>(this, MSideLayout::Top);
    // The two columns have neither caption nor help and ask for no grid pointer. Later panels are
    // added through GetLayouts().front(), which is the one-column grid that Panel gave them, so no
    // other layout may be put in front of it.
    MPanel* left = Panel(this, "Left", nullptr, 1, nullptr, nullptr);
    MPanel* right = Panel(this, "Right", nullptr, 1, nullptr, nullptr);
    top->Add(left);
    top->Add(right);
    AddLayout(std::move(top));
    // A knob made here already reports to the window's change event. Where the generator also has
    // an event for the setting, the caller connects it through the returned pointer, so one turn
    // of Depth raises both the window's change and EventDepth.
    auto knob = [&](MControl* panel, MGridLayout* grid, const char* id, const char* caption, double* field,
                    double min, double max, double def, double origin, MGeneratorValueKind kind) {
        auto* k = new MKnob(panel, Text(id), BindGeneratorValue(field, min, max, def, origin, kind), true);
        k->SetCaption(Text(caption), 0);
        k->SetLabel(MCaptionRef(Text(caption), 24));
        Forward(k, changeEvent);
        grid->Add(k);
        return k;
    };
    // The same wiring as the knob, but without caption or label: in the harmonics table a separate
    // MLabel at the start of the row names the value.
    auto valueButton = [&](MControl* panel, MGridLayout* grid, const MString& id, double* field, double min,
                           double max, double def, double origin, MGeneratorValueKind kind) {
        auto* b = new MValueButton(panel, id, BindGeneratorValue(field, min, max, def, origin, kind), true);
        Forward(b, changeEvent);
        grid->Add(b);
        return b;
    };

    // Settings.
    MGridLayout* grid = nullptr;
    MPanel* settings = Panel(left, "Settings", "Settings", 2,
                             "<name>Settings panel</name> contains some global settings of the oscillator.", &grid);
    settings->SetFlag(Collapsable, true);
    left->GetLayouts().front()->Add(settings);
    // Uses grid by reference, so it must be called before the next Panel call points grid at
    // another panel. Unlike the knobs, a check box made here is connected to nothing; each caller
    // attaches its own handler.
    auto check = [&](const char* id, const char* caption, uint8_t* flag) {
        auto* box = new MCheckBox(settings, Text(id), MCaptionRef(Text(caption), 24), MBoolBinding::Outside(flag));
        grid->Add(box);
        return box;
    };
    MCheckBox* normalize = check("Normalize", "Normalize", &g.Normalize);
    normalize->SetHelp(MString("<name>Normalize</name> switch normalizes the output to -1..+1. It is useful even for "
                               "drawn custom shapes; switch it off for shapes whose level matters."));
    normalize->changeEvent.Connect(this, &MSignalGeneratorAdvancedWindow::OnSettingChanged);
    MCheckBox* invert = check("Invert", "Invert", &g.Invert);
    invert->SetHelp(MString("<name>Invert</name> switch simply inverts the output shape vertically."));
    invert->changeEvent.Connect(this, &MSignalGeneratorAdvancedWindow::OnSettingChanged);
    // Of the switches in this panel, Invert is the one that also feeds a per-setting event; the
    // others just commit and render.
    Forward(invert, g.settingEvents[E::EventInvert]);
    MCheckBox* crossfading = check("Crossfading", "Enable crossfading", &g.InterpolateShapeChanges);
    crossfading->SetHelp(MString("<name>Enable crossfading</name> interpolates between shapes while the shape changes. "
                                 "It costs processor time but avoids zipper noise, for example under modulation."));
    crossfading->changeEvent.Connect(this, &MSignalGeneratorAdvancedWindow::OnSettingChanged);
    // The position switch exists only if the generator reports a position of 0 or more while the
    // window is being built. A negative position leaves the box out, and a position that appears
    // later does not add it to a window already open.
    if (g.currentPosition.load() >= 0.0)
    {
        // The flag is shared by all generators and read with an atomic load, while the check box
        // needs a plain byte to bind to. This member is that byte; OnPositionChanged writes it
        // back.
        m_showPosition = MSignalGenerator::ShowHighlightPosition.load() ? 1 : 0;
        MCheckBox* position = check("Position", "Show position", &m_showPosition);
        position->SetHelp(MString("<name>Show position</name> makes the editor display a position indicator."));
        position->changeEvent.Connect(this, &MSignalGeneratorAdvancedWindow::OnPositionChanged);
    }
    MCheckBox* wrapAround = check("Interpolate10", "Interpolate between 1 and 0", &g.Interpolate10);
    wrapAround->SetHelp(MString("<name>Interpolate between 1 and 0</name> smooths the jump between the values 1 and 0 "
                                "that saw or rectangle shapes have. At audio rates the jump creates the highest "
                                "frequencies and may be wanted, and also in extreme low-frequency uses."));
    wrapAround->changeEvent.Connect(this, &MSignalGeneratorAdvancedWindow::OnSettingChanged);

    // Custom sample.
    MPanel* custom = Panel(left, "CustomSample", "Custom sample", 2,
                           "The custom sample is one period of the waveform, not a sampler. It is stored with "
                           "limited precision inside the settings, and only while its depth is not 0%.",
                           &grid);
    left->GetLayouts().front()->Add(custom);
    MKnob* depth = knob(custom, grid, "Depth", "Depth", &s.Depth, 0, 1, 0, 0, MGeneratorValueKind::Percent);
    depth->SetHelp(MString("<name>Depth</name> is the amount of the custom sample in the mix: 0% ignores a loaded "
                           "sample, 100% replaces the basic shape, the custom shape and the step sequencer, while the "
                           "transformations still apply."));
    // A second connection: knob() has already forwarded the change to the window's event.
    Forward(depth, g.settingEvents[E::EventDepth]);
    auto buttons = std::make_unique<MSideLayout>(custom, MSideLayout::Bottom);
    auto* load = new MButton(custom, MString("Load"), MCaptionRef(MString("Load sample"), 24));
    load->SetHelp(MString("<name>Load sample</name> button displays a file selection window, which lets you select "
                          "the custom sample file."));
    load->onClick.Connect(this, &MSignalGeneratorAdvancedWindow::OnLoadSample);
    auto* clear = new MButton(custom, MString("Clear"), MCaptionRef(MString("Clear sample"), 24));
    clear->SetHelp(MString("<name>Clear sample</name> button removes the custom sample if it has been loaded."));
    clear->onClick.Connect(this, &MSignalGeneratorAdvancedWindow::OnClearSample);
    buttons->Add(load);
    buttons->Add(clear);
    custom->AddLayout(std::move(buttons));
    // These two are of use only with a sample in place, so they are enabled and disabled together,
    // at the end of the constructor and in Refresh. "Load sample" is left out because it must work
    // when there is none.
    m_customSampleControls = {depth, clear};

    // Shape.
    MPanel* shape = Panel(left, "Shape", "Shape", 4,
                          "Most of these transformations need much processor time: do not automate or modulate the "
                          "shape while they are in use.",
                          &grid);
    left->GetLayouts().front()->Add(shape);
    Forward(knob(shape, grid, "Phase", "Phase", &s.Phase, -1, 1, 0, 0.5, MGeneratorValueKind::Phase),
            g.settingEvents[E::EventPhase]);
    Forward(knob(shape, grid, "Skew", "Skew", &s.Skew, -1, 1, 0, 0.5, MGeneratorValueKind::Percent),
            g.settingEvents[E::EventSkew]);
    Forward(knob(shape, grid, "FullSkew", "Full skew", &s.FullSkew, -1, 1, 0, 0.5, MGeneratorValueKind::Percent),
            g.settingEvents[E::EventFullSkew]);
    Forward(knob(shape, grid, "Halve", "Halve", &s.Halve, -1, 1, 0, 0.5, MGeneratorValueKind::Percent),
            g.settingEvents[E::EventHalve]);

    // Harmonics: label, level, phase per row; the phase cell of "1" stays empty.
    MPanel* harmonics = Panel(right, "Harmonics", "Harmonics", 3,
                              "<name>Harmonics panel</name> lets you add separate harmonics of the original signal.",
                              &grid);
    right->GetLayouts().front()->Add(harmonics);
    grid->Add(new MLabel(harmonics, MString("1Label"), MCaptionRef(MString("1"), 24)));
    // The fundamental is not part of the harmonic arrays: it has its own field, defaults to 1
    // where the added harmonics default to 0, and goes to OnSettingChanged instead of
    // OnHarmonicChanged, which would not find it in its list.
    valueButton(harmonics, grid, MString("1"), &g.Fundamental, -1, 1, 1, 0.5, MGeneratorValueKind::Percent)
        ->changeEvent.Connect(this, &MSignalGeneratorAdvancedWindow::OnSettingChanged);
    // Skipping the third column keeps the rows aligned, so the label "2" starts a new row.
    grid->NextCell();
    // Harmonic n is stored at index n - 2, which gives indices 0 to 6 for n from 2 to 8. For n = 5
    // the control ids are "5Label", "5" and "5phase", and both buttons are bound to index 3.
    for (int32_t n = 2; n <= 8; ++n)
    {
        const MString number = MString::FromInteger(n, 10, 0, u' ');
        MString label = number;
        label.Append(MString("Label"));
        MString phaseId = number;
        phaseId.Append(MString("phase"));
        grid->Add(new MLabel(harmonics, label, MCaptionRef(number, 24)));
        MControl* level = valueButton(harmonics, grid, number, &s.HarmonicAmplitudes[n - 2], -1, 1, 0, 0.5,
                                      MGeneratorValueKind::Percent);
        MControl* phase = valueButton(harmonics, grid, phaseId, &s.HarmonicPhases[n - 2], 0, 1, 0, 0,
                                      MGeneratorValueKind::Phase);
        // The level must be stored before the phase: OnHarmonicChanged works out the harmonic and
        // the kind of value from the position in this list. Harmonic 5 takes the places 6 and 7.
        for (MControl* b : {level, phase})
        {
            b->changeEvent.Connect(this, &MSignalGeneratorAdvancedWindow::OnHarmonicChanged);
            m_harmonicButtons.push_back(b);
        }
    }

    // Post-processing.
    MPanel* post = Panel(right, "PostProcessing", "Post-processing", 4,
                         "<name>Post-processing panel</name> lets you post-process the shape after all the previous "
                         "generator items.",
                         &grid);
    right->GetLayouts().front()->Add(post);
    // "Wrap" and "Enable" are switches of the panel's caption bar; "Enable" switches what the
    // panel holds.
    m_post = post;
    // Both switches share one handler and write straight into the edited block. They are not
    // forwarded to the window's event here; OnPostSwitch raises it itself.
    for (auto [id, flag] : {std::pair{"Wrap", &s.PostWrap}, std::pair{"Enable", &s.PostEnable}})
    {
        auto* button = post->AddCaptionButton(
            new MCaptionButton(Text(id), MCaptionRef(Text(id), 24), true, MBoolBinding::Outside(flag)));
        button->clickEvent.Connect(this, &MSignalGeneratorAdvancedWindow::OnPostSwitch);
    }
    Forward(knob(post, grid, "Offset", "Offset", &s.PostAdd, -1, 1, 0, 0.5, MGeneratorValueKind::Percent),
            g.settingEvents[E::EventPostAdd]);
    Forward(knob(post, grid, "Scale", "Scale", &s.PostScale, 0, 10, 1, 0, MGeneratorValueKind::Percent),
            g.settingEvents[E::EventPostScale]);

    // Transformations.
    auto* transformations = new MPanel(this, MString("Transformations"), true);
    transformations->SetCaption(MString("Transformations"), 1);
    transformations->SetFlag(Collapsable, true);
    auto column = std::make_unique<MObjectLayout>(transformations, MObjectLayout::Vertical);
    MObjectLayout* rows = column.get();
    transformations->AddLayout(std::move(column));
    SetClientControl(transformations);
    // With both curves switched off the panel starts collapsed. One enabled curve is enough to
    // leave it open, and switching a curve later does not change this.
    if (!g.TransformEnable && !g.AmplitudeTransformEnable)
        transformations->SetCollapsed(true);
    // The editor works on the generator's own envelope, and the switch in its caption on the
    // matching enable flag. Drawing in the curve and switching it are wired alike: each reports to
    // the window's event and then needs OnSettingChanged to commit and render.
    auto curve = [&](const char* id, const char* caption, MEnvelope* envelope, uint8_t* flag, const char* help) {
        auto* panel = new MEnvelopeEditor(transformations, Text(id), envelope, Text(caption), 220, 0);
        panel->SetHelp(Text(help));
        Forward(panel, changeEvent);
        panel->changeEvent.Connect(this, &MSignalGeneratorAdvancedWindow::OnSettingChanged);
        auto* on = new MEnableCaptionButton(panel, flag, panel, 1, MString("Enable"));
        Forward(on, changeEvent);
        on->changeEvent.Connect(this, &MSignalGeneratorAdvancedWindow::OnSettingChanged);
        rows->Add(panel);
        return panel;
    };
    curve("Transform", "Shape", &g.Transform, &g.TransformEnable,
          "The shape transformation graph modifies the shape in time: its Y axis gives the position in the source "
          "signal for each position of the target signal.");
    // The returned editor is kept because GetAmplitudeEditor hands it out; the one for the shape
    // curve is not needed after this.
    m_amplitude = curve("AmplitudeTransform", "Amplitude", &g.AmplitudeTransform, &g.AmplitudeTransformEnable,
                        "The amplitude transformation graph modifies the level: its X axis holds the input values "
                        "and its Y axis the resulting ones.");

    // Connected when the controls exist, since the handler refreshes them. The destructor has to
    // undo it.
    g.parameterEvents[E::EventShapeParameters].Connect(this, &MSignalGeneratorAdvancedWindow::OnShapeRefresh);
    // The starting state follows the same rule as Refresh, so a generator that already has a
    // sample opens with Depth and Clear usable.
    for (MControl* c : m_customSampleControls)
        c->Enable(g.customSample != 0);
    ApplyPostEnable();
}

// The event belongs to the generator, which lives on after the window. If the connection stayed,
// the next change of a shape parameter would call into a destroyed object.
MSignalGeneratorAdvancedWindow::~MSignalGeneratorAdvancedWindow()
{
    m_generator.parameterEvents[E::EventShapeParameters].DisconnectTarget(this);
}

// Reads the flag from the edited block instead of taking an argument, so it must run after
// whatever may have changed it: a click on the switch, or a loaded preset by way of Refresh. It
// needs m_post, which the constructor sets before its first call.
void MSignalGeneratorAdvancedWindow::ApplyPostEnable()
{
    // The caption bar (an overlay) stays usable: its switch turns the panel back on.
    const bool on = m_generator.edited.PostEnable != 0;
    for (MControl* child : m_post->GetChildren())
        if (!child->Is(Overlay))
            child->Enable(on);
}

// Serves "Wrap" as well as "Enable"; for "Wrap" the enabled state simply comes out as before. The
// change event names the window as its sender, just as in Refresh.
void MSignalGeneratorAdvancedWindow::OnPostSwitch(MValueEventPayload*)
{
    ApplyPostEnable();
    m_post->Relayout();
    MEventPayload payload;
    payload.sender = this;
    changeEvent.PostOrExecute(&payload);
    OnSettingChanged();
}

// Nothing is committed or rendered, because the flag affects the display and is no part of this
// generator's settings.
void MSignalGeneratorAdvancedWindow::OnPositionChanged(MEventPayload*)
{
    // One switch for every generator: the editor picks it up at its next repaint.
    MSignalGenerator::ShowHighlightPosition.store(m_showPosition != 0);
}

// The generator's parameters have changed the fields from outside. As the controls are bound to
// those fields, showing them again is enough; no value is passed, and nothing is committed from
// here.
void MSignalGeneratorAdvancedWindow::OnShapeRefresh(MEventPayload*)
{
    Actualise();
    Invalidate();
}

// The payload is not used and may be null, which lets OnPostSwitch call this directly after its
// own work.
void MSignalGeneratorAdvancedWindow::OnSettingChanged(MEventPayload*)
{
    m_generator.CommitSettings();
    m_generator.Render();
}

// For changes that touch many fields at once. The custom-sample controls are checked again because
// the sample may have appeared or gone, and the post-processing panel because a preset may have
// switched it.
void MSignalGeneratorAdvancedWindow::Refresh()
{
    m_generator.CommitSettings();
    m_generator.Render();
    for (MControl* c : m_customSampleControls)
        c->Enable(m_generator.customSample != 0);
    ApplyPostEnable();
    Relayout();
    MEventPayload payload;
    payload.sender = this;
    // Posted to the global queue and not executed in place, so listeners react after the load or
    // clear that led here has returned.
    changeEvent.Post(&MEventQueue::Global(), payload);
}

// Returns before a file has been chosen; the rest happens in the callback. An MException from
// taking over the sample is shown to the user and skips Refresh, so nothing is committed or
// rendered in that case.
void MSignalGeneratorAdvancedWindow::OnLoadSample(MPointEventPayload*)
{
    // The window may be closed while the file selection is open. The watch is captured by value
    // and tested before the callback touches a member, as "this" may no longer be valid by then.
    const MControlWatch watch = Watch();
    GetServices().LoadAudio(this, MString("Load a custom sample"), MString("AudioFileAnalysis"),
                            [this, watch](MAudioSample& sample, const MString&) {
                                if (!watch)
                                    return;
                                try
                                {
                                    m_generator.SetShapeFromSample(sample);
                                    Refresh();
                                }
                                catch (const MException& e)
                                {
                                    ShowGeneratorWindowError(this, e.GetMessage());
                                }
                            });
}

// Clearing and refreshing share one try block, so a failed clear ends with the message and without
// a commit.
void MSignalGeneratorAdvancedWindow::OnClearSample(MPointEventPayload*)
{
    try
    {
        m_generator.ClearCustomSample();
        Refresh();
    }
    catch (const MException& e)
    {
        ShowGeneratorWindowError(this, e.GetMessage());
    }
}

// Finds the button that was changed and raises the generator's level or phase event for its
// harmonic. A sender that is not in the list is ignored.
void MSignalGeneratorAdvancedWindow::OnHarmonicChanged(MEventPayload* payload)
{
    const auto found = std::find(m_harmonicButtons.begin(), m_harmonicButtons.end(), payload->sender);
    if (found == m_harmonicButtons.end())
        return;
    const int32_t n = int32_t(found - m_harmonicButtons.begin());
    MValueEventPayload event;
    event.sender = this;
    // The list holds pairs, so half the position is the array index and an odd position is a
    // phase. The phase button of harmonic 5 is at position 7: 7 / 2 gives index 3, and 7 % 2 picks
    // the phase event. The event carries that index (0 to 6), not the harmonic's number.
    event.value = n / 2;
    m_generator.tableEvents[n % 2 ? E::EventShapeHarmonicPhases : E::EventShapeHarmonicLevels].ExecuteImmediately(&event);
}

// BeginPresetSave prepares the context, and a false result ends the save before anything of the
// shape is written. StoreShape is the same call that LoadPreset uses; the context decides what it
// does.
bool MSignalGeneratorAdvancedWindow::SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                                                const MString& name)
{
    MStoreContext context;
    if (!BeginPresetSave(*this, preset, index, parent, quiet, name, context))
        return false;
    m_generator.StoreShape(context);
    return true;
}

bool MSignalGeneratorAdvancedWindow::LoadPreset(MXMLItem& preset, MParameterView*)
{
    MStoreContext context;
    context.Item = &preset;
    m_generator.StoreShape(context);
    // Loading has replaced the fields behind the controls, so the full refresh is needed here:
    // commit, render, enabled states, layout and the change event.
    Refresh();
    return true;
}
