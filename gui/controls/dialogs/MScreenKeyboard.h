#pragma once

// An on-screen keyboard: key buttons whose clicks become ordinary character and key events of
// a target edit, so the edit's filter, maximum length and keys apply as to a real keyboard.
// Which key blocks appear follows the character classes of the edit's filter. It is the popup
// an edit's "Key" button opens (with a working copy of the edit) or a panel placed beside an
// edit.

#include "graphics/raster/MAlphaMask.h"
#include "gui/controls/buttons/MButton.h"

class MEdit;
class MLayout;

// A key: a button that carries the code it types.
class MScreenKey : public MButton
{
public:
    MScreenKey(MControl* parent, const MString& id, const MCaptionRef& caption, int32_t code, bool special);
    // Keys widen with their rows: the key blocks share a wide window's width by their ratios.
    uint8_t GetResizable() override { return 1; }
    int32_t code;
    // A virtual key code (Backspace, Delete, Tab, Enter), not a character.
    bool special;
};

class MScreenKeyboard : public MControl
{
public:
    // filter null: every character class; multiLine: the Tab and Enter keys too.
    MScreenKeyboard(MControl* parent, const MString& id, const MCharFilter* filter, bool multiLine);

    // One row of character keys in a container, between a left and a right margin.
    void AddButtonLine(MControl* container, const char* characters, int32_t left, int32_t right,
                       const MCharFilter* filter);
    void OnCharacterKey(MEventPayload* payload);
    void OnSpecialKey(MEventPayload* payload);
    // The character a letter key types after the text before the insertion point.
    char16_t CharacterFor(char16_t code) const;
    // The key typing a character, or with special a virtual key (null: none).
    MScreenKey* FindKey(int32_t code, bool special = false) const;

    MLayout* GetEditLayout() const { return m_editLayout; }
    MLayout* GetCloseLayout() const { return m_closeLayout; }

    bool autoCapitals = true;
    bool caps = false;
    MEdit* target = nullptr;

private:
    MControl* Container(MControl* parent, const char* id);
    MScreenKey* AddKey(MControl* parent, const MString& id, const MCaptionRef& caption, int32_t code, bool special);
    void Send(int32_t type, int32_t key, char16_t character, uint8_t extraState);

    MAlphaMask m_enterIcon;
    MAlphaMask m_backspaceIcon;
    MLayout* m_editLayout = nullptr;
    MLayout* m_closeLayout = nullptr;
    std::vector<MScreenKey*> m_keys;
};
