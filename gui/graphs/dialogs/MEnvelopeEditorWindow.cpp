/*
 * Edits an envelope in place and can put it back. Building the window copies the envelope into
 * m_backup before the editor is created, and from then on each change event of the envelope
 * repaints the editor and is passed on as the window's own. Cancelling copies the backup into the
 * envelope and notifies both groups of listeners.
 */
#include "gui/graphs/dialogs/MEnvelopeEditorWindow.h"

#include "core/threads/MLock.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/presets/MPresetBar.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/envelope/MEnvelopeEditor.h"

MEnvelopeEditorWindow::MEnvelopeEditorWindow(MControl* owner, const MString& id, const MString& title,
                                             MEnvelope* envelope)
    : MControl(MGuiRoot(owner->guiModule), id), m_envelope(envelope)
{
    CreateWindow(owner, title, 1, MPoint{}, MSize{1, 1}, false);
    // The grids and the graph must be set up before BuildContent, which hands their addresses to
    // the editor.
    SetupEnvelopeGrid(m_gridX, envelope->MinX, envelope->MaxX);
    SetupEnvelopeGrid(m_gridY, envelope->MinY, envelope->MaxY);
    m_graph.SetEnvelope(envelope, false);
    BuildContent();
}

MEnvelopeEditorWindow::~MEnvelopeEditorWindow()
{
    // The envelope is not the window's own, so its event must not keep a connection to a destroyed
    // window.
    m_envelope->changeEvent.DisconnectTarget(this);
}

void MEnvelopeEditorWindow::BuildContent()
{
    SetCaptionType(2);
    {
        // The shared lock keeps the backup from mixing points of two states.
        MLockGuard guard(m_envelope->lock, true, MLockGuard::Shared);
        m_backup.CopyFrom(*m_envelope);
    }
    m_envelope->changeEvent.ConnectOnce(this, &MEnvelopeEditorWindow::OnEnvelopeChanged);
    m_editor = new MGraphEditor(this, MString("EnvelopeEditorGraph"));
    m_editor->SetHelp(MString("<name>Graph editor</name> lets you edit the envelope graph."));
    m_editor->AddGraph(&m_graph, true);
    m_editor->minimalClientSize = MSize{400, 400};
    m_editor->gridX = &m_gridX;
    m_editor->gridY = &m_gridY;
    SetClientControl(m_editor);
    auto* ok = new MButton(this, MString("Ok"), MCaptionRef(MString("Ok"), 24));
    ok->modalValue = 1;
    auto* cancel = new MButton(this, MString("Cancel"), MCaptionRef(MString("Cancel"), 24));
    cancel->modalValue = 2;
    cancel->onClick.Connect(this, &MEnvelopeEditorWindow::OnCancelClick);
    SetupEnvelopePresets(m_presets, m_graph, this);
    m_presets.CreatePresetBar(1, true, true);
    m_presets.CreateClipboardButtons();
    MPresetBar::AddTo(this, m_presets);
}

void MEnvelopeEditorWindow::OnEnvelopeChanged(MEventPayload*)
{
    m_editor->Invalidate();
    MEventPayload payload{nullptr, this};
    changeEvent.PostOrExecute(&payload);
}

void MEnvelopeEditorWindow::OnCancelClick(MPointEventPayload*)
{
    OnCancel();
}

void MEnvelopeEditorWindow::OnCancel()
{
    {
        // The exclusive lock ends with this block, before the listeners are called.
        MLockGuard guard(m_envelope->lock, true, MLockGuard::Exclusive);
        m_envelope->CopyFrom(m_backup);
        m_envelope->Update();
    }
    // The curve's own listeners hear of the restored points too, and then the window's.
    m_envelope->changeEvent.DisconnectTarget(this);
    // With the window disconnected, this does not come back through OnEnvelopeChanged, so the
    // window's listeners get the single event executed below.
    m_graph.NotifyChanged();
    m_envelope->changeEvent.ConnectOnce(this, &MEnvelopeEditorWindow::OnEnvelopeChanged);
    m_editor->Invalidate();
    MEventPayload payload{nullptr, this};
    changeEvent.ExecuteImmediately(&payload);
}
