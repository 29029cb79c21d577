#pragma once

// The equalizer module's panel: its band graph (an EQ graph set in a graph editor) under the
// automatic equalization strip, "Automatic equalization", which collapses as the module's
// "CollapsedTonematcherPanel" keeps it. The strip holds the two capture switches (into the
// source or the target analysis), the side-chain switch that makes a capture read the
// reference input, and the two matching commands (bands fitted to the analyses, or cuts on
// the source's resonances).
//
// A capture switch starts a capture and, pressed again, ends it and keeps the analysis; the
// module's audio path feeds the capture meanwhile. A matching command fits on the GUI thread
// and lets the engine write the bands under the module's processing lock; the written bands
// are then reported to the host through their parameters (one undo step) and the graph
// redraws. A failure is shown in the error box (through the GUI services) and changes nothing.
//
// THREADS. GUI thread only. Update runs on the panel's timer and refreshes the switches and
// the graph from the engine's state. The graph shows what is being captured while a capture
// runs, else the source and target analyses that are defined.

#include "core/events/MEvent.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/graphs/analysis/MSpectrumView.h"
#include "windowing/manager/MTimer.h"

#include <cstdint>
#include <memory>

class MButton;
class MCheckBox;
class MEqGraphSet;
class MGraphEditor;
class MTonematcherPlugin;
struct MPointEventPayload;

// A curve of 1024 levels in dB on the analyses' grid, drawn as a spectrum.
class MAnalysisCurveView : public MSpectrumView
{
public:
    void GetSpectrum(float* destination) override;
    const float* levels = nullptr; // not owned
};

class MTonematcherPanel : public MPanel
{
public:
    static constexpr int32_t kUpdatePeriodMs = 50;

    MTonematcherPanel(MControl* parent, MTonematcherPlugin& module);
    ~MTonematcherPanel() override;

    // The switches' enabled and switched states from the engine; the graph when the bands
    // changed.
    void Update();

    MTonematcherPlugin& module;
    MPanel* strip = nullptr;
    MButton* captureSource = nullptr;
    MButton* captureTarget = nullptr;
    MCheckBox* sideChain = nullptr;
    MButton* match = nullptr;
    MButton* resonances = nullptr;
    MGraphEditor* graph = nullptr;
    std::unique_ptr<MEqGraphSet> graphSet;
    MAnalysisCurveView liveView, sourceView, targetView;

private:
    void OnCaptureSource(MPointEventPayload* payload);
    void OnCaptureTarget(MPointEventPayload* payload);
    void OnMatch(MPointEventPayload* payload);
    void OnResonances(MPointEventPayload* payload);
    void OnStripCollapsed(MEventPayload* payload);
    void OnTimer(MEventPayload* payload);
    // Runs a matching command; on success every band is reported to the host.
    template <typename Command> void RunMatch(Command command);

    uint8_t m_fromSideChain = 0;
    float m_live[MSpectrumDisplay::kPoints] = {};
    MTimer m_timer;
};
