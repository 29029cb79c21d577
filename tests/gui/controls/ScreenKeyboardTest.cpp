// The on-screen keyboard: key blocks by the edit's filter, capitals from the text before the
// caret, special keys, and the popup that hands its text back to the edit.

#include "ControlsFixture.h"
#include "HeadlessFixture.h"

#include "gui/controls/dialogs/MScreenKeyboard.h"
#include "gui/controls/edit/MEdit.h"
#include "support/TextAndStreams.h"

using namespace thrumwell::test;

namespace
{
// Tests either build a keyboard directly with a filter or let an edit create one, which then types
// into that edit.
struct KeyboardFixture : HeadlessTest
{
    void SetUp() override
    {
        HeadlessTest::SetUp();
        win = MakeWindow("Form", MSize{600, 300});
    }
    // Looks at direct children only and returns the first with this id, or null. The filter test
    // relies on the null to tell that a key block was not built.
    static MControl* Child(MControl* parent, const char* id)
    {
        for (MControl* c : parent->GetChildren())
            if (Str(c->GetId()) == id)
                return c;
        return nullptr;
    }
    // Clicks a key and delivers the posted events, so the edit is up to date before the next key.
    // The flag tells special keys from characters, whose numbers can coincide: on Windows the
    // Delete key and '.' are both 46. A missing key ends only this helper, not the calling test.
    void Tap(MScreenKeyboard* keyboard, int32_t code, bool special = false)
    {
        MScreenKey* key = keyboard->FindKey(code, special);
        ASSERT_NE(key, nullptr) << code;
        key->Click(MPoint{});
        Deliver();
    }
    MControl* win = nullptr;
};
} // namespace

TEST_F(KeyboardFixture, KeyBlocksFollowTheFilter)
{
    struct Case
    {
        const MCharFilter* filter;
        bool letters;
        bool pointEnabled;
    };
    const Case cases[] = {{&MFilterInteger, false, false}, {&MFilterDecimal, false, true}, {nullptr, true, true}};
    for (const Case& c : cases)
    {
        // The keyboard is a local, so each round destroys its own before the next one is built,
        // and well before the window goes.
        MScreenKeyboard keyboard(win, MString("K"), c.filter, false);
        EXPECT_EQ(Child(&keyboard, "Letters") != nullptr, c.letters);
        MControl* numbers = Child(&keyboard, "Numbers");
        ASSERT_NE(numbers, nullptr);
        // Standing alone, the number block asks for a width of at least 150; next to the letters
        // it asks for none.
        EXPECT_EQ(numbers->minimalClientSize.width, c.letters ? 0 : 150);
        // The point key exists under every filter and is merely disabled where the filter refuses
        // it, so the result of FindKey can be used directly here.
        EXPECT_EQ(keyboard.FindKey('.')->Is(MControl::Enabled), c.pointEnabled);
        EXPECT_TRUE(keyboard.FindKey('-')->Is(MControl::Enabled));
        EXPECT_TRUE(keyboard.FindKey('0')->Is(MControl::Enabled));
        EXPECT_EQ(keyboard.FindKey(MVirtualKey::Tab, true), nullptr); // single-line
        EXPECT_EQ(keyboard.FindKey(MVirtualKey::Return, true), nullptr);
        EXPECT_NE(keyboard.FindKey(MVirtualKey::Delete, true), nullptr);
    }
}

TEST_F(KeyboardFixture, LettersAreCapitalsAtTheStartAndAfterASentence)
{
    auto* edit = new MEdit(win, MString("E"), MString(), false);
    MScreenKeyboard* keyboard = edit->CreateKeyboard(win);
    // Letter keys are named by their capital code, and the case comes from the text before the
    // caret. Q follows nothing and stays a capital, W follows a letter and becomes small, E
    // follows ". " and is a capital again.
    Tap(keyboard, 'Q');
    Tap(keyboard, 'W');
    Tap(keyboard, '.');
    Tap(keyboard, ' ');
    Tap(keyboard, 'E');
    EXPECT_EQ(Str(edit->GetText()), "Qw. E");

    edit->SetText(MString("Hi. there"));
    // Position 4 is just after "Hi. ", where a sentence starts. Position 6 is inside "there", so
    // the letter is small.
    edit->SetCursorPos(4);
    EXPECT_EQ(keyboard->CharacterFor('X'), 'X');
    edit->SetCursorPos(6);
    EXPECT_EQ(keyboard->CharacterFor('X'), 'x');
    keyboard->autoCapitals = false;
    EXPECT_EQ(keyboard->CharacterFor('X'), 'x');
    // The caret is still inside the word and automatic capitals are off, so only caps can produce
    // the capital.
    keyboard->caps = true;
    EXPECT_EQ(keyboard->CharacterFor('X'), 'X');

    // Backspace and Delete arrive as keys.
    edit->SetCursorPos(9);
    Tap(keyboard, MVirtualKey::Back, true);
    EXPECT_EQ(Str(edit->GetText()), "Hi. ther");
    edit->SetCursorPos(0);
    Tap(keyboard, MVirtualKey::Delete, true);
    EXPECT_EQ(Str(edit->GetText()), "i. ther");
}

TEST_F(KeyboardFixture, MultiLineKeyboardsHaveTabAndEnter)
{
    auto* edit = new MEdit(win, MString("E"), MString("a"), false);
    // The edit is multi-line before its keyboard is created, and so the keyboard has the Return
    // and Tab keys that a single-line one lacks.
    edit->SetMultiLine(true);
    edit->SetCursorPos(1);
    MScreenKeyboard* keyboard = edit->CreateKeyboard(win);
    Tap(keyboard, MVirtualKey::Return, true);
    Tap(keyboard, MVirtualKey::Tab, true);
    EXPECT_EQ(Str(edit->GetText()), "a\n\t");
}

// The popup types into an edit of its own that starts with the same text. The original keeps its
// text until the popup closes, then reports one change and one enter for the whole session,
// however many keys were tapped.
TEST_F(KeyboardFixture, ThePopupHandsTheTypedTextBackWhenItCloses)
{
    auto* edit = new MEdit(win, MString("Name"), MString("ab"), true);
    edit->position = MPoint{10, 10};
    edit->size = MSize{200, 24};
    win->Show();
    system->Pump();
    Counter changes, enters;
    edit->changeEvent.Connect(&changes, &Counter::Hit);
    edit->onEnter.Connect(&enters, &Counter::Hit);
    edit->ShowKeyboard(nullptr);
    system->Pump();
    MEdit* copy = edit->GetKeyboardPopupEdit();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Str(copy->GetText()), "ab");
    EXPECT_EQ(copy->GetFontIndex(), edit->GetFontIndex());
    auto* keyboard = static_cast<MScreenKeyboard*>(edit->GetKeyboardPopup());
    EXPECT_TRUE(keyboard->Is(MControl::Visible));
    // The caret goes behind "ab", so the letter is appended, and as it follows a letter it comes
    // out small.
    copy->SetCursorPos(2);
    Tap(keyboard, 'C');
    EXPECT_EQ(Str(edit->GetText()), "ab"); // not yet
    keyboard->EndModal(2);                 // the Close button's result
    system->Pump();
    Deliver(); // the closed event
    // A second delivery is needed because the handler of the closed event posts further events
    // during the first.
    Deliver(); // what the edit posts
    EXPECT_EQ(Str(edit->GetText()), "abc");
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(enters.count, 1);
}
