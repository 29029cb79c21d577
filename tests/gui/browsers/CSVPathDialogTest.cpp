// The envelope's CSV file dialogs as the editor's services ask for them (MBrowsers::AskCSVPath):
// the export adds the one extension, the import's "Replace" box starts on and can be switched
// off, both share the "ImportCSV" dialog state, and Cancel answers nothing.

#include "BrowsersFixture.h"

#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/browsers/install/MBrowsers.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "storage/files/MFile.h"

using namespace thrumwell::test;

class CSVPathDialogTest : public BrowsersTest
{
protected:
    std::function<void()> InDialog(std::function<void(MFileDialog&)> step)
    {
        return [this, step] {
            MFileDialog* dialog = Front<MFileDialog>();
            ASSERT_NE(dialog, nullptr) << "the file dialog was expected in front";
            titles.push_back(Str(Native(dialog).title));
            step(*dialog);
        };
    }
    void Ask(bool save)
    {
        MBrowsers::AskCSVPath(owner, save, [this](const MString& path, bool replace) {
            answers.emplace_back(Str(path), replace);
        });
    }
    std::vector<std::string> titles;
    std::vector<std::pair<std::string, bool>> answers;
};

TEST_F(CSVPathDialogTest, ExportAndImportShareTheFileDialogAndCancelAnswersNothing)
{
    Touch(dir.File("old.txt"), "1;2");
    Ask(true);
    EXPECT_TRUE(answers.empty()) << "the answer comes after the dialog";
    Play({InDialog([&](MFileDialog& d) {
        d.GoToFolder(S(dir.Path()), false);
        d.GetNameField()->SetText(MString("points"));
        d.OnOk(nullptr);
    })});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, dir.File("points.csv"));

    // Import: the box starts on; switched off, the import adds to the points. The dialog opens
    // where the export left it.
    std::string startFolder;
    Ask(false);
    Play({InDialog([&](MFileDialog& d) {
        startFolder = Str(d.GetCurrentFolder());
        MCheckBox* box = nullptr;
        for (MControl* c : d.GetCustomPanel()->GetChildren())
            if (c->GetId() == MString("Replace"))
                box = dynamic_cast<MCheckBox*>(c);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetState(), 1);
        box->Toggle();
        ASSERT_TRUE(d.GetSelector()->GetList()->SelectName(MString("old.txt")));
        d.OnOk(nullptr);
    })});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].first, dir.File("old.txt")) << "the import lists .txt files too";
    EXPECT_FALSE(answers[1].second);
    EXPECT_EQ(startFolder, dir.Path());
    EXPECT_EQ(titles, (std::vector<std::string>{"Export a CSV file", "Import a CSV file"}));

    Ask(false);
    Play({InDialog([](MFileDialog& d) { d.GetCancelButton()->Click(MPoint{}); })});
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(Front<MFileDialog>(), nullptr) << "the dialog went";
}
