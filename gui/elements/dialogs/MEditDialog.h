#pragma once
// The text entry dialog: an edit field, the on-screen keyboard for touch use, OK and usually
// Cancel, in three layouts (one line, several lines, one line plus an information field), run
// modally or shown modeless. Entry panels and subclasses put their controls into the extras
// panel. The caller's texts change only when the dialog ends with OK.

#include "core/events/MEvent.h"
#include "gui/framework/control/MControl.h"

class MButton;
class MCharFilter;
class MEdit;

class MEditDialog : public MControl
{
public:
    enum Mode : int32_t
    {
        SingleLine = 0,
        MultiLine = 1,
        WithInfo = 2,
    };

    // parent: never null. An empty title gives no caption bar; filter null: any text.
    MEditDialog(MControl* parent, const MString& id, const MString& title, const MString& text, bool withCancel,
                const MCharFilter* filter, bool hideText, int32_t mode, bool readOnly);
    ~MEditDialog() override;

    // true and the text replaced when the run ended with OK; otherwise the text is untouched.
    static bool Run(MControl* parent, const MString& title, MString& text, bool withCancel = true,
                    const MCharFilter* filter = nullptr, bool hideText = false);
    static bool RunMultiLine(MControl* parent, const MString& title, MString& text, bool withCancel = true,
                             const MCharFilter* filter = nullptr, bool hideText = false);
    // Both texts are replaced together on OK, neither otherwise.
    static bool RunWithInfo(MControl* parent, const MString& title, MString& text, const MString& infoCaption,
                            MString& infoText, bool withCancel = true, const MCharFilter* filter = nullptr,
                            bool hideText = false);
    static void ShowText(MControl* parent, const MString& title, const MString& text);
    // Modeless: the handler hears the final text once when the dialog closes with OK. The
    // caller owns the dialog.
    template <class C, class B>
    static MEditDialog* Create(MControl* parent, const MString& title, const MString& text, C* target,
                               void (B::*member)(MTextEventPayload*), bool withCancel = true,
                               const MCharFilter* filter = nullptr, bool hideText = false)
    {
        auto* dialog = new MEditDialog(parent, MString("EditDialog"), title, text, withCancel, filter, hideText,
                                       SingleLine, false);
        dialog->textEntered.Connect(target, member);
        dialog->Show();
        return dialog;
    }

    void OnClosed() override;

    MEdit* GetEditor() const { return m_editor; }
    MEdit* GetInfoEditor() const { return m_infoEditor; }
    MControl* GetExtrasPanel() const { return m_extras; }
    MButton* GetOkButton() const { return m_ok; }
    MButton* GetCancelButton() const { return m_cancel; }
    MControl* GetKeyboard() const { return m_keyboard; }

    // Raised at once when the dialog closes with OK: sender the dialog, text the final text.
    MTextEvent textEntered;

private:
    static int32_t RunModal(MEditDialog& dialog);
    void ForwardChange(MEventPayload* payload);
    void OnEditorEnter(MEventPayload* payload);

    MButton* m_ok = nullptr;
    MButton* m_cancel = nullptr;
    MControl* m_extras = nullptr;
    MEdit* m_editor = nullptr;
    MEdit* m_infoEditor = nullptr;
    MControl* m_keyboard = nullptr;
};
