/*
 * Asks for an audio file, loads it into a temporary sample and passes that sample with its path to
 * the caller's callback, which isn't called after Cancel, a failed load or the loss of the parent
 * control.
 */
#include "gui/browsers/dialogs/MLoadAudioFileDialog.h"

#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/framework/services/MGUIServices.h"
#include "storage/files/MFileIcons.h"

void LoadAudioFileDialog(MControl* parent, const MString& title, const MString& name, const MString& rootPath,
                         std::function<void(MAudioSample& sample, const MString& path)> answer)
{
    auto* dialog = new MFileDialog(parent, name.IsEmpty() ? MString("LoadAudio") : name, false,
                                   title.IsEmpty() ? MString("Load audio file") : title, &AudioFileTypes(),
                                   rootPath, MFileSelector::kDefaultOptions);
    // The parent is needed for the error box and may be destroyed while the dialog is open, so it
    // is reached through a watch.
    const MControlWatch watch = parent->Watch();
    dialog->ShowAsync(
        [dialog, watch, answer = std::move(answer)](int32_t result) {
            MControl* at = watch.Get();
            if (result != 1 || !at)
                return;
            const MString path = dialog->GetChosenPath();
            // The sample lives only until this lambda returns, so the callback must copy or move
            // out what it wants to keep.
            MAudioSample sample;
            try
            {
                sample.LoadFile(path);
                // The sample's name is the full path, not just the file name.
                sample.SetName(path);
            }
            catch (const MException&)
            {
                // The reader's own text stays out of the box: the user is told which file failed.
                MFormatter message(MTextRef("Error loading file \"{0}\"."));
                message.Arg(MTextRef(path));
                at->GetServices().ShowError(at, message.result);
                return;
            }
            if (answer)
                answer(sample, path);
        },
        true);
}
