/*
 * Builds the envelope panel and the toggle that enables controls. The panel's constructor wires
 * graph, grids, editor and preset bar together, and SetEnvelope can exchange the edited curve
 * later. A change event of the watched curve repaints the editor and is raised again as the
 * panel's own event.
 */
#include "gui/graphs/envelope/MEnvelopeEditor.h"

#include "gui/controls/presets/MPresetBar.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "params/MParameter.h"

#include <cmath>

namespace
{
constexpr int32_t kTypeDisplay = 5;
} // namespace

void SetupEnvelopePresets(MPresetManager& presets, MEnvelopeGraph& graph, MControl* owner)
{
    (void)owner; // the preset dialogs take their owner from the bar that opens them
    presets.SetPresetDirectory(&graph, MString("menvelope"), nullptr, MString());
}

void SetupEnvelopeGrid(MGraphGrid& grid, double min, double max)
{
    // Rounds instead of truncating, since 100 * 0.29 comes out just below 29.
    grid.SetPercentMarks(int32_t(std::lround(100 * min)), int32_t(std::lround(100 * max)), 20);
}

// --- the panel ---

MEnvelopeEditor::MEnvelopeEditor(MControl* parent, const MString& id, MEnvelope* envelope, const MString& caption,
                                 int32_t graphSize, int32_t showPresetName)
    : MControl(parent, id)
{
    controlType = kTypeDisplay;
    SetupEnvelopeGrid(m_gridX, envelope ? envelope->MinX : 0.0, envelope ? envelope->MaxX : 1.0);
    SetupEnvelopeGrid(m_gridY, envelope ? envelope->MinY : 0.0, envelope ? envelope->MaxY : 1.0);
    if (!caption.IsEmpty())
        SetCaption(caption, 1);
    m_editor = new MGraphEditor(this, MString("EnvelopeEditorGraph"));
    if (graphSize > 0)
        m_editor->minimalClientSize = MSize{graphSize, graphSize};
    m_editor->gridX = &m_gridX;
    m_editor->gridY = &m_gridY;
    SetClientControl(m_editor);
    // SetEnvelope invalidates m_editor, so the editor has to exist by now.
    SetEnvelope(envelope);
    m_editor->AddGraph(&m_graph, true);
    SetupEnvelopePresets(m_presets, m_graph, this);
    m_presets.CreatePresetBar(showPresetName, true, true);
    MPresetBar::AddTo(this, m_presets);
}

MEnvelopeEditor::~MEnvelopeEditor()
{
    // The curve is dereferenced here, so a borrowed one must outlive the panel or be replaced
    // through SetEnvelope first.
    if (m_watched)
        m_watched->changeEvent.DisconnectTarget(this);
}

void MEnvelopeEditor::SetEnvelope(MEnvelope* envelope)
{
    if (envelope && envelope == m_graph.GetEnvelope())
        return;
    if (m_watched)
        m_watched->changeEvent.DisconnectTarget(this);
    m_watched = envelope;
    // Only a borrowed curve is watched. With null the graph keeps the curve it owns or creates
    // one, so the disabled editor still has a curve behind it.
    if (envelope)
    {
        m_graph.SetEnvelope(envelope, false);
        envelope->changeEvent.ConnectOnce(this, &MEnvelopeEditor::OnEnvelopeChanged);
    }
    else if (!(m_graph.state & MEnvelopeGraph::OwnsEnvelope))
        m_graph.CreateOwnEnvelope();
    Enable(envelope != nullptr);
    if (m_graph.GetOwner())
        m_graph.UpdateView(*m_editor);
    m_editor->Invalidate();
}

void MEnvelopeEditor::OnEnvelopeChanged(MEventPayload*)
{
    m_editor->Invalidate();
    MEventPayload payload{nullptr, this};
    changeEvent.PostOrExecute(&payload);
}

// --- the "Enable" toggle ---

MEnableCaptionButton::MEnableCaptionButton(MControl* parent, uint8_t* value, MControl* target, uint8_t mode,
                                           const MString& caption)
    : MButton(parent, MString("Enable"), MCaptionRef(caption, 24)), m_target(target), m_mode(mode)
{
    buttonFlags |= Switchable | ToggleOnClick;
    switched.Assign(MBoolBinding::Outside(value));
    // Brings the target in line with the value at once; the handler connected next serves later
    // changes.
    Apply();
    changeEvent.Connect(this, &MEnableCaptionButton::OnToggle);
}

void MEnableCaptionButton::Apply()
{
    if (!m_target)
        return;
    const bool on = switched.Get() != 0;
    if (m_mode == 0)
    {
        m_target->Enable(on);
        return;
    }
    // The button leaves itself out, because once disabled it could not be clicked to switch the
    // others on again.
    for (MControl* child : m_target->GetChildren())
        if (child != this)
            child->Enable(on);
}

void MEnableCaptionButton::OnToggle(MEventPayload*)
{
    Apply();
    if (m_target)
        m_target->Relayout();
}
