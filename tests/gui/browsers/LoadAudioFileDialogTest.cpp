// Loading an audio file through the file dialog: a good file (written by Python's wave module,
// not by our writer) loads and names the sample, a damaged one ends in the error box naming the
// file without an answer, Cancel answers nothing, and callers without a name share the last
// folder.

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
    int32_t answers = 0;
    int32_t length = 0, channels = 0;
    std::string name, chosen;
    const auto load = [&](const char* title, const char* dialogName) {
        LoadAudioFileDialog(owner, S(title), S(dialogName), S(dir.Path()),
                            [&](MAudioSample& sample, const MString& path) {
                                ++answers;
                                length = sample.GetLength();
                                channels = sample.GetChannelCount();
                                name = Str(sample.GetName());
                                chosen = Str(path);
                            });
    };
    load("", "");
    EXPECT_EQ(answers, 0) << "the dialog answers later";
    Play({Pick("Samples", "tone.wav")});
    ASSERT_EQ(answers, 1);
    EXPECT_EQ(length, 300);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(name, dir.File("Samples/tone.wav"));
    EXPECT_EQ(chosen, dir.File("Samples/tone.wav"));
    EXPECT_EQ(titles.back(), "Load audio file");

    // A damaged file: the box names it, and there is no answer.
    load("Sample", "");
    Play({Pick("Samples", "broken.wav"), Press(0)});
    EXPECT_EQ(answers, 1);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0], "Error loading file \"" + dir.File("Samples/broken.wav") + "\".");
    EXPECT_EQ(titles.back(), "Sample");
    // Both runs used the shared name: the second opened where the first ended.
    EXPECT_EQ(startFolders.back(), dir.File("Samples"));

    // Cancel: no answer.
    load("", "Other");
    Play({[this] { Front<MFileDialog>()->GetCancelButton()->Click(MPoint{}); }});
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(Front<MFileDialog>(), nullptr);
}
