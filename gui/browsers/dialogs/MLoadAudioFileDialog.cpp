#include "gui/browsers/dialogs/MLoadAudioFileDialog.h"

#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "storage/files/MFileIcons.h"

bool LoadAudioFileDialog(MControl* parent, MAudioSample& sample, const MString& title, const MString& name,
                         MString* chosenPath, const MString& rootPath)
{
    MFileDialog dialog(parent, name.IsEmpty() ? MString("LoadAudio") : name, false,
                       title.IsEmpty() ? MString("Load audio file") : title, &AudioFileTypes(), rootPath,
                       MFileSelector::kDefaultOptions);
    if (dialog.ShowModal() != 1)
        return false;
    const MString path = dialog.GetChosenPath();
    if (chosenPath)
        *chosenPath = path;
    try
    {
        sample.LoadFile(path);
        sample.SetName(path);
        return true;
    }
    catch (const MException&)
    {
        // The reader's own text stays out of the box: the user is told which file failed.
        MFormatter message(MTextRef("Error loading file \"{0}\"."));
        message.Arg(MTextRef(path));
        MMessageBox::ShowError(parent, MCaptionRef(message.result, 24));
        return false;
    }
}
