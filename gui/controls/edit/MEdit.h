#pragma once

// The text field: one text shown on one line or on several (wrapped at the width or broken only
// at line feeds), a caret, a selection, typing through a character filter up to a maximum
// length, an optional shown character that masks the text, the clipboard, and a small button
// that opens the on-screen keyboard. Programmatic setters change state without events; every
// user edit posts the control's change event, Enter in a single-line edit posts onEnter.

#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "graphics/raster/MAlphaMask.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/piano/MNoteToFrequencyPiano.h"
#include "windowing/manager/MTimer.h"

#include <memory>
#include <vector>

class MButton;
class MFont;
class MPopupMenu;
class MScrollBar;
class MScreenKeyboard;

struct MEditLine
{
    int32_t start = 0;
    int32_t length = 0;
    bool operator==(const MEditLine&) const = default;
};

class MEdit : public MControl, public MTimer, public MNoteTextField
{
public:
    enum EditFlag : uint8_t
    {
        WrapLines = 0x01,
        ReadOnly = 0x02,
        MultiLine = 0x04,
        CentredText = 0x08,
    };
    static constexpr int32_t kTypeEdit = 17;
    static constexpr int32_t kMaxPaste = 65536;

    MEdit(MControl* parent, const MString& id, const MString& text, bool withKeyboardButton);
    ~MEdit() override;

    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    uint8_t GetResizable() override;
    void UpdatePosition() override;
    void PaintContent(MDrawer& drawer) override;
    bool GetHelp(MXMLItem& node) override;
    bool HasOwnHelp() const override { return true; }
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;
    virtual MRect GetTextRect(const MRect& client) { return client; }
    void OnTimer() override;

    // --- the text and its settings ---
    MString GetText() const { return m_text; }
    void SetText(const MString& text);
    int32_t GetCursorPos() const { return m_caret; }
    void SetCursorPos(int32_t position);
    void SetSelection(int32_t anchor, int32_t end);
    // The selected characters as an inclusive range (callers check HasSelection first).
    void GetSelection(int32_t& first, int32_t& last) const;
    bool HasSelection() const { return m_selectionEnd >= 0; }
    int32_t GetSelectionAnchor() const { return m_anchor; }
    int32_t GetSelectionEnd() const { return m_selectionEnd; }
    void SetMaxLength(int32_t n);
    int32_t GetMaxLength() const { return m_maxLength; }
    void SetReadOnly(bool on);
    bool IsReadOnly() const { return (editFlags & ReadOnly) != 0; }
    bool IsMultiLine() const { return (editFlags & MultiLine) != 0; }
    void SetMultiLine(bool on);
    void SetFilter(const MCharFilter* filter);
    const MCharFilter* GetFilter() const { return m_filter; }
    void SetWrapLines(bool on);
    void SetShownChar(char16_t c)
    {
        m_shownChar = c;
        Invalidate();
    }
    char16_t GetShownChar() const { return m_shownChar; }
    bool IsMasked() const { return m_shownChar != 0; }
    void CopySettingsTo(MEdit& target) const;

    // --- lines, scrolling, hit tests, editing ---
    void UpdateLines();
    void UpdateScrollBars();
    void ScrollToCaret();
    int32_t GetCaretLine() const;
    int32_t GetPositionAt(int32_t x, int32_t y);
    MString GetDisplayText() const;
    void InsertChar(char16_t c);
    void DeleteSelection();
    const std::vector<MEditLine>& GetLines() const { return m_lines; }
    int32_t GetFirstVisibleLine() const { return m_firstVisibleLine; }
    int32_t GetVisibleLines() const { return m_visibleLines; }
    int32_t GetHorizontalScroll() const { return m_hscroll; }
    MScrollBar* GetVerticalScrollBar() const { return m_vbar; }
    MScrollBar* GetHorizontalScrollBar() const { return m_hbar; }
    MButton* GetKeyboardButton() const { return m_keyboardButton; }
    bool IsCaretShown() const { return m_caretShown; }
    // The characters of a line, for a font: how many fit width w (the line fit of wrapping:
    // after a line feed, which counts; else after the last blank that fits, else inside the
    // word; at least one character when any remain).
    static int32_t FitLine(const MFont& font, const MString& text, int32_t start, int32_t w);

    // --- input (MEditInput.cpp) ---
    void Copy();
    void Paste();
    void OnMenuCommand(MEventPayload* payload);
    static MString MakeSingleLine(const MString& text);
    MPopupMenu* GetContextMenu() const { return m_contextMenu.get(); }
    // The on-screen keyboard (dialogs/MScreenKeyboard.cpp): the popup with a working copy
    // that hands its text back when it closes, and a panel typing into this edit.
    void ShowKeyboard(MEventPayload* payload);
    void OnKeyboardClosed(MEventPayload* payload);
    MScreenKeyboard* CreateKeyboard(MControl* parent);
    MControl* GetKeyboardPopup() const;
    MEdit* GetKeyboardPopupEdit() const { return m_keyboardPopupEdit; }
    // A clipboard failure is shown to the user through the services' error box.

    // --- the note text of the note picker ---
    MString GetNoteText() const override { return GetText(); }
    void SetNoteText(const MString& text) override;

    MBareEvent onEnter;
    int32_t textColour = 0;
    uint8_t editFlags = WrapLines;
    int32_t wantedLines = 1;

protected:
    MFont* GetEditFont();
    void OnScrollBarChanged(MEventPayload* payload);
    void PostChange();
    void Collapse();
    void Extend();
    void EditTail();
    void StartBlink();
    void StopBlink();
    int32_t OnKeyDown(MInputEvent& event);
    void MoveToLine(MInputEvent& event, int32_t line);
    void StepCaret(bool right, bool word, bool shift);
    // Caret positions one character on or back, a surrogate pair counting as one character;
    // CharacterStart moves a position between the two halves of a pair to before the pair.
    int32_t NextCharacter(int32_t position) const;
    int32_t PreviousCharacter(int32_t position) const;
    int32_t CharacterStart(int32_t position) const;
    int32_t GetCodeUnitAt(int32_t x, int32_t y);
    void ShowContextMenu();
    void TextChangedByUser();
    int32_t CharWidth(const MFont& font, char16_t c) const;
    int32_t WidthOf(const MFont& font, const MString& text, int32_t start, int32_t count) const;

    std::vector<MEditLine> m_lines;
    int32_t m_caret = 0;
    int32_t m_hscroll = 0;
    int32_t m_firstVisibleLine = 0;
    int32_t m_visibleLines = 1;
    int32_t m_widestLine = 0;
    bool m_caretShown = false;
    MString m_text;
    int32_t m_anchor = 0;
    int32_t m_selectionEnd = -1;
    MScrollBar* m_vbar = nullptr;
    MScrollBar* m_hbar = nullptr;
    int32_t m_maxLength = 2147483647;
    const MCharFilter* m_filter = &MFilterAllChars;
    char16_t m_shownChar = 0;
    MAlphaMask m_keyboardIcon;
    MButton* m_keyboardButton = nullptr;
    std::unique_ptr<MPopupMenu> m_contextMenu;
    std::unique_ptr<MControl> m_keyboardPopup;
    MEdit* m_keyboardPopupEdit = nullptr;
};

// An edit that masks its text with "#" and has a "Show" switch that reveals it.
class MPasswordEdit : public MEdit
{
public:
    MPasswordEdit(MControl* parent, const MString& id, const MString& text, bool withKeyboardButton);
    bool IsShown() const { return m_shown != 0; }
    MButton* GetShowButton() const { return m_showButton; }

private:
    void OnShowClicked(MEventPayload* payload);
    uint8_t m_shown = 0;
    MButton* m_showButton = nullptr;
};
