#include "gui/browsers/install/MBrowsers.h"

#include "core/containers/MFileTypeList.h"
#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/dialogs/MPresetWindow.h"
#include "gui/browsers/directory/MDirectoryTree.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/framework/layout/MSideLayouts.h"

#include <memory>
#include <mutex>

namespace
{
// Options every caller of the file dialog passes to its file selector.
constexpr uint16_t kSelectorOptions = 62;
} // namespace

void MBrowsers::AskCSVPath(MControl* owner, bool save,
                           std::function<void(const MString& path, bool replace)> answer)
{
    // The dialog keeps pointers to its types and to the box's value until it goes: both live in
    // its answer, which outlives it.
    struct Choice
    {
        MFileTypeList types;
        // Starts on at every opening; the choice is not remembered between imports.
        uint8_t replaceOn = 1;
    };
    auto choice = std::make_shared<Choice>();
    choice->types.Add(MString("CSV files"), save ? MString("csv") : MString("csv;txt"));
    auto* dialog = new MFileDialog(owner, MString("ImportCSV"), save,
                                   save ? MString("Export a CSV file") : MString("Import a CSV file"),
                                   &choice->types, MString(), kSelectorOptions);
    if (!save)
    {
        MControl* custom = dialog->GetCustomPanel();
        auto* box =
            new MCheckBox(custom, MString("Replace"), MCaptionRef(MString("Replace existing points"), 24),
                          MBoolBinding::Outside(&choice->replaceOn));
        box->SetHelp(MString("<name>Replace existing points</name> option makes the import replace the existing "
                             "points. If you switch this off, the new points will be added to the current set of "
                             "points."));
        MSideLayout::AddTo(custom, MSideLayout::Top)->Add(box);
    }
    const MControlWatch watch = owner->Watch();
    dialog->ShowAsync(
        [dialog, watch, choice, answer = std::move(answer)](int32_t result) {
            if (result == 1 && watch && answer)
                answer(dialog->GetChosenPath(), choice->replaceOn != 0);
        },
        true);
}

void MBrowsers::Install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MDirectoryTree::InstallElement();
        MFileListBox::InstallElement();
        MFileSelector::InstallElement();
        MInstallPresetWindow();
    });
}
