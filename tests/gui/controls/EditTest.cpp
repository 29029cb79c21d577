// The edit field: its line tables, setters, caret keys, selection, paste and copy rules, the
// context menu, description keys, and typing through the headless window system.

#include "ControlsFixture.h"
#include "HeadlessFixture.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/edit/MComboEdit.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MClipboard.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
// Tests the edit field mostly by handing key and character records straight to OnEvent and then
// reading text, caret, selection and line table. EditFixture gives the edits a style with real
// fonts, so expected widths are taken from the same font and not written as pixel numbers.
// Positions count UTF-16 code units, so a character outside the basic plane takes two of them.
// Change events are posted, so the queue is run before a count is checked. A further fixture types
// through the headless window system, where focus decides which edit gets the keys.
MString U(const char16_t* text)
{
    int32_t n = 0;
    while (text[n])
        ++n;
    return MString::FromUTF16(text, n);
}

// Edits under a window painted by the built-in style, so they measure with a real font.
struct EditFixture : HeadlessTest
{
    void SetUp() override
    {
        HeadlessTest::SetUp();
        style = std::make_unique<MTexturedStyle>();
        style->ReadElements(nullptr);
        win = MakeWindow("Edits", MSize{400, 300});
        // The window holds only a plain pointer; the fixture owns the style, so the windows have
        // to go before it does.
        win->style = style.get();
    }
    void TearDown() override
    {
        // The style's fonts go before the font library does.
        windows.clear();
        style.reset();
        HeadlessTest::TearDown();
    }
    MEdit* Make(const MString& text, bool multi, int32_t width = 200, int32_t height = 60)
    {
        // The width and height asked for are those of the text area; Place enlarges the control to
        // reach them.
        auto* edit = new MEdit(win, MString("E"), text, false);
        edit->SetMultiLine(multi);
        Place(edit, width, height);
        return edit;
    }
    // Sizes the edit so that its text area is width by height.
    static void Place(MEdit* edit, int32_t width, int32_t height)
    {
        // Works in two passes. The first gives the control the wanted size and measures how much
        // of it is left for text; the second adds what was missing. If a control 200 wide left 190
        // for text, it would end up 210 wide.
        edit->size = MSize{width, height};
        edit->UpdatePosition();
        const MRect area = edit->GetTextRect(edit->clientRect);
        edit->size =
            MSize{width + (width - int32_t(area.Width())), height + (height - int32_t(area.Height()))};
        // Lays the edit out again, so that its line table and client rectangle follow the final
        // size.
        edit->UpdatePosition();
    }
    MFont& Font(MEdit* edit) { return *style->GetFont(edit->GetFontIndex(), edit); }
    // Returns what OnEvent answers, where 1 means the edit took the key.
    static int32_t KeyDown(MEdit* edit, int32_t key, uint8_t state = 0)
    {
        MInputEvent e = Input(MInputEvent::KeyDown, 0, 0, state, key);
        return edit->OnEvent(e);
    }
    static void Type(MEdit* edit, const char* text)
    {
        // Sends one character record per char, so it suits plain ASCII text only.
        for (const char* c = text; *c; ++c)
        {
            MInputEvent e = Input(MInputEvent::Character);
            e.character = char16_t(*c);
            edit->OnEvent(e);
        }
    }
    // The parentheses of this call keep the commas of a braced list from splitting the arguments
    // of the EXPECT_EQ macro.
    static std::vector<MEditLine> Lines(std::initializer_list<MEditLine> lines) { return lines; }

    std::unique_ptr<MTexturedStyle> style;
    MControl* win = nullptr;
};
} // namespace

TEST_F(EditFixture, LineTablesWrapAfterTheLastBlankThatFits)
{
    MEdit* edit = Make(MString(), true);
    // Each entry is a start and a length. Even an empty text has one line, which gives the caret a
    // place.
    EXPECT_EQ(edit->GetLines(), Lines({{0, 0}}));
    edit->SetText(MString("ab\n"));
    // The line feed at index 2 belongs to neither line: the first is 0 to 1, and the next starts
    // at 3 with nothing in it.
    EXPECT_EQ(edit->GetLines(), Lines({{0, 2}, {3, 0}}));
    edit->SetCursorPos(3);
    EXPECT_EQ(edit->GetCaretLine(), 1);

    // An area that holds five characters "a" (the line fit uses its width less one).
    const int32_t a = Font(edit).GetTextWidth(MString("a"));
    // The extra pixel makes up for the fit using the width less one, which leaves exactly five
    // times the width of "a".
    Place(edit, 5 * a + 1, 60);
    edit->SetText(MString("aaa bbb"));
    // The blank stays at the end of the line it closes, so the first line has four characters and
    // "bbb" starts at 4.
    EXPECT_EQ(edit->GetLines(), Lines({{0, 4}, {4, 3}}));
    edit->SetCursorPos(4);
    EXPECT_EQ(edit->GetCaretLine(), 0); // the boundary belongs to the earlier line

    // Without wrapping the lines break at line feeds only and the widest sets the bar.
    edit->SetWrapLines(false);
    edit->UpdateLines();
    // The blank at index 3 no longer breaks the text, which leaves one line of all seven
    // characters.
    EXPECT_EQ(edit->GetLines(), Lines({{0, 7}}));
    EXPECT_TRUE(edit->GetHorizontalScrollBar()->Is(MControl::Visible));
    EXPECT_EQ(edit->GetHorizontalScrollBar()->GetMaximum(), Font(edit).GetTextWidth(MString("aaa bbb")));
}

TEST_F(EditFixture, AreasTooNarrowForOneCharacterStillEnd)
{
    MEdit* edit = Make(MString("wide words here"), true);
    Place(edit, 1, 60); // nothing fits: one character per line
    // The text has 15 characters, blanks included, and each gets a line of its own. A wrap that
    // insisted on fitting a character before moving on would not end.
    EXPECT_EQ(edit->GetLines().size(), 15u);
    EXPECT_EQ(edit->GetLines()[3], (MEditLine{3, 1}));
    edit->size = MSize{0, 60};
    edit->UpdatePosition();
    // With no width at all the table falls back to a single empty line, although the text is still
    // there.
    EXPECT_EQ(edit->GetLines(), Lines({{0, 0}}));

    // Taller than its lines: the vertical bar shows, disabled.
    Place(edit, 300, 200);
    EXPECT_TRUE(edit->GetVerticalScrollBar()->Is(MControl::Visible));
    EXPECT_FALSE(edit->GetVerticalScrollBar()->Is(MControl::Enabled));
}

TEST_F(EditFixture, SetTextComparesExactlyAndTheLimitsCut)
{
    MEdit* edit = Make(MString("cafe"), false);
    edit->SetCursorPos(4);
    edit->SetText(U(u"caf\u00e9"));
    EXPECT_TRUE(edit->GetText() == U(u"caf\u00e9")); // accents count
    edit->SetText(MString("CAFE"));
    EXPECT_EQ(Str(edit->GetText()), "CAFE"); // and so does case
    // The caret stays at 4 because each text set so far has four characters.
    EXPECT_EQ(edit->GetCursorPos(), 4);

    edit->SetText(MString("abcdef"));
    edit->SetCursorPos(6);
    // Lowering the limit cuts the text already there, and the caret at 6 has to come back inside
    // the three characters left.
    edit->SetMaxLength(3);
    EXPECT_EQ(Str(edit->GetText()), "abc");
    EXPECT_LE(edit->GetCursorPos(), 3);
    Type(edit, "x"); // at the maximum: ignored
    EXPECT_EQ(Str(edit->GetText()), "abc");
}

TEST_F(EditFixture, CaretKeysAndSelections)
{
    struct Case
    {
        const char* text;
        int32_t from;
        int32_t key;
        uint8_t state;
        int32_t caret;
    };
    // Ctrl+Left stops at the start of a word, 7 to 4 to 0, and Ctrl+Right at the end of one, 0 to
    // 3 to 7. With two blanks, Ctrl+Left from 5 stops at 4, between them. Left at position 0 moves
    // nothing but is still taken.
    const Case cases[] = {
        {"foo bar", 7, MVirtualKey::Left, MInputEvent::Ctrl, 4},
        {"foo bar", 4, MVirtualKey::Left, MInputEvent::Ctrl, 0},
        {"foo bar", 0, MVirtualKey::Right, MInputEvent::Ctrl, 3},
        {"foo bar", 3, MVirtualKey::Right, MInputEvent::Ctrl, 7},
        {"foo  bar", 5, MVirtualKey::Left, MInputEvent::Ctrl, 4},
        {"foo bar", 0, MVirtualKey::End, 0, 7},
        {"foo bar", 5, MVirtualKey::Home, 0, 0},
        {"foo bar", 0, MVirtualKey::Left, 0, 0},
    };
    MEdit* edit = Make(MString(), false);
    for (const Case& c : cases)
    {
        edit->SetText(MString::FromCString(c.text));
        edit->SetCursorPos(c.from);
        EXPECT_EQ(KeyDown(edit, c.key, c.state), 1);
        EXPECT_EQ(edit->GetCursorPos(), c.caret) << c.text << " from " << c.from << " key " << c.key;
    }

    edit->SetText(MString("abcdef"));
    KeyDown(edit, MVirtualKey::Home);
    KeyDown(edit, MVirtualKey::Right);
    KeyDown(edit, MVirtualKey::Right, MInputEvent::Shift);
    KeyDown(edit, MVirtualKey::Right, MInputEvent::Shift);
    int32_t first = 0, last = 0;
    edit->GetSelection(first, last);
    EXPECT_EQ(first, 1);
    // The last index is included: the caret went from 1 to 3, which selects the characters 1 and
    // 2.
    EXPECT_EQ(last, 2);
    KeyDown(edit, MVirtualKey::Left);
    // A plain arrow drops the selection and goes to its end on that side. Left lands on 1, and
    // Right, tried below, on 3 and not on 4.
    EXPECT_EQ(edit->GetCursorPos(), 1);
    EXPECT_FALSE(edit->HasSelection());
    KeyDown(edit, MVirtualKey::Right, MInputEvent::Shift);
    KeyDown(edit, MVirtualKey::Right, MInputEvent::Shift);
    KeyDown(edit, MVirtualKey::Right);
    EXPECT_EQ(edit->GetCursorPos(), 3);

    // Typing replaces the selection; Ctrl+A selects everything and moves the caret to the end.
    KeyDown(edit, 'A', MInputEvent::Ctrl);
    // Ctrl+A leaves the caret behind the last of the six characters, and the "z" typed next
    // replaces them all.
    EXPECT_EQ(edit->GetCursorPos(), 6);
    Type(edit, "z");
    EXPECT_EQ(Str(edit->GetText()), "z");

    // Backspace at 0 changes nothing but still reports an edit.
    Counter changes;
    edit->changeEvent.Connect(&changes, &Counter::Hit);
    edit->SetCursorPos(0);
    EXPECT_EQ(KeyDown(edit, MVirtualKey::Back), 1);
    // The change event is only posted, so without this run the count would still be 0.
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(Str(edit->GetText()), "z");
    EXPECT_EQ(changes.count, 1);
}

// A character outside the basic plane is two code units; the caret and the deleting keys
// treat the pair as one character, so no half of it is ever left behind.
TEST_F(EditFixture, KeysAndPointerStepOverWholeCharacters)
{
    const MString face = U(u"a\U0001F600b"); // a, the pair at 1 and 2, b
    struct Case
    {
        int32_t from;
        int32_t key;
        const char16_t* text;
        int32_t caret;
    };
    // The whole text is four units long, so 4 is its end and 3 is the place just behind the pair.
    // Position 2, between the halves, appears in no case, neither as a start nor as a result.
    const Case cases[] = {
        {3, MVirtualKey::Back, u"ab", 1},
        {1, MVirtualKey::Delete, u"ab", 1},
        {1, MVirtualKey::Right, u"a\U0001F600b", 3},
        {3, MVirtualKey::Left, u"a\U0001F600b", 1},
        {4, MVirtualKey::Back, u"a\U0001F600", 3},
        {0, MVirtualKey::Delete, u"\U0001F600b", 0},
    };
    MEdit* edit = Make(MString(), false);
    for (const Case& c : cases)
    {
        edit->SetText(face);
        edit->SetCursorPos(c.from);
        KeyDown(edit, c.key);
        EXPECT_EQ(edit->GetText(), U(c.text)) << c.from << " key " << c.key;
        EXPECT_EQ(edit->GetCursorPos(), c.caret) << c.from << " key " << c.key;
    }

    // Typed as the desktop delivers it, two code units; one Backspace takes both.
    edit->SetText(MString("x"));
    edit->SetCursorPos(1);
    // The two surrogates of U+1F600 arrive as separate character records, and the edit must join
    // them for deletion although each came alone.
    for (char16_t unit : {char16_t(0xD83D), char16_t(0xDE00)})
    {
        MInputEvent e = Input(MInputEvent::Character);
        e.character = unit;
        edit->OnEvent(e);
    }
    // Length counts code units: the "x" and the two halves.
    ASSERT_EQ(edit->GetText().Length(), 3);
    KeyDown(edit, MVirtualKey::Back);
    EXPECT_EQ(Str(edit->GetText()), "x");

    // No point of the field puts the caret between the two halves.
    edit->SetText(face);
    const MRect area = edit->GetTextRect(edit->clientRect);
    // Tries each pixel column from four left of the text area to its right edge. 2 would be the
    // place between the halves.
    for (int32_t x = area.left - 4; x <= area.right; ++x)
        EXPECT_NE(edit->GetPositionAt(x, area.top + 2), 2) << x;
}

TEST_F(EditFixture, DoubleClickSelectsAWordWithAccentedLetters)
{
    MEdit* edit = Make(U(u"caf\u00e9!"), false);
    const MRect area = edit->GetTextRect(edit->clientRect);
    // One pixel past the width of "caf" falls on the accented letter, so the word search starts
    // from the character it might wrongly treat as a break.
    const int32_t x = area.left + Font(edit).GetTextWidth(MString("caf")) + 1;
    // Events carry window coordinates, so the edit's position in the window is added to the point
    // inside its text area.
    MInputEvent e = Input(MInputEvent::LeftDoubleClick, edit->windowPosition.x + x,
                          edit->windowPosition.y + area.top + 3);
    edit->OnEvent(e);
    int32_t first = 0, last = 0;
    edit->GetSelection(first, last);
    EXPECT_EQ(first, 0);
    // Index 3 is the accented letter, included in the selection, while the exclamation mark at 4
    // is not.
    EXPECT_EQ(last, 3);

    // In centred text a click leaves the caret where it was.
    edit->editFlags |= MEdit::CentredText;
    edit->SetCursorPos(2);
    // The record is reused with another type, so the click falls on the same point near 3. A caret
    // that followed it would leave 2.
    e.type = MInputEvent::LeftDown;
    edit->OnEvent(e);
    EXPECT_EQ(edit->GetCursorPos(), 2);
}

TEST_F(EditFixture, PasteFollowsTheFilterTheLimitAndTheLineMode)
{
    struct Case
    {
        const char* clip;
        bool multi;
        const MCharFilter* filter;
        int32_t maxLength;
        const char* result;
    };
    // The filter runs before the limit: "12a-3" becomes "12-3", and a limit of 3 then keeps "12-".
    // Cutting first would have left only "12". A single-line edit turns a line feed or a tab into
    // a blank, and a multi-line one keeps the line feed.
    const Case cases[] = {
        {"12a-3", false, &MFilterInteger, 100, "12-3"}, {"12a-3", false, &MFilterInteger, 3, "12-"},
        {"a\nb", false, &MFilterAllChars, 100, "a b"},  {"a\tb", false, &MFilterAllChars, 100, "a b"},
        {"a\nb", true, &MFilterAllChars, 100, "a\nb"},
    };
    for (const Case& c : cases)
    {
        MEdit* edit = Make(MString(), c.multi);
        edit->SetFilter(c.filter);
        edit->SetMaxLength(c.maxLength);
        MClipboard::SetText(MString::FromCString(c.clip));
        KeyDown(edit, 'V', MInputEvent::Ctrl);
        EXPECT_EQ(Str(edit->GetText()), c.result) << c.clip;
        EXPECT_EQ(edit->GetCursorPos(), edit->GetText().Length());
    }

    // At the maximum length a paste inserts nothing and reports no edit.
    MEdit* full = Make(MString("abc"), false);
    full->SetMaxLength(3);
    Counter changes;
    full->changeEvent.Connect(&changes, &Counter::Hit);
    MClipboard::SetText(MString("xy"));
    full->Paste();
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(Str(full->GetText()), "abc");
    EXPECT_EQ(changes.count, 0);
}

TEST_F(EditFixture, MaskedAndReadOnlyEditsLimitCopyAndTheMenu)
{
    MEdit* masked = Make(MString("secret"), false);
    masked->SetShownChar('*');
    EXPECT_EQ(Str(masked->GetDisplayText()), "******");
    // A known text put in beforehand, so that a copy from the masked edit would show by replacing
    // it.
    MClipboard::SetText(MString("before"));
    KeyDown(masked, 'A', MInputEvent::Ctrl);
    KeyDown(masked, 'C', MInputEvent::Ctrl);
    EXPECT_EQ(Str(MClipboard::GetText()), "before");

    // Writes the context menu as text: for each entry its value, then + if it is enabled and - if
    // it is not.
    auto items = [](MEdit* edit) {
        MInputEvent up = Input(MInputEvent::RightUp);
        // The right-button release comes first, so that the entries read below reflect the edit's
        // present state.
        edit->OnEvent(up);
        std::string text;
        MPopupMenu* menu = edit->GetContextMenu();
        for (int32_t i = 0; i < menu->GetCount(); ++i)
            text += std::to_string(menu->GetMenuItem(i)->GetValue()) +
                    (menu->GetItem(i)->GetEnabled() ? "+" : "-");
        return text;
    };
    EXPECT_EQ(items(masked), "0-1+2-3+4+");

    MEdit* readOnly = Make(MString("text"), false);
    readOnly->SetReadOnly(true);
    readOnly->SetSelection(0, 2);
    // Read-only mode leaves out entries 1 to 3 altogether, where the masked edit still lists all
    // five and disables two of them.
    EXPECT_EQ(items(readOnly), "0+4+");
    KeyDown(readOnly, 'C', MInputEvent::Ctrl);
    // SetSelection(0, 2) selects two characters, so its second number is not the included last
    // index that GetSelection returns.
    EXPECT_EQ(Str(MClipboard::GetText()), "te");
    Type(readOnly, "x");
    KeyDown(readOnly, MVirtualKey::Back);
    KeyDown(readOnly, MVirtualKey::Delete);
    KeyDown(readOnly, 'V', MInputEvent::Ctrl);
    // Typing, both deleting keys and pasting have each been tried, with a selection present that
    // an edit would have replaced.
    EXPECT_EQ(Str(readOnly->GetText()), "text");
}

TEST_F(EditFixture, DescriptionKeysAndWindowState)
{
    auto read = [&](const char* xml) {
        auto* edit = new MEdit(win, MString("E"), MString(), false);
        MXMLItem node(MString("edit"));
        ParseXML(node, xml);
        edit->ReadDescription(node);
        return edit;
    };
    EXPECT_EQ(read("<edit filter=\"INT\"/>")->GetFilter(), &MFilterInteger);
    EXPECT_EQ(read("<edit filter=\"float\"/>")->GetFilter(), &MFilterDecimal);
    // A filter name that is not known falls back to accepting all characters and raises no error;
    // "INT" above shows that case is ignored.
    EXPECT_EQ(read("<edit filter=\"hex\"/>")->GetFilter(), &MFilterAllChars);
    // An empty value gives 0, the same as having no replacement character.
    EXPECT_EQ(read("<edit showchar=\"\"/>")->GetShownChar(), 0);
    // The limit applies to typing and pasting; a described text is set as it is.
    MEdit* edit = read("<edit text=\"hello\" maxlength=\"4\" cursorpos=\"9\" showchar=\"#x\"/>");
    EXPECT_EQ(Str(edit->GetText()), "hello");
    // The described position 9 is past the end and is brought back to the length of the text, 5.
    EXPECT_EQ(edit->GetCursorPos(), 5);
    // Only the first character of "#x" is used.
    EXPECT_EQ(edit->GetShownChar(), '#');

    MXMLItem state(MString("state"));
    edit->SaveState(state);
    MEdit* other = read("<edit/>");
    other->LoadState(state);
    EXPECT_EQ(Str(other->GetText()), "hello");

    MXMLItem help(MString("help"));
    other->GetHelp(help);
    EXPECT_EQ(Str(help.GetAttributeText(MXMLKey(MString("controlname")), MString())), "Edit");
    EXPECT_EQ(help.GetSubItemCount(), 5);
}

namespace
{
struct EditWindowTest : HeadlessTest
{};
} // namespace

TEST_F(EditWindowTest, TypedKeysReachTheFocusedEditAndEnterItsHandler)
{
    MControl* win = MakeWindow("Form", MSize{300, 100});
    auto* edit = new MEdit(win, MString("Name"), MString(), false);
    edit->position = MPoint{10, 10};
    edit->size = MSize{200, 24};
    auto* second = new MEdit(win, MString("Second"), MString(), false);
    second->position = MPoint{10, 40};
    second->size = MSize{200, 24};
    win->Show();
    system->Pump();
    edit->SetFocus();
    ASSERT_TRUE(edit->HasFocus());
    EXPECT_TRUE(edit->IsCaretShown());
    // The characters go to the window system without naming an edit; the focus set above decides
    // where they arrive.
    for (char16_t c : std::u16string(u"Bass"))
        system->InjectChar(c);
    system->InjectKey(MVirtualKey::Back, true);
    system->Pump();
    EXPECT_EQ(Str(edit->GetText()), "Bas");

    Counter enters;
    edit->onEnter.Connect(&enters, &Counter::Hit);
    system->InjectKey(MVirtualKey::Return, true);
    system->Pump();
    Deliver();
    EXPECT_EQ(enters.count, 1);

    // The caret blinks on the timer and stops with the focus.
    const bool shown = edit->IsCaretShown();
    system->Advance(200);
    EXPECT_NE(edit->IsCaretShown(), shown);
    second->SetFocus();
    EXPECT_FALSE(edit->IsCaretShown());
    // Checked besides the caret, since a hidden caret could also be just the dark half of a blink
    // with the timer still running.
    EXPECT_FALSE(edit->IsRunning());
}

TEST_F(EditFixture, ComboEditsOfferTheirDescribedValues)
{
    auto* combo = new MComboEdit(win, MString("C"), MString());
    MXMLItem node(MString("comboedit"));
    ParseXML(node, "<comboedit><items><item text=\"Low\"/><item text=\"Mid\"/><item text=\"High\"/></items>"
                   "</comboedit>");
    combo->ReadDescription(node);
    MPopupMenuList* menu = combo->GetMenu();
    ASSERT_EQ(menu->GetCount(), 3);
    EXPECT_EQ(Str(static_cast<MComboEditItem*>(menu->GetMenuItem(1))->GetValueText()), "Mid");
    EXPECT_NE(combo->GetKeyboardButton(), nullptr); // beside the menu button
    EXPECT_NE(combo->GetMenuButton(), nullptr);

    // Down opens the menu; choosing "Mid" sets the text without a change event.
    Counter changes;
    combo->changeEvent.Connect(&changes, &Counter::Hit);
    EXPECT_EQ(KeyDown(combo, MVirtualKey::Down), 1);
    EXPECT_TRUE(menu->Is(MControl::Visible));
    MInputEvent up = Input(MInputEvent::KeyUp, 0, 0, 0, MVirtualKey::Down);
    // The release of the key that opened the menu is taken as well and goes no further.
    EXPECT_EQ(combo->OnEvent(up), 1);
    menu->Choose(1);
    // The text is read only after the window system and the event queue have both run, as the
    // choice may not be complete when Choose returns.
    system->Pump();
    Deliver();
    EXPECT_EQ(Str(combo->GetText()), "Mid");
    EXPECT_EQ(changes.count, 0);

    // A dismissed menu leaves the text; a value that differs only in accents replaces it.
    combo->ShowMenu();
    menu->Dismiss();
    system->Pump();
    Deliver();
    EXPECT_EQ(Str(combo->GetText()), "Mid");
    MStringArray accented;
    accented.Add(U(u"M\u00efd"));
    // Replaces the three described values, so index 0 is now the accented one. The field still
    // holds the plain "Mid", from which it differs in one letter's accent.
    combo->SetItems(accented);
    combo->ShowMenu();
    menu->Choose(0);
    system->Pump();
    Deliver();
    EXPECT_TRUE(combo->GetText() == U(u"M\u00efd"));

    // Without "items" the node gets an empty one; an item without "text" is refused whole.
    MXMLItem bare(MString("comboedit"));
    combo->ReadDescription(bare);
    // Reading writes to the node here, so a caller's description may have gained an item
    // afterwards.
    EXPECT_NE(bare.GetFirstSubItem(), nullptr);
    EXPECT_EQ(menu->GetCount(), 0);
    MXMLItem broken(MString("comboedit"));
    ParseXML(broken, "<comboedit><items><item text=\"A\"/><item/></items></comboedit>");
    EXPECT_THROW(combo->ReadDescription(broken), MException);
    // The first item was valid, yet it is not in the menu either: a failed read adds nothing.
    EXPECT_EQ(menu->GetCount(), 0);
}

TEST_F(EditFixture, PaintingInvertsTheSelectionAndSkipsAnEmptyUnfocusedField)
{
    MEdit* edit = Make(MString("Hello world"), false, 200, 30);
    // Paints the edit at its own size onto a fresh bitmap of uniform grey 30, so any other value
    // comes from the edit's painting.
    auto paint = [&] {
        MBitmap target(edit->size);
        target.Fill(MColor::FromRGBA(30, 30, 30));
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, edit->size.width - 1, edit->size.height - 1});
        MControlDrawer control(&drawer, MPoint{0, 0}, edit->size, edit, edit->GetVisualState(), 0);
        edit->PaintContent(control);
        // With this environment variable set, each paint is also written as a PNG to the path it
        // names, for looking at the result by eye.
        if (const char* dump = std::getenv("THRUMWELL_DUMP_EDIT"))
            target.SavePNG(MString::FromCString(dump));
        return target;
    };
    // Pixels are stored row by row, so a point is found at y times the width plus x; the point
    // must lie inside the bitmap.
    auto at = [](const MBitmap& b, int32_t x, int32_t y) { return b.GetPixels()[y * b.GetWidth() + x]; };
    edit->SetSelection(0, 5);
    const MBitmap selected = paint();
    const MRect area = edit->GetTextRect(edit->clientRect);
    // The column behind "He" is within the selected "Hello", and the row is one pixel below the
    // top of the text area, near the edge of the line.
    const int32_t inside = area.left + Font(edit).GetTextWidth(MString("He")), y = area.top + 1;
    const int32_t beyond = area.left + Font(edit).GetTextWidth(MString("Hello world")) + 10;
    // Inverting grey 30 gives 225, well above 150, while the column ten pixels past the text keeps
    // a value below 60.
    EXPECT_GT(at(selected, inside, y).r, 150); // the dark background inverted
    EXPECT_LT(at(selected, beyond, y).r, 60);

    edit->SetText(MString());
    const MBitmap empty = paint();
    // Samples every seventh column of that row. An exact 30 means that neither a caret nor a
    // selection was painted there.
    for (int32_t x = 0; x < empty.GetWidth(); x += 7)
        EXPECT_EQ(at(empty, x, y).r, 30);
}
