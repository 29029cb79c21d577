// The edit's input: mouse, keys, typed characters, focus, the context menu, the clipboard and
// the help texts.
#include "core/errors/MException.h"
#include "graphics/text/MFont.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/framework/services/MGUIServices.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/framework/names/MKeywords.h"
#include "storage/settings/MClipboard.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/module/MWindowsModule.h"

#include <algorithm>

namespace
{
constexpr uint8_t kCtrl = MInputEvent::Ctrl, kShift = MInputEvent::Shift, kAlt = MInputEvent::Alt;

// Decides where a double-click's word ends. The accent is folded first, so an accented letter
// counts as its base letter; whatever is then not an ASCII digit or letter, the underscore
// included, ends the word.
bool IsWordChar(char16_t c)
{
    c = MString::FoldAccentChar(c);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

// Drops the selection, for which m_selectionEnd is -1, and repaints only if there was one.
void MEdit::Collapse()
{
    if (m_selectionEnd != -1)
    {
        m_selectionEnd = -1;
        Invalidate();
    }
    // Runs even without a selection: the anchor has to follow each plain caret move, or the next
    // Shift move would select from an old place.
    m_anchor = m_caret;
}

// Stretches the selection from the untouched m_anchor to the caret, so the caret must be moved
// before this call. Back at the anchor, m_selectionEnd equals m_anchor and is not reset to -1.
void MEdit::Extend()
{
    if (m_selectionEnd != m_caret)
    {
        m_selectionEnd = m_caret;
        Invalidate();
    }
}

// Common end of the Back and Delete edits. The caller must already have put m_caret at its place
// in the new text, because Collapse copies it to the anchor. The lines are updated before
// scrolling so that the caret is looked up in the new layout, and PostChange comes last so that
// listeners meet a finished state.
void MEdit::EditTail()
{
    Collapse();
    UpdateLines();
    ScrollToCaret();
    Invalidate();
    PostChange();
}

int32_t MEdit::GetCursor(MPoint, MCursorImage**)
{
    return CursorText;
}

// Returns 1 for an event the edit consumes; what it has no use for goes to MControl::OnEvent,
// whose result is passed on.
int32_t MEdit::OnEvent(MInputEvent& event)
{
    const int32_t x = event.x - windowPosition.x, y = event.y - windowPosition.y;
    const bool readOnly = IsReadOnly();
    switch (event.type)
    {
    case MInputEvent::LeftDown:
        StartBlink();
        // The caret moves first because Extend and Collapse both read it. With the anchor at 2, a
        // Shift+click at 7 selects from 2 to 7; a plain click puts both at 7.
        SetCursorPos(GetPositionAt(x, y));
        if (event.state & kShift)
            Extend();
        else
            Collapse();
        ScrollToCaret();
        return 1;
    // Consumed without moving the caret, so the selection is still there for the menu that opens
    // on release.
    case MInputEvent::RightDown:
        return 1;
    case MInputEvent::RightUp:
        ShowContextMenu();
        return 1;
    case MInputEvent::LeftDoubleClick: {
        SetCursorPos(GetPositionAt(x, y));
        // Grows both ways from the clicked position. In "ab cd" a click at 4 gives a = 3 and e =
        // 5, the end being exclusive; the caret itself stays at 4. Between two non-word characters
        // a and e stay equal and the range is empty.
        int32_t a = m_caret, e = m_caret;
        while (a > 0 && IsWordChar(m_text[a - 1]))
            --a;
        while (e < m_text.Length() && IsWordChar(m_text[e]))
            ++e;
        m_anchor = a;
        m_selectionEnd = e;
        ScrollToCaret();
        Invalidate();
        return 1;
    }
    case MInputEvent::Move:
        // Only a drag with the left button held selects; its anchor was set by LeftDown.
        if (!Is(LeftPressed))
            return MControl::OnEvent(event);
        SetCursorPos(GetPositionAt(x, y));
        Extend();
        ScrollToCaret();
        return 1;
    case MInputEvent::Wheel:
        // A plain wheel turn scrolls the lines; with Ctrl, Alt or Shift, or in a single-line edit,
        // the base class gets it.
        if (IsMultiLine() && !(event.state & (kCtrl | kAlt | kShift)))
            return m_vbar->OnEvent(event);
        return MControl::OnEvent(event);
    case MInputEvent::KeyDown:
        return OnKeyDown(event);
    case MInputEvent::KeyUp:
        // An editable edit keeps most key releases to itself, as OnKeyDown does with the presses.
        // A read-only one passes them all on, so F1 below is reached only while editable.
        if (readOnly)
            return MControl::OnEvent(event);
        switch (event.key)
        {
        case MVirtualKey::Return:
            // Mirrors the Return case of OnKeyDown: the release is consumed if the press made a
            // new line or had an onEnter handler to go to.
            return IsMultiLine() || onEnter.GetHandlerCount() > 0 ? 1 : MControl::OnEvent(event);
        case MVirtualKey::Escape:
            return MControl::OnEvent(event);
        case MVirtualKey::Up:
        case MVirtualKey::Down:
            return IsMultiLine() ? 1 : MControl::OnEvent(event);
        case MVirtualKey::F1:
            if (guiModule)
                guiModule->ShowHelp(0, this);
            return 1;
        default:
            return 1;
        }
    case MInputEvent::Character:
        // Codes up to 31 are control characters, such as the 8 of Backspace or the 13 of Return.
        // Those keys are dealt with in OnKeyDown, which also inserts tabs and line breaks itself.
        // A refused character is still consumed.
        if (!readOnly && event.character > 31 && m_text.Length() < m_maxLength &&
            m_filter->Accept(event.character))
            InsertChar(event.character);
        return 1;
    case MInputEvent::FocusGained:
        StartBlink();
        return MControl::OnEvent(event);
    case MInputEvent::FocusLost:
        StopBlink();
        return MControl::OnEvent(event);
    default:
        return MControl::OnEvent(event);
    }
}

// Moves the caret to another line at about the same horizontal position. The target must be a
// valid index into m_lines; OnKeyDown clamps it.
void MEdit::MoveToLine(MInputEvent& event, int32_t target)
{
    MFont* font = GetEditFont();
    const MEditLine& from = m_lines[size_t(GetCaretLine())];
    const MEditLine& to = m_lines[size_t(target)];
    // The pixel offset is measured afresh from the caret on each move and not remembered, so after
    // passing through a short line the caret goes on from that line's end. Without a font it lands
    // at the line start.
    const int32_t x = font ? WidthOf(*font, m_text, from.start, m_caret - from.start) : 0;
    const int32_t column = font ? font->MapCharacters(m_text.Mid(to.start, to.length), x) : 0;
    SetCursorPos(to.start + std::min(column, to.length));
    if (event.state & kShift)
        Extend();
    else
        Collapse();
    ScrollToCaret();
}

void MEdit::StepCaret(bool right, bool word, bool shift)
{
    // Steps by character boundaries and not by one array element, using the same helpers as Back
    // and Delete, so the caret stops where deletion does.
    int32_t target = right ? NextCharacter(m_caret) : PreviousCharacter(m_caret);
    // By words: to just after the previous blank going left, to the next blank going right.
    if (word && right)
    {
        target = m_text.Length();
        // Starts one past the caret so that a blank under it does not hold it there. In "ab cd ef"
        // repeated steps from 0 stop at 2, 5 and 8; codes up to 32 count as blanks, so tabs and
        // line breaks do too.
        for (int32_t q = m_caret + 1; q < m_text.Length(); ++q)
            if (m_text[q] <= 32)
            {
                target = q;
                break;
            }
    }
    else if (word)
    {
        target = 0;
        // Tests the character before q. In "ab cd ef" steps from 8 stop at 6, 3 and 0, the start
        // of each word.
        for (int32_t q = m_caret - 1; q >= 1; --q)
            if (m_text[q - 1] <= 32)
            {
                target = q;
                break;
            }
    }
    // Without Shift an existing selection is left at its edge and the computed target is dropped,
    // with Ctrl too: for a selection from 2 to 6, Left goes to 2 and Right to 6.
    if (!shift && HasSelection())
        SetCursorPos(right ? std::max(m_anchor, m_selectionEnd) : std::min(m_anchor, m_selectionEnd));
    else
        SetCursorPos(target);
    if (shift)
        Extend();
    else
        Collapse();
    ScrollToCaret();
}

int32_t MEdit::OnKeyDown(MInputEvent& event)
{
    const bool readOnly = IsReadOnly(), multi = IsMultiLine(), shift = (event.state & kShift) != 0;
    const bool ctrl = (event.state & kCtrl) != 0;
    const int32_t lineCount = int32_t(m_lines.size());
    switch (event.key)
    {
    case MVirtualKey::Back:
        if (readOnly)
            return MControl::OnEvent(event);
        // A selection is removed as a whole, otherwise the one character before the caret. At
        // position 0 nothing is removed, yet EditTail still runs and posts a change.
        if (!HasSelection())
        {
            if (m_caret >= 1)
            {
                const int32_t from = PreviousCharacter(m_caret);
                m_text.Remove(from, m_caret - from);
                m_caret = from;
            }
        }
        else
            DeleteSelection();
        EditTail();
        return 1;
    case MVirtualKey::Tab:
        // Only Ctrl+Tab types a tab; the plain key goes to the base class for moving the focus.
        if (ctrl && !readOnly)
        {
            InsertChar('\t');
            return 1;
        }
        return MControl::OnEvent(event);
    case MVirtualKey::Return:
        if (readOnly)
            return MControl::OnEvent(event);
        if (multi)
        {
            InsertChar('\n');
            return 1;
        }
        {
            // Read before posting, so a handler that disconnects itself does not alter the answer.
            // With no handler the key goes on to the base class.
            const bool handled = onEnter.GetHandlerCount() > 0;
            MEventPayload payload;
            payload.sender = this;
            onEnter.Post(nullptr, payload);
            return handled ? 1 : MControl::OnEvent(event);
        }
    case MVirtualKey::Escape:
        return MControl::OnEvent(event);
    case MVirtualKey::Prior:
    case MVirtualKey::Next:
    case MVirtualKey::Up:
    case MVirtualKey::Down: {
        if (!multi)
            return MControl::OnEvent(event);
        const int32_t line = GetCaretLine();
        const bool up = event.key == MVirtualKey::Prior || event.key == MVirtualKey::Up;
        const int32_t step =
            (event.key == MVirtualKey::Prior || event.key == MVirtualKey::Next) ? m_visibleLines : 1;
        // At the first or last line the key is consumed without any effect, even on the selection.
        if (up ? line < 1 : line >= lineCount - 1)
            return 1;
        MoveToLine(event, up ? std::max(0, line - step) : std::min(lineCount - 1, line + step));
        return 1;
    }
    case MVirtualKey::End:
    case MVirtualKey::Home: {
        const bool end = event.key == MVirtualKey::End;
        // A multi-line edit stays within the caret's line; a single-line one goes to the ends of
        // the text.
        if (multi)
        {
            const MEditLine& l = m_lines[size_t(GetCaretLine())];
            SetCursorPos(end ? l.start + l.length : l.start);
        }
        else
            SetCursorPos(end ? m_text.Length() : 0);
        if (shift)
            Extend();
        else
            Collapse();
        ScrollToCaret();
        return 1;
    }
    case MVirtualKey::Left:
    case MVirtualKey::Right:
        StepCaret(event.key == MVirtualKey::Right, ctrl, shift);
        return 1;
    case MVirtualKey::Delete:
        if (readOnly)
            return MControl::OnEvent(event);
        // Removes what follows the caret, so unlike Back it leaves m_caret alone. At the end of
        // the text nothing goes, but a change is still posted.
        if (!HasSelection())
        {
            if (m_caret < m_text.Length())
                m_text.Remove(m_caret, NextCharacter(m_caret) - m_caret);
        }
        else
            DeleteSelection();
        EditTail();
        return 1;
    case 'A':
        if (ctrl)
        {
            m_anchor = 0;
            m_caret = m_text.Length();
            Extend();
            // Needed because Extend repaints only if the end moved. With the anchor at 3 and the
            // end already at the text's end, only the anchor changes here.
            Invalidate();
        }
        return 1;
    case 'C':
        if (ctrl)
            Copy();
        return 1;
    case 'V':
        if (ctrl && !readOnly)
            Paste();
        return 1;
    default:
        // An editable edit consumes the remaining keys because they may be typing; a read-only one
        // lets them through.
        return readOnly ? MControl::OnEvent(event) : 1;
    }
}

// --- clipboard ---

void MEdit::Copy()
{
    // Masked text never reaches the clipboard from here.
    if (!HasSelection() || IsMasked())
        return;
    int32_t first = 0, last = 0;
    GetSelection(first, last);
    if (last < first)
        return;
    try
    {
        // GetSelection's last is inclusive, hence the + 1: 3 and 4 copy two characters. The check
        // above drops an empty range, where last is below first.
        MClipboard::SetText(m_text.Mid(first, last - first + 1));
    }
    catch (const MException& e)
    {
        GetServices().ShowError(this, e.GetMessage());
    }
}

// Turns each control character into a space and keeps the length, so "a\r\nb" becomes "a", two
// spaces and "b".
MString MEdit::MakeSingleLine(const MString& text)
{
    MString result = text;
    for (int32_t i = 0; i < result.Length(); ++i)
        if (result[i] <= 32)
            result.ReplaceChar(result[i], ' ');
    return result;
}

void MEdit::Paste()
{
    MString pasted;
    try
    {
        // Read before anything is deleted, so a failing clipboard leaves text and selection as
        // they were.
        pasted = MClipboard::GetText();
    }
    catch (const MException& e)
    {
        GetServices().ShowError(this, e.GetMessage());
        return;
    }
    if (pasted.Length() > kMaxPaste)
        pasted = pasted.Mid(0, kMaxPaste);
    // Done before the length check, so replacing a selection in a full edit has room.
    DeleteSelection();
    if (m_text.Length() >= m_maxLength)
        return;
    if (!IsMultiLine())
        pasted = MakeSingleLine(pasted);
    // Filtering follows the line break conversion, so the filter sees spaces, and precedes the cut
    // to length, so rejected characters use up no room. With a limit of 10, 7 characters present
    // and a digits-only filter, "1a2b3c4" becomes "1234" and then "123".
    pasted.KeepIf(*m_filter);
    pasted = pasted.Mid(0, m_maxLength - m_text.Length());
    const int32_t at = std::min(m_caret, m_text.Length());
    m_text.Replace(at, 0, pasted);
    m_caret = at + pasted.Length();
    m_anchor = m_caret;
    UpdateLines();
    ScrollToCaret();
    Invalidate();
    PostChange();
}

// --- context menu ---

void MEdit::ShowContextMenu()
{
    // Replaces and destroys the previous menu. It is held in a member because OnMenuCommand reads
    // the choice from it after it closes.
    m_contextMenu = std::make_unique<MPopupMenu>(this, MString());
    const bool selected = HasSelection(), masked = IsMasked(), readOnly = IsReadOnly();
    auto add = [&](const char* text, const char* icon, int64_t value, bool enabled) {
        m_contextMenu->AddItem(new MListItem(MString::FromCString(text), MKeywords::IconIndex(icon), value))
            ->SetEnabled(enabled);
    };
    // The values 0 to 4 are the case labels in OnMenuCommand; change both together.
    add("Copy", "clipboardcopy", 0, selected && !masked);
    if (!readOnly)
    {
        add("Paste", "clipboardpaste", 1, true);
        add("Cut", "delete", 2, selected && !masked);
        add("Clear", "eraser", 3, !m_text.IsEmpty());
    }
    add("Select all", "selector", 4, true);
    m_contextMenu->closedEvent.Connect(this, &MEdit::OnMenuCommand);
    m_contextMenu->Show();
}

void MEdit::OnMenuCommand(MEventPayload* payload)
{
    // Ignores a close event from any menu other than the current one.
    if (!m_contextMenu || payload->sender != static_cast<MControl*>(m_contextMenu.get()))
        return;
    switch (m_contextMenu->GetChosenValue())
    {
    case 0:
        Copy();
        break;
    case 1:
        Paste();
        break;
    case 2:
        Copy();
        if (HasSelection())
            DeleteSelection();
        Collapse();
        Invalidate();
        PostChange();
        break;
    case 3:
        SetText(MString());
        Invalidate();
        PostChange();
        break;
    case 4:
        // Here the end is the largest int32_t and not the text length, and the caret stays put,
        // unlike Ctrl+A. Code that uses m_selectionEnd as an index has to bound it first.
        if (m_anchor != 0 || m_selectionEnd != 2147483647)
        {
            m_anchor = 0;
            m_selectionEnd = 2147483647;
            Invalidate();
        }
        Invalidate();
        break;
    default:
        break;
    }
}

// --- help ---

bool MEdit::GetHelp(MXMLItem& node)
{
    MControl::GetHelp(node);
    MControl::SetHelpKind(node, "Edit",
                          "Edit control provides a standard way to specify any kind of text or "
                          "numeric string. It can have a limited length or a limited set of "
                          "allowed characters.");
    // These lines describe the keys of OnKeyDown and need to change with them.
    static const char* const kLines[] = {
        "<control>Shift+arrows/Home/End</control> modifies selection.",
        "<control>Ctrl+C</control> copies the selected text to the system clipboard.",
        "<control>Ctrl+V</control> pastes text from the system clipboard replacing the selected text or "
        "inserting "
        "it at the current cursor position.",
        "<control>Ctrl+A</control> selects the whole text.",
        "<control>Ctrl+Tab</control> inserts a tabulation character. This combination is provided because "
        "the Tab "
        "key alone moves the keyboard focus to the next control.",
    };
    for (const char* line : kLines)
        MControl::AddHelpItem(node, line);
    return true;
}
