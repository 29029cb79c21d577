// The commands of the preset window on folders, presets and the list, and the file commands:
// folder export and import, backup and restore of all presets files.
#include "gui/browsers/dialogs/MPresetWindow.h"
#include "gui/browsers/presets/MPresetBackup.h"
#include "gui/browsers/presets/MPresetFolderMerge.h"

#include "core/errors/MException.h"
#include "core/system/ProcessorLevel.h"
#include "core/text/MFormatter.h"
#include "core/text/MPresetText.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/lists/MListItemStores.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"
#include "plugin/presets/MPresetManagerKeys.h"
#include "storage/streams/MFileStream.h"
#include "windowing/manager/MWindows.h"

#include <algorithm>
#include <vector>

using namespace MPresetKeys;

namespace
{
constexpr int64_t kMaxImportInflated = int64_t(64) << 20;

MString M(const char* text)
{
    return MString::FromCString(text);
}

// "Add" 1, "Replace" 2, anything else cancels. The box answers 2 for a window closed without a
// button, so "Cancel" takes that place: closing the question must never replace a folder.
int32_t AskAddOrReplace(MControl* owner, const MString& question)
{
    const int32_t answer = MMessageBox::AskWithButtons(
        owner, MCaptionRef(question, 24), MCaptionRef(M("Add"), 24), MCaptionRef(M("Cancel"), 24),
        MCaptionRef(M("Replace"), 24), 1, M("Question"));
    return answer == 1 ? 1 : answer == 3 ? 2 : 3;
}

// The wait cursor while a long operation runs, also when it is left by an exception.
struct WaitCursor
{
    WaitCursor() { MWindows::BeginWaitCursor(); }
    ~WaitCursor() { MWindows::EndWaitCursor(); }
};

MString Join(const std::vector<MString>& paths)
{
    MString text;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        if (i > 0)
            text.Append(", ");
        text.Append(paths[i]);
    }
    return text;
}

// Stores the client's current settings into the item with the tree's preset flag set.
bool StoreSettings(MPresetManager& manager, MXMLItem& item, int32_t index, bool quiet, const MString& name)
{
    MXMLItem& root = manager.GetPresets();
    root.flags |= MXMLItem::FlagPresetTree;
    bool stored = false;
    try
    {
        MPresetClient fallback;
        MPresetClient& client = manager.owner ? *manager.owner : fallback;
        stored = client.SavePreset(item, index, manager.control, quiet, name);
    }
    catch (...)
    {
        root.flags &= uint8_t(~MXMLItem::FlagPresetTree);
        throw;
    }
    root.flags &= uint8_t(~MXMLItem::FlagPresetTree);
    return stored;
}
} // namespace

template <class F> void MPresetWindow::Guarded(bool reload, F&& step)
{
    try
    {
        step();
    }
    catch (const MException& e)
    {
        Fail(e.GetMessage(), reload);
    }
}

// ---------------------------------------------------------------------------------------------
// Folders

void MPresetWindow::OnAutoOpen(MEventPayload*)
{
    folderTree->treeFlags = uint8_t(autoOpen ? folderTree->treeFlags | MTreeControl::ClickOpens
                                             : folderTree->treeFlags & ~MTreeControl::ClickOpens);
}

void MPresetWindow::OnOpenAll(MEventPayload*)
{
    folderTree->SetSubtreeOpen(rootItem, true, false);
    folderTree->Actualise();
}

void MPresetWindow::OnCloseAll(MEventPayload*)
{
    for (const auto& child : rootItem->GetChildren())
        child->SetOpen(false);
    rootItem->SetOpen(true);
    folderTree->Actualise();
}

void MPresetWindow::OnAddFolder(MEventPayload*)
{
    MItemTree::MItem* node = GetSelectedNode();
    if (!node)
        return;
    Guarded(true, [&] {
        MString name("New folder ");
        if (!AskText(M("Enter the name of the new folder"), name))
            return;
        MXMLItem* item = FolderOf(node)->AddSubItem(MString::Literal(kDirectory));
        item->SetAttributeText(kName, name);
        MItemTree::MItem* child = NewNode(node, name, item);
        if (SaveStep())
            child = FindFolderNode(rootItem, item);
        SelectNode(child);
        folderTree->Actualise();
        Actualise();
    });
}

void MPresetWindow::OnRenameFolder(MEventPayload*)
{
    MItemTree::MItem* node = GetSelectedNode();
    if (!node || node == rootItem)
        return;
    Guarded(true, [&] {
        MString name = node->id;
        if (!AskText(M("Enter the new name of the folder"), name))
            return;
        FolderOf(node)->SetAttributeText(kName, name);
        node->id = name;
        SaveStep();
        folderTree->Actualise();
        Actualise();
    });
}

void MPresetWindow::OnDeleteFolder(MEventPayload*)
{
    MItemTree::MItem* node = GetSelectedNode();
    if (!node || node == rootItem)
        return;
    Guarded(true, [&] {
        MFormatter question(
            "Are you sure you want to delete the selected folder <cred>{0}</cred> including all its "
            "presets and sub-folders?");
        question.Arg(node->id);
        if (!AskQuestion(question.GetResult()))
            return;
        auto* parent = static_cast<MItemTree::MItem*>(node->parent);
        // No row may point into the folder once it is gone.
        presetList->GetRows().Clear();
        FolderOf(node)->Delete();
        // The parent is selected first: the tree must never point at the removed node.
        SelectNode(parent);
        currentFolder = nullptr;
        parent->RemoveChild(node);
        folderTree->Actualise();
        if (SaveStep())
            parent = GetSelectedNode();
        SelectNode(parent);
        folderTree->Actualise();
        Actualise();
    });
}

void MPresetWindow::OnExport(MEventPayload*)
{
    MItemTree::MItem* node = GetSelectedNode();
    if (!node)
        return;
    Guarded(false, [&] {
        MString path;
        if (!ChooseFile("ExportPresets", "Export a preset directory", true, path, nullptr))
            return;
        FolderOf(node)->SaveFile(path, true);
    });
}

void MPresetWindow::OnImport(MEventPayload*)
{
    MItemTree::MItem* node = GetSelectedNode();
    if (!node)
        return;
    Guarded(true, [&] {
        MString path, info;
        if (!ChooseFile("ExportPresets", "Import a preset directory", false, path, &info))
            return;
        MXMLItem loaded;
        {
            MFileStream file(path, MFileStream::OpenRead | MFileStream::OpenRegularOnly);
            loaded.Load(file, false, kMaxImportInflated);
            file.Close();
        }
        const MString question(
            "Do you want to replace the contents of the selected folder or add the imported "
            "presets next to existing presets?");
        const int32_t answer =
            dialogs.askAddOrReplace ? dialogs.askAddOrReplace(question) : AskAddOrReplace(this, question);
        if (answer != 1 && answer != 2)
            return;
        if (!info.IsEmpty())
        {
            MXMLTreeIterator walk;
            walk.Start(loaded);
            while (walk.Next())
            {
                MXMLItem* item = walk.GetCurrent();
                if (CompareNoCase(item->GetNameRef(), MString::Literal(kPreset)) != 0)
                    continue;
                MString text = info;
                text.Append(item->GetAttributeText(kInfo, MString()));
                text.TrimLeft();
                text.TrimRight();
                item->SetAttributeText(kInfo, text);
            }
        }
        MXMLItem* folder = FolderOf(node);
        MString report;
        if (answer == 2)
        {
            presetList->GetRows().Clear();
            folder->DeleteSubItems();
            folder->CopySubItems(loaded);
            report = MFormatter("The contents have been replaced with {0} new presets.")
                         .Arg(folder->CountSubItemsRecursive(MString::Literal(kPreset)))
                         .GetResult();
        }
        else
            report = MFormatter("{0} new presets have been added.")
                         .Arg(MergePresetFolder(*folder, loaded, -1, MPresetMergeMode::Add))
                         .GetResult();
        // Saved before the report, so that a failed write is never reported as a success.
        SaveStep();
        ShowInformation(report);
        RebuildFolderTree();
    });
}

void MPresetWindow::OnBackup(MEventPayload*)
{
    Guarded(false, [&] {
        MString path;
        if (!ChooseFile("BackupPresets", ForAllSoftware("Backup presets for all ", " software").c_str(), true,
                        path, nullptr))
            return;
        std::vector<MString> files;
        {
            WaitCursor wait;
            files = MPresetBackup::Write(GetUserDataFolder(), path);
        }
        ShowText(M("Backup"), MFormatter("Backup has been successful, processed {0} preset files:\n\n{1}")
                                  .Arg(int32_t(files.size()))
                                  .Arg(Join(files))
                                  .GetResult());
    });
}

void MPresetWindow::OnRestore(MEventPayload*)
{
    MString path;
    bool chosen = false;
    Guarded(false, [&] {
        chosen = ChooseFile("BackupPresets",
                            ForAllSoftware("Restore presets from backup for all ", " software").c_str(),
                            false, path, nullptr);
    });
    if (chosen)
    {
        if (!AskQuestion(M(ForAllSoftware("Are you sure you want to replace all preset files for every ",
                                          " software with the contents of the backup?")
                               .c_str())))
            return;
        Guarded(false, [&] {
            MPresetBackup::RestoreResult result;
            {
                WaitCursor wait;
                result = MPresetBackup::Restore(path, GetUserDataFolder(), MPresetBackup::NowStamp());
            }
            MString text;
            if (!result.errors.IsEmpty())
                text = MFormatter("There have been errors:\n\n{0}\nProcessed {1} preset files:\n\n{2}")
                           .Arg(result.errors)
                           .Arg(result.count)
                           .Arg(Join(result.processed))
                           .GetResult();
            else
                text = MFormatter("Restore has been successful, processed {0} preset files:\n\n{1}")
                           .Arg(result.count)
                           .Arg(Join(result.processed))
                           .GetResult();
            if (!result.safetyFolder.IsEmpty())
                text.Append(MFormatter("\n\nThe files as they were before are kept in {0}.")
                                .Arg(result.safetyFolder)
                                .GetResult());
            ShowText(M("Restore from backup"), text);
        });
    }
    presetList->GetRows().Clear();
    manager->ReloadPresets();
    libraryFile.Take(*manager);
    RebuildFolderTree();
}

// ---------------------------------------------------------------------------------------------
// The list

void MPresetWindow::OnPresetSelected(MEventPayload*)
{
    UpdateInformation();
}

void MPresetWindow::OnLoad(MEventPayload*)
{
    MXMLItem* preset = GetSelectedPreset();
    if (!preset)
        return;
    Guarded(false, [&] {
        manager->ApplyPreset(*preset, manager->control);
        SetCurrentPreset(preset);
    });
}

void MPresetWindow::StepTo(int32_t row)
{
    presetList->SelectItem(row, true);
    OnLoad();
}

void MPresetWindow::OnRandom(MEventPayload*)
{
    const int32_t n = presetList->GetCount();
    if (n <= 0)
        return;
    StepTo(int32_t(RandomNext() % uint32_t(n)));
}

void MPresetWindow::OnPrevious(MEventPayload*)
{
    const int32_t n = presetList->GetCount();
    if (n <= 0)
        return;
    int32_t r = presetList->GetSelectedIndex();
    if (r >= n)
        r = -1;
    StepTo((n + r - 1) % n);
}

void MPresetWindow::OnNext(MEventPayload*)
{
    const int32_t n = presetList->GetCount();
    if (n <= 0)
        return;
    int32_t r = presetList->GetSelectedIndex();
    if (r >= n || r < -1)
        r = -1;
    StepTo((r + 1) % n);
}

void MPresetWindow::OnPresetMoved(MTwoValueEventPayload* payload)
{
    MovePreset(int32_t(payload->value1), int32_t(payload->value2));
}

void MPresetWindow::MovePreset(int32_t from, int32_t to)
{
    MItemTree::MItem* node = GetSelectedNode();
    MXMLItem* moved = presetList->GetPresetItem(from);
    MXMLItem* neighbour = presetList->GetPresetItem(to);
    if (node && !multiFolderList && moved && neighbour && moved != neighbour &&
        moved->GetParent() == FolderOf(node) && neighbour->GetParent() == FolderOf(node))
        Guarded(true, [&] {
            // Folders first, presets after them, each group in its order; then the preset
            // takes the place of the row it was dropped on. Rows name their presets, so the
            // favourites view and the sorted view move the right one too.
            MXMLItem* folder = FolderOf(node);
            folder->SortSubItemsByName();
            int32_t movedAt = 0, targetAt = 0, index = 0;
            for (MXMLItem* item = folder->GetFirstSubItem(); item; item = item->GetNext(), ++index)
            {
                if (item == moved)
                    movedAt = index;
                if (item == neighbour)
                    targetAt = index;
            }
            // Dropped below its row the preset goes after that row's preset, above it before.
            const bool after = to > from;
            if (after && movedAt > targetAt)
                ++targetAt;
            else if (!after && movedAt < targetAt)
                --targetAt;
            folder->MoveSubItem(movedAt, targetAt);
            SaveStep();
        });
    Actualise();
}

void MPresetWindow::OnFavourite(MEventPayload*)
{
    MXMLItem* preset = GetSelectedPreset();
    if (!preset)
        return;
    Guarded(true, [&] {
        if (preset->FindAttribute(kFavourite))
            preset->RemoveAttribute(kFavourite);
        else
            preset->SetAttribute(kFavourite, MVariant()).SetInt8(1);
        SaveStep();
        Actualise();
    });
}

void MPresetWindow::OnSubmitPreset(MEventPayload*)
{
    // There is no exchange server: nothing is sent or received.
    Guarded(true, [&] { RebuildFolderTree(); });
}

void MPresetWindow::OnDownloadPresets(MEventPayload*)
{
    Guarded(true, [&] { RebuildFolderTree(); });
}

void MPresetWindow::OnAddPreset(MEventPayload*)
{
    MItemTree::MItem* node = GetSelectedNode();
    if (!node)
        return;
    Guarded(true, [&] {
        MXMLItem* item = FolderOf(node)->AddSubItem(MString::Literal(kPreset));
        MString proposal;
        if (MXMLItem* selected = GetSelectedPreset())
            proposal = selected->GetAttributeText(kName, MString());
        bool stored = false;
        try
        {
            stored = StoreSettings(*manager, *item, presetList->GetCount(), false, proposal);
        }
        catch (...)
        {
            item->Delete();
            throw;
        }
        if (!stored)
        {
            item->Delete();
            return;
        }
        SaveStep();
        SetCurrentPreset(item);
        EndModal(2);
    });
}

void MPresetWindow::OnRenamePreset(MEventPayload*)
{
    MXMLItem* preset = GetSelectedPreset();
    if (!preset)
        return;
    Guarded(true, [&] {
        MString name = preset->GetAttributeText(kName, MString());
        MString info = preset->GetAttributeText(kInfo, MString());
        if (!AskNameAndInfo(M("Rename preset"), name, info))
            return;
        preset->SetAttributeText(kName, name);
        if (!info.IsEmpty())
            preset->SetAttributeText(kInfo, info);
        SaveStep();
        Actualise();
    });
}

namespace
{
MString PresetQuestion(bool named, const MXMLItem& preset, const char* withName, const char* without)
{
    if (!named)
        return MString::FromCString(without);
    MString name = preset.GetAttributeText(kName, MString());
    MarkupToPlainText(name);
    return MFormatter(MString::FromCString(withName)).Arg(name).GetResult();
}
} // namespace

void MPresetWindow::OnReplace(MEventPayload*)
{
    MXMLItem* preset = GetSelectedPreset();
    if (!preset)
        return;
    Guarded(true, [&] {
        if (!AskQuestion(
                PresetQuestion(hasNamedPresets, *preset,
                               "Are you sure you want to replace the selected preset <cred>{0}</cred> ?",
                               "Are you sure you want to replace the selected preset?")))
            return;
        const bool favourite = preset->FindAttribute(kFavourite) != nullptr;
        const MString name = preset->GetAttributeText(kName, MString());
        const MString info = preset->GetAttributeText(kInfo, MString());
        preset->Clear();
        StoreSettings(*manager, *preset, presetList->GetCount(), true, MString());
        if (hasNamedPresets)
        {
            preset->SetAttributeText(kName, name);
            preset->SetAttributeText(kInfo, info);
        }
        if (favourite)
            preset->SetAttribute(kFavourite, MVariant()).SetInt8(1);
        SaveStep();
        SetCurrentPreset(preset);
        EndModal(2);
    });
}

void MPresetWindow::OnDelete(MEventPayload*)
{
    MXMLItem* preset = GetSelectedPreset();
    if (!GetSelectedNode() || !preset)
        return;
    Guarded(true, [&] {
        if (!AskQuestion(
                PresetQuestion(hasNamedPresets, *preset,
                               "Are you sure you want to delete the selected preset <cred>{0}</cred> ?",
                               "Are you sure you want to delete the selected preset?")))
            return;
        // The rows go first: none may point at the destroyed item.
        presetList->GetRows().Clear();
        preset->Delete();
        SaveStep();
        Actualise();
    });
}

void MPresetWindow::OnEditInformation(MEventPayload*)
{
    MXMLItem* preset = GetSelectedPreset();
    if (!preset)
        return;
    Guarded(true, [&] {
        MString info = preset->GetAttributeText(kInfo, MString());
        if (!AskMultiLine(M("Edit preset information"), info))
            return;
        preset->SetAttributeText(kInfo, info);
        SaveStep();
        Actualise();
    });
}

void MPresetWindow::OnClearSearch(MEventPayload*)
{
    if (searchEdit)
        searchEdit->SetText(MString());
    Actualise();
}

void MPresetWindow::MovePresetToFolder(MItemTree::MItem* node)
{
    MXMLItem* preset = GetSelectedPreset();
    if (!preset || !node)
        return;
    Guarded(true, [&] {
        presetList->GetRows().Clear();
        if (MXMLItem* parent = preset->GetParent())
            parent->UnlinkSubItem(preset, true);
        FolderOf(node)->AppendSubItem(preset);
        SaveStep();
    });
}
