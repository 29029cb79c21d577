#pragma once

// The editor's analysis displays, made for the layout's "analyzer" and "tuner" items. Each is
// an editor control that owns what it analyses and is attached to the definition's slot of its
// source (1 to 16). The slot only points at the display: the editor deletes its controls, and a
// display detaches itself under the slots' lock before it goes, so the audio thread never feeds
// one that is being destroyed (a rebuild, a failed build, a second item of the same source).
//
// THREADS. Made, set up and destroyed on the GUI thread; fed on the audio thread through the
// slots, which only try their locks.

#include "audio/analysis/MSpectrumAnalyzer.h"
#include "gui/graphs/analysis/MSpectrumAnalyzerLayers.h"
#include "gui/graphs/analysis/MTunerDisplay.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "plugin/frame/MAnalyzerHooks.h"

#include <cstdint>

// A spectrum analyzer shown as a graph ("Graph", no background, mouse-transparent).
class MEditorAnalyzerDisplay : public MGraphEditor
{
public:
    // source: 1 to 16 ("Analyzer has invalid source." otherwise). The analyzer reads the
    // second signal (the output), draws at alpha 0.75, and has an input signal but no
    // side-chain.
    MEditorAnalyzerDisplay(MControl* parent, const MString& id, MAnalyzerHooks& hooks, int32_t source);
    ~MEditorAnalyzerDisplay() override;

    // Into the source's slot (a display already there is only no longer fed).
    void Attach();
    // The rate starts the analysis and applies the loaded settings: the stored layers and
    // looks are what the display shows.
    void SetUp(double sampleRate);
    // The editor's timer: the shown curves take the newest spectra; true when it repaints.
    bool Update();

    MSpectrumAnalyzer analyzer;
    const int32_t source;
    MSpectrumAnalyzerLayers layers{analyzer};

private:
    MAnalyzerHooks& m_hooks;
};

// A tuner display with its own tuner and poly-tuner, fed with the source's first channel.
class MEditorTunerDisplay : public MTunerControl, public MTunerSink
{
public:
    MEditorTunerDisplay(MControl* parent, const MString& id, MAnalyzerHooks& hooks, int32_t source);
    ~MEditorTunerDisplay() override;

    void Attach();
    // "polytuner": the string view of the poly-tuner, else the single-note view.
    void SetPolyTuner(bool on);
    void Feed(const float* samples, int32_t count) override { MTunerControl::Feed(samples, count); }

private:
    MAnalyzerHooks& m_hooks;
};
