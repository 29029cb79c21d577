#pragma once
// Message boxes: an error, an information, a yes/no question, a question with three named
// buttons and a viewer for long texts. Each entry builds the box, shows it modally over the
// parent's window and returns at once; the answer arrives through the callback after the box
// was hidden, and the box deletes itself after it. A box whose parent's window goes first is
// closed without an answer. The box is a plain window: a wrapping static text over a row of
// push buttons.
//
// MNormalCursorScope shows the controls' own cursors while a box or dialog is shown, although
// a long operation may have forced the wait cursor, and puts the forced cursor back when it
// goes.

#include "graphics/captions/MCaption.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/services/MGUIServices.h"

#include <functional>
#include <memory>

class MBitmap;
class MButton;
class MSideLayout;
class MStatic;

class MNormalCursorScope
{
public:
    explicit MNormalCursorScope(MControl* owner);
    ~MNormalCursorScope();
    MNormalCursorScope(const MNormalCursorScope&) = delete;
    MNormalCursorScope& operator=(const MNormalCursorScope&) = delete;

    // Lets the control of the foreground window (one of ours) update the mouse cursor.
    static void RefreshMouseCursor(MControl* owner);

private:
    MControl* m_owner;
    int32_t m_saved;
};

// Captions holding one image: the standard message bitmap of a kind (0 yes, 1 no, 2 notice,
// 3 question, 4 exclamation) and a bitmap of the caller's (not owned).
MCaptionRef MCaptionFromMessageIcon(int32_t kind, int32_t placement);
MCaptionRef MCaptionFromBitmap(MBitmap* bitmap, int32_t placement);
// The caption of a box's text: plain, or drawn from its mark-up with the text kept readable as
// the mark-up.
MCaptionRef MCaptionOfMessage(const MMessageText& text);

class MMessageBox : public MControl
{
public:
    enum Result : int32_t
    {
        ResultNone = 0,
        ResultOk = 1,
        ResultCancel = 2,
        ResultYes = 3,
        ResultNo = 4,
    };
    static constexpr int32_t kMaxButtons = 8;

    // count: 1..8 buttons (captions empty, result 1); defaultIndex outside them: none. The image
    // caption is released unshown.
    MMessageBox(MControl* parent, const MString& title, const MCaptionRef& text, const MCaptionRef& image,
                int32_t count, int32_t defaultIndex);

    static void ShowError(MControl* parent, const MCaptionRef& text, const MString& title = MString());
    static void ShowInformation(MControl* parent, const MCaptionRef& text, const MString& title = MString());
    // Escape does not answer the question; closing the window answers no.
    static void AskQuestion(MControl* parent, const MCaptionRef& text, bool yesIsDefault,
                            std::function<void(bool yes)> answer, const MString& title = MString());
    // 1, 2 or 3 for the buttons; 2 when the window was closed otherwise.
    static void AskWithButtons(MControl* parent, const MCaptionRef& text, const MCaptionRef& first,
                               const MCaptionRef& second, const MCaptionRef& third, int32_t defaultIndex,
                               std::function<void(int32_t button)> answer, const MString& title = MString());
    // ok: the first button (Ok, or Close of a one-button viewer) ended it.
    static void ShowTextViewer(MControl* parent, const MCaptionRef& text, const MString& title, bool withTwoButtons,
                               const MCaptionRef& first, const MCaptionRef& second,
                               std::function<void(bool ok)> answer = nullptr);

    // Shows a box the caller made with new (the entries above do): modal, at once, deleted after
    // done.
    void Open(std::function<void(int32_t result)> done);

    MStatic* GetInfo() const { return m_info; }
    MButton* GetButton(int32_t index) const;
    int32_t GetButtonCount() const { return m_count; }
    MSideLayout* GetExtraLayout() const { return m_extra; }

private:

    MStatic* m_info = nullptr;
    MButton* m_buttons[kMaxButtons] = {};
    int32_t m_count = 0;
    MSideLayout* m_extra = nullptr;
    std::unique_ptr<MNormalCursorScope> m_cursorScope;
};
