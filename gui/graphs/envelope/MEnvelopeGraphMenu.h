#pragma once

// The context window of an envelope graph: its title names the points it covers (the targets),
// its check boxes and toggles show and set the targets' and the curve's properties, its
// buttons run the envelope commands. Every command changes the points under the curve's
// exclusive lock and notifies (the whole curve) after releasing it.
//
// Commands that replace the points (CSV import, the expression and the audio level windows)
// rebuild the target list afterwards, so no later command works on deleted points.
//
// What this tree has no window for yet is reached through hooks that the GUI elements install
// (file paths, message boxes, the step sequencer, the expression text); without them those
// commands do nothing.

#include "gui/framework/popup/MPopupWindow.h"
#include "gui/graphs/envelope/MEnvelopeMenuIcons.h"
#include "plugin/presets/MPresetManager.h"

#include <cstdint>
#include <memory>
#include <vector>

class MEnvelope;
class MEnvelopeGraph;
class MGraphEditor;
class MPopupMenuList;
struct MEnvelopePoint;

void RunGraphExpressionDialog(MControl* owner, MEnvelopeGraph& graph);
void RunSampleLevelAnalyzer(MControl* owner, MEnvelopeGraph& graph);
// The step sequencer window (gui/graphs/dialogs), run modally; true after OK.
bool EditEnvelopeSteps(MControl* owner, int32_t& count, double* values, double minY, double maxY, double base);

// Stand-ins for the dialogs of other parts of the GUI, and the menu's own windows.
struct MEnvelopeMenuHooks
{
    // A file path for export (save) or import; import also asks "Replace existing points"
    // (true when it opens). False: cancelled.
    bool (*askCSVPath)(MControl* owner, bool save, MString& path, bool& replace) = nullptr;
    void (*showError)(MControl* owner, const MString& text) = nullptr;
    void (*showInformation)(MControl* owner, const MString& text) = nullptr;
    // The step sequencer window on the graph's step count and values; true after OK.
    bool (*editSteps)(MControl* owner, int32_t& count, double* values, double minY, double maxY,
                      double base) = &EditEnvelopeSteps;
    // The expression window, run modally.
    void (*editExpression)(MControl* owner, MEnvelopeGraph& graph) = &RunGraphExpressionDialog;
    // The audio level window (MSampleLevelAnalyzer) for the graph.
    void (*analyseAudio)(MControl* owner, MEnvelopeGraph& graph) = &RunSampleLevelAnalyzer;
};
extern MEnvelopeMenuHooks envelopeMenuHooks;

class MEnvelopeGraphMenu : public MPopupWindow
{
public:
    MEnvelopeGraphMenu(MGraphEditor* parent, MEnvelopeGraph* graph, MPoint position,
                       std::vector<MEnvelopePoint*>& targets, bool allowInsert);
    ~MEnvelopeGraphMenu() override;

    // Shows the window; then carries out "Insert points" (result 10) or "Clear points" (12).
    void ExecuteMenu();
    // What ExecuteMenu does with a result (tests drive it without the modal run).
    void ApplyResult(int32_t result);

    // --- commands (the controls' handlers) ---
    void OnGlobalChange();
    void OnLockChange();
    // The grid step popup of an axis (0 X, 1 Y), then OnSnapGridSteps with the choice.
    void ChooseSnapSteps(int32_t axis);
    void OnSnapXSteps() { ChooseSnapSteps(0); }
    void OnSnapYSteps() { ChooseSnapSteps(1); }
    // choice: the chosen step count, 0 for "Disable", negative when nothing was chosen.
    void OnSnapGridSteps(int32_t axis, intptr_t choice);
    void OnStepSequencer();
    void OnDistribute();
    void OnRandomize();
    void OnInvertX();
    void OnInvertY();
    void OnCurvatureChange();
    void OnClearCurvature();
    void OnIntegralCurvature();
    void OnLockSidesChange();
    void OnProportionalChange();
    void OnSmoothnessCheckChange();
    void OnClearSmoothing();
    void OnExportCSV();
    void OnImportCSV();
    void OnExpressionEvaluator();
    void OnAnalyseAudio();
    // A preset was loaded, randomised or pasted into the curve: the menu shows its switches and
    // works on its new points.
    void OnPresetChange();

    // The grid step choices of an axis: "Disable", "3" .. "16", the current one checked.
    void FillSnapMenu(MPopupMenuList& menu, int32_t axis);
    // Rebuilds the curve from the graph's step pattern (count + 1 "Stairs" points).
    void ApplyStepSequence();

    const MString& GetTitle() const { return m_title; }
    const std::vector<MEnvelopePoint*>& GetTargets() const { return *m_targets; }
    // The "menvelope" presets of the graph, behind the menu's preset bar.
    MPresetManager& GetPresets() { return m_presets; }
    MControl* FindControl(const char* id) const;

    // The states of the check boxes and toggles (the controls hold pointers to them).
    uint8_t drawingMode = 0, snapX = 0, snapY = 0, locked = 0;
    uint8_t integralCurvature = 0, lockSides = 0, proportional = 0, fasterSmoothing = 0;
    int32_t curvatureType = 1;
    EnvelopeMenuIcon icons[13];
    int32_t lockedCount = 0;

private:
    // The common frame of the point commands: exclusive lock, the change, release, notify,
    // repaint; a failure ends the command (quietly for MException, traced otherwise).
    template <class F> void Change(const char* name, F&& work);
    void Build(bool allowInsert);
    void RebuildTargets();
    void SetTargetFlag(const char* name, uint8_t flag, bool on);
    void ReportError(const MString& text);
    void RunWindow(void (*window)(MControl* owner, MEnvelopeGraph& graph));
    void OnPresetEvent(MEventPayload* payload)
    {
        (void)payload;
        OnPresetChange();
    }

    MGraphEditor* m_parent;
    MEnvelope* m_envelope;
    MEnvelopeGraph* m_graph;
    std::vector<MEnvelopePoint*>* m_targets;
    MPoint m_position;
    MString m_title;
    std::unique_ptr<MEventTarget> m_actions; // routes the controls' events to the commands
    MPresetManager m_presets;
};

// Opens the menu for a graph (the graph's right-click action).
void RunEnvelopeGraphMenu(MEnvelopeGraph& graph, MGraphEditor& editor, MPoint position,
                          std::vector<MEnvelopePoint*>& targets, bool allowInsert);

// The shared random numbers of the envelope commands: a 48-bit linear congruential generator
// (the drand48 constants) giving -1 <= r < 1.
double EnvelopeRandom();
void SeedEnvelopeRandom(uint64_t seed);
