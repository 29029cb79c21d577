// Dialog button rows built through the maker the standard controls install: captions, results,
// the default button, the row before the other layouts, and modal runs ended by the buttons.

#include "core/errors/MException.h"
#include "core/events/MEvent.h"
#include "gui/controls/MStandardControls.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MLayout.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "storage/settings/MGUIOptions.h"
#include "support/TextAndStreams.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/module/MWindowsModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace thrumwell::test;

namespace
{
// The fixture stands on a headless window system, so input is injected and nothing needs a
// desktop. Every dialog made through NewDialog stays alive in owned until TearDown, even after the
// dialog member points at a newer one.
class DialogButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MStandardControls::Install();
        MGUIOptions::ResetToBuiltIn();
        // With a fake clock the time between two clicks is what a test sets through Advance, not
        // how fast the machine runs.
        MWindowSystemHeadless::UseFakeClock(100000);
        module = std::make_unique<MWindowsModule>(MString("Dialog Test"));
        system = new MWindowSystemHeadless();
        module->InitGUISubsystem(nullptr, nullptr, system);
        root = MControl::CreateRoot(module.get());
        dialog = NewDialog();
    }
    // A native dialog with one layout of content before the buttons come.
    MControl* NewDialog()
    {
        auto* made = new MControl(root.get(), MString("Dialog"));
        owned.emplace_back(made);
        made->SetFlag(MControl::AutoSaveState, false);
        made->CreateWindow(nullptr, MString("Dialog"), 1, MPoint{200, 200}, MSize{300, 150}, false);
        made->AddLayout(std::make_unique<MSideLayout>(made, MSideLayout::Top));
        content = new MControl(made, MString("Content"));
        content->minimalClientSize = MSize{200, 40};
        // front() is the content's layout only at this moment. Once a button row is added the row
        // is in front and this layout is the last one.
        made->GetLayouts().front()->Add(content);
        return made;
    }
    void TearDown() override
    {
        // The idle callback captures this and its step may refer to locals of a test body that has
        // ended, so it is dropped before anything is torn down.
        system->idle = nullptr;
        // The dialogs are children of root and go before it. Events still queued then run while
        // the module exists, and the module goes last. The clock and the options are static state,
        // put back for the next test.
        owned.clear();
        root.reset();
        MEventQueue::Global().ExecutePendingEvents();
        module.reset();
        MWindowSystemHeadless::UseSystemClock();
        MGUIOptions::ResetToBuiltIn();
    }
    // Runs step at the modal loop's first idle call; a loop that idles again fails.
    void OnIdle(std::function<void()> step)
    {
        // The step is kept in a member because the idle callback runs it long after this call has
        // returned. Clearing m_ran lets each call script one more modal run.
        m_step = std::move(step);
        m_ran = false;
        system->idle = [this] {
            // Throwing turns a hang into a failure: if the step's click or key did not end the
            // run, the loop idles a second time and lands here. The flag is set before the step,
            // so an idle call from within the step throws too.
            if (m_ran)
                throw MException(MString(), MString("The modal loop outlived its script."));
            m_ran = true;
            m_step();
        };
    }
    // Presses and releases at the middle of the button, so one at x 20 with width 60 is hit at x
    // 50. The button must belong to the current dialog and already have its place and size, which
    // is why the tests call this from the idle step.
    void ClickOn(MControl* button)
    {
        const int32_t x = button->windowPosition.x + button->size.width / 2;
        const int32_t y = button->windowPosition.y + button->size.height / 2;
        system->InjectMove(dialog, x, y);
        system->InjectButton(dialog, 0, true, x, y);
        system->InjectButton(dialog, 0, false, x, y);
    }

    std::unique_ptr<MWindowsModule> module;
    MWindowSystemHeadless* system = nullptr;
    std::unique_ptr<MControl> root;
    std::vector<std::unique_ptr<MControl>> owned;
    MControl* dialog = nullptr;
    MControl* content = nullptr;

private:
    std::function<void()> m_step;
    bool m_ran = false;
};

// False also for null and for a control that is no MButton, since the cast then gives null.
bool IsDefault(MControl* c)
{
    auto* button = dynamic_cast<MButton*>(c);
    return button && (button->lookFlags & MButton::DefaultButton) != 0;
}
} // namespace

TEST_F(DialogButtonsTest, OkCancelRowComesFirstWithTheChosenDefault)
{
    // The choice is an index into the row: 0 marks Ok, 1 marks Cancel, and 2 matches neither, so
    // no button is the default.
    const struct
    {
        int32_t defaultChoice;
        bool okDefault, cancelDefault;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}};
    for (const auto& c : cases)
    {
        dialog = NewDialog();
        MControl* ok = nullptr;
        // The call returns the cancel button and hands the other out through the pointer. Only the
        // second caption is given, so the first button must fall back to its standard one.
        MControl* cancel = dialog->AddOkCancelButtons(c.defaultChoice, &ok, MString(), MString("Discard"));
        ASSERT_NE(ok, nullptr);
        auto* okButton = dynamic_cast<MButton*>(ok);
        auto* cancelButton = dynamic_cast<MButton*>(cancel);
        ASSERT_TRUE(okButton && cancelButton);
        EXPECT_EQ(Str(okButton->GetCaptionRef().GetText()), "Ok");
        EXPECT_EQ(Str(cancelButton->GetCaptionRef().GetText()), "Discard");
        EXPECT_EQ(okButton->modalValue, 1);
        EXPECT_EQ(cancelButton->modalValue, 2);
        EXPECT_EQ(IsDefault(ok), c.okDefault) << c.defaultChoice;
        EXPECT_EQ(IsDefault(cancel), c.cancelDefault) << c.defaultChoice;
        EXPECT_EQ(ok->GetFontIndex(), c.okDefault ? 1 : 0);
        EXPECT_EQ(cancel->minimalClientSize.height, 24);
        // The row stands before the content's layout.
        const auto& layouts = dialog->GetLayouts();
        // With a single layout front() and back() would be the same object and the two checks
        // below could not tell the row from the content.
        ASSERT_GE(layouts.size(), 2u);
        EXPECT_EQ(layouts.front()->GetControls(), (std::vector<MControl*>{ok, cancel}));
        EXPECT_EQ(layouts.back()->GetControls(), (std::vector<MControl*>{content}));
    }

    // Without services to make the buttons nothing is half-added.
    MGUIServices* services = MControl::GetRootServices();
    // The services are shared by all controls, so they are taken away only for the two throwing
    // calls and put back before the checks. EXPECT_THROW carries on after a failure, so the
    // restoring line is reached either way.
    MControl::SetRootServices(nullptr);
    dialog = NewDialog();
    const size_t layouts = dialog->GetLayouts().size();
    EXPECT_THROW(dialog->AddCloseButton(MString()), MException);
    EXPECT_THROW(dialog->AddDialogButton(MString("Apply"), 3, false), MException);
    MControl::SetRootServices(services);
    EXPECT_EQ(dialog->GetLayouts().size(), layouts);
    // The one child is the content, so neither failed call left a button behind.
    EXPECT_EQ(dialog->GetChildren().size(), 1u);
}

TEST_F(DialogButtonsTest, ButtonsEndTheModalRunWithTheirResults)
{
    // A click on each button, and Enter, which goes to the default button (Cancel here)
    // through the window's listeners.
    const struct
    {
        int32_t clicked; // 0 Ok, 1 Cancel, -1 Enter
        int32_t result;
    } cases[] = {{0, 1}, {1, 2}, {-1, 2}};
    for (const auto& c : cases)
    {
        dialog = NewDialog();
        MControl* ok = nullptr;
        MControl* cancel = dialog->AddOkCancelButtons(1, &ok, MString(), MString());
        // No style measures the captions here: the buttons get a width of their own.
        ok->minimalClientSize.width = cancel->minimalClientSize.width = 60;
        // Capturing by reference is fine here, because ShowModal runs the step before this round
        // of the loop ends.
        OnIdle([&] {
            if (c.clicked < 0)
            {
                system->InjectKey(MVirtualKey::Return, true);
                system->InjectKey(MVirtualKey::Return, false);
            }
            else
                ClickOn(c.clicked == 0 ? ok : cancel);
        });
        // The result is the modalValue of the button that ended the run. For the Enter case the
        // default is Cancel, so -1 in the table leads to 2.
        EXPECT_EQ(dialog->ShowModal(), c.result) << c.clicked;
        // The dialog lives on in owned after its run, so it is hidden before the next case shows
        // its own.
        dialog->Hide();
        system->Advance(1000); // the next click is no double click
    }
}

TEST_F(DialogButtonsTest, CloseRowHasOneDefaultButton)
{
    MControl* close = dialog->AddCloseButton(MString("Done"));
    EXPECT_TRUE(IsDefault(close));
    EXPECT_EQ(Str(dynamic_cast<MButton*>(close)->GetCaptionRef().GetText()), "Done");
    EXPECT_EQ(dialog->GetLayouts().front()->GetControls(), (std::vector<MControl*>{close}));
    OnIdle([&] { system->InjectKey(MVirtualKey::Return, true); system->InjectKey(MVirtualKey::Return, false); });
    // The single button of a close row ends the run with 1, the same value an Ok button gives.
    EXPECT_EQ(dialog->ShowModal(), 1);
}
