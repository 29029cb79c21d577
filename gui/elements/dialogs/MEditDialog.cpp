/*
 * Builds a text dialog in one of three shapes and reports its text. The static functions create
 * the dialog on the heap and pass it to Open, which shows it asynchronously and calls back only
 * for result 1, the Ok button's modal value. OnClosed applies the same test before firing
 * textEntered, which also serves code that constructs the dialog itself. Changes in the editors
 * leave as the dialog's own changeEvent.
 */
#include "gui/elements/dialogs/MEditDialog.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/dialogs/MScreenKeyboard.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/popup/MPopupWindow.h"

#include <memory>

namespace
{

// The largest int32_t, used as a selection end beyond any text length.
constexpr int32_t kWholeText = 2147483647;

MEdit* MakeMultiLineEditor(MControl* parent, const MString& text)
{
    auto* edit = new MEdit(parent, MString("Editor"), text, false);
    edit->SetMultiLine(true);
    edit->wantedLines = 5;
    edit->layoutRatioY = 100;
    edit->layoutBorderX = 5;
    edit->layoutBorderY = 5;
    edit->minimalClientSize = MSize{200, 200};
    return edit;
}

} // namespace

// The mode picks the shape: WithInfo has a one-line editor above a multi-line one, MultiLine a
// single large editor, and anything else a one-line editor. The base is built on the GUI root, and
// the parent supplies only its module, its window and the place to open.
MEditDialog::MEditDialog(MControl* parent, const MString& id, const MString& title, const MString& text,
                         bool withCancel, const MCharFilter* filter, bool hideText, int32_t mode, bool readOnly)
    : MControl(MGuiRoot(parent->guiModule), id)
{
    // Untitled, it shows no title bar at all.
    Set(DesktopCaption, !title.IsEmpty());
    CreateWindow(parent->GetWindowControl(), title, 1, MPoint{}, MSize{1, 1}, false);
    SetFlag(CloseOnEscape, true);
    if (readOnly)
    {
        // A quarter of the work area, so 480 on one 1920 wide.
        minimalClientSize.width = GetWorkAreaSize().width / 4;
        SetFlag(SaveWindowSize, true);
    }
    else
        SetFlag(SaveWindowSize, false);
    SetFlag(SaveChildStates, false);
    // Moved by any free spot, not only the caption bar.
    SetFlag(Movable, true);
    SetFlag(MoveByCaptionOnly, false);
    if (title.IsEmpty())
        SetCaptionType(0);

    // Added first, so it takes the lowest strip; the buttons follow at the end of the constructor.
    MSideLayout* buttonLayout = MSideLayout::AddTo(this, MSideLayout::Bottom);
    AddLayout(std::make_unique<MOccupyBorderLayout>(this, 0, 0, 0, 8));

    if (mode == WithInfo || mode == MultiLine)
    {
        auto column = std::make_unique<MObjectLayout>(this, MObjectLayout::Vertical);
        if (mode == WithInfo)
        {
            m_editor = new MEdit(this, MString("Editor"), text, false);
            m_editor->minimalClientSize = MSize{20, 20};
            m_editor->layoutRatioY = 0;
            m_editor->layoutBorderX = 5;
            m_editor->layoutBorderY = 5;
            column->Add(m_editor);
            m_infoLabel = new MLabel(this, MString("InfoLabel"), MCaptionRef(MString(), 24));
            m_infoLabel->layoutBorderX = 5;
            m_infoLabel->SetVisible(false);
            column->Add(m_infoLabel);
            // Starts with the same text as the first editor; AskWithInfo puts the real info text
            // in before showing.
            m_infoEditor = MakeMultiLineEditor(this, text);
            if (filter)
                m_infoEditor->SetFilter(filter);
            column->Add(m_infoEditor);
            m_infoEditor->changeEvent.Connect(this, &MEditDialog::ForwardChange);
        }
        else
        {
            m_editor = MakeMultiLineEditor(this, text);
            column->Add(m_editor);
        }
        m_editor->changeEvent.Connect(this, &MEditDialog::ForwardChange);
        if (!readOnly)
        {
            if (filter)
                m_editor->SetFilter(filter);
            // A read-only dialog gets no keyboard, as nothing can be typed.
            m_keyboard = m_editor->CreateKeyboard(this);
            m_keyboard->layoutRatioY = 0;
            column->Add(m_keyboard);
        }
        m_extras = new MPanel(this, MString(), false);
        m_extras->layoutRatioY = 0;
        column->Add(m_extras);
        AddLayout(std::move(column));
    }
    else
    {
        m_editor = new MEdit(this, MString("Editor"), text, false);
        m_editor->layoutBorderX = 5;
        m_editor->layoutBorderY = 5;
        if (filter)
            m_editor->SetFilter(filter);
        m_editor->changeEvent.Connect(this, &MEditDialog::ForwardChange);
        m_keyboard = m_editor->CreateKeyboard(this);
        SetClientControl(m_keyboard);
        m_extras = new MPanel(this, MString(), false);
        m_extras->layoutRatioY = 0;
        // Lies above the button row, because that bottom layout was added earlier.
        MSideLayout::AddTo(this, MSideLayout::Bottom)->Add(m_extras);
        MSideLayout::AddTo(this, MSideLayout::Top)->Add(m_editor);
    }

    // Enter in a single-line editor presses OK (the edit field would keep the key to itself).
    if (!m_editor->IsMultiLine())
        m_editor->onEnter.Connect(this, &MEditDialog::OnEditorEnter);
    if (readOnly)
        m_editor->SetReadOnly(true);
    else
        m_editor->SetSelection(0, kWholeText); // typing replaces the text
    if (hideText)
        m_editor->SetShownChar(u'#');

    m_ok = new MButton(this, MString("Ok"), MCaptionRef(MString("Ok"), 24));
    m_ok->modalValue = 1;
    m_ok->minimalClientSize.height = 24;
    m_ok->SetDefault();
    buttonLayout->Add(m_ok);
    if (withCancel)
    {
        m_cancel = new MButton(this, MString("Cancel"), MCaptionRef(MString("Cancel"), 24));
        // Differs from Ok's 1, so closing through it reports no text.
        m_cancel->modalValue = 2;
        buttonLayout->Add(m_cancel);
    }
    m_editor->SetFocus();

    // Opened for a control inside a window: just below it.
    if (!parent->IsWindow())
        PlaceNextTo(parent, true);
}

MEditDialog::~MEditDialog()
{
    // The event member goes (disconnecting its handlers) before the control and its children.
    textEntered.CancelPending();
}

// The payload is rebuilt with the dialog as sender, so listeners see the dialog and not which
// editor changed. It is posted rather than run inside the editor's own event.
void MEditDialog::ForwardChange(MEventPayload* payload)
{
    (void)payload;
    MEventPayload copy;
    copy.sender = this;
    changeEvent.Post(nullptr, copy);
}

void MEditDialog::OnEditorEnter(MEventPayload* payload)
{
    (void)payload;
    // Goes through the button itself, so an Ok that is disabled, alone or through a parent, also
    // blocks Enter.
    if (m_ok && m_ok->IsEnabledInTree())
        m_ok->Click(MPoint{});
}

void MEditDialog::OnClosed()
{
    MControl::OnClosed();
    if (modalResult != 1)
        return;
    // A local payload is enough because the handlers run before this function returns; a handler
    // must not keep the pointer.
    MTextEventPayload payload;
    payload.sender = this;
    payload.text = m_editor->GetText();
    textEntered.ExecuteImmediately(&payload);
}

void MEditDialog::Open(MEditDialog* dialog, std::function<void(MEditDialog&)> done)
{
    // Held by the callback, so it lasts while the dialog is shown; a shared pointer keeps the
    // lambda copyable.
    auto scope = std::make_shared<MNormalCursorScope>(dialog);
    dialog->ShowAsync(
        [dialog, scope, done = std::move(done)](int32_t result) mutable {
            // Released first, so that done, which may open another dialog, runs without this
            // scope.
            scope.reset();
            if (result == 1 && done)
                done(*dialog);
        },
        true);
}

// The answer is not called on Cancel, and it may be empty. The text is read from the editor only
// once Ok was pressed.
void MEditDialog::Ask(MControl* parent, const MString& title, const MString& text, TextAnswer answer,
                      bool withCancel, const MCharFilter* filter, bool hideText)
{
    Open(new MEditDialog(parent, MString("EditDialog"), title, text, withCancel, filter, hideText, SingleLine, false),
         [answer = std::move(answer)](MEditDialog& dialog) {
             if (answer)
                 answer(dialog.m_editor->GetText());
         });
}

void MEditDialog::AskMultiLine(MControl* parent, const MString& title, const MString& text, TextAnswer answer,
                               bool withCancel, const MCharFilter* filter, bool hideText)
{
    Open(new MEditDialog(parent, MString("EditDialogMultiLine"), title, text, withCancel, filter, hideText,
                         MultiLine, false),
         [answer = std::move(answer)](MEditDialog& dialog) {
             if (answer)
                 answer(dialog.m_editor->GetText());
         });
}

void MEditDialog::AskWithInfo(MControl* parent, const MString& title, const MString& text, const MString& infoCaption,
                              const MString& infoText, std::function<void(const MString&, const MString&)> answer,
                              bool withCancel, const MCharFilter* filter, bool hideText)
{
    auto* dialog = new MEditDialog(parent, MString("EditDialogWithInfo"), title, text, withCancel, filter, hideText,
                                   WithInfo, false);
    // All of this has to happen before Open shows the dialog. An empty caption leaves the label
    // hidden.
    dialog->m_infoEditor->SetCaption(infoCaption, 1);
    static_cast<MLabel*>(dialog->m_infoLabel)->SetCaption(MCaptionRef(infoCaption, 24));
    dialog->m_infoLabel->SetVisible(!infoCaption.IsEmpty());
    dialog->m_infoEditor->SetText(infoText);
    Open(dialog, [answer = std::move(answer)](MEditDialog& d) {
        if (answer)
            answer(d.m_editor->GetText(), d.m_infoEditor->GetText());
    });
}

void MEditDialog::ShowText(MControl* parent, const MString& title, const MString& text)
{
    // Open tests the callback before calling it, so a null one is fine. The dialog has Ok alone.
    Open(new MEditDialog(parent, MString("EditDialogMultiLine"), title, text, false, nullptr, false, MultiLine, true),
         nullptr);
}
