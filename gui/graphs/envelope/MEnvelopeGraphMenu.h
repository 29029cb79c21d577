#pragma once

// The context window of an envelope graph: its title names the points it covers (the targets),
// its check boxes and toggles show and set the targets' and the curve's properties, its
// buttons run the envelope commands. Every command changes the points under the curve's
// exclusive lock and notifies (the whole curve) after releasing it.
//
// Commands that replace the points (CSV import, the expression and the audio level windows)
// rebuild the target list afterwards (after a window, before the next command), so no later
// command works on deleted points.
//
// The questions and windows of other parts of the GUI (file paths, message boxes, the step
// sequencer, the expression and audio level windows) are asked through the GUI services; the
// menu acts on an answer when it comes, and drops it when the menu has gone first.

#include "gui/framework/popup/MPopupWindow.h"
#include "gui/graphs/envelope/MEnvelopeMenuIcons.h"
#include "plugin/presets/MPresetManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class MEnvelope;
class MEnvelopeGraph;
class MGUIServices;
class MGraphEditor;
class MPopupMenuList;
struct MEnvelopePoint;

// The expression window and the audio level window of the graph (the editor's services show
// them), shown over owner without a loop of their own; they replace the points while open.
void RunGraphExpressionDialog(MControl* owner, MEnvelopeGraph& graph);
void RunSampleLevelAnalyzer(MControl* owner, MEnvelopeGraph& graph);
// The step sequencer window (gui/graphs/dialogs) on a copy of count and values; returns at
// once, answer gets the new count and values after OK (none when cancelled or when owner went).
void EditEnvelopeSteps(MControl* owner, int32_t count, const double* values, double minY, double maxY,
                       double base, std::function<void(int32_t count, const double* values)> answer);

class MEnvelopeGraphMenu : public MPopupWindow
{
public:
    // The menu keeps its own copy of the targets.
    MEnvelopeGraphMenu(MGraphEditor* parent, MEnvelopeGraph* graph, MPoint position,
                       const std::vector<MEnvelopePoint*>& targets, bool allowInsert);
    ~MEnvelopeGraphMenu() override;

    // Shows the window (made with new) at the pointer and returns at once; when it ends,
    // carries out "Insert points" (result 10) or "Clear points" (12) and deletes itself.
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
    const std::vector<MEnvelopePoint*>& GetTargets() const { return m_targets; }
    // After a window that replaces the points was opened, every later command collects the
    // targets again first (the window may have replaced them while it was shown).
    void RefreshTargets();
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
    void RunWindow(void (MGUIServices::*window)(MControl* owner, MEnvelopeGraph& graph));
    void OnPresetEvent(MEventPayload* payload)
    {
        (void)payload;
        OnPresetChange();
    }

    MGraphEditor* m_parent;
    MEnvelope* m_envelope;
    MEnvelopeGraph* m_graph;
    std::vector<MEnvelopePoint*> m_targets;
    bool m_targetsStale = false;
    MPoint m_position;
    MString m_title;
    std::unique_ptr<MEventTarget> m_actions; // routes the controls' events to the commands
    MPresetManager m_presets;
};

// Opens the menu for a graph (the graph's right-click action) and returns at once.
void RunEnvelopeGraphMenu(MEnvelopeGraph& graph, MGraphEditor& editor, MPoint position,
                          const std::vector<MEnvelopePoint*>& targets, bool allowInsert);

// The shared random numbers of the envelope commands: a 48-bit linear congruential generator
// (the drand48 constants) giving -1 <= r < 1.
double EnvelopeRandom();
void SeedEnvelopeRandom(uint64_t seed);
