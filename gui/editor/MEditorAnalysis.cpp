/*
 * Connects the editor's spectrum and tuner displays to the analyzer hooks. Construction only
 * prepares a display; Attach puts its sink into the slot of its source, and the destructor takes
 * it out again before any member or base is destroyed. For the spectrum, Update then turns new
 * layer data into repaints.
 */
#include "gui/editor/MEditorAnalysis.h"

#include "core/errors/MException.h"

namespace
{
int32_t CheckedSource(int32_t source)
{
    // Runs in the initializer list, so a bad source throws before the view is attached and the
    // destructor body never runs.
    if (source < 1 || source > MAnalyzerHooks::kSources)
        throw MException(MString(), MString("Analyzer has invalid source."), MException::InvalidArgument);
    return source;
}
} // namespace

MEditorAnalyzerDisplay::MEditorAnalyzerDisplay(MControl* parent, const MString& id, MAnalyzerHooks& hooks,
                                               int32_t slot)
    : MGraphEditor(parent, id), source(CheckedSource(slot)), m_hooks(hooks)
{
    controlType = MControl::TypeNoBackground; // no background: the editor's image shows through
    SetFlag(InputTransparent, true);
    analyzer.source = 2;
    analyzer.alpha = analyzer.defaultAlpha = 0.75f;
    // Sets bits 2 and 5 and clears bits 1 and 4, leaving the rest: 0x13 becomes 0x25.
    analyzer.capabilities =
        uint8_t((analyzer.capabilities | (1u << 2) | (1u << 5)) & ~((1u << 1) | (1u << 4)));
    layers.AddTo(*this);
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
}

bool MEditorAnalyzerDisplay::Update()
{
    if (!layers.Update())
        return false;
    Invalidate();
    return true;
}

MEditorTunerDisplay::MEditorTunerDisplay(MControl* parent, const MString& id, MAnalyzerHooks& hooks,
                                         int32_t source)
    : MTunerControl(parent, id, source), m_hooks(hooks)
{}

MEditorTunerDisplay::~MEditorTunerDisplay()
{
    // The cast selects the MTunerSink base, the part of this object that receives Feed.
    m_hooks.Detach(static_cast<const MTunerSink*>(this));
}

void MEditorTunerDisplay::Attach()
{
    m_hooks.AttachTuner(source, this);
}

void MEditorTunerDisplay::SetPolyTuner(bool on)
{
    // Switching on clears both flags; switching off sets only NoStringView and leaves
    // AutomaticView as it stands.
    displayFlags =
        uint8_t(on ? (displayFlags & ~(NoStringView | AutomaticView)) : (displayFlags | NoStringView));
}
