#pragma once
// The headless GUI with the elements' dialogs for browser tests, a temporary folder, directory
// trees laid out in the owner window, a record of the selection events they posted, and
// scripted answers to the boxes and dialogs a command opens. Everything is shown as the product
// shows it (ShowAsync): no test of the browsers runs a nested loop.

#include "../elements/ElementsFixture.h"
#include "support/TempDir.h"

#include "gui/browsers/directory/MDirectoryTree.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/tree/MDirectoryLister.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "storage/files/MFileIcons.h"
#include "support/gui/RecordingGUIServices.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace thrumwell::test
{

inline MString S(const std::string& text)
{
    return MString::FromCString(text.c_str());
}

inline void Touch(const std::string& path, const std::string& text = "")
{
    std::ofstream(path) << text;
}

// Holds a listing worker at its first icon until opened: a listing that is still running
// whatever the machine's speed. Installed for its lifetime.
struct IconGate : MFileIconProvider
{
    IconGate() : shut(open.get_future().share()), previous(MSetFileIconProvider(this)) {}
    ~IconGate() override
    {
        Open();
        MSetFileIconProvider(previous);
    }
    void Open()
    {
        if (!opened)
            open.set_value();
        opened = true;
    }
    MBitmap* GetDirectoryIcon(const MString&) override { return Pass(); }
    MBitmap* GetBuiltInIcon(MFileIconKind) override { return Pass(); }
    MBitmap* Pass()
    {
        shut.wait();
        return nullptr;
    }

    std::promise<void> open;
    std::shared_future<void> shut;
    MFileIconProvider* previous;
    bool opened = false;
};

class BrowsersTest : public ElementsTest
{
protected:
    // A file list and a directory tree wait one frame for their worker's listing and post it
    // when it comes later, which a loaded machine makes the common case; the tests look at the
    // rows right after choosing or opening a folder, so here they wait until they are there. A
    // test of the late rows sets its own wait.
    void SetUp() override
    {
        ElementsTest::SetUp();
        m_listingWait = MFileListBox::listingWaitMilliseconds;
        m_treeWait = MDirectoryLister::waitMilliseconds;
        MFileListBox::listingWaitMilliseconds = 20000;
        MDirectoryLister::waitMilliseconds = 20000;
        TestGUIServices().Reset();
        // The browsers' tests answer the boxes as a user does, in the boxes themselves.
        TestGUIServices().realBoxes = {"ShowError", "ShowInformation", "AskQuestion",
                                       "AskChoice", "AskText",         "ShowText"};
    }
    void TearDown() override
    {
        EXPECT_EQ(system->GetModalLoopRuns(), 0) << "a dialog ran a nested loop";
        TestGUIServices().Reset();
        MFileListBox::listingWaitMilliseconds = m_listingWait;
        MDirectoryLister::waitMilliseconds = m_treeWait;
        ElementsTest::TearDown();
    }

    struct Counter : MEventTarget
    {
        void Hit(MEventPayload* payload) { ++counts[payload->sender]; }
        std::map<void*, int32_t> counts;
    };

    MDirectoryTree* MakeTree(const std::string& root, bool showFiles = false, bool showIcons = false)
    {
        auto* tree = new MDirectoryTree(owner, MString("tree"), S(root), showFiles, showIcons);
        tree->describedItemHeight = 20;
        tree->size = MSize{300, 400};
        tree->UpdatePosition();
        tree->onSelectionChanged.Connect(&selections, &Counter::Hit);
        return tree;
    }
    // The captions of the rows, each followed by a blank.
    static std::string Rows(MDirectoryTree* tree)
    {
        std::string text;
        for (MTreeItem* item : tree->GetRows())
            text += Str(tree->GetItemCaption(item).GetText()) + " ";
        return text;
    }
    // Delivers the posted events; true when the tree had posted its selection event.
    bool PendingSelection(MDirectoryTree* tree)
    {
        Deliver();
        const bool posted = selections.counts[tree] > 0;
        selections.counts.erase(tree);
        return posted;
    }

    // Delivers the posted events and the window system's messages, a few rounds (each may post
    // for the other): a click's handler runs, a window it ended hears its result, a box it
    // opened is in front.
    void Settle()
    {
        for (int i = 0; i < 8; ++i)
        {
            Deliver();
            system->Pump();
        }
    }
    // Plays the steps against what an asynchronous command showed, settling before each step
    // and after the last.
    void Play(std::vector<std::function<void()>> steps)
    {
        for (auto& step : steps)
        {
            Settle();
            step();
        }
        Settle();
    }
    // Shows the window as the product does (ShowAsync): the result it ended with, 0 while it is
    // open.
    std::shared_ptr<int32_t> Show(MControl& window)
    {
        auto result = std::make_shared<int32_t>(0);
        window.ShowAsync([result](int32_t r) { *result = r; });
        return result;
    }

    // The step that presses button index of the message box in front and records its text.
    std::function<void()> Press(int32_t index)
    {
        return [this, index] {
            auto* box = Front<MMessageBox>();
            ASSERT_NE(box, nullptr) << "a message box was expected";
            boxTexts.push_back(Str(box->GetInfo()->GetCaptionRef().GetText()));
            box->GetButton(index)->Click(MPoint{});
        };
    }
    std::function<void()> Yes() { return Press(0); }
    std::function<void()> No() { return Press(1); }
    // Types the answer into the edit dialog in front and presses OK.
    std::function<void()> Answer(const std::string& text)
    {
        return [this, text] {
            auto* dialog = Front<MEditDialog>();
            ASSERT_NE(dialog, nullptr) << "an edit dialog was expected";
            dialogTitles.push_back(Str(Native(dialog).title));
            dialog->GetEditor()->SetText(S(text));
            dialog->GetOkButton()->Click(MPoint{});
        };
    }

    TempDir dir;
    Counter selections;
    std::vector<std::string> boxTexts;
    std::vector<std::string> dialogTitles;

private:
    int32_t m_listingWait = 8;
    int32_t m_treeWait = 8;
};

} // namespace thrumwell::test
