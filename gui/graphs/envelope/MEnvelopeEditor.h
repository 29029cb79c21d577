#pragma once

// What puts an envelope graph on screen: a panel with a graph editor, percent grids and preset
// bar data for a curve that belongs to someone else (or its own), and the "Enable" toggle that
// switches a control on and off. The window that edits a curve live is MEnvelopeEditorWindow.
//
// The panel passes every change of its curve on as its own change event, so the curve's owner
// (a generator's shape, a module) hears of it however it was edited.

#include "gui/controls/buttons/MButton.h"
#include "gui/framework/control/MControl.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "plugin/presets/MPresetManager.h"

#include <cstdint>

class MGraphEditor;

// The "menvelope" preset set of an envelope graph, with the owner control for its dialogs.
void SetupEnvelopePresets(MPresetManager& presets, MEnvelopeGraph& graph, MControl* owner);
// Percent marks every 20 % over a curve's range on one axis.
void SetupEnvelopeGrid(MGraphGrid& grid, double min, double max);

class MEnvelopeEditor : public MControl
{
public:
    // envelope: borrowed (null: the panel edits its own and stays disabled until given one);
    // graphSize > 0 sets the graph editor's minimal client size.
    MEnvelopeEditor(MControl* parent, const MString& id, MEnvelope* envelope, const MString& caption,
                    int32_t graphSize, int32_t showPresetName);
    ~MEnvelopeEditor() override;

    void SetEnvelope(MEnvelope* envelope);

    MEnvelopeGraph& GetGraph() { return m_graph; }
    MGraphEditor* GetGraphEditor() const { return m_editor; }
    MPresetManager& GetPresets() { return m_presets; }
    MGraphGrid& GetGridX() { return m_gridX; }
    MGraphGrid& GetGridY() { return m_gridY; }

private:
    void OnEnvelopeChanged(MEventPayload* payload);

    MEnvelopeGraph m_graph;
    MGraphEditor* m_editor = nullptr;
    MPresetManager m_presets;
    MGraphGrid m_gridX, m_gridY;
    MEnvelope* m_watched = nullptr;
};

// A toggle for a caption bar that switches a target control: mode 0 enables and disables the
// target itself, mode 1 only what the target holds besides this button (so its caption bar and
// the button stay usable).
class MEnableCaptionButton : public MButton
{
public:
    MEnableCaptionButton(MControl* parent, uint8_t* value, MControl* target, uint8_t mode, const MString& caption);
    // Applies the value to the target (without relayout).
    void Apply();

private:
    void OnToggle(MEventPayload* payload);

    MControl* m_target;
    uint8_t m_mode;
};
