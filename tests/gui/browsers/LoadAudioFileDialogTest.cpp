// Loading an audio file through the file dialog: a good file (written by Python's wave module,
// not by our writer) loads and names the sample, a damaged one ends in the error box naming the
// file, Cancel changes nothing, and callers without a name share the last folder.

#include "BrowsersFixture.h"

#include "audio/sample/MAudioSample.h"
#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/dialogs/MLoadAudioFileDialog.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/files/MFileSelector.h"
#include "storage/files/MFile.h"

#include <cstdlib>

using namespace thrumwell::test;

class LoadAudioFileDialogTest : public BrowsersTest
{
protected:
    void SetUp() override
    {
        BrowsersTest::SetUp();
        MFile::CreatePath(S(dir.File("Samples")));
        const std::string script =
            "import wave,struct\n"
            "w=wave.open('" +
            dir.File("Samples/tone.wav") +
            "','wb')\n"
            "w.setnchannels(2);w.setsampwidth(2);w.setframerate(44100)\n"
            "w.writeframes(b''.join(struct.pack('<hh',i*10,-i*10) for i in range(300)))\n"
            "w.close()\n";
        Touch(dir.File("make.py"), script);
        ASSERT_EQ(std::system(("python3 " + dir.File("make.py")).c_str()), 0);
        Touch(dir.File("Samples/broken.wav"), "RIFF\x10\0\0\0WAVEjunkjunk");
    }
    // Picks the file in the dialog in front and presses OK.
    std::function<void()> Pick(const std::string& folder, const std::string& file)
    {
        return [this, folder, file] {
            auto* dialog = Front<MFileDialog>();
            ASSERT_NE(dialog, nullptr);
            titles.push_back(Str(Native(dialog).title));
            startFolders.push_back(Str(dialog->GetCurrentFolder()));
            dialog->GoToFolder(S(folder), false);
            ASSERT_TRUE(dialog->GetSelector()->GetList()->SelectName(S(file)));
            dialog->OnOk(nullptr);
        };
    }
    std::vector<std::string> titles, startFolders;
};

TEST_F(LoadAudioFileDialogTest, LoadsTheChosenFileOrReportsWhichFileFailed)
{
    MAudioSample sample;
    MString chosen;
    Steps({Pick("Samples", "tone.wav")});
    ASSERT_TRUE(LoadAudioFileDialog(owner, sample, MString(), MString(), &chosen, S(dir.Path())));
    EXPECT_EQ(sample.GetLength(), 300);
    EXPECT_EQ(sample.GetChannelCount(), 2);
    EXPECT_EQ(Str(sample.GetName()), dir.File("Samples/tone.wav"));
    EXPECT_EQ(Str(chosen), dir.File("Samples/tone.wav"));
    EXPECT_EQ(titles.back(), "Load audio file");

    // A damaged file: the box names it, the result is false, the path is still handed back.
    Steps({Pick("Samples", "broken.wav"), Press(0)});
    EXPECT_FALSE(LoadAudioFileDialog(owner, sample, MString("Sample"), MString(), &chosen, S(dir.Path())));
    EXPECT_EQ(Str(chosen), dir.File("Samples/broken.wav"));
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0], "Error loading file \"" + dir.File("Samples/broken.wav") + "\".");
    EXPECT_EQ(titles.back(), "Sample");
    // Both runs used the shared name: the second opened where the first ended.
    EXPECT_EQ(startFolders.back(), dir.File("Samples"));

    // Cancel: nothing changes.
    chosen = MString("untouched");
    Steps({[this] { Front<MFileDialog>()->GetCancelButton()->Click(MPoint{}); }});
    EXPECT_FALSE(LoadAudioFileDialog(owner, sample, MString(), MString("Other"), &chosen, S(dir.Path())));
    EXPECT_EQ(Str(chosen), "untouched");
}
