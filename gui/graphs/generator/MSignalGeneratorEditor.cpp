/*
 * Edits a signal generator that the control owns, in two panels laid over each other: one for the
 * shape, one for the harmonics, with the generator's Mode choosing which is visible. The knobs are
 * bound to the generator's edited fields, so their handlers find the value already written; they
 * commit it, render or request a render, raise the matching generator event and then the editor's
 * own change event. The harmonic bars work on copies instead, filled by ReadTables and written
 * back by OnTableEdited. Changes made elsewhere arrive through generator events and end in
 * Actualise, which reads the state again.
 */
#include "gui/graphs/generator/MSignalGeneratorEditor.h"

#include "core/errors/MException.h"
#include "graphics/raster/MBitmap.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/presets/MPresetBar.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "gui/framework/services/MGUIServices.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/envelope/MEnvelopeMenuIcons.h"
#include "gui/graphs/generator/MSignalViewer.h"
#include "gui/graphs/dialogs/MGeneratorWindowSupport.h"
#include "modulation/generators/MGeneratorParameters.h"
#include "modulation/generators/MGeneratorShapes.h"
#include "plugin/presets/MPresetManager.h"
#include "storage/resources/MResourceRegistry.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
// One tag serves two groups of buttons: the mode buttons keep 0 or 1 under it, the shape buttons
// their selector position. Each group has its own click handler, so the meanings do not mix.
constexpr uint32_t kUserTag = 0;
constexpr int32_t kIconWidth = 32, kIconHeight = 22;

MString Text(const char* text)
{
    return MString::FromCString(text);
}

MString Registry(const char* name)
{
    // Help texts are optional: if the registry throws, the control gets an empty text and its
    // construction goes on.
    try
    {
        const MString key = Text(name);
        return MResourceRegistry::Get().ExpandText(key);
    }
    catch (...)
    {
        return MString();
    }
}

// The graph editors keep their name label in a side layout, which must not take their
// resizability away.
class HarmonicGraph : public MGraphEditor
{
public:
    using MGraphEditor::MGraphEditor;
    uint8_t GetResizable() override { return 3; }
};

MCaptionRef IconCaption(const char* icon, const char* text)
{
    MCaptionRef caption = MCaptionRef::FromIcon(MKeywords::IconIndex(icon), 0);
    if (text)
        caption.MakePrivate().SetText(Text(text));
    caption.MakePrivate().m_imagePosition = MCaption::ImageLeft;
    return caption;
}

MButton* AddButton(MControl* parent, MLayout* layout, const char* id, const MCaptionRef& caption, const char* help)
{
    auto* button = new MButton(parent, Text(id), caption);
    if (help)
        button->SetHelp(Text(help));
    // Without a layout the caller has to place the button, as BuildNormalPanel does for Advanced
    // with SetClientControl.
    if (layout)
        layout->Add(button);
    return button;
}

// One period of a built-in shape drawn into a 32 x 22 mask at twice the size it is shown: 3 pixels
// of margin, the line of the envelope icons.
void DrawShapeMask(MAlphaMask& mask, double position)
{
    mask.SetSize(MSize{kIconWidth, kIconHeight});
    mask.Fill(0);
    const float* table = GetWaveShape(int32_t(position));
    // With a height of 22 the amplitude is 7.5 and the centre 10.5, so sample 1 lands on row 3 and
    // sample -1 on row 18, three rows from either edge. The sample is subtracted because rows
    // count downwards.
    const double amplitude = (kIconHeight - 7) / 2.0, centre = (kIconHeight - 1) / 2.0;
    MPointF previous{};
    for (int32_t x = 0; x <= kIconWidth - 7; ++x)
    {
        // The 26 columns span one period of 8192 samples: x = 1 reads sample 328, and x = 25 gives
        // 8192, which the remainder turns into 0, so the line ends at the height where it began.
        // The minimum keeps the index inside the table.
        const int32_t k = std::min(MSignalGenerator::kSize - 1, int32_t(std::lround(x * 8192.0 / (kIconWidth - 7))) % 8192);
        const MPointF point{float(3 + x), float(centre - table[k] * amplitude)};
        // Two pixels wide: the mask is shown at half its size.
        if (x > 0)
            for (float dy : {-0.5f, 0.5f})
                AddMaskLine(mask, MPointF{previous.x, previous.y + dy}, MPointF{point.x, point.y + dy}, 255);
        // Kept for the next column; the first column has no predecessor and draws nothing.
        previous = point;
    }
    mask.SetOversampling(2);
}

const char* const kNormalHelp =
    "<name>Normal</name> button switches the generator into the normal mode, which lets you edit the shape of the "
    "oscillator. This is especially advantageous for low-frequency oscillators, where the shape matters even though "
    "it doesn't have any physical meaning.";
const char* const kConvertHelp =
    "<name><img icon=downthick> Convert</name> button converts the current shape into harmonic-based representation. "
    "Please note that since the number of harmonics is limited, the result will not perfectly resemble the original "
    "shape.";
const char* const kHarmonicsHelp =
    "<name>Harmonics</name> button switches the generator into the harmonics mode, which lets you edit the levels and "
    "phases of individual harmonics. This is especially advantageous for high-frequency oscillators, hence sound "
    "generators.";
const char* const kShapeHelp =
    "<name>Shape</name> controls the main shape used by the signal generator. There are several predefined shapes: "
    "exponential, triangle, sine power 8, sine power 4, sine square, sine, harmonics, more harmonics, disharmonics, "
    "sine square root, sine 4 root, rectangle, rect-saw, saw, noise and mess. You can choose any of them or "
    "interpolate between any 2 adjacent shapes using this control.";
const char* const kCustomHelp =
    "<name>Custom</name> controls the amount of the custom shape that is blended into the main shape.";
const char* const kCustomEditHelp = "<name><img icon=graph> Edit</name> button shows the custom shape editor.";
const char* const kStepHelp =
    "<name>Step</name> controls the amount of the step sequencer shape that is blended into the main shape (which has "
    "already been blended with the custom shape).";
const char* const kStepEditHelp = "<name><img icon=analyse> Edit</name> button shows the step sequencer editor.";
const char* const kSmoothHelp =
    "<name>Smooth</name> controls the amount of smoothing. Many shapes, especially those produced by the step "
    "sequencer, have rough jagged edges, which may be advantageous, but when used to modulate certain parameters, the "
    "output may be clicking or causing other artifacts. Smoothness helps it by smoothing the whole signal shape out "
    "and removing these rough edges.";
const char* const kAdvancedHelp =
    "<name>Advanced</name> button displays an additional window with more advanced settings for post-processing the "
    "signal shape, such as harmonics or custom transformations.";
const char* const kGeneratorHelp =
    "<name>Generator</name> button shows a powerful harmonics generator, which can create unlimited number of various "
    "timbres and even analyze a sample and extract harmonics from it.";
const char* const kRandomHelp =
    "<name><img icon=randomize> Randomize</name> button selects random parameters for the harmonics generator, so you "
    "can use it to get a random sound character instantly. Hold <control>Ctrl</control> to slightly modify existing "
    "generator settings instead of completely changing them.";
const char* const kMagnitudesHelp =
    "<name>Magnitudes graph</name> contains the levels of the individual harmonics. The highlighted bars are octaves, "
    "thus the 1st, 2nd, 4th, 8th harmonic etc.";
const char* const kPhasesHelp =
    "<name>Phases graph</name> contains the phases of the individual harmonics. The highlighted bars are octaves, "
    "thus the 1st, 2nd, 4th, 8th harmonic etc.";
} // namespace

// --- the shape value ---

MGeneratorShapeValue::MGeneratorShapeValue(double* field) : MRealValue(MValueBinding<double>::At(field), 0, 15)
{
    // The range 0 to 15 covers the sixteen shapes in the order kShapeHelp lists them. Counted from
    // 0, position 5 is the sine, and 5.5 would lie halfway between it and the next shape.
    SetDefault(5);
    inc = 0.01;
    maxinc = 0.1;
}

MString MGeneratorShapeValue::TextOfValue(double v) const
{
    return FormatShapeMix(v);
}

// --- construction ---

MSignalGeneratorEditor::MSignalGeneratorEditor(MControl* parent, int32_t flag)
    : MControl(parent, Text("SignalGeneratorEditor")),
      m_ownedGenerator(std::make_unique<MSignalGenerator>()),
      m_shapeValue(nullptr)
{
    controlType = kType;
    m_generator = m_ownedGenerator.get();
    MSignalGenerator& g = *m_generator;
    m_shapeValue.Bind(&g.edited.value);
    // Shared by the three depth values: a range of 0 to 1 with default 0, a small step of 1/4000
    // of the range and a large one ten times that.
    auto percent = [](MPercentValue& value, double* field)
    {
        value.Bind(field);
        value.min = 0;
        value.max = 1;
        value.SetDefault(0);
        value.inc = 0.00025;
        value.maxinc = 0.0025;
    };
    percent(m_customValue, &g.edited.EnvelopeDepth);
    percent(m_stepValue, &g.edited.StepDepth);
    percent(m_smoothValue, &g.edited.Smoothness);

    // The masks are drawn before BuildNormalPanel passes their addresses to the captions of the
    // shape buttons.
    BuildIconMasks();
    BuildCaptionBar();

    MLayout* modes = MSideLayout::AddTo(this, MSideLayout::Left);
    m_normalButton = AddButton(this, modes, "ModeShape", MCaptionRef(Text("Normal"), 24), kNormalHelp);
    m_convertButton = AddButton(this, modes, "ConvertToHarmonics", IconCaption("down", nullptr), kConvertHelp);
    m_convertButton->layoutRatioY = 0;
    m_harmonicsButton = AddButton(this, modes, "ModeHarmonics", MCaptionRef(Text("Harmonics"), 24), kHarmonicsHelp);
    int32_t mode = 0;
    for (MButton* b : {m_normalButton, m_harmonicsButton})
    {
        b->SetFont(1);
        b->buttonFlags |= MButton::Switchable;
        // A click must not flip the button by itself: UpdateModeControls switches both from the
        // generator's Mode, so exactly the current mode is lit.
        b->buttonFlags &= uint8_t(~MButton::ToggleOnClick);
        // Counts along the list, so Normal gets 0 and Harmonics 1, the number OnModeButton tests
        // for.
        SetUserTag(*b, kUserTag, mode++);
        b->onClick.Connect(this, &MSignalGeneratorEditor::OnModeButton);
    }
    m_convertButton->onClick.Connect(this, &MSignalGeneratorEditor::OnConvert);

    // Both panels occupy the same area, and UpdateModeControls makes the one for the current mode
    // visible.
    auto overlay = std::make_unique<MOverlayLayout>(this);
    MLayout* panels = overlay.get();
    AddLayout(std::move(overlay));
    m_normalPanel = new MPanel(this, Text("ModeNormal"), true);
    panels->Add(m_normalPanel);
    BuildNormalPanel(m_normalPanel, flag);
    m_harmonicsPanel = new MPanel(this, Text("ModeHarmonics"), true);
    panels->Add(m_harmonicsPanel);
    BuildHarmonicsPanel(m_harmonicsPanel);

    // These steps need the finished panels: the grid goes to both graphs, ConnectGenerator uses
    // the viewer, LinkOwnerParameters the four knobs, and UpdateModeControls the panels and mode
    // buttons.
    RebuildHarmonicGrid();
    ConnectGenerator();
    LinkOwnerParameters();
    UpdateModeControls();
}

MSignalGeneratorEditor::~MSignalGeneratorEditor()
{
    // The menu and the windows are closed by hand while the editor is still whole, instead of
    // being left to the destruction of the members.
    m_typeMenu.reset();
    m_harmonicsWindow.reset();
    m_stepSequencerWindow.reset();
    m_customShapeWindow.reset();
    m_advancedWindow.reset();
    // The generator goes before the children: nothing may reach it from their teardown.
    if (m_generator)
        m_generator->changeEvent.DisconnectTarget(this);
}

void MSignalGeneratorEditor::Install()
{
    // An editor made from a description gets flag 0 and with it the inner panel that
    // BuildNormalPanel adds for that value.
    MControlTypeRegistry::SetControlMaker("signalgeneratoreditor", [](MControl* parent, MXMLItem& node) -> MControl*
    { return MControlTypeRegistry::Described(new MSignalGeneratorEditor(parent, 0), node); });
}

void MSignalGeneratorEditor::BuildIconMasks()
{
    DrawShapeMask(m_sineIcon, kShapeSelectorSine);
    DrawShapeMask(m_triangleIcon, kShapeSelectorTriangle);
    DrawShapeMask(m_rectangleIcon, kShapeSelectorRectangle);
    DrawShapeMask(m_sawIcon, kShapeSelectorSaw);
}

void MSignalGeneratorEditor::BuildCaptionBar()
{
    MPresetManager& presets = m_generator->GetPresetManager();
    presets.CreateRandomButton();
    presets.CreatePresetBar(1, true, true);
    presets.CreateClipboardButtons();
    MPresetBar::AddTo(this, presets);
    // Loading a preset, loading a random one and randomizing lead to the same handler, which
    // re-lays out its target and then raises that control's change event.
    presets.presetLoaded.Connect(&m_relayout, &MRelayoutAndNotify::Handle);
    presets.randomPresetLoaded.Connect(&m_relayout, &MRelayoutAndNotify::Handle);
    presets.randomized.Connect(&m_relayout, &MRelayoutAndNotify::Handle);
}

void MSignalGeneratorEditor::BuildNormalPanel(MControl* panel, int32_t flag)
{
    MSignalGenerator& g = *m_generator;
    panel->SetHelp(Registry("F_SignalGenerator_Normal"));
    auto* trackers = new MPanel(panel, Text("Trackers"), false);
    MSideLayout::AddTo(panel, MSideLayout::Top)->Add(trackers);
    MLayout* row = MSideLayout::AddTo(trackers, MSideLayout::Top);

    // Every knob made here reports to OnKnobChanged, which recognises it by comparing the sender
    // with m_knobs. A knob that is not stored there would regenerate the signal but raise no
    // setting event.
    auto makeKnob = [&](MControl* parent, const char* id, const char* label, MTypedValue* value, const char* help)
    {
        auto* knob = new MKnob(parent, Text(id), value, false);
        knob->SetLabel(MCaptionRef(Text(label), 24));
        knob->SetHelp(Text(help));
        knob->changeEvent.Connect(this, &MSignalGeneratorEditor::OnKnobChanged);
        return knob;
    };

    auto* shapePanel = new MPanel(trackers, Text("Shape"), true);
    row->Add(shapePanel);
    m_knobs[KnobShape] = makeKnob(shapePanel, "Shape", "Shape", &m_shapeValue, kShapeHelp);
    m_knobs[KnobShape]->layoutPlacement = 4; // centre, top
    m_knobs[KnobShape]->doubleClickEvent.Connect(this, &MSignalGeneratorEditor::OpenTypeMenu);
    shapePanel->SetClientControl(m_knobs[KnobShape]);
    MLayout* shapeButtons = MSideLayout::AddTo(shapePanel, MSideLayout::Bottom);
    struct ShapeButton
    {
        const char* id;
        MAlphaMask* mask;
        double position;
    };
    const ShapeButton shapes[4] = {{"sin", &m_sineIcon, kShapeSelectorSine},
                                   {"tri", &m_triangleIcon, kShapeSelectorTriangle},
                                   {"rect", &m_rectangleIcon, kShapeSelectorRectangle},
                                   {"saw", &m_sawIcon, kShapeSelectorSaw}};
    for (int32_t i = 0; i < 4; ++i)
    {
        MButton* b = AddButton(shapePanel, shapeButtons, shapes[i].id, MCaptionRef::FromMask(shapes[i].mask, 1, 0),
                               nullptr);
        // The tag holds an integer, so only whole selector positions survive; OnShapeButton
        // converts the number back to double.
        SetUserTag(*b, kUserTag, int64_t(shapes[i].position));
        b->onClick.Connect(this, &MSignalGeneratorEditor::OnShapeButton);
        m_shapeButtons[i] = b;
    }

    // The remaining controls go beside the shape panel in the same row, unless flag is 0: then
    // they share an inner panel with a row of its own and a horizontal ratio of 0.
    MControl* host = trackers;
    MLayout* hostRow = row;
    if (flag == 0)
    {
        auto* inner = new MPanel(trackers, MString(), false);
        inner->layoutRatioX = 0;
        row->Add(inner);
        host = inner;
        hostRow = MSideLayout::AddTo(inner, MSideLayout::Top);
    }
    // Builds the Custom and Step panels alike: the knob fills the panel, and the edit button below
    // it gets one handler for clicks and another through ConnectManual.
    auto editPanel = [&](const char* id, const char* knobId, const char* label, MTypedValue* value,
                         const char* help, const char* icon, const char* editHelp,
                         void (MSignalGeneratorEditor::*handler)(MPointEventPayload*),
                         void (MSignalGeneratorEditor::*manual)(MManualPayload*))
    {
        auto* p = new MPanel(host, Text(id), true);
        hostRow->Add(p);
        MKnob* knob = makeKnob(p, knobId, label, value, help);
        p->SetClientControl(knob);
        MButton* edit = AddButton(p, MSideLayout::AddTo(p, MSideLayout::Bottom), "edit", IconCaption(icon, "Edit"), editHelp);
        edit->onClick.Connect(this, handler);
        ConnectManual(edit, manual);
        return knob;
    };
    m_knobs[KnobCustom] = editPanel("Custom", "CustomShapeDepth", "Custom", &m_customValue, kCustomHelp, "graph",
                                    kCustomEditHelp, &MSignalGeneratorEditor::OnCustomEdit,
                                    &MSignalGeneratorEditor::OnCustomEditManual);
    m_knobs[KnobStep] = editPanel("Step", "StepDepth", "Step", &m_stepValue, kStepHelp, "stepsequencer",
                                  kStepEditHelp, &MSignalGeneratorEditor::OnStepEdit,
                                  &MSignalGeneratorEditor::OnStepEditManual);
    m_knobs[KnobSmooth] = makeKnob(host, "Smooth", "Smooth", &m_smoothValue, kSmoothHelp);
    m_knobs[KnobSmooth]->layoutPlacement = 4;
    hostRow->Add(m_knobs[KnobSmooth]);

    auto* advanced = new MPanel(host, Text("Advanced"), true);
    hostRow->Add(advanced);
    MButton* advancedButton = AddButton(advanced, nullptr, "Advanced", MCaptionRef(Text("Advanced"), 24), kAdvancedHelp);
    advanced->SetClientControl(advancedButton);
    advancedButton->onClick.Connect(this, &MSignalGeneratorEditor::OnAdvanced);
    ConnectManual(advancedButton, &MSignalGeneratorEditor::OnAdvancedManual);
    MLayout* presetRow = MSideLayout::AddTo(advanced, MSideLayout::Bottom);
    AddButton(advanced, presetRow, "Presets", IconCaption("presets", nullptr), nullptr)
        ->onClick.Connect(this, &MSignalGeneratorEditor::OnPresetsClick);
    AddButton(advanced, presetRow, "Randomize", IconCaption("randomize", nullptr), nullptr)
        ->onClick.Connect(this, &MSignalGeneratorEditor::OnRandomizeClick);

    // The viewer receives the address of the edited phase, and its change event leads to
    // OnViewChanged, which commits the settings and raises EventPhase.
    m_viewer = new MSignalViewer(panel, Text("Viewer"), &g, &g.edited.Phase);
    m_viewer->minimalClientSize = MSize{0, 170};
    panel->SetClientControl(m_viewer);
    m_viewer->changeEvent.Connect(this, &MSignalGeneratorEditor::OnViewChanged);
    m_viewer->rightClickEvent.Connect(this, &MSignalGeneratorEditor::OpenTypeMenu);
}

void MSignalGeneratorEditor::BuildHarmonicsPanel(MControl* panel)
{
    MSignalGenerator& g = *m_generator;
    panel->SetHelp(Registry("F_SignalGenerator_Harmonics"));
    MLayout* side = MSideLayout::AddTo(panel, MSideLayout::Left);

    // The count is brought into range before the value object is bound to it, so the button starts
    // with a number within its own limits.
    g.Count = std::clamp(g.Count, kMinHarmonics, kMaxHarmonics);
    m_countValue = new MInt32Value(MValueBinding<int32_t>::At(&g.Count), kMinHarmonics, kMaxHarmonics);
    m_countValue->inc = 1;
    m_countValue->maxinc = 10;
    m_countValue->defaultValue = 32;
    m_countButton = new MValueButton(panel, Text("Harmonics"), m_countValue, true);
    m_countButton->SetCaption(Text("Harmonics"), 0);
    m_countButton->layoutBorderX = 8;
    m_countButton->changeEvent.Connect(this, &MSignalGeneratorEditor::OnHarmonicCountChanged);
    side->Add(m_countButton);
    // An empty control of 8 by 8 as a gap; ratios of 0 keep it out of the sharing of spare room.
    auto* spacer = new MControl(panel, MString());
    spacer->controlType = MControl::TypeEmpty;
    spacer->minimalClientSize = MSize{8, 8};
    spacer->layoutRatioX = spacer->layoutRatioY = 0;
    side->Add(spacer);
    MButton* generator = AddButton(panel, side, "Generator", MCaptionRef(Text("Generator"), 24), kGeneratorHelp);
    generator->minimalClientSize.width = 32;
    generator->onClick.Connect(this, &MSignalGeneratorEditor::OnGenerator);
    ConnectManual(generator, &MSignalGeneratorEditor::OnGeneratorManual);
    AddButton(panel, side, "Random", IconCaption("randomize", nullptr), kRandomHelp)
        ->onClick.Connect(this, &MSignalGeneratorEditor::OnRandomHarmonics);
    auto* presetPanel = new MPanel(panel, MString(), false);
    presetPanel->layoutRatioY = 0;
    side->Add(presetPanel);
    MLayout* presetRow = MSideLayout::AddTo(presetPanel, MSideLayout::Top);
    AddButton(presetPanel, presetRow, "Presets", IconCaption("presets", nullptr), nullptr)
        ->onClick.Connect(this, &MSignalGeneratorEditor::OnPresetsClick);
    AddButton(presetPanel, presetRow, "Randomize", IconCaption("randomize", nullptr), nullptr)
        ->onClick.Connect(this, &MSignalGeneratorEditor::OnRandomizeClick);

    auto column = std::make_unique<MObjectLayout>(panel, MObjectLayout::Vertical);
    MLayout* graphs = column.get();
    panel->AddLayout(std::move(column));
    // Fills the copies before the graphs are pointed at them, so the first paint shows the
    // generator's harmonics.
    ReadTables();
    auto makeGraph = [&](const char* id, const char* name, MBarGraphLayer& layer, double* values, double minimum,
                         const char* help, void (MSignalGeneratorEditor::*handler)(MValueEventPayload*))
    {
        // The layer keeps pointers to the editor's copies and to the generator's Count, so a new
        // count reaches both graphs without another call here. Levels run from 0 to 1, phases from
        // -1 to 1.
        layer.values = values;
        layer.count = &g.Count;
        layer.minimum = minimum;
        layer.maximum = 1;
        layer.changeEvent.Connect(this, handler);
        auto* graph = new HarmonicGraph(panel, Text(id));
        graph->HideZoomersAndAxes();
        graph->optionsA |= MGraphEditor::LabelsX; // the harmonic numbers stay
        graph->SetHelp(Text(help));
        graph->AddGraph(&layer, false);
        // Both graphs share one grid object; RebuildHarmonicGrid therefore has to handle the two
        // together.
        graph->gridX = m_bars.grid.get();
        auto* label = new MStatic(graph, Text("GraphName"), MCaptionRef(Text(name), 24), false);
        MSideLayout::AddTo(graph, MSideLayout::Left)->Add(label);
        graphs->Add(graph);
        return graph;
    };
    m_magnitudesGraph = makeGraph("Magnitudes", "Level", m_bars.levels, m_magnitudes, 0, kMagnitudesHelp,
                                  &MSignalGeneratorEditor::OnMagnitudesChanged);
    m_phasesGraph = makeGraph("Phases", "Phase", m_bars.phases, m_phases, -1, kPhasesHelp,
                              &MSignalGeneratorEditor::OnPhasesChanged);
}

void MSignalGeneratorEditor::ConnectGenerator()
{
    MSignalGenerator& g = *m_generator;
    // Five settings and, below, three curves share one handler that refreshes the whole editor.
    // The harmonic table events are not connected: a bar edit starts from the copies, which are
    // current by then.
    for (int32_t e : {MSignalGenerator::EventShape, MSignalGenerator::EventEnvelopeDepth,
                      MSignalGenerator::EventStepDepth, MSignalGenerator::EventSmoothness,
                      MSignalGenerator::EventPhase})
        g.settingEvents[e].Connect(this, &MSignalGeneratorEditor::OnGeneratorEvent);
    for (MEnvelope* curve : {&g.Envelope, &g.Transform, &g.AmplitudeTransform})
        curve->changeEvent.Connect(this, &MSignalGeneratorEditor::OnGeneratorEvent);
    g.renderedEvent.ConnectOnce(m_viewer, &MSignalViewer::OnRendered);
}

void MSignalGeneratorEditor::LinkOwnerParameters()
{
    // A generator without an owner has no parameters to follow, and its knobs keep their plain
    // binding to the edited fields.
    MGeneratorParameters* owner = m_generator->parameterLink;
    if (!owner)
        return;
    // The index picks both the parameter and the knob, so this order has to match the Knob
    // constants: shape, custom, step, smooth. A swapped pair would tie a knob to the wrong
    // parameter.
    MParameter* parameters[4] = {&owner->shapeParameter, &owner->customMorph, &owner->stepSequencer,
                                 &owner->smoothness};
    for (int32_t i = 0; i < 4; ++i)
    {
        AttachControl(*parameters[i], *m_knobs[i]);
        // Enabled and visible states are taken from the parameter's flags once, when the link is
        // made.
        m_knobs[i]->Enable((parameters[i]->flags1 & MParameter::F1Enabled) != 0);
        m_knobs[i]->SetVisible((parameters[i]->flags4 & MParameter::F4Visible) != 0);
    }
}

// --- the regenerate step and its parts ---

void MSignalGeneratorEditor::Regenerate(bool harmonicTables, const std::function<void()>& itemEvents)
{
    MSignalGenerator& g = *m_generator;
    // The commit comes first, so that the render and the listeners work with the values just
    // edited.
    g.CommitSettings();
    // A generator exposed as assignable parameters renders where it is read (its parameters'
    // thread); the GUI only asks for it.
    const bool deferred = g.parameterLink && g.Assignable && (!harmonicTables || g.InterpolateShapeChanges);
    // A knob turn on a linked, assignable generator is deferred. A table edit is deferred there
    // only if InterpolateShapeChanges is set, and without a link the render happens here at once.
    if (deferred)
        g.MarkChanged(false, true);
    else
        g.Render();
    // The specific event follows the render, so its listeners find the new signal unless it was
    // deferred. The editor's general change event comes last.
    if (itemEvents)
        itemEvents();
    Changed();
}

void MSignalGeneratorEditor::RaiseSetting(int32_t event)
{
    // With the editor as sender, OnGeneratorEvent recognises the event as its own and skips the
    // refresh.
    MEventPayload payload{nullptr, this};
    m_generator->settingEvents[event].ExecuteImmediately(&payload);
}

void MSignalGeneratorEditor::RaiseTable(int32_t event, int64_t index)
{
    MValueEventPayload payload;
    payload.sender = this;
    payload.value = index;
    m_generator->tableEvents[event].ExecuteImmediately(&payload);
}

void MSignalGeneratorEditor::Changed()
{
    MEventPayload payload{nullptr, this};
    try
    {
        changeEvent.ExecuteImmediately(&payload);
    }
    catch (...)
    {
        // A listener's failure does not undo the edit.
    }
    // Stands after the catch, so the editor is repainted even when a listener has thrown.
    Invalidate();
}

void MSignalGeneratorEditor::UpdateModeControls()
{
    // Mode is the one source for all of this, so callers change it first and then call here.
    // Convert starts from the shape and is therefore enabled in normal mode only.
    const int32_t m = m_generator->Mode;
    m_normalButton->SetSwitched(m == MSignalGenerator::Normal);
    m_harmonicsButton->SetSwitched(m == MSignalGenerator::Harmonics);
    m_normalPanel->SetVisible(m == MSignalGenerator::Normal);
    m_harmonicsPanel->SetVisible(m == MSignalGenerator::Harmonics);
    m_convertButton->Enable(m == MSignalGenerator::Normal);
}

void MSignalGeneratorEditor::RebuildHarmonicGrid()
{
    const int32_t n = std::clamp(m_generator->Count, kMinHarmonics, kMaxHarmonics);
    // The graphs let go of the shared grid while its marks are replaced and get it back
    // afterwards. The null checks allow a call before the graphs exist.
    if (m_magnitudesGraph)
        m_magnitudesGraph->gridX = nullptr;
    if (m_phasesGraph)
        m_phasesGraph->gridX = nullptr;
    m_bars.grid->ClearMarks();
    // One mark per harmonic boundary, both ends included: a count of 32 gives 33 marks, with
    // number 8 at 0.25 and number 32 at 1.
    for (int32_t i = 0; i <= n; ++i)
        m_bars.grid->AddMark(double(i) / n, MString::FromInteger(i, 10, 0, u' '));
    if (m_magnitudesGraph)
        m_magnitudesGraph->gridX = m_bars.grid.get();
    if (m_phasesGraph)
        m_phasesGraph->gridX = m_bars.grid.get();
    Invalidate();
}

void MSignalGeneratorEditor::ReadTables()
{
    // The bars edit doubles, the generator stores floats, hence the copies. Call this after any
    // change of the harmonics from outside: OnTableEdited writes back whole tables, so stale
    // copies would overwrite the new values at the next bar edit. The loop covers the full table,
    // not just the first Count entries.
    const MGeneratorHarmonicsBlock& h = m_generator->editedHarmonics;
    for (int32_t i = 0; i < kGeneratorHarmonics; ++i)
    {
        m_magnitudes[i] = h.Magnitudes[i];
        m_phases[i] = h.Phases[i];
    }
}

// --- handlers ---

void MSignalGeneratorEditor::OnModeButton(MEventPayload* payload)
{
    auto* button = static_cast<MControl*>(payload->sender);
    // A button without the tag counts as 0 and so selects the normal mode.
    m_generator->Mode = int32_t(GetUserTag(*button, kUserTag, 0)) == 1 ? MSignalGenerator::Harmonics
                                                                      : MSignalGenerator::Normal;
    m_generator->CommitSettings();
    // Rendered directly in both modes, without the deferral that Regenerate knows.
    m_generator->Render();
    ReadTables();
    UpdateModeControls();
    // The other panel has become visible, so the layout is computed again before listeners hear of
    // the change.
    Relayout();
    Changed();
}

void MSignalGeneratorEditor::OnConvert(MPointEventPayload*)
{
    m_generator->ConvertToHarmonics();
    // The conversion happens inside the generator, so the bar copies and the mode controls are
    // read back from it.
    ReadTables();
    UpdateModeControls();
    Relayout();
    Changed();
}

void MSignalGeneratorEditor::OnShapeButton(MPointEventPayload* payload)
{
    auto* button = static_cast<MControl*>(payload->sender);
    MSignalGenerator& g = *m_generator;
    // The fallback 5 equals the default of the shape value.
    g.edited.value = double(GetUserTag(*button, kUserTag, 5));
    // With a parameter link the handler neither commits nor renders; it just writes the edited
    // value and announces it with the shape event below.
    if (!g.parameterLink)
    {
        g.CommitSettings();
        g.Render();
    }
    Invalidate();
    // The value was written past the knob, which has to read it again to show it.
    m_knobs[KnobShape]->Actualise();
    // The sender stays the button and not the editor, so OnGeneratorEvent does not take this for
    // an echo and refreshes the whole editor.
    MEventPayload forwarded{nullptr, payload->sender};
    g.settingEvents[MSignalGenerator::EventShape].ExecuteImmediately(&forwarded);
    Changed();
}

void MSignalGeneratorEditor::OnKnobChanged(MEventPayload* payload)
{
    // Indexed by knob number, so the order has to follow the Knob constants, as in
    // LinkOwnerParameters.
    static constexpr MSignalGenerator::SettingEvent kEvents[4] = {
        MSignalGenerator::EventShape, MSignalGenerator::EventEnvelopeDepth, MSignalGenerator::EventStepDepth,
        MSignalGenerator::EventSmoothness};
    // Stays -1 for a missing payload or an unknown sender; the signal is then regenerated without
    // a setting event.
    int32_t knob = -1;
    for (int32_t i = 0; i < 4; ++i)
        if (payload && payload->sender == m_knobs[i])
            knob = i;
    Regenerate(false, [&] {
        if (knob >= 0)
            RaiseSetting(kEvents[knob]);
    });
}

void MSignalGeneratorEditor::OnViewChanged(MEventPayload*)
{
    Regenerate(false, [&] { RaiseSetting(MSignalGenerator::EventPhase); });
}

void MSignalGeneratorEditor::OnHarmonicCountChanged(MEventPayload*)
{
    m_generator->Count = std::clamp(m_generator->Count, kMinHarmonics, kMaxHarmonics);
    m_generator->CommitSettings();
    m_generator->Render();
    // The marks sit at fractions of the count, so a new count moves them and the grid is rebuilt
    // before the change is announced.
    RebuildHarmonicGrid();
    Changed();
}

void MSignalGeneratorEditor::OnMagnitudesChanged(MValueEventPayload* payload)
{
    OnTableEdited(payload, m_magnitudes, m_generator->editedHarmonics.Magnitudes,
                  MSignalGenerator::EventHarmonicLevels);
}

void MSignalGeneratorEditor::OnPhasesChanged(MValueEventPayload* payload)
{
    OnTableEdited(payload, m_phases, m_generator->editedHarmonics.Phases, MSignalGenerator::EventHarmonicPhases);
}

void MSignalGeneratorEditor::OnTableEdited(MValueEventPayload* payload, const double* bars, float* table,
                                           int32_t event)
{
    // The whole table is written back, not just the bar that moved, narrowed from double to float.
    for (int32_t i = 0; i < kGeneratorHarmonics; ++i)
        table[i] = float(bars[i]);
    // Without a payload the index is -1, which names no single harmonic.
    const int64_t index = payload ? payload->value : -1;
    Regenerate(true, [&] { RaiseTable(event, index); });
}

void MSignalGeneratorEditor::OnWindowChanged(MEventPayload*)
{
    Regenerate();
}

void MSignalGeneratorEditor::OnGeneratorEvent(MEventPayload* payload)
{
    // The editor's own forwards come back here: the knobs are current already.
    if (payload && payload->sender == this)
        return;
    // Somebody else changed a setting, or a shape button raised the event: knobs, bars and mode
    // are read anew.
    Actualise();
}

void MSignalGeneratorEditor::OnPresetsClick(MPointEventPayload*)
{
    // Ctrl loads a random stored preset: one that does not decode leaves the generator as it
    // was, and the user is told why.
    try
    {
        OnPresetsButton(m_generator->GetPresetManager(), nullptr, GetKeyState());
    }
    catch (const MException& error)
    {
        GetServices().ShowError(this, error.GetMessage());
    }
}

void MSignalGeneratorEditor::OnRandomizeClick(MPointEventPayload*)
{
    OnRandomizeButton(m_generator->GetPresetManager());
}

void MSignalGeneratorEditor::OnRandomHarmonics(MPointEventPayload*)
{
    RandomizeGeneratorHarmonics(*m_generator, *this, GetKeyState());
    // The harmonics have new values; without this the next bar edit would write the former ones
    // back.
    ReadTables();
}

// --- MControl operations ---

void MSignalGeneratorEditor::UpdatePosition()
{
    // Visibility is settled before the base class places the children, and the knobs and bars are
    // refreshed after it.
    UpdateModeControls();
    m_generator->GetPresetManager().UpdatePresetCaption();
    MControl::UpdatePosition();
    Actualise();
}

void MSignalGeneratorEditor::Actualise()
{
    // Reads from the generator without committing, rendering or raising an event here, which lets
    // the generator's event handler call it without starting another round.
    Invalidate();
    for (MKnob* knob : m_knobs)
        knob->Actualise();
    ReadTables();
    Invalidate();
    UpdateModeControls();
}

bool MSignalGeneratorEditor::GetHelp(MXMLItem& node)
{
    MString info = GetHelpText();
    // The general text is added only to help text the control already has; otherwise the info
    // attribute is written empty.
    if (!info.IsEmpty())
        info.Append(Registry("F_SignalGenerator"));
    node.SetAttributeText(MXMLKey(Text("info")), info);
    return true;
}

void MSignalGeneratorEditor::ResetToDefault()
{
    MControl::ResetToDefault();
    MSignalGenerator& g = *m_generator;
    g.ResetSettings(true);
    // These three replace what ResetSettings left, and they differ from the default of 0 that the
    // knobs themselves return to. They are edited fields, so they take effect with the commit that
    // follows.
    g.edited.EnvelopeDepth = 0.25;
    g.edited.StepDepth = 0.25;
    g.edited.Smoothness = 0.5;
    g.CommitSettings();
    g.Render();
    Actualise();
}

void MSignalGeneratorEditor::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    // Without the attribute the present setting stays.
    if (const MVariant* v = node.FindValue(MXMLKey(Text("savesubcontrolstate"))))
        saveSubcontrolState = v->ToBool();
}

bool MSignalGeneratorEditor::SaveState(MXMLItem& node)
{
    const bool saved = MControl::SaveState(node);
    // An editor that is a window of its own stores its generator only if saveSubcontrolState is
    // set; one inside another control does so regardless. LoadState makes the same test, and the
    // two have to stay alike.
    if (IsWindow() && !saveSubcontrolState)
        return saved;
    MStoreContext context;
    context.Flags = MStoreContext::Save;
    context.Item = node.GetOrAddSubItem(Text("value"));
    m_generator->Store(context);
    // The generator's data is in the node by now, so the answer is true whatever the base class
    // returned.
    return true;
}

void MSignalGeneratorEditor::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    if (IsWindow() && !saveSubcontrolState)
        return;
    // Flags is left without Save, which makes the same Store call read from the item.
    MStoreContext context;
    context.Item = node.GetOrAddSubItem(Text("value"));
    m_generator->Store(context); // a load commits and renders; a failing one changes nothing
    // A stored count may lie outside the limits of the count button, so it is clamped before the
    // grid is built from it.
    m_generator->Count = std::clamp(m_generator->Count, kMinHarmonics, kMaxHarmonics);
    RebuildHarmonicGrid();
    Actualise();
}

MButton* MSignalGeneratorEditor::FindButton(const char* id) const
{
    const MString wanted = Text(id);
    // Searches the whole tree of controls depth first with a stack of its own, a parent before its
    // children. The last child is taken first, which matters for ids that occur twice, such as
    // "edit", "Presets" and "Randomize": the button met first in that order is returned.
    std::vector<const MControl*> stack{this};
    while (!stack.empty())
    {
        const MControl* c = stack.back();
        stack.pop_back();
        // The cast to MButton passes over other controls that carry the same id, such as the
        // "Harmonics" and "Advanced" kind of names shared with panels or values.
        if (auto* b = dynamic_cast<MButton*>(const_cast<MControl*>(c)); b && c->GetId().Equals(wanted))
            return b;
        for (const MControl* child : c->GetChildren())
            stack.push_back(child);
    }
    return nullptr;
}
