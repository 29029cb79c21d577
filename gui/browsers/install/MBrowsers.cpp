#include "gui/browsers/install/MBrowsers.h"

#include "core/containers/MFileTypeList.h"
#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/dialogs/MLoadAudioFileDialog.h"
#include "gui/browsers/dialogs/MPresetWindow.h"
#include "gui/browsers/directory/MDirectoryTree.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/graphs/dialogs/MGeneratorWindowSupport.h"
#include "gui/graphs/dialogs/MSampleLevelAnalyzer.h"
#include "gui/graphs/envelope/MEnvelopeGraphMenu.h"

#include <memory>
#include <mutex>

namespace
{
// Options every caller of the file dialog passes to its file selector.
constexpr uint16_t kSelectorOptions = 62;

void ShowError(MControl* owner, const MString& text)
{
    MMessageBox::ShowError(owner, MCaptionRef(text, 24));
}

void ShowInformation(MControl* owner, const MString& text)
{
    MMessageBox::ShowInformation(owner, MCaptionRef(text, 24));
}

// The load error is the dialog's to report; the window only learns that nothing was loaded.
bool LoadGeneratorAudio(MControl* owner, MAudioSample& sample, const MString& title, const MString& name,
                        MString& path)
{
    return LoadAudioFileDialog(owner, sample, title, name, &path, MString());
}

bool LoadAnalyzerAudio(MControl* owner, MAudioSample& sample, MString& path)
{
    return LoadAudioFileDialog(owner, sample, MString(), MString(), &path, MString());
}
} // namespace

bool MBrowsers::AskCSVPath(MControl* owner, bool save, MString& path, bool& replace)
{
    MFileTypeList types;
    types.Add(MString("CSV files"), save ? MString("csv") : MString("csv;txt"));
    MFileDialog dialog(owner, MString("ImportCSV"), save,
                       save ? MString("Export a CSV file") : MString("Import a CSV file"), &types, MString(),
                       kSelectorOptions);
    // Starts on at every opening; the choice is not remembered between imports.
    uint8_t replaceOn = 1;
    if (!save)
    {
        MControl* custom = dialog.GetCustomPanel();
        auto* box = new MCheckBox(custom, MString("Replace"), MCaptionRef(MString("Replace existing points"), 24),
                                  MBoolBinding::Outside(&replaceOn));
        box->SetHelp(MString("<name>Replace existing points</name> option makes the import replace the existing "
                             "points. If you switch this off, the new points will be added to the current set of "
                             "points."));
        MSideLayout::AddTo(custom, MSideLayout::Top)->Add(box);
    }
    if (dialog.ShowModal() != 1)
        return false;
    path = dialog.GetChosenPath();
    replace = replaceOn != 0;
    return true;
}

void MBrowsers::Install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MDirectoryTree::InstallElement();
        MFileListBox::InstallElement();
        MFileSelector::InstallElement();
        envelopeMenuHooks.askCSVPath = &MBrowsers::AskCSVPath;
        envelopeMenuHooks.showError = &ShowError;
        envelopeMenuHooks.showInformation = &ShowInformation;
        MSampleLevelAnalyzer::loadAudio = &LoadAnalyzerAudio;
        generatorWindowHooks.loadAudio = &LoadGeneratorAudio;
        generatorWindowHooks.showError = &ShowError;
        MInstallPresetWindow();
    });
}
