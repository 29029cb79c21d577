// The file selector over a temporary folder: the current folder and file through the tree and
// the list, selecting by relative paths and by drops, stepping and drawing files at random with
// the events each posts, filters, the tree-less option, and the state that brings folder and
// file back.

#include "../controls/ControlsFixture.h"
#include "BrowsersFixture.h"

#include "core/containers/MFileTypeList.h"
#include "core/system/ProcessorLevel.h"
#include "core/text/MStringArray.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/browsers/tree/MDirectoryNode.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"

#include <filesystem>

using namespace thrumwell::test;

class FileSelectorTest : public BrowsersTest
{
protected:
    void SetUp() override
    {
        BrowsersTest::SetUp();
        MFile::CreatePath(S(dir.File("Drums/Kicks")));
        for (const char* name : {"Drums/a.wav", "Drums/b.wav", "Drums/c.wav", "Drums/notes.txt", "top.wav"})
            Touch(dir.File(name));
        wav.Add(MString("Wave"), MString("wav"));
    }
    MFileSelector* Make(uint16_t options, MFileTypeList* types = nullptr)
    {
        auto* selector = new MFileSelector(owner, MString("fileselector"), S(dir.Path()), types, options);
        selector->changeEvent.Connect(&events, &Counter::Hit);
        selector->fileChosen.Connect(&chosen, &Counter::Hit);
        selector->folderChanged.Connect(&folders, &Counter::Hit);
        return selector;
    }
    static std::string Files(MFileSelector* selector)
    {
        std::string text;
        MFileListBox* list = selector->GetList();
        for (int32_t i = 0; i < list->GetCount(); ++i)
            text += Str(list->GetRow(i)->name) + (i == list->GetSelectedIndex() ? "* " : " ");
        return text;
    }
    // Delivers the posted events and answers how many the selector posted of each kind.
    std::string Posted()
    {
        // A handler of one posted event may post the next one.
        for (int i = 0; i < 3; ++i)
            Deliver();
        const auto count = [](Counter& c) {
            int32_t n = 0;
            for (auto& [sender, hits] : c.counts)
                n += hits;
            c.counts.clear();
            return std::to_string(n);
        };
        return "change " + count(events) + " chosen " + count(chosen) + " folder " + count(folders);
    }

    MFileTypeList wav;
    Counter events, chosen, folders;
};

TEST_F(FileSelectorTest, TheTreeDecidesTheFolderAndTheListShowsItsFiles)
{
    MFileSelector* selector = Make(MFileSelector::kDefaultOptions | MFileSelector::StepButtons, &wav);
    EXPECT_EQ(selector->GetList()->GetParent()->GetId(), MString("splitter"));
    EXPECT_FALSE(selector->GetList()->GetShowImages()) << "option 32 with a single-extension filter";
    EXPECT_EQ(Files(selector), "top.wav* ") << "the root is the current folder at first";

    selector->SelectFolder(MString("Drums"), MString("b.wav"));
    EXPECT_EQ(Str(selector->GetCurrentFolder()), dir.File("Drums"));
    EXPECT_EQ(Files(selector), "a.wav b.wav* c.wav ");
    EXPECT_EQ(Posted(), "change 0 chosen 0 folder 0") << "selecting by path raises nothing";

    // The same folder again with a name that matches no row: nothing changes.
    selector->SelectFolder(MString("drums"), MString("zzz.wav"));
    EXPECT_EQ(Files(selector), "a.wav b.wav* c.wav ");
    selector->SelectFile(MString("Drums/c.wav"));
    EXPECT_EQ(Files(selector), "a.wav b.wav c.wav* ");

    // The user picks a folder in the tree: the list follows, then the events are posted.
    auto* top = static_cast<MDirectoryNode*>(selector->GetTree()->GetRoot());
    selector->GetTree()->SelectItem(top, true);
    EXPECT_EQ(Posted(), "change 1 chosen 0 folder 1");
    EXPECT_EQ(Files(selector), "top.wav* ");

    // A filter that accepts more keeps the current file when it is still listed.
    selector->SelectFile(MString("Drums/b.wav"));
    MFileTypeList all;
    all.Add(MString("All"), MString());
    selector->SetFilter(&all);
    EXPECT_EQ(Files(selector), "a.wav b.wav* c.wav notes.txt ");
    // A missing folder leaves the list empty and disabled.
    std::filesystem::remove_all(dir.File("Drums"));
    selector->RefreshFileList(MString());
    EXPECT_EQ(Files(selector), "");
    EXPECT_FALSE(selector->GetList()->IsEnabledInTree());
}

TEST_F(FileSelectorTest, StepsStopAtTheEndsAndRandomDrawsFromTheSharedSource)
{
    MFileSelector* selector = Make(MFileSelector::StepButtons, &wav);
    selector->SelectFile(MString("Drums/c.wav"));
    Posted();
    // Next on the last row keeps it but still tells the owners.
    selector->GetStepButton(2)->Click(MPoint{});
    EXPECT_EQ(Posted(), "change 1 chosen 1 folder 0");
    EXPECT_EQ(Files(selector), "a.wav b.wav c.wav* ");
    selector->GetStepButton(0)->Click(MPoint{});
    EXPECT_EQ(Posted(), "change 1 chosen 1 folder 0");
    EXPECT_EQ(Files(selector), "a.wav b.wav* c.wav ");

    // Random: bits 16 to 47 of the next state of the 48-bit source, modulo the rows.
    for (uint64_t seed : {uint64_t(0), uint64_t(12345), uint64_t(0xFFFFFFFFFFFF)})
    {
        RandomState().store(seed);
        const uint64_t next = (seed * 25214903917ull + 11) & ((uint64_t(1) << 48) - 1);
        const uint32_t r = uint32_t(next >> 16);
        selector->GetStepButton(1)->Click(MPoint{});
        Deliver();
        EXPECT_EQ(selector->GetList()->GetSelectedIndex(), int32_t(r % 3)) << seed;
    }
    Posted();

    // One file: no step, no event.
    selector->SelectFolder(MString(), MString());
    ASSERT_EQ(Files(selector), "top.wav* ");
    Posted();
    for (int32_t i : {0, 1, 2})
        selector->GetStepButton(i)->Click(MPoint{});
    EXPECT_EQ(Posted(), "change 0 chosen 0 folder 0");
}

TEST_F(FileSelectorTest, DropsGoToTheFirstPathInsideOrNearTheRoot)
{
    MFileSelector* selector = Make(MFileSelector::kDefaultOptions, &wav);
    const auto drop = [&](std::initializer_list<std::string> paths) {
        MStringArray files;
        for (const std::string& p : paths)
            files.Add(S(p));
        return selector->AcceptFiles(files);
    };
    EXPECT_TRUE(drop({dir.File("Drums/b.wav"), dir.File("top.wav")}));
    EXPECT_EQ(Files(selector), "a.wav b.wav* c.wav ");
    EXPECT_TRUE(drop({dir.File("Drums/Kicks")}));
    EXPECT_EQ(Str(selector->GetCurrentFolder()), dir.File("Drums/Kicks"));
    // Outside the root: the deepest node the relative path reaches, here the root.
    EXPECT_TRUE(drop({"/usr/share/nowhere.wav"}));
    EXPECT_EQ(Str(selector->GetCurrentFolder()), dir.Path());
    EXPECT_FALSE(drop({}));
    selector->Enable(false);
    EXPECT_FALSE(drop({dir.File("Drums/a.wav")}));
}

TEST_F(FileSelectorTest, OptionsShapeTheSelector)
{
    // Without the tree the list fills the selector; the tree still decides the folder.
    MFileSelector* bare = Make(MFileSelector::NoTree | MFileSelector::FileImages);
    EXPECT_EQ(bare->GetClientControl(), bare->GetList());
    EXPECT_FALSE(bare->GetTree()->Is(MControl::Visible));
    EXPECT_TRUE(bare->GetList()->GetShowImages());
    bare->SelectFolder(MString("Drums"), MString("notes.txt"));
    EXPECT_EQ(Files(bare), "a.wav b.wav c.wav notes.txt* ");

    // Option 32 looks at the types given at construction only.
    MFileSelector* images = Make(MFileSelector::FileImages | MFileSelector::NoImagesForSingleExtension);
    images->SetFilter(&wav);
    EXPECT_TRUE(images->GetList()->GetShowImages());

    MFileSelector* titled = Make(MFileSelector::Captions | MFileSelector::FileCommands);
    EXPECT_EQ(titled->GetTree()->GetCaption(), MString("Directory tree"));
    EXPECT_EQ(titled->GetList()->GetCaption(), MString("Available files"));
    std::vector<std::string> buttons;
    for (MControl* child : titled->GetList()->GetChildren())
        if (dynamic_cast<MButton*>(child))
            buttons.push_back(Str(child->GetId()));
    EXPECT_EQ(buttons, (std::vector<std::string>{"rename", "delete"}));
    MXMLItem help(MString("help"));
    titled->GetHelp(help);
    EXPECT_EQ(help.GetAttributeText(MXMLKey(MString("controlname")), MString()), MString("File selector"));
}

TEST_F(FileSelectorTest, TheSavedStateBringsBackFolderAndFile)
{
    MXMLItem state(MString("fileselector"));
    {
        MFileSelector* selector = Make(MFileSelector::kDefaultOptions, &wav);
        selector->SelectFile(MString("Drums/c.wav"));
        selector->SaveState(state);
        delete selector;
    }
    MFileSelector* again = Make(MFileSelector::kDefaultOptions, &wav);
    EXPECT_EQ(Files(again), "top.wav* ");
    again->LoadState(state);
    EXPECT_EQ(Str(again->GetCurrentFolder()), dir.File("Drums"));
    EXPECT_EQ(Files(again), "a.wav b.wav c.wav* ");
}

TEST_F(FileSelectorTest, TheElementsMakeAWholeFileSystemSelectorAndAnEmptyFileList)
{
    MFileSelector::InstallElement();
    MFileListBox::InstallElement();
    MXMLItem node(S("fileselector"));
    ParseXML(node, "<fileselector id=\"picker\"/>");
    const size_t before = owner->GetChildren().size();
    MControlTypeRegistry::Get().FindElement(S("fileselector"))->Create(owner, node, false);
    ASSERT_EQ(owner->GetChildren().size(), before + 1);
    auto* selector = dynamic_cast<MFileSelector*>(owner->GetChildren().back());
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->GetOptions(), 62);
    EXPECT_TRUE(selector->HasNoRoot());
    EXPECT_EQ(Str(selector->GetTree()->GetNodePath(nullptr)), "");
    EXPECT_TRUE(selector->GetList()->GetShowImages());

    MXMLItem listNode(S("filelistbox"));
    ParseXML(listNode, "<filelistbox minvisiblerows=\"9\"/>");
    MControlTypeRegistry::Get().FindElement(S("filelistbox"))->Create(owner, listNode, false);
    auto* list = dynamic_cast<MFileListBox*>(owner->GetChildren().back());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->minVisibleRows, 9);
    EXPECT_TRUE(list->GetShowImages());
}
