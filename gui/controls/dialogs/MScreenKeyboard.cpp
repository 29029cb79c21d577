#include "gui/controls/dialogs/MScreenKeyboard.h"

#include "gui/controls/edit/MEdit.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>

namespace
{
// A return arrow, 24 by 12: a vertical stroke on the right, a horizontal one at the bottom and
// an arrow head on the left.
void DrawEnterIcon(MAlphaMask& mask)
{
    mask.SetSize(MSize{24, 12});
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 24; ++x)
        {
            const bool stem = x >= 20 && x <= 21 && y <= 8;
            const bool bar = y >= 7 && y <= 8 && x >= 3 && x <= 21;
            const int32_t d = std::abs(y - 7) + (y > 7 ? -1 : 0);
            const bool head = x >= 1 && x <= 6 && x - 1 >= d && x - 1 <= d + 1;
            mask.At(x, y) = stem || bar || head ? 255 : 0;
        }
}

// A left arrow, 20 by 5.
void DrawBackspaceIcon(MAlphaMask& mask)
{
    mask.SetSize(MSize{20, 5});
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 20; ++x)
        {
            const bool shaft = y == 2 && x >= 2;
            const bool head = x <= 3 && std::abs(y - 2) <= x;
            mask.At(x, y) = shaft || head ? 255 : 0;
        }
}

bool IsDigitOrLatin(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

MControl* Spacer(MControl* parent, int32_t width, int32_t height)
{
    auto* spacer = new MControl(parent, MString());
    spacer->controlType = MControl::TypeEmpty;
    spacer->SetFlag(MControl::TabStop, false);
    spacer->minimalClientSize = MSize{width, height};
    spacer->layoutRatioX = spacer->layoutRatioY = 0;
    return spacer;
}
} // namespace

MScreenKey::MScreenKey(MControl* parent, const MString& id, const MCaptionRef& caption, int32_t keyCode,
                       bool isSpecial)
    : MButton(parent, id, caption), code(keyCode), special(isSpecial)
{
    SetFlag(TabStop, false);
}

MScreenKeyboard::MScreenKeyboard(MControl* parent, const MString& id, const MCharFilter* filter, bool multiLine)
    : MControl(parent, id)
{
    controlType = TypeEmpty;
    DrawEnterIcon(m_enterIcon);
    DrawBackspaceIcon(m_backspaceIcon);
    MLayout* keys = nullptr;
    auto add = [&](std::unique_ptr<MLayout> layout) {
        MLayout* raw = layout.get();
        AddLayout(std::move(layout));
        return raw;
    };
    if (!multiLine)
    {
        m_editLayout = add(std::make_unique<MSideLayout>(this, MSideLayout::Top));
        m_closeLayout = add(std::make_unique<MSideLayout>(this, MSideLayout::Bottom));
        keys = add(std::make_unique<MObjectLayout>(this, MObjectLayout::Horizontal));
    }
    else
    {
        m_closeLayout = add(std::make_unique<MSideLayout>(this, MSideLayout::Bottom));
        keys = add(std::make_unique<MSideLayout>(this, MSideLayout::Bottom));
        m_editLayout = add(std::make_unique<MObjectLayout>(this, MObjectLayout::Horizontal));
    }
    const uint8_t classes = filter ? filter->Kind() : 0x17;
    auto numbers = [&](int32_t minimumWidth) {
        MControl* block = Container(this, "Numbers");
        block->layoutRatioX = 3;
        block->minimalClientSize.width = minimumWidth;
        keys->Add(block);
        for (const char* row : {"789", "456", "123", ".0-"})
            AddButtonLine(block, row, 0, 0, filter);
    };
    if (classes & (0x01 | 0x08))
    {
        MControl* letters = Container(this, "Letters");
        letters->layoutRatioX = 10;
        keys->Add(letters);
        AddButtonLine(letters, "QWERTYUIOP", 0, 0, filter);
        AddButtonLine(letters, "ASDFGHJKL", 10, 10, filter);
        AddButtonLine(letters, "ZXCVBNM", 20, 30, filter);
        MControl* bar = Container(letters, "SpacebarContainer");
        letters->GetLayouts().back()->Add(bar);
        bar->DeleteLayouts();
        bar->AddLayout(std::make_unique<MOccupyBorderLayout>(bar, 30, 0, 40, 0));
        bar->SetClientControl(AddKey(bar, MString("Spacebar"), MCaptionRef(MString(), 24), ' ', false));
        keys->Add(Spacer(this, 8, 8));
        if (classes & 0x02)
            numbers(0);
    }
    else if (classes & 0x02)
        numbers(150);
    keys->Add(Spacer(this, 8, 8));
    MControl* special = Container(this, "SpecKeys2");
    special->layoutRatioX = 0;
    keys->Add(special);
    MLayout* column = special->GetLayouts().back().get();
    column->Add(AddKey(special, MString("BackSpace"), MCaptionRef::FromMask(&m_backspaceIcon, 0, 0),
                       MVirtualKey::Back, true));
    column->Add(AddKey(special, MString("Delete"), MCaptionRef(MString("Del"), 24), MVirtualKey::Delete, true));
    if (multiLine)
    {
        column->Add(AddKey(special, MString("Tab"), MCaptionRef(MString("Tab"), 24), MVirtualKey::Tab, true));
        MCaptionRef enter(MString("Enter"), 24);
        MCaption& c = enter.MakePrivate();
        c.SetMaskBitmap(&m_enterIcon, 0);
        column->Add(AddKey(special, MString("Enter"), enter, MVirtualKey::Return, true));
    }
}

MControl* MScreenKeyboard::Container(MControl* parent, const char* id)
{
    auto* c = new MControl(parent, MString::FromCString(id));
    c->controlType = TypeEmpty;
    c->SetFlag(TabStop, false);
    c->SetFlag(UseParentHelp, true);
    c->AddLayout(std::make_unique<MObjectLayout>(c, MObjectLayout::Vertical));
    return c;
}

MScreenKey* MScreenKeyboard::AddKey(MControl* parent, const MString& id, const MCaptionRef& caption, int32_t code,
                                    bool special)
{
    auto* key = new MScreenKey(parent, id, caption, code, special);
    key->onClick.Connect(this, special ? &MScreenKeyboard::OnSpecialKey : &MScreenKeyboard::OnCharacterKey);
    m_keys.push_back(key);
    return key;
}

void MScreenKeyboard::AddButtonLine(MControl* container, const char* characters, int32_t left, int32_t right,
                                    const MCharFilter* filter)
{
    auto* line = new MControl(container, MString("ButtonLine"));
    line->controlType = TypeEmpty;
    line->SetFlag(TabStop, false);
    line->SetFlag(UseParentHelp, true);
    container->GetLayouts().back()->Add(line);
    line->AddLayout(std::make_unique<MOccupyBorderLayout>(line, left, 0, right, 0));
    line->AddLayout(std::make_unique<MObjectLayout>(line, MObjectLayout::Horizontal));
    MLayout* row = line->GetLayouts().back().get();
    for (const char* c = characters; *c; ++c)
    {
        const char text[2] = {*c, 0};
        MScreenKey* key = AddKey(line, MString(), MCaptionRef(MString::FromCString(text), 24), *c, false);
        key->SetFont(5);
        if (filter && !filter->Accept(char16_t(*c)))
            key->Enable(false);
        row->Add(key);
    }
}

MScreenKey* MScreenKeyboard::FindKey(int32_t code, bool special) const
{
    for (MScreenKey* key : m_keys)
        if (key->code == code && key->special == special)
            return key;
    return nullptr;
}

char16_t MScreenKeyboard::CharacterFor(char16_t c) const
{
    const char16_t lower = c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
    if (autoCapitals && target)
    {
        int32_t p = target->GetCursorPos() - 1;
        if (target->HasSelection())
        {
            int32_t first = 0, last = 0;
            target->GetSelection(first, last);
            p = first - 1;
        }
        const MString text = target->GetText();
        for (int32_t i = std::min(p, text.Length() - 1); i >= 0; --i)
        {
            const char16_t t = text[i];
            if (IsDigitOrLatin(t))
                return lower;
            if (t == '.' || t == '!' || t == '?')
                return c;
        }
        return c;
    }
    return caps ? c : lower;
}

void MScreenKeyboard::Send(int32_t type, int32_t key, char16_t character, uint8_t extraState)
{
    MInputEvent event;
    event.target = target;
    event.type = type;
    event.key = key;
    event.character = character;
    MControl* win = GetWindowControl();
    if (win->IsNative())
        if (MWindowSystem* system = MControlSystem())
        {
            event.state = win->GetKeyState();
            const MPoint p = system->GetPointerPosInWindow(win);
            event.x = p.x;
            event.y = p.y;
        }
    event.state |= extraState;
    target->OnEvent(event);
}

void MScreenKeyboard::OnCharacterKey(MEventPayload* payload)
{
    auto* key = static_cast<MScreenKey*>(static_cast<MButton*>(payload->sender));
    if (!target || !key)
        return;
    Send(MInputEvent::Character, 0, CharacterFor(char16_t(key->code)), 0);
}

void MScreenKeyboard::OnSpecialKey(MEventPayload* payload)
{
    auto* key = static_cast<MScreenKey*>(static_cast<MButton*>(payload->sender));
    if (!target || !key)
        return;
    const uint8_t extra = key->code == MVirtualKey::Tab ? MInputEvent::Ctrl : 0;
    Send(MInputEvent::KeyDown, key->code, 0, extra);
    Send(MInputEvent::KeyUp, key->code, 0, extra);
}

// --- the edit's keyboards ---

void MEdit::ShowKeyboard(MEventPayload*)
{
    m_keyboardPopupEdit = nullptr;
    auto keyboard = std::make_unique<MScreenKeyboard>(MGuiRoot(guiModule), MString("Keyboard"), m_filter, IsMultiLine());
    keyboard->controlType = TypeWindow;
    auto* copy = new MEdit(keyboard.get(), MString("Edit"), m_text, false);
    copy->SetFont(4);
    CopySettingsTo(*copy);
    copy->layoutRatioY = IsMultiLine() ? 100 : 0;
    keyboard->GetEditLayout()->Add(copy);
    keyboard->target = copy;
    MButton* close = MButton::CreateStandard(keyboard.get(), MString("Close"), MButton::Close);
    close->SetFlag(TabStop, false);
    keyboard->GetCloseLayout()->Add(close);
    keyboard->CreateWindow(this, MString("Keyboard"), 1, MPoint{}, MSize{1, 1}, false);
    keyboard->SetCaptionType(0);
    keyboard->SetFlag(AutoSaveState, false);
    keyboard->UpdateLayout();
    keyboard->PlaceNextTo(this, false);
    keyboard->closedEvent.Connect(this, &MEdit::OnKeyboardClosed);
    m_keyboardPopupEdit = copy;
    m_keyboardPopup = std::move(keyboard);
    copy->SetFocus();
    m_keyboardPopup->Show();
}

void MEdit::OnKeyboardClosed(MEventPayload* payload)
{
    if (!m_keyboardPopup || payload->sender != static_cast<MControl*>(m_keyboardPopup.get()) || !m_keyboardPopupEdit)
        return;
    m_keyboardPopupEdit->CopySettingsTo(*this);
    PostChange();
    MEventPayload enter;
    enter.sender = this;
    onEnter.Post(nullptr, enter);
}

MScreenKeyboard* MEdit::CreateKeyboard(MControl* parent)
{
    auto* keyboard = new MScreenKeyboard(parent, MString("Keyboard"), m_filter, IsMultiLine());
    keyboard->target = this;
    return keyboard;
}

MControl* MEdit::GetKeyboardPopup() const
{
    return m_keyboardPopup.get();
}
