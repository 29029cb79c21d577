#include "gui/editor/MEditorAnalysis.h"

#include "core/errors/MException.h"

namespace
{
int32_t CheckedSource(int32_t source)
{
    if (source < 1 || source > MAnalyzerHooks::kSources)
        throw MException(MString(), MString("Analyzer has invalid source."), MException::InvalidArgument);
    return source;
}
} // namespace

MEditorAnalyzerDisplay::MEditorAnalyzerDisplay(MControl* parent, const MString& id, MAnalyzerHooks& hooks,
                                               int32_t slot)
    : MGraphEditor(parent, id), source(CheckedSource(slot)), m_hooks(hooks)
{
    controlType = 1; // no background: the editor's image shows through
    SetFlag(InputTransparent, true);
    analyzer.source = 2;
    analyzer.alpha = analyzer.defaultAlpha = 0.75f;
    analyzer.capabilities = uint8_t((analyzer.capabilities | (1u << 2) | (1u << 5)) & ~((1u << 1) | (1u << 4)));
    for (int32_t state = 0; state < 2; ++state)
    {
        MSpectrumChannelView& view = m_views[state];
        view.analyzer = &analyzer;
        view.channel = &analyzer.channels[state];
        view.settings.slope = &analyzer.slope;
        view.settings.gain = &analyzer.gain;
        view.settings.deharmonize = &analyzer.deharmonize;
        view.settings.viewType = &analyzer.viewType;
        view.settings.normalize = &analyzer.normalize;
        view.settings.normalizeAbove0 = &analyzer.normalizeAbove0;
        view.settings.maximizedSmoothing = &analyzer.maximizedSmoothing;
        view.settings.smoothing = &analyzer.smoothing;
        view.lineAlpha = analyzer.alpha;
    }
    AddGraph(&m_views[0], false);
    analyzer.AttachView();
}

MEditorAnalyzerDisplay::~MEditorAnalyzerDisplay()
{
    m_hooks.Detach(static_cast<const MAnalyzerSink*>(&analyzer));
    analyzer.DetachView();
}

void MEditorAnalyzerDisplay::Attach()
{
    m_hooks.AttachAnalyzer(source, &analyzer);
}

void MEditorAnalyzerDisplay::SetUp(double sampleRate)
{
    analyzer.SetSampleRate(sampleRate, true);
    // Loaded settings may ask for two curves (left and right, or a pair of signals).
    if (analyzer.IsTwoChannelDisplay() && GetLayers().size() < 2)
        AddGraph(&m_views[1], false);
}

MEditorTunerDisplay::MEditorTunerDisplay(MControl* parent, const MString& id, MAnalyzerHooks& hooks, int32_t source)
    : MTunerControl(parent, id, source), m_hooks(hooks)
{
}

MEditorTunerDisplay::~MEditorTunerDisplay()
{
    m_hooks.Detach(static_cast<const MTunerSink*>(this));
}

void MEditorTunerDisplay::Attach()
{
    m_hooks.AttachTuner(source, this);
}

void MEditorTunerDisplay::SetPolyTuner(bool on)
{
    displayFlags = uint8_t(on ? (displayFlags & ~(NoStringView | AutomaticView)) : (displayFlags | NoStringView));
}
