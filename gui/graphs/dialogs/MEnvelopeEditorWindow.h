#pragma once

// The window that edits an envelope's curve live, with a preset bar and clipboard buttons, and
// restores the curve on Cancel. It passes every change of the curve on as its own change
// event, so the curve's owner (a generator's shape, a module) hears of it however it was
// edited.

#include "gui/framework/control/MControl.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "plugin/presets/MPresetManager.h"

class MGraphEditor;
struct MPointEventPayload;

class MEnvelopeEditorWindow : public MControl
{
public:
    // envelope must not be null; the window edits it live and keeps a copy for Cancel.
    MEnvelopeEditorWindow(MControl* owner, const MString& id, const MString& title, MEnvelope* envelope);
    ~MEnvelopeEditorWindow() override;

    // Restores the curve of the moment the window was built and tells its listeners.
    void OnCancel();

    MEnvelopeGraph& GetGraph() { return m_graph; }
    MGraphEditor* GetGraphEditor() const { return m_editor; }
    MPresetManager& GetPresets() { return m_presets; }

private:
    void BuildContent();
    void OnEnvelopeChanged(MEventPayload* payload);
    void OnCancelClick(MPointEventPayload* payload);

    MEnvelope m_backup;
    MGraphGrid m_gridX, m_gridY;
    MEnvelope* m_envelope;
    MEnvelopeGraph m_graph;
    MGraphEditor* m_editor = nullptr;
    MPresetManager m_presets;
};
