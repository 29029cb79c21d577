#pragma once
// The text entry dialog: an edit field, the on-screen keyboard for touch use, OK and usually
// Cancel, in three layouts (one line, several lines, one line plus an information field), run
// modally or shown modeless. Entry panels and subclasses put their controls into the extras
// panel. The Ask entries show the dialog modally and return at once: the answer arrives only
// when the dialog ends with OK, and the dialog deletes itself after it.

#include "core/events/MEvent.h"
#include "gui/framework/control/MControl.h"

#include <functional>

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

    using TextAnswer = std::function<void(const MString& text)>;
    static void Ask(MControl* parent, const MString& title, const MString& text, TextAnswer answer,
                    bool withCancel = true, const MCharFilter* filter = nullptr, bool hideText = false);
    static void AskMultiLine(MControl* parent, const MString& title, const MString& text, TextAnswer answer,
                             bool withCancel = true, const MCharFilter* filter = nullptr, bool hideText = false);
    // Both texts come back together on OK.
    static void AskWithInfo(MControl* parent, const MString& title, const MString& text, const MString& infoCaption,
                            const MString& infoText, std::function<void(const MString& text, const MString& info)> answer,
                            bool withCancel = true, const MCharFilter* filter = nullptr, bool hideText = false);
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
    MControl* GetInfoLabel() const { return m_infoLabel; }
    MControl* GetExtrasPanel() const { return m_extras; }
    MButton* GetOkButton() const { return m_ok; }
    MButton* GetCancelButton() const { return m_cancel; }
    MControl* GetKeyboard() const { return m_keyboard; }

    // Raised at once when the dialog closes with OK: sender the dialog, text the final text.
    MTextEvent textEntered;

private:
    // Shows the dialog (made with new) modally; done runs after OK.
    static void Open(MEditDialog* dialog, std::function<void(MEditDialog& dialog)> done);
    void ForwardChange(MEventPayload* payload);
    void OnEditorEnter(MEventPayload* payload);

    MButton* m_ok = nullptr;
    MButton* m_cancel = nullptr;
    MControl* m_extras = nullptr;
    MEdit* m_editor = nullptr;
    MEdit* m_infoEditor = nullptr;
    // The information field's caption, shown above it (the styles draw no caption on edits).
    MControl* m_infoLabel = nullptr;
    MControl* m_keyboard = nullptr;
};
