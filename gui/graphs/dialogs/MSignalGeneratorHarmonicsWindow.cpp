/*
 * Edits the settings from which a signal generator makes its harmonics, and shows the sample that
 * can be analysed for them. The controls and the marker write into the generator's fields, and
 * their handlers meet in RegenerateHarmonics, which computes the harmonics again, optionally
 * commits, and tells the editor. Settings of the analysis run the sample analysis first, because
 * its result is mixed into the harmonics. UpdateSampleControls shows or hides the analysis part
 * according to the sample buffer, so it has to follow whatever fills or frees that buffer. The
 * waveform layers look directly at buffers inside the generator, which must therefore outlive the
 * window.
 */
#include "gui/graphs/dialogs/MSignalGeneratorHarmonicsWindow.h"

#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "core/system/ProcessorLevel.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/presets/MPresetBar.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MSwitcher.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "gui/framework/services/MGUIServices.h"
#include "gui/graphs/dialogs/MGeneratorWindowSupport.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "modulation/generators/MSignalGenerator.h"
#include "params/values/MIntegerValues.h"
#include "params/values/MPercentValues.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
// The position in this list is the value stored in DetectionMode, so the order must stay as it is.
// A new entry also needs the count given to MListValue and the upper limit of the clamp in the
// constructor to change.
const char* const kDetectionModes[3] = {"Quick", "Accurate by detection", "Accurate by pitch"};

// Here grid must not be null: it is always written, and it replaces the previous panel's grid in
// the caller's variable. The panel owns the layout.
MPanel* Panel(MControl* parent, const char* id, const char* caption, int32_t columns, MGridLayout** grid)
{
    auto* panel = new MPanel(parent, MString::FromCString(id), true);
    panel->SetCaption(MString::FromCString(caption), 1);
    auto cells = std::make_unique<MGridLayout>(panel, columns);
    *grid = cells.get();
    panel->AddLayout(std::move(cells));
    return panel;
}

// A graph for audio with a fixed Y range of -1 to 1. The grid is kept by address, so it has to
// live as long as the graph; both graphs share the window's percent grid.
MGraphEditor* SampleGraph(MControl* parent, const char* id, const char* caption, MGraphGrid& grid)
{
    auto* graph = new MGraphEditor(parent, MString::FromCString(id));
    graph->SetCaption(MString::FromCString(caption), 1);
    graph->minimalClientSize = MSize{250, 150};
    graph->gridY = &grid;
    graph->axisYMin = -1.0;
    graph->axisYMax = 1.0;
    // Clears the one flag for the X labels and leaves the other options as they are. The cast is
    // needed because the bit operations work on int.
    graph->optionsA = uint8_t(graph->optionsA & ~MGraphEditor::LabelsX);
    return graph;
}

// Both conditions count: a buffer with channels but no samples, or the reverse, is treated as not
// loaded. Used for the analysed file and for the averaged period.
bool Loaded(const MAudioSample& sample)
{
    return sample.GetLength() > 0 && sample.GetChannelCount() > 0;
}
} // namespace

// The order matters near the end: the controls are built first, then a missing sample is loaded
// again, then the generator's event is connected, and UpdateSampleControls comes last because it
// uses the control pointers and the state of the sample.
MSignalGeneratorHarmonicsWindow::MSignalGeneratorHarmonicsWindow(MSignalGenerator* generator, MControl* editor)
    : MControl(MGuiRoot(editor->guiModule), MString("SignalGenerator_Harmonics_Generator")), m_generator(*generator),
      m_editor(editor)
{
    MSignalGenerator& g = m_generator;
    CreateWindow(editor, MString(), 1, MPoint{}, MSize{1, 1}, false);
    // The layers point at the generator's own buffers and the marker at its position field, so new
    // audio needs no new connection, just a layer marked dirty.
    m_sampleLayer.sample = &g.analysisSource;
    m_periodLayer.sample = &g.averagedPeriod;
    m_marker.value = &g.SamplePosition;
    m_marker.name = MString("Position");
    m_marker.colorIndex = 2;
    m_marker.alphaScale = 0.9f;
    m_percentGrid.SetPercentMarks(-100, 100, 50);

    SetCaption(MString("Harmonics generator"), 2);
    SetHelp(MString("<name>Harmonics generator</name> is a powerful tool, that can generate various "
                    "harmonics-based timbres and even analyze a sample file and extract harmonics from it."));
    SetFlag(SaveChildStates, false);
    m_presets.SetPresetDirectory(this, MString("SignalGeneratorHarmonics"), nullptr, MString());
    m_presets.CreateRandomButton();
    m_presets.CreatePresetBar(1, true, true);
    m_presets.CreateClipboardButtons();
    MPresetBar::AddTo(this, m_presets);
    AddCloseButton(MString());

    using E = MSignalGenerator;
    // The knobs below write into this edited block, and RegenerateHarmonics hands the same block
    // to GenerateHarmonics.
    MGeneratorHarmonicsBlock& h = g.editedHarmonics;
    // Filled with the generator and post-processor panels first and handed to the window after
    // that; top is empty once it has been moved.
    auto top = std::make_unique<MSideLayout>(this, MSideLayout::Top);
    MGridLayout* grid = nullptr;
    MPanel* generatorPanel = Panel(this, "Generator", "Generator", 4, &grid);
    generatorPanel->SetHelp(MString("Changing any parameter changes the harmonics, but only <name>Random seed</name> "
                                    "changes their structure completely; the others tweak the result."));
    // The numbers after the field are minimum, maximum and default, followed by the generator
    // event for the setting: Harmonicity runs from -1 to 1 and starts at 0.5.
    grid->Add(AddGeneratorKnob(generatorPanel, "Harmonicity", "Harmonicity", "<name>Harmonicity</name> shapes the series of harmonics: the 2nd and 4th harmonics are octaves, the 3rd an octave and a fifth, the 5th two octaves and a major third. 100% allows only octaves, lower values allow more disharmonic partials, 0% allows all frequencies and negative values prefer disharmonic ones.", &h.Harmonicity, -1, 1, 0.5,
                               E::EventHarmonicity));
    grid->Add(AddGeneratorKnob(generatorPanel, "Slope", "Slope", "<name>Slope</name> sets the level of the higher harmonics against the lower ones: 0% keeps them equal, negative values make the sound darker, positive values brighter.", &h.Slope, -1, 1, -0.5, E::EventSlope));
    grid->Add(AddGeneratorKnob(generatorPanel, "Fullness", "Fullness", "<name>Fullness</name> controls the number of harmonics: near 0% there are few, higher values give many.", &h.Fullness, 0, 1, 0.5, E::EventFullness));
    grid->Add(AddGeneratorKnob(generatorPanel, "FundamentalMinimum", "Fundamental", "<name>Fundamental</name> controls the minimum level of the fundamental (the 1st harmonic). Most sounds have a very strong fundamental as it carries the pitch.", &h.FundamentalMinimum, 0, 1,
                               0.75, E::EventFundamentalMinimum));
    // The seed is no value to turn, so it has a button and its own handler, which draws a new
    // number.
    auto* seed = new MButton(generatorPanel, MString("NewSeed"), MCaptionRef(MString("Random seed"), 24));
    seed->SetHelp(MString("<name>Random seed</name> button generates a new series of harmonics. Pressing this "
                          "button will create a whole new timbre."));
    seed->onClick.Connect(this, &MSignalGeneratorHarmonicsWindow::OnNewSeed);
    MSideLayout::AddTo(generatorPanel, MSideLayout::Bottom)->Add(seed);
    top->Add(generatorPanel);

    // From here grid belongs to this panel; the knobs of the one before had to be added by now.
    MPanel* post = Panel(this, "PostProcessor", "Post-processor", 4, &grid);
    post->SetHelp(MString("The generator and the sample analyzer first create a series of harmonics, mixed by "
                          "<name>Sample ratio</name>; the post-processor then transforms them further."));
    grid->Add(AddGeneratorKnob(post, "Sharpen", "Sharpen", "<name>Sharpen</name> compresses or expands the harmonics softly: below 0% quiet harmonics get quieter, above 0% louder.", &h.PostProcess.Sharpen, -1, 1, 0, E::EventSharpen));
    grid->Add(AddGeneratorKnob(post, "Noise", "Noise", "<name>Noise</name> defines amount of noise added to the timbre. Noise can make the results dirty providing much richer timbres.", &h.PostProcess.Noise, 0, 1, 0, E::EventNoise));
    grid->Add(AddGeneratorKnob(post, "Clean", "Clean", "<name>Clean</name> controls the threshold of a gate. It basically attenuates or removes harmonics below this level making the output cleaner.", &h.PostProcess.Clean, 0, 1, 0, E::EventClean));
    grid->Add(AddGeneratorKnob(post, "Compress", "Compress", "<name>Compress</name> reduces the dynamic range of the harmonics by increasing levels of the quiet ones, but keeping the levels of the loud ones.", &h.PostProcess.Compress, 0, 1, 0, E::EventCompress));
    grid->Add(AddGeneratorKnob(post, "Harmonize", "Harmonize", "<name>Harmonize</name> creates higher harmonics from the existing ones, turning rich disharmonic timbres into rich harmonic ones.", &h.PostProcess.Harmonize, 0, 1, 0, E::EventHarmonize));
    top->Add(post);
    AddLayout(std::move(top));

    MPanel* analyzer = Panel(this, "SampleAnalyzer", "Sample analyzer", 6, &grid);
    analyzer->SetHelp(MString("The analyzer is off without a sample. It analyses one period at the chosen position "
                              "and yields harmonics mixed in by <name>Sample ratio</name>. The sample itself is not "
                              "stored, only its path and the analysed harmonics, so the settings stay usable "
                              "without the file."));
    // Kept as a member because its visibility changes with the sample. It still is a generator
    // knob: turning it mixes existing harmonics again and does not start an analysis.
    m_ratio = AddGeneratorKnob(analyzer, "SampleRatio", "Sample ratio", "<name>Sample ratio</name> mixes the harmonics of the sample analyzer with those of the generator: 0% disables the sample analyzer, 100% disables the generator.", &h.SampleRatio, 0, 1, 1, E::EventSampleRatio);
    grid->Add(m_ratio);
    // The finite test has to come before the clamp, since a NaN fails both comparisons of
    // std::clamp and would pass through unchanged. Thus 300 becomes 256 and 0.2 becomes 1, while
    // NaN and infinity both become 1.
    g.SampleAveraging = std::clamp(std::isfinite(g.SampleAveraging) ? g.SampleAveraging : 1.0, 1.0, 256.0);
    auto* averaging = new MRealValue(MValueBinding<double>::At(&g.SampleAveraging), 1.0, 256.0);
    averaging->curve = MValueCurve::Square;
    averaging->format = "{0.1}x";
    // The range is 255 wide, so this step is a 4000th of it, and the larger one below a 400th.
    averaging->inc = 0.06375;
    averaging->maxinc = 0.6375;
    averaging->SetDefault(1.0);
    m_averaging = new MKnob(analyzer, MString("SampleAveraging"), averaging, true);
    m_averaging->SetCaption(MString("Averaging"), 0);
    m_averaging->SetLabel(MCaptionRef(MString("Averaging"), 24));
    m_averaging->SetHelp(MString("<name>Averaging</name> sets the number of analysis iterations. One iteration is "
                                 "error-prone; more let the true signal dominate at a higher analysis cost, with no "
                                 "effect on the processing afterwards."));
    // Averaging and the detection mode change how the sample is read, so they go to
    // OnAnalysisChanged and not, like the generator knobs, to OnGeneratorChanged.
    m_averaging->changeEvent.Connect(this, &MSignalGeneratorHarmonicsWindow::OnAnalysisChanged);
    grid->Add(m_averaging);
    // The stored number is used as an index into the three names, so it is pulled into 0 to 2
    // before the list value is bound to it.
    g.DetectionMode = std::clamp(g.DetectionMode, 0, 2);
    auto* mode = new MListValue(kDetectionModes, 3, 2);
    mode->Bind(&g.DetectionMode);
    m_detection = new MSwitcher(analyzer, MString("DetectionMode"), mode, true);
    m_detection->SetCaption(MString("Detection mode"), 0);
    m_detection->SetHelp(MString("<name>Detection mode</name>: \"Quick\" is the cheapest and least accurate; the "
                                 "other modes cost the same and differ in the accuracy of the harmonics."));
    m_detection->changeEvent.Connect(this, &MSignalGeneratorHarmonicsWindow::OnAnalysisChanged);
    // The label follows the switcher when it is shown or hidden.
    m_detectionLabel = MControl::AddLabeledControl(analyzer, MString("Detection mode"), m_detection);
    auto* file = new MButton(analyzer, MString("File"), MCaptionRef(MString("Load file"), 24));
    file->SetHelp(MString("<name>Load file</name> button lets you select a sample file to analyse."));
    file->onClick.Connect(this, &MSignalGeneratorHarmonicsWindow::OnLoadFile);
    MSideLayout::AddTo(analyzer, MSideLayout::Top)->Add(file);
    // Opens with the message of the last analysis; RegenerateHarmonics puts in the current one
    // afterwards.
    m_log = new MEdit(analyzer, MString("Log"), g.analysisMessage, false);
    m_log->SetMultiLine(true);
    m_log->SetReadOnly(true);
    m_log->layoutRatioY = 0;
    MSideLayout::AddTo(analyzer, MSideLayout::Bottom)->Add(m_log);
    auto graphs = std::make_unique<MObjectLayout>(analyzer, MObjectLayout::Vertical);
    m_sampleGraph = SampleGraph(analyzer, "Sample", "Sample", m_percentGrid);
    m_sampleGraph->SetHelp(MString("<name>Sample graph</name> shows the analysed sample; drag its position line to "
                                   "choose the analysed period."));
    m_periodGraph = SampleGraph(analyzer, "SamplePeriod", "Period", m_percentGrid);
    m_periodGraph->SetHelp(MString("<name>Period graph</name> shows the image of one period of the analyzed signal."));
    graphs->Add(m_sampleGraph);
    graphs->Add(m_periodGraph);
    analyzer->AddLayout(std::move(graphs));
    SetClientControl(analyzer);

    // Moving the position line selects another period, so it runs the analysis again just like the
    // two controls above.
    m_marker.valueChangedEvent.Connect(this, &MSignalGeneratorHarmonicsWindow::OnAnalysisChanged);
    m_sampleGraph->AddGraph(&m_marker, true);
    m_sampleGraph->AddGraph(&m_sampleLayer, true);
    m_periodGraph->AddGraph(&m_periodLayer, true);

    // The analysed file again when the sample is gone, with the preset path's checks (regular
    // files up to kMaxSampleFileBytes); a file that fails leaves the analysis controls hidden
    // with the stored harmonics kept, and says why.
    if (!Loaded(g.analysisSource))
    {
        MString error;
        if (!g.LoadSampleFile(g.analysisSource, error))
            ShowGeneratorWindowError(this, error);
    }
    g.parameterEvents[E::EventGeneratorParameters].Connect(this, &MSignalGeneratorHarmonicsWindow::OnActualise);
    UpdateSampleControls();
}

// The event belongs to the generator and would otherwise go on calling a destroyed window. The
// buffers are the generator's too, so the layers let go of them before they are destroyed
// themselves.
MSignalGeneratorHarmonicsWindow::~MSignalGeneratorHarmonicsWindow()
{
    m_generator.parameterEvents[MSignalGenerator::EventGeneratorParameters].DisconnectTarget(this);
    m_sampleLayer.sample = nullptr;
    m_periodLayer.sample = nullptr;
}

// Makes a percent knob with two connections: one computes the harmonics again in this window, the
// other raises the generator's event for the setting. The knob is returned without a place in a
// layout, so the caller must add it to the panel's grid. The event number is used as an index into
// settingEvents without a check.
MKnob* MSignalGeneratorHarmonicsWindow::AddGeneratorKnob(MControl* panel, const char* id, const char* caption,
                                                         const char* help, double* field, double min, double max, double def,
                                                         int32_t event)
{
    auto* knob = new MKnob(panel, MString::FromCString(id),
                           BindGeneratorValue(field, min, max, def, 0.0, MGeneratorValueKind::Percent), true);
    knob->SetCaption(MString::FromCString(caption), 0);
    knob->SetLabel(MCaptionRef(MString::FromCString(caption), 24));
    knob->SetHelp(MString::FromCString(help));
    knob->changeEvent.Connect(this, &MSignalGeneratorHarmonicsWindow::OnGeneratorChanged);
    knob->changeEvent.Connect(&m_generator.settingEvents[event], &MBareEvent::PostOrExecute);
    return knob;
}

// The generator's parameters changed the bound fields, so the controls are just shown again;
// computing the harmonics is not done here.
void MSignalGeneratorHarmonicsWindow::OnActualise(MEventPayload*)
{
    Actualise();
    Invalidate();
}

// True when the generator is both linked to parameters and assignable. OnGeneratorChanged then
// leaves out its own commit; one of the two conditions alone is not enough.
bool MSignalGeneratorHarmonicsWindow::Deferred() const
{
    return m_generator.parameterLink != nullptr && m_generator.Assignable;
}

// The common end of the handlers that change harmonics. It computes from the edited block, marks
// the generator as changed, commits if asked, and then brings the log, the period graph and the
// editor up to date. The log text is fetched after generating, so it shows the latest message.
void MSignalGeneratorHarmonicsWindow::RegenerateHarmonics(bool commit)
{
    MSignalGenerator& g = m_generator;
    g.GenerateHarmonics(g.editedHarmonics);
    // Both flags and at most one posted change, under the event lock.
    g.MarkChanged(true, true);
    if (commit)
        g.CommitSettings();
    m_log->SetText(g.analysisMessage);
    // The layer's pointer stays the same when the contents of the averaged period change, so the
    // flag is what tells it to build its picture again. Or-ing it in keeps the layer's other
    // options.
    m_periodLayer.options |= MGraphWaveformLayer::Dirty;
    m_periodGraph->Invalidate();
    m_editor->Invalidate();
    MEventPayload payload;
    // The editor is named as the sender, and its own event is used: to listeners the change comes
    // from the editor, not from this window.
    payload.sender = m_editor;
    m_editor->changeEvent.ExecuteImmediately(&payload);
}

// The one caller that may skip the commit. A new seed, a new analysis, a loaded file and a preset
// commit in any case.
void MSignalGeneratorHarmonicsWindow::OnGeneratorChanged(MEventPayload*)
{
    RegenerateHarmonics(!Deferred());
}

void MSignalGeneratorHarmonicsWindow::OnNewSeed(MPointEventPayload*)
{
    const uint32_t r = RandomNext();
    // The highest 32-bit value is replaced by 0, so the seed set here lies between 0 and
    // 0xFFFFFFFE.
    m_generator.Seed = r == 0xFFFFFFFFu ? 0 : r;
    RegenerateHarmonics(true);
}

// The analysis must run before the harmonics are generated, because its result is mixed in
// according to SampleRatio. In the other order the old analysis would be used until the next
// change.
void MSignalGeneratorHarmonicsWindow::OnAnalysisChanged(MEventPayload*)
{
    m_generator.AnalyzeSamplePitch();
    RegenerateHarmonics(true);
}

void MSignalGeneratorHarmonicsWindow::OnLoadFile(MPointEventPayload*)
{
    // The controls follow the sample now (a cancelled choice brings no answer) and again when a
    // file was loaded.
    UpdateSampleControls();
    // The answer can come after the window has been closed. The callback holds the watch by value
    // and leaves at once if the window is gone, before it uses "this".
    const MControlWatch watch = Watch();
    GetServices().LoadAudio(this, MString("Analyse audio file"), MString("AudioFileAnalysis"),
                            [this, watch](MAudioSample& sample, const MString& path) {
                                if (!watch)
                                    return;
                                MSignalGenerator& g = m_generator;
                                try
                                {
                                    g.analysisSource.TakeBuffers(sample);
                                    // The path is kept because the audio itself is not stored with
                                    // the settings: the constructor uses the generator's file
                                    // loading when it finds the buffer empty.
                                    g.SampleFilePath = path;
                                    m_sampleLayer.options |= MGraphWaveformLayer::Dirty;
                                    m_sampleGraph->Invalidate();
                                    RegenerateHarmonics(true);
                                }
                                catch (const MException& e)
                                {
                                    ShowGeneratorWindowError(this, e.GetMessage());
                                }
                                // Outside the try block on purpose of order: it runs after success
                                // and after a reported MException, so what is visible matches what
                                // the buffer holds in either case.
                                UpdateSampleControls();
                            });
}

// Brings the visible controls in line with the sample buffer. "Load file" is not touched, so a
// sample can be loaded at any time.
void MSignalGeneratorHarmonicsWindow::UpdateSampleControls()
{
    MSignalGenerator& g = m_generator;
    const bool loaded = Loaded(g.analysisSource);
    // The ratio also stays visible without audio when the generator has analysed harmonics stored,
    // since they can still be mixed in. The graphs, the log and the analysis settings need the
    // audio itself.
    m_ratio->SetVisible(loaded || g.SampleAvailable);
    m_sampleGraph->SetVisible(loaded);
    m_periodGraph->SetVisible(loaded);
    m_log->SetVisible(loaded);
    m_averaging->SetVisible(loaded);
    m_detection->SetVisible(loaded);
    if (loaded)
        m_sampleLayer.options |= MGraphWaveformLayer::Dirty;
    if (Loaded(g.averagedPeriod))
        m_periodLayer.options |= MGraphWaveformLayer::Dirty;
    // Showing or hiding controls changes the space the window needs, so the minimum is worked out
    // before the layout uses it.
    UpdateMinimalSize();
    Relayout();
}

// Stores the harmonics and sample settings of the generator, and nothing if BeginPresetSave
// returns false.
bool MSignalGeneratorHarmonicsWindow::SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                                                 const MString& name)
{
    MStoreContext context;
    if (!BeginPresetSave(*this, preset, index, parent, quiet, name, context))
        return false;
    m_generator.StoreSampleAnalysis(context);
    return true;
}

bool MSignalGeneratorHarmonicsWindow::LoadPreset(MXMLItem& preset, MParameterView*)
{
    // A preset may name any path: the generator opens only a regular file under its size cap
    // and keeps the other settings of a preset whose file it cannot load.
    MString error;
    // A failed load is reported but does not end the function: the preset's other settings are in
    // place, so the harmonics are generated from them, the controls are updated, and the result is
    // still true.
    if (!m_generator.LoadSampleAnalysisPreset(preset, m_generator.analysisSource, error))
        ShowGeneratorWindowError(this, error);
    RegenerateHarmonics(true);
    UpdateSampleControls();
    return true;
}

void MSignalGeneratorHarmonicsWindow::OnPresetRandomized()
{
    MSignalGenerator& g = m_generator;
    g.Randomize(1.0);
    g.GenerateHarmonics(g.editedHarmonics);
    // Random settings do not go with the sample loaded before, so the audio is dropped. This has
    // to come before UpdateSampleControls, which then finds no sample and hides the graphs, the
    // log and the analysis settings.
    g.analysisSource.Free();
    UpdateSampleControls();
    RegenerateHarmonics(true);
}
