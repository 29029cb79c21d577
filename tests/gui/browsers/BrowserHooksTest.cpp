// The graph editors' file commands reach the real file dialogs once the browsers are installed:
// the envelope's CSV export adds the one extension, the import's "Replace" box starts on and
// can be switched off, and both share the "ImportCSV" dialog state.

#include "BrowsersFixture.h"

#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/browsers/install/MBrowsers.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/graphs/dialogs/MGeneratorWindowSupport.h"
#include "gui/graphs/dialogs/MSampleLevelAnalyzer.h"
#include "gui/graphs/envelope/MEnvelopeGraphMenu.h"
#include "storage/files/MFile.h"

using namespace thrumwell::test;

class BrowserHooksTest : public BrowsersTest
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
    std::vector<std::string> titles;
};

TEST_F(BrowserHooksTest, EnvelopeCSVCommandsUseTheSharedFileDialog)
{
    MBrowsers::Install();
    ASSERT_EQ(envelopeMenuHooks.askCSVPath, &MBrowsers::AskCSVPath);
    EXPECT_NE(envelopeMenuHooks.showError, nullptr);
    EXPECT_NE(MSampleLevelAnalyzer::loadAudio, nullptr);
    EXPECT_NE(generatorWindowHooks.loadAudio, nullptr);
    Touch(dir.File("old.txt"), "1;2");

    MString path;
    bool replace = false;
    Steps({InDialog([&](MFileDialog& d) {
        d.GoToFolder(S(dir.Path()), false);
        d.GetNameField()->SetText(MString("points"));
        d.OnOk(nullptr);
    })});
    ASSERT_TRUE(MBrowsers::AskCSVPath(owner, true, path, replace));
    EXPECT_EQ(Str(path), dir.File("points.csv"));

    // Import: the box starts on; switched off, the import adds to the points. The dialog opens
    // where the export left it.
    std::string startFolder;
    Steps({InDialog([&](MFileDialog& d) {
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
    ASSERT_TRUE(MBrowsers::AskCSVPath(owner, false, path, replace));
    EXPECT_EQ(Str(path), dir.File("old.txt")) << "the import lists .txt files too";
    EXPECT_FALSE(replace);
    EXPECT_EQ(startFolder, dir.Path());
    EXPECT_EQ(titles, (std::vector<std::string>{"Export a CSV file", "Import a CSV file"}));

    Steps({InDialog([](MFileDialog& d) { d.GetCancelButton()->Click(MPoint{}); })});
    EXPECT_FALSE(MBrowsers::AskCSVPath(owner, false, path, replace));
}
