// The directory dialog and the path selector over temporary folders: what the dialog holds,
// its remembered root and folder, the selector's paths relative to its root, the selector's
// dialog opening at the field's folder rather than its last one, and the "directorytree"
// element.

#include "BrowsersFixture.h"
#include "../controls/ControlsFixture.h"

#include "gui/browsers/dialogs/MDirectoryDialog.h"
#include "gui/browsers/tree/MDirectoryNode.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"

#include <optional>

using namespace thrumwell::test;

namespace
{
struct DirectoryDialogTest : BrowsersTest
{
    void SetUp() override
    {
        BrowsersTest::SetUp();
        for (const char* folder : {"Lib/Drums/Kicks", "Lib/Bass", "Other"})
            MFile::CreatePath(S(dir.File(folder)));
    }
    // The step that answers the directory dialog in front: notes what it shows, selects a full
    // path (none: nothing) and ends with result.
    std::function<void()> Answer(std::optional<std::string> select, int32_t result,
                                 std::string* shownFolder = nullptr)
    {
        return [=, this] {
            auto* dialog = Front<MDirectoryDialog>();
            ASSERT_NE(dialog, nullptr);
            seenId = Str(dialog->GetId());
            if (shownFolder)
                *shownFolder = Str(dialog->GetTree()->GetCurrentFolder());
            if (select)
                dialog->GetTree()->SelectPath(S(*select), true);
            dialog->EndModal(result);
        };
    }
    // Delivers the posted events; true when the control had posted its change event.
    bool PendingChange(MControl* control)
    {
        Deliver();
        const bool posted = changes.counts[control] > 0;
        changes.counts.erase(control);
        return posted;
    }
    Counter changes;
    std::string seenId;
};
} // namespace

TEST_F(DirectoryDialogTest, TheDialogHoldsTheTreeWithItsButtonsAndRemembersItsRootAndFolder)
{
    {
        MDirectoryDialog dialog(owner, S("Samples"), S("Pick"), S(dir.File("Lib")), true);
        EXPECT_EQ(Str(dialog.GetId()), "Directory_Samples");
        EXPECT_EQ(dialog.GetClientControl(), dialog.GetTree());
        EXPECT_NE(dialog.GetTree()->GetCommandButton(2), nullptr);
        EXPECT_EQ(Str(dialog.GetCustomPanel()->GetId()), "custom");
        auto result = Show(dialog);
        Play({Answer(dir.File("Lib/Drums/Kicks"), 1)});
        EXPECT_EQ(*result, 1);
        EXPECT_EQ(Str(dialog.GetChosenPath()), dir.File("Lib/Drums/Kicks"));
    }
    // The same name opens at the last root and folder.
    MDirectoryDialog again(owner, S("Samples"), S("Pick"), MString(), true);
    std::string shown;
    auto result = Show(again);
    Play({Answer(std::nullopt, 2, &shown)});
    EXPECT_EQ(*result, 2);
    EXPECT_EQ(shown, dir.File("Lib/Drums/Kicks"));
    EXPECT_EQ(Str(again.GetTree()->GetNodePath(nullptr)), dir.File("Lib"));

    MXMLItem state(S("ControlState"));
    again.SaveState(state);
    EXPECT_EQ(Str(state.GetAttributeText(MXMLKey(S("Root")), MString())), dir.File("Lib"));
    EXPECT_EQ(Str(state.GetAttributeText(MXMLKey(S("Path")), MString())), dir.File("Lib/Drums/Kicks"));
}

TEST_F(DirectoryDialogTest, APathSelectorWritesPathsRelativeToItsRootAndOpensAtTheFieldsFolder)
{
    struct Case
    {
        std::string root; // empty: the whole file system
        std::string select;
        std::string expected;
    };
    for (const Case& c : {Case{dir.File("Lib"), dir.File("Lib/Drums"), "Drums"},
                          Case{dir.File("Lib"), dir.File("Lib"), ""},
                          Case{"", dir.File("Other"), dir.File("Other")}})
    {
        SCOPED_TRACE(c.expected);
        auto* selector = new MPathSelector(owner, S("samples"), S(c.root));
        selector->changeEvent.Connect(&changes, &Counter::Hit);
        selector->OnSelect(nullptr);
        Play({Answer(c.select, 1)});
        EXPECT_EQ(seenId, "Directory_samples");
        EXPECT_EQ(Str(selector->GetPathField()->GetText()), c.expected);
        EXPECT_TRUE(PendingChange(selector));
        delete selector;
    }

    // Cancel leaves the field; the next run opens at the field's folder, not the last one.
    auto* selector = new MPathSelector(owner, S("samples"), S(dir.File("Lib")));
    selector->changeEvent.Connect(&changes, &Counter::Hit);
    selector->GetPathField()->SetText(S("Bass"));
    std::string shown;
    selector->OnSelect(nullptr);
    Play({Answer(std::nullopt, 2, &shown)});
    EXPECT_EQ(shown, dir.File("Lib/Bass"));
    EXPECT_EQ(Str(selector->GetPathField()->GetText()), "Bass");
    EXPECT_FALSE(PendingChange(selector));
    delete selector;
}

TEST_F(DirectoryDialogTest, TheDirectoryTreeElementShowsTheWholeFileSystemAndReadsItsKeys)
{
    MDirectoryTree::InstallElement();
    MXMLItem node(S("directorytree"));
    ParseXML(node, "<directorytree showroot=\"0\" minvisiblerows=\"7\"/>");
    const MControlTypeFactory* factory = MControlTypeRegistry::Get().FindElement(S("directorytree"));
    ASSERT_NE(factory, nullptr);
    const size_t before = owner->GetChildren().size();
    factory->Create(owner, node, false);
    ASSERT_EQ(owner->GetChildren().size(), before + 1);
    auto* tree = dynamic_cast<MDirectoryTree*>(owner->GetChildren().back());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->minVisibleRows, 7);
    EXPECT_FALSE(tree->treeFlags & MTreeControl::ShowRoot);
    EXPECT_EQ(Str(tree->GetNodePath(nullptr)), "");
}
