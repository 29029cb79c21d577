// Message boxes and text entry dialogs are shown modally over an owner window and answer later:
// the call returns at once, the answer of every way out of each box, the forced cursor while a
// box is shown, the answer dropped when the owner goes first, and the texts that come back only
// on OK.

#include "ElementsFixture.h"
#include "support/GoldenImage.h"
#include "support/gui/RecordingGUIServices.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/dialogs/MInformationViewer.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "gui/elements/dialogs/MValueEntry.h"
#include "gui/styles/MTexturedStyle.h"

using namespace thrumwell::test;

namespace
{

// The first three values double as button indices, because LeaveBy casts them for GetButton; they
// must stay first and in this order. The edit dialog tests read Button0 as OK and Button1 as
// Cancel.
enum Exit
{
    Button0,
    Button1,
    Button2,
    EnterKey,
    EscapeKey,
    CloseButton,
    DesktopClose,
};

} // namespace

// LeaveBy only queues the steps. A test calls it first, then opens its box, then lets PlaySteps
// carry the steps out, and afterwards reads what they noted in the members.
class DialogsTest : public ElementsTest
{
protected:
    // One modal run left by the given way; the Escape that does not end a box is followed by
    // the close button, so the run ends either way.
    void LeaveBy(Exit exit)
    {
        // The exit is captured by value, since LeaveBy has returned by the time the step runs.
        Steps({[this, exit] {
                   auto* box = Front<MMessageBox>();
                   ASSERT_NE(box, nullptr);
                   // Cursor and title are copied into members now, because the box is gone by the
                   // time the test checks them.
                   seenCursor = Manager().forcedCursor;
                   seenTitle = Native(box).title;
                   switch (exit)
                   {
                   case Button0:
                   case Button1:
                   case Button2:
                       box->GetButton(int32_t(exit))->Click(MPoint{});
                       break;
                   case EnterKey:
                       system->InjectKey(MVirtualKey::Return, true);
                       system->InjectKey(MVirtualKey::Return, false);
                       break;
                   case EscapeKey: {
                       // The focused default button hands Escape on to the box.
                       bool buttonFocused = false;
                       // GetButton gives null past the last button, which ends the loop for boxes
                       // with any number of buttons.
                       for (int32_t i = 0; box->GetButton(i); ++i)
                           buttonFocused = buttonFocused || box->GetButton(i)->HasFocus();
                       EXPECT_TRUE(buttonFocused);
                       system->InjectKey(MVirtualKey::Escape, true);
                       system->InjectKey(MVirtualKey::Escape, false);
                       break;
                   }
                   case CloseButton:
                       box->OnCloseButton();
                       break;
                   case DesktopClose:
                       // The window manager's close, as the window system delivers it.
                       system->InjectClose(box);
                       break;
                   }
               },
               [this] {
                   // A box still in front here was not ended by the first step. It is counted and
                   // then closed, so an ignored Escape shows up as stillOpen 1 and as the answer
                   // that closing gives.
                   if (auto* box = Front<MMessageBox>())
                   {
                       ++stillOpen;
                       box->OnCloseButton();
                   }
               },
               [] {}});
    }
    // The start value differs from the cursor the test expects, so a step that never ran cannot
    // pass for a right one.
    int32_t seenCursor = 99;
    MString seenTitle;
    int32_t stillOpen = 0;
};

TEST_F(DialogsTest, EveryBoxAnswersEachWayOut)
{
    struct Case
    {
        const char* name;
        Exit exit;
        int32_t expected;
        bool escapeIgnored;
    };
    // AskQuestion (yes default): Yes 1, No 0; Enter presses Yes; Escape is ignored, closing is no.
    for (Case c : {Case{"yes", Button0, 1, false}, Case{"no", Button1, 0, false},
                   Case{"enter", EnterKey, 1, false}, Case{"escape", EscapeKey, 0, true},
                   Case{"close", CloseButton, 0, false}, Case{"desktop", DesktopClose, 0, false}})
    {
        SCOPED_TRACE(c.name);
        stillOpen = 0;
        // The way out has to be queued before the box is opened, as PlaySteps only plays what is
        // already there.
        LeaveBy(c.exit);
        // Yes is stored as 1 and no as 0, so -1 still means that no answer has come.
        int32_t answer = -1;
        MMessageBox::AskQuestion(owner, MCaptionRef(MString("Really?"), 24), true,
                                 [&](bool yes) { answer = yes ? 1 : 0; });
        EXPECT_EQ(answer, -1) << "the call returns before the answer";
        EXPECT_NE(Front<MMessageBox>(), nullptr);
        PlaySteps();
        EXPECT_EQ(answer, c.expected);
        // For the escape case the first step leaves the box open, the second counts it and closes
        // it, and the answer is therefore 0 with stillOpen 1. All other ways end the box in the
        // first step.
        EXPECT_EQ(stillOpen, c.escapeIgnored ? 1 : 0);
        EXPECT_EQ(seenTitle, MString("Question"));
        EXPECT_EQ(Front<MMessageBox>(), nullptr) << "the box is gone after its answer";
    }
    // No as default: Enter answers no.
    LeaveBy(EnterKey);
    int32_t answer = -1;
    // Only the default changes against the loop above: the same Enter key now presses No, so the
    // answer is 0.
    MMessageBox::AskQuestion(owner, MCaptionRef(MString("Really?"), 24), false,
                             [&](bool yes) { answer = yes ? 1 : 0; });
    PlaySteps();
    EXPECT_EQ(answer, 0);

    // Three buttons: 1, 2, 3; Escape and closing give 2; Enter presses the default index.
    for (Case c : {Case{"first", Button0, 1, false}, Case{"second", Button1, 2, false},
                   Case{"third", Button2, 3, false}, Case{"escape", EscapeKey, 2, false},
                   Case{"close", CloseButton, 2, false}, Case{"desktop", DesktopClose, 2, false},
                   Case{"enter", EnterKey, 3, false}})
    {
        SCOPED_TRACE(c.name);
        stillOpen = 0;
        LeaveBy(c.exit);
        // Answers run from 1 to 3, so 0 means that none came.
        int32_t button = 0;
        // The default is given as an index from 0 while the answer counts from 1. Index 2 is the
        // third button, Discard, so Enter answers 3. Escape and closing answer 2, which is Cancel
        // in this order of captions.
        MMessageBox::AskWithButtons(owner, MCaptionRef(MString("Save?"), 24), MCaptionRef(MString("Save"), 24),
                                    MCaptionRef(MString("Cancel"), 24), MCaptionRef(MString("Discard"), 24), 2,
                                    [&](int32_t b) { button = b; }, MString("Closing"));
        PlaySteps();
        EXPECT_EQ(button, c.expected);
        // Unlike the yes and no question, a box with three buttons is ended by Escape itself, so
        // no way out needs the second step.
        EXPECT_EQ(stillOpen, 0);
        EXPECT_EQ(seenTitle, MString("Closing"));
    }

    // Error and information boxes end on Close, Escape or the close button.
    for (Exit exit : {Button0, EscapeKey, CloseButton, DesktopClose})
    {
        // The count is cleared once for both boxes of the round, so it has to stay 0 through the
        // error box and the information box alike.
        stillOpen = 0;
        LeaveBy(exit);
        MMessageBox::ShowError(owner, MCaptionRef(MString("Disk full."), 24));
        PlaySteps();
        EXPECT_EQ(stillOpen, 0);
        EXPECT_EQ(seenTitle, MString("Error"));
        LeaveBy(exit);
        MMessageBox::ShowInformation(owner, MCaptionRef(MString("Done."), 24));
        PlaySteps();
        EXPECT_EQ(stillOpen, 0);
        EXPECT_EQ(seenTitle, MString("Information"));
    }
}

TEST_F(DialogsTest, TheBoxWrapsItsOwnCopyOfTheTextAndKeepsItsWidthInBounds)
{
    MCaptionRef text(MString("Short"), 24);
    // The last two arguments are the number of buttons and the index of the default one: the
    // checks below find buttons 0 and 1, the default flag on button 1, and null for index 2.
    MMessageBox box(owner, MString("T"), text, MCaptionRef(), 2, 1);
    EXPECT_EQ(text.Get()->m_textLayoutFlags, 24); // the caller's caption is untouched
    // The box changes the layout flags of the caption it shows. Doing that on the caller's object
    // would alter every other place that shows it, so the caption must be a copy.
    MCaptionRef shown = box.GetInfo()->GetCaptionRef();
    EXPECT_EQ(shown.Get()->m_textLayoutFlags, 8);
    EXPECT_EQ(shown.Get()->m_contentPlacement, 0);
    // A short text does not shrink the text area below this width.
    EXPECT_EQ(box.GetInfo()->minimalClientSize.width, 150);
    EXPECT_EQ(box.GetButton(0)->GetId(), MString("Button0"));
    EXPECT_NE(box.GetButton(1)->lookFlags & MButton::DefaultButton, 0);
    EXPECT_EQ(box.GetButton(0)->lookFlags & MButton::DefaultButton, 0);
    EXPECT_EQ(box.GetButton(2), nullptr);

    // 400 times five characters make one line of 2000 without a break, far more than the widest
    // box can show unwrapped.
    MString longText;
    for (int i = 0; i < 400; ++i)
        longText.Append(MString("word "));
    MMessageBox wide(owner, MString("T"), MCaptionRef(longText, 24), MCaptionRef(), 1, 0);
    // The limit is scaled by the box itself, so the check holds whatever scale the window uses.
    EXPECT_LE(wide.size.width, wide.ScaleX(800));
}

TEST_F(DialogsTest, TheForcedCursorIsNormalWhileABoxIsShownAndBackWhenItGoes)
{
    Manager().forcedCursor = 1; // a long operation shows the wait cursor
    LeaveBy(Button0);
    MMessageBox::ShowInformation(owner, MCaptionRef(MString("x"), 24));
    PlaySteps();
    // The step noted -1, no forced cursor, while the box was up. The wait cursor returns only
    // after the box has gone.
    EXPECT_EQ(seenCursor, -1);
    EXPECT_EQ(Manager().forcedCursor, 1);

    // A box whose owner goes first: closed without its answer, the cursor back as well.
    MControl* other = MakeWindow("Other", MSize{200, 100});
    other->Show();
    system->Pump();
    bool answered = false;
    // No steps are queued for this box. It is left open on purpose, so that its owner can be
    // destroyed under it.
    MMessageBox::AskQuestion(other, MCaptionRef(MString("x"), 24), true, [&](bool) { answered = true; });
    system->Pump();
    EXPECT_EQ(Manager().forcedCursor, -1);
    // The windows list owns the window, so erasing its entry destroys it, and other must not be
    // used afterwards. The loop stops right after the erase because the iterator is no longer
    // valid.
    for (auto it = windows.begin(); it != windows.end(); ++it)
        if (it->get() == other)
        {
            windows.erase(it);
            break;
        }
    system->Pump();
    // Losing the owner is not the same as answering no: the callback must not run at all, yet the
    // saved cursor has to come back.
    EXPECT_FALSE(answered);
    EXPECT_EQ(Front<MMessageBox>(), nullptr);
    EXPECT_EQ(Manager().forcedCursor, 1);
    bool texted = false;
    // An edit dialog follows the same cursor rule. Here it is opened and closed by hand instead of
    // through queued steps.
    MEditDialog::Ask(owner, MString("T"), MString("a"), [&](const MString&) { texted = true; });
    system->Pump();
    EXPECT_EQ(Manager().forcedCursor, -1);
    Front<MEditDialog>()->OnCloseButton();
    system->Pump();
    EXPECT_FALSE(texted) << "closed is no OK";
    EXPECT_EQ(Manager().forcedCursor, 1);

    // Nested scopes unwind to what each saved.
    {
        // The outer scope saves 1. The 6 set inside it is what the inner scope saves, so leaving
        // the inner one gives 6 and leaving the outer one gives 1 again, whatever was set between.
        MNormalCursorScope outer(owner);
        Manager().forcedCursor = 6;
        {
            MNormalCursorScope inner(owner);
            EXPECT_EQ(Manager().forcedCursor, -1);
        }
        EXPECT_EQ(Manager().forcedCursor, 6);
    }
    EXPECT_EQ(Manager().forcedCursor, 1);
    // The wait cursor set at the top is taken back so that it does not outlast the test.
    Manager().forcedCursor = -1;
}

// The two rounds press the first and the second button of the same viewer, and only the first may
// answer true.
TEST_F(DialogsTest, TheTextViewerAnswersItsFirstButtonAndTakesTheCallersCaptions)
{
    for (int32_t which : {0, 1})
    {
        std::vector<std::string> captions;
        Steps({[&, which] {
                   auto* viewer = Front<MInformationViewer>();
                   ASSERT_NE(viewer, nullptr);
                   EXPECT_EQ(viewer->minimalClientSize.width, 500);
                   std::vector<MButton*> buttons;
                   // The buttons are picked out in child order, so the indices used below rely on
                   // Find being added before Cancel.
                   for (MControl* child : viewer->GetChildren())
                       if (auto* b = dynamic_cast<MButton*>(child))
                           buttons.push_back(b);
                   // An ASSERT in a step leaves only the step, not the test. The result would then
                   // stay -1 and fail the check after PlaySteps.
                   ASSERT_EQ(buttons.size(), 2u);
                   for (MButton* b : buttons)
                       captions.push_back(Str(b->GetCaptionRef().GetText()));
                   buttons[size_t(which)]->Click(MPoint{});
               },
               [] {}});
        int32_t result = -1;
        // The second caption is left empty, and the viewer then shows its standard "Cancel" beside
        // the caller's "Find".
        MMessageBox::ShowTextViewer(owner, MCaptionRef(MString("missing.wav"), 24), MString("Missing resources"),
                                    true, MCaptionRef(MString("Find"), 24), MCaptionRef(),
                                    [&](bool ok) { result = ok ? 1 : 0; });
        PlaySteps();
        EXPECT_EQ(result, which == 0 ? 1 : 0);
        EXPECT_EQ(captions, (std::vector<std::string>{"Find", "Cancel"}));
    }
}

TEST_F(DialogsTest, TheFrameworksQuestionsGoThroughTheServices)
{
    // The recording services stand in for real boxes: they note each question and answer it from
    // answerYes. They are taken by reference from a shared accessor, hence the Reset at both ends
    // of the test.
    MRecordingGUIServices& services = TestGUIServices();
    services.Reset();
    MControl* app = MakeWindow("App", MSize{200, 100});
    app->SetFlag(MControl::AskBeforeClosing, true);
    app->Show();
    system->Pump();
    // Not held back, the answer no comes during RequestClose, so the window can be checked
    // straight away.
    services.answerYes = false;
    app->RequestClose();
    EXPECT_EQ(services.Last("AskQuestion"), MString("Are you sure you want to close the application?"));
    EXPECT_TRUE(app->Is(MControl::Visible)) << "no: it stays";
    // With answers held, RequestClose returns with the question still open. The window may hide
    // only when AnswerPending delivers the yes.
    services.holdAnswers = true;
    services.answerYes = true;
    app->RequestClose();
    EXPECT_TRUE(app->Is(MControl::Visible)) << "nothing closes before the answer";
    services.AnswerPending();
    EXPECT_FALSE(app->Is(MControl::Visible));
    services.Reset();
}

// Works like DialogsTest, with steps queued before the dialog opens, but types first and leaves
// second. What the editor showed before leaving is kept in shownText.
class EditDialogTest : public ElementsTest
{
protected:
    // Types into the running dialog's editor, then leaves it by the exit.
    void TypeAndLeave(const char* typed, const char* info, Exit exit)
    {
        // The pointers typed and info are copied, not their characters, so callers must pass
        // strings that outlive PlaySteps; the tests pass literals.
        Steps({[=, this] {
                   auto* dialog = Front<MEditDialog>();
                   ASSERT_NE(dialog, nullptr);
                   seenId = dialog->GetId();
                   // Each char is widened to one UTF-16 unit, which is right for plain ASCII text
                   // only. An empty string types nothing.
                   for (const char* p = typed; *p; ++p)
                       system->InjectChar(char16_t(*p));
               },
               [=, this] {
                   auto* dialog = Front<MEditDialog>();
                   ASSERT_NE(dialog, nullptr);
                   // The text is read before any exit is taken, since the dialog may be gone
                   // afterwards.
                   shownText = dialog->GetEditor()->GetText();
                   // The notes are set directly and not typed. A null info, or a dialog without an
                   // information field, skips this.
                   if (info && dialog->GetInfoEditor())
                       dialog->GetInfoEditor()->SetText(MString::FromCString(info));
                   switch (exit)
                   {
                   case Button0:
                       dialog->GetOkButton()->Click(MPoint{});
                       break;
                   case Button1:
                       dialog->GetCancelButton()->Click(MPoint{});
                       break;
                   case EnterKey:
                       system->InjectKey(MVirtualKey::Return, true);
                       system->InjectKey(MVirtualKey::Return, false);
                       break;
                   case EscapeKey:
                       system->InjectKey(MVirtualKey::Escape, true);
                       system->InjectKey(MVirtualKey::Escape, false);
                       break;
                   // Every other value of Exit ends up here as well, so Button2 and DesktopClose
                   // would also use the close button.
                   default:
                       dialog->OnCloseButton();
                       break;
                   }
               },
               [] { Deliver(); }, // the posted Enter of the edit field, as the GUI timer delivers it
               [] {}});
    }
    MString seenId, shownText;
};

TEST_F(EditDialogTest, TheTextChangesOnlyOnOkAndTypingReplacesTheInitialText)
{
    struct Case
    {
        const char* name;
        Exit exit;
        bool accepted;
    };
    for (Case c : {Case{"ok", Button0, true}, Case{"enter", EnterKey, true}, Case{"cancel", Button1, false},
                   Case{"escape", EscapeKey, false}, Case{"close", CloseButton, false}})
    {
        SCOPED_TRACE(c.name);
        MString text("Old name");
        TypeAndLeave("New", nullptr, c.exit);
        bool accepted = false;
        // The callback is the only place that writes text, so an unchanged text proves that it was
        // not called.
        MEditDialog::Ask(owner, MString("Create new preset"), text, [&](const MString& typed) {
            accepted = true;
            text = typed;
        });
        PlaySteps();
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(seenId, MString("EditDialog"));
        // Had the initial text not been selected, the typed letters would have been added to it
        // instead of replacing it.
        EXPECT_EQ(shownText, MString("New")); // the whole text was selected
        EXPECT_EQ(text, c.accepted ? MString("New") : MString("Old name"));
    }
    // OK with nothing typed stores the same text.
    MString same;
    // No key is typed, so OK must hand back the initial text and not an empty one.
    TypeAndLeave("", nullptr, Button0);
    MEditDialog::Ask(owner, MString("T"), MString("Keep"), [&](const MString& typed) { same = typed; });
    PlaySteps();
    EXPECT_EQ(same, MString("Keep"));
}

TEST_F(EditDialogTest, WithInfoBothTextsChangeTogetherOrNeither)
{
    for (Exit exit : {Button0, Button1, EscapeKey})
    {
        MString name("Preset"), info("Old notes");
        TypeAndLeave("Lead", "New notes", exit);
        bool ok = false;
        // Both texts arrive in one call, so there is no state in which only one of them has
        // changed. After Button0 they are "Lead" and "New notes"; after Cancel or Escape both keep
        // their old values.
        MEditDialog::AskWithInfo(owner, MString("Rename preset"), name, MString("Information"), info,
                                 [&](const MString& n, const MString& i) {
                                     ok = true;
                                     name = n;
                                     info = i;
                                 });
        PlaySteps();
        EXPECT_EQ(seenId, MString("EditDialogWithInfo"));
        // Escape counts as Cancel here: of the three exits only Button0 may reach the callback.
        EXPECT_EQ(ok, exit == Button0);
        EXPECT_EQ(name, ok ? MString("Lead") : MString("Preset"));
        EXPECT_EQ(info, ok ? MString("New notes") : MString("Old notes"));
    }
}

// The information field is captioned as the dialog asks: its caption stands above the field
// (an edit's look draws none), and a dialog asked without one shows none.
TEST_F(EditDialogTest, TheInformationFieldShowsItsCaptionAboveIt)
{
    // A named local keeps the style on until the test ends; an unnamed temporary would be gone
    // after this line.
    const TexturedStyleOn textured(root.get(), owner);
    for (const char* caption : {"Information", ""})
    {
        SCOPED_TRACE(caption);
        MEditDialog* shown = nullptr;
        Steps({[] {}, [&, this] {
                   shown = Front<MEditDialog>();
                   ASSERT_NE(shown, nullptr);
                   MControl* label = shown->GetInfoLabel();
                   ASSERT_NE(label, nullptr);
                   // The label exists in both rounds. Without a caption it is hidden, not left
                   // out, so GetInfoLabel may be relied on in either case.
                   EXPECT_EQ(label->Is(MControl::Visible), *caption != 0);
                   if (*caption)
                   {
                       EXPECT_EQ(Str(static_cast<MLabel*>(label)->GetCaptionRef().GetText()), caption);
                       // y grows downwards, so the smaller value is the higher place.
                       EXPECT_LT(label->windowPosition.y, shown->GetInfoEditor()->windowPosition.y)
                           << "above its field";
                       EXPECT_GT(label->GetEffectiveSize().height, 0);
                       MBitmap shot;
                       shown->TakeScreenshot(shot);
                       // The picture is written for looking at and is compared with nothing here.
                       shot.SavePNG(MString::FromCString(RenderOutputPath("edit_dialog_with_info.png").c_str()));
                   }
                   shown->GetCancelButton()->Click(MPoint{});
               }});
        // The callback is empty because this test only looks at the layout and leaves by Cancel.
        MEditDialog::AskWithInfo(owner, MString("Enter the name of the new preset"), MString("Preset 1"),
                                 MString::FromCString(caption), MString("Notes"),
                                 [](const MString&, const MString&) {});
        PlaySteps();
    }
}

TEST_F(EditDialogTest, LayoutsOfTheThreeModes)
{
    MEditDialog single(owner, MString("EditDialog"), MString(), MString("abc"), true, nullptr, true,
                       MEditDialog::SingleLine, false);
    EXPECT_EQ(single.GetCaptionType(), 0); // an empty title: no caption bar
    // Without a caption bar there is nothing to drag by, so the dialog must be movable and must
    // not limit moving to its caption.
    EXPECT_TRUE(single.Is(MControl::Movable));
    EXPECT_FALSE(single.Is(MControl::MoveByCaptionOnly));
    EXPECT_EQ(single.GetEditor()->GetShownChar(), u'#');
    EXPECT_FALSE(single.GetEditor()->IsMultiLine());
    // The on-screen keys take the client area in single line mode. The multi line dialog below has
    // none, and GetKeyboard gives null there.
    EXPECT_EQ(single.GetClientControl(), single.GetKeyboard());
    ASSERT_NE(single.GetCancelButton(), nullptr);
    // The same results as in any OK and Cancel row, so a caller can treat 1 as accepted for all
    // dialogs.
    EXPECT_EQ(single.GetCancelButton()->modalValue, 2);
    EXPECT_EQ(single.GetOkButton()->modalValue, 1);
    EXPECT_TRUE(single.GetEditor()->HasFocus());

    MEditDialog text(owner, MString("EditDialogMultiLine"), MString("Log"), MString("line"), false, nullptr,
                     false, MEditDialog::MultiLine, true);
    EXPECT_TRUE(text.GetEditor()->IsMultiLine());
    EXPECT_TRUE(text.GetEditor()->IsReadOnly());
    // A text that can only be read opens without a selection, while an entry field opens with its
    // whole text selected for replacing.
    EXPECT_FALSE(text.GetEditor()->HasSelection());
    EXPECT_EQ(text.GetKeyboard(), nullptr);
    EXPECT_EQ(text.GetCancelButton(), nullptr);
    // The width follows the screen: a work area 1920 wide gives 480.
    EXPECT_EQ(text.minimalClientSize.width, text.GetWorkAreaSize().width / 4);
    EXPECT_TRUE(text.Is(MControl::SaveWindowSize));
    EXPECT_FALSE(single.Is(MControl::SaveWindowSize));
}

TEST_F(EditDialogTest, AModelessDialogReportsItsTextOnceAndOnlyOnOk)
{
    // The listener is declared before the dialogs and so destroyed after them, which keeps the
    // target valid for as long as a dialog could report to it.
    struct Listener : MEventTarget
    {
        std::vector<MString> texts;
        void OnText(MTextEventPayload* p) { texts.push_back(p->text); }
    } listener;
    // Create gives back a dialog that the test owns. No modal loop runs, so the test moves things
    // on itself with Pump and Deliver.
    std::unique_ptr<MEditDialog> dialog(MEditDialog::Create(owner, MString("Enter new maximum value"),
                                                            MString("10"), &listener, &Listener::OnText));
    system->Pump();
    dialog->GetEditor()->SetText(MString("12"));
    // 1 is the result of the OK button, so this stands for pressing it. The text is checked after
    // Deliver has handed out the queued events.
    dialog->EndModal(1);
    Deliver();
    ASSERT_EQ(listener.texts.size(), 1u);
    EXPECT_EQ(listener.texts[0], MString("12"));

    std::unique_ptr<MEditDialog> second(
        MEditDialog::Create(owner, MString("T"), MString("10"), &listener, &Listener::OnText));
    system->Pump();
    // Closing gives no OK result. The count stays at the 1 left by the first dialog, although both
    // share one listener.
    second->Close();
    Deliver();
    EXPECT_EQ(listener.texts.size(), 1u);
}

TEST_F(EditDialogTest, ADialogForAControlOpensJustBelowIt)
{
    auto make = [this](const char* id, int32_t top) {
        auto* c = new MControl(owner, MString::FromCString(id));
        c->position = MPoint{20, top};
        c->size = MSize{100, 30};
        return c;
    };
    MControl* upper = make("Upper", 20);
    MControl* lower = make("Lower", 70);
    // The two controls get their places in the window only through this layout pass, and the
    // dialogs below are positioned from them.
    owner->InvalidateLayout();
    owner->UpdateLayout();
    MEditDialog first(upper, MString("EditDialog"), MString("T"), MString(), true, nullptr, false,
                      MEditDialog::SingleLine, false);
    MEditDialog second(lower, MString("EditDialog"), MString("T"), MString(), true, nullptr, false,
                       MEditDialog::SingleLine, false);
    // Only the distance between the dialogs is compared, so the owner's place on the screen and
    // the gap below a control drop out. Tops at 20 and 70 put the second dialog 50 lower when
    // nothing is scaled.
    EXPECT_EQ(second.position.y - first.position.y, lower->windowPosition.y - upper->windowPosition.y);
    EXPECT_EQ(first.position.x, second.position.x); // both centred on controls of one column
}

// The windows a desktop sees: a box and a value entry are dialogs of their owner's window and
// keep one size; a window shown in a host's window sits in it, not at the monitor's centre.
TEST_F(DialogsTest, BoxesAreFixedDialogsOfTheirOwnerAndHostedWindowsSitInTheirHost)
{
    const MNativeHandle ownerHandle = system->GetNativeHandle(owner);
    // Shown with ShowNative and not through a modal call, the box stays until the test deletes it.
    // The reference to its native window must not be used after that.
    auto* box =
        new MMessageBox(owner, MString("Box"), MCaptionRef(MString("Saved."), 24), MCaptionRef(), 1, 0);
    box->ShowNative();
    system->Pump();
    const MWindowSystemHeadless::Window& shown = Native(box);
    EXPECT_EQ(shown.transientFor, ownerHandle);
    // Equal limits alone would also hold for a window that never got a real size, so the minimum
    // has to be more than 1 as well.
    EXPECT_GT(shown.minimum.width, 1);
    EXPECT_EQ(shown.minimum, shown.maximum) << "one size";
    delete box;

    MEditDialog* entry = MOpenValueEntry(owner, MString("Enter new value"), MString("1"), nullptr);
    system->Pump();
    EXPECT_EQ(Native(entry).transientFor, ownerHandle);
    delete entry;

    // A window given a host's window lands at its corner, inside the host.
    const MNativeHandle hostTop = system->CreateForeignWindow(MRect{100, 100, 499, 399}, 0, true);
    auto* hosted = new MControl(root.get(), MString("Hosted"));
    hosted->SetFlag(MControl::AutoSaveState, false);
    hosted->CreateWindow(nullptr, MString("Hosted"), 0, MPoint{}, MSize{1, 1}, true);
    // Asking for the centre of the screen is what makes the check count: the host has to win over
    // this flag.
    hosted->SetFlag(MControl::MoveToScreenCentre, true);
    hosted->minimalClientSize = MSize{200, 150};
    hosted->SetHostWindow(hostTop);
    hosted->ShowNative();
    system->Pump();
    const MWindowSystemHeadless::Window& inHost = Native(hosted);
    EXPECT_EQ(inHost.parent, hostTop);
    // Positions inside a host are relative to it, so the corner is 0, 0 and not the 100, 100 where
    // the host itself stands.
    EXPECT_EQ(inHost.bounds.left, 0);
    EXPECT_EQ(inHost.bounds.top, 0);
    // The hosted window goes before the host it sits in.
    delete hosted;
    system->DestroyForeignWindow(hostTop);
}

// Where a window manager decorates windows, a box, a value entry and a text viewer take its
// title bar and drop the drawn one, while a window with its own caption buttons keeps its drawn
// bar and asks for no second one; with no window manager every window keeps its drawn bar.
TEST_F(DialogsTest, BoxesTakeTheDesktopsTitleBarOnlyWhereTheDesktopDecorates)
{
    const TexturedStyleOn textured(root.get(), owner);
    // The windows are opened inside a function, so the helper decides when that happens.
    ExpectDesktopTitleBars([this] {
        auto* box =
            new MMessageBox(owner, MString("Box"), MCaptionRef(MString("Saved."), 24), MCaptionRef(), 1, 0);
        box->ShowNative();
        MEditDialog* entry = MOpenValueEntry(owner, MString("Enter new value"), MString("1"), nullptr);
        auto* viewer = new MInformationViewer(owner, MString("help"), MCaptionRef(MString("Text."), 24),
                                              MString(), false);
        viewer->SetFlag(MControl::AutoSaveState, false);
        viewer->minimalClientSize = MSize{200, 100};
        viewer->ShowNative();
        auto* own = new MControl(root.get(), MString("Drawn"));
        own->SetFlag(MControl::AutoSaveState, false);
        own->CreateWindow(owner, MString("Drawn"), 1, MPoint{}, MSize{1, 1}, false);
        own->minimalClientSize = MSize{100, 50};
        own->ShowNative();
        // The first group is expected to take the desktop's title bar where there is one, the
        // second to keep the drawn bar in any case.
        return OpenedWindows{{box, entry, viewer}, {own}};
    });
}

// A value entry wider than its keys need (its title sets the width): the key blocks share the
// room by their ratios, and the special keys stay at the right edge beside them.
TEST_F(EditDialogTest, AValueEntrysKeysFillItsWidth)
{
    const TexturedStyleOn textured(root.get(), owner);
    // The two filters give different sets of keys. The search below takes a Numbers block, a
    // Letters block or both, so it serves either case.
    const struct
    {
        const MCharFilter* filter;
        const char* picture;
    } cases[] = {{&MFilterDecimal, "value_entry_keys_numbers.png"}, {nullptr, "value_entry_keys_all.png"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.picture);
        const MString title("Enter new value : A rather long name");
        auto* entry = new MEditDialog(owner, MString("EditDialog"), title, MString("0.00%"), true, c.filter, false,
                                      MEditDialog::SingleLine, false);
        entry->ShowNative();
        system->Pump();
        MControl* keyboard = entry->GetKeyboard();
        ASSERT_NE(keyboard, nullptr);
        MControl* special = nullptr;
        // Ends up as the right edge of the block that reaches furthest: with Letters ending at 180
        // and Numbers at 260 it is 260, whichever comes first among the children.
        int32_t blocksRight = 0;
        for (MControl* child : keyboard->GetChildren())
        {
            if (child->GetId() == MString("SpecKeys2"))
                special = child;
            if (child->GetId() == MString("Numbers") || child->GetId() == MString("Letters"))
                blocksRight = std::max(blocksRight, child->windowPosition.x + child->GetEffectiveSize().width);
        }
        ASSERT_NE(special, nullptr);
        MBitmap shot;
        // The picture is taken before the position checks, so a failing layout can be looked at.
        entry->TakeScreenshot(shot);
        shot.SavePNG(MString::FromCString(RenderOutputPath(c.picture).c_str()));
        const int32_t right = keyboard->windowPosition.x + keyboard->GetEffectiveSize().width;
        // Two pixels of slack are allowed: with the keyboard ending at 400 the special keys must
        // reach at least 398.
        EXPECT_GE(special->windowPosition.x + special->GetEffectiveSize().width, right - 2)
            << "the special keys at the right edge";
        // The blocks may end up to 12 pixels before the special keys. With those starting at 300,
        // the furthest block must reach 288 or more.
        EXPECT_GE(blocksRight, special->windowPosition.x - 12) << "no gap before the special keys";
        delete entry;
    }
}

// An error box is as large as its text and its button row: the text's area holds its lines at
// its width and not a row more, it is as wide as the widest line up to 800 units (a longer one
// wraps), and the frame and buttons around it take the same room whatever the text.
TEST_F(DialogsTest, AnErrorBoxIsSizedToItsText)
{
    const TexturedStyleOn textured(root.get(), owner);
    // The first line is already there, so the loop from 2 to 24 brings it to 24 lines with no
    // break at the end. The paragraph becomes 301 words without any break, so it has to wrap.
    std::string many = "Line 1 of a long report.", paragraph = "word";
    for (int i = 2; i <= 24; ++i)
        many += "\nLine " + std::to_string(i) + " of a long report.";
    for (int i = 0; i < 300; ++i)
        paragraph += " word";
    // The one line case must stay first, because the checks after the loop take its line height
    // and its frame as the measure for all others.
    struct Case
    {
        const char* name;
        std::string text;
        int32_t lines; // 0: wrapped, as many as the widest box needs
    } cases[] = {
        {"one_line", "The clipboard holds no settings.", 1},
        {"three_lines",
         "The file \"/home/user/.local/share/Thrumwell/screenshots/Thrumwell Sub Harmonics/shot.png\" could "
         "not be created.\nPermission denied\nChoose another folder.",
         3},
        {"many_lines", many, 24},
        {"wrapped", paragraph, 0},
    };
    struct Seen
    {
        MSize box, text;
        int32_t lineHeight = 0;
    };
    std::vector<Seen> seen;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Steps({[&] {
                   auto* box = Front<MMessageBox>();
                   ASSERT_NE(box, nullptr);
                   MStatic* info = box->GetInfo();
                   // Sizes are copied out while the box is open, as it has gone when the cases are
                   // compared.
                   Seen s{box->GetEffectiveSize(), info->GetEffectiveSize()};
                   // Asks the text control for the height it needs at the width it got. A larger
                   // real height would mean an empty row, a smaller one a cut line.
                   EXPECT_EQ(s.text.height, info->ComputePlasticSize(0, s.text.width))
                       << "the text's lines at its width, no row more or less";
                   EXPECT_LE(s.text.width, box->ScaleX(800));
                   if (c.lines == 0)
                   {
                       EXPECT_EQ(s.text.width, box->ScaleX(800)) << "a long line wraps at the widest box";
                   }
                   // A wrapped text has no known number of lines, so it gets 0 here, which also
                   // avoids a division by zero.
                   s.lineHeight = c.lines > 0 ? s.text.height / c.lines : 0;
                   seen.push_back(s);
                   MBitmap shot;
                   ASSERT_TRUE(box->TakeScreenshot(shot));
                   EXPECT_EQ(shot.GetWidth(), s.box.width);
                   shot.SavePNG(MString::FromCString(
                       RenderOutputPath(std::string("error_box_") + c.name + ".png").c_str()));
                   box->EndModal(1);
               },
               [] {}});
        MMessageBox::ShowError(owner, MCaptionRef(MString::FromCString(c.text.c_str()), 24));
        PlaySteps();
    }
    // A step that stopped early stores nothing, and the entries would no longer match their cases
    // by index, so the count is checked first.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        if (cases[i].lines > 0)
        {
            EXPECT_EQ(seen[i].text.height, cases[i].lines * seen[0].lineHeight);
        }
        // What remains after taking the text off the box is frame and buttons. If the first box is
        // 540 wide around a text of 500, every other box must also be 40 wider than its text; the
        // next line asks the same of the height.
        EXPECT_EQ(seen[i].box.width - seen[i].text.width, seen[0].box.width - seen[0].text.width);
        EXPECT_EQ(seen[i].box.height - seen[i].text.height, seen[0].box.height - seen[0].text.height);
    }
}
