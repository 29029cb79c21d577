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
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"
#include "plugin/presets/MPresetLibraryFile.h"
#include "plugin/presets/MPresetManagerKeys.h"
#include "storage/streams/MFileStream.h"
#include "windowing/manager/MWindows.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace MPresetKeys;

namespace
{
// The limit OnImport passes to Load for a chosen file, 64 << 20 = 67,108,864. The cast before the
// shift keeps the arithmetic in 64 bits.
constexpr int64_t kMaxImportInflated = int64_t(64) << 20;

MString M(const char* text)
{
    return MString::FromCString(text);
}

// The wait cursor while a long operation runs, also when it is left by an exception.
struct WaitCursor
{
    WaitCursor() { MWindows::BeginWaitCursor(); }
    ~WaitCursor() { MWindows::EndWaitCursor(); }
};

// The separator goes before a path and not after it, so the text never ends in a comma: three
// paths a, b and c give "a, b, c", a single path stands alone and an empty list gives an empty
// text.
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
    // The flag belongs to the root of the whole tree, not to the item being stored, so it must
    // come off again on both ways out below.
    root.flags |= MXMLItem::FlagPresetTree;
    bool stored = false;
    try
    {
        MPresetClient fallback;
        // A manager without an owner stores through a plain client, which lives just as long as
        // this block; client must not be kept beyond it.
        MPresetClient& client = manager.owner ? *manager.owner : fallback;
        stored = client.SavePreset(item, index, manager.control, quiet, name);
    }
    catch (...)
    {
        // An exception jumps over the reset after the block, so the flag is cleared here before
        // the exception goes on to the caller.
        root.flags &= uint8_t(~MXMLItem::FlagPresetTree);
        throw;
    }
    root.flags &= uint8_t(~MXMLItem::FlagPresetTree);
    return stored;
}
} // namespace

// Runs step at once, so a step may capture locals by reference. An MException becomes a message
// through Fail, while other exceptions pass through. A callback handed to a question or a file
// dialog needs a Guarded of its own, as this one may have returned by the time the answer comes.
// Steps that edit the tree pass true for reload; export, backup, restore and loading a preset pass
// false.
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
// The save step

bool MPresetWindow::WriteFile(bool overwrite, bool& refused)
{
    MPresetLibraryFile& file = manager->GetLibraryFile();
    // The callback set below holds a reference to the caller's refused. Clearing it in a
    // destructor keeps the library file from calling it after that variable has gone, also when
    // Save throws.
    struct Reset
    {
        MPresetLibraryFile& file;
        ~Reset() { file.askOverwrite = nullptr; }
    } reset{file};
    // Runs only if Save has to ask. With overwrite false it answers no and sets refused, which
    // lets SaveStep tell this refusal from a real write error; with overwrite true it answers yes
    // and refused becomes false.
    file.askOverwrite = [&refused, overwrite] {
        refused = !overwrite;
        return overwrite;
    };
    return file.Save(*manager);
}

// Saves the presets file and then calls then with whether another instance's changes were merged
// in. When a question is needed, this returns before anything is written, and then follows after a
// yes. Work that depends on a finished save therefore belongs in then and not after the call. An
// error that is no refusal is thrown on to the caller's Guarded.
void MPresetWindow::SaveStep(std::function<void(bool merged)> then)
{
    bool refused = false;
    bool merged = false;
    try
    {
        merged = WriteFile(false, refused);
    }
    catch (const MException& error)
    {
        if (!refused)
            throw;
        // The user cannot be asked inside the save without waiting there: the save refuses
        // first and leaves the tree as it was, and the question comes after it.
        const MString refusal = error.GetMessage();
        // The callback copies refusal and then, because the exception and this call's parameters
        // are gone when the answer arrives. A no throws the first refusal again, so Guarded
        // reports it as a failed save with a reload.
        AskQuestion(
            M("The presets file was changed by another instance, and its changes cannot be merged with "
              "yours. Overwrite them?"),
            [this, refusal, then](bool yes) {
                Guarded(true, [&] {
                    if (!yes)
                        throw MException(MString(), refusal);
                    // The second write already permits overwriting, so it cannot end in another
                    // refusal and the flag needs no reading.
                    bool ignored = false;
                    FinishSave(WriteFile(true, ignored), then);
                });
            });
        return;
    }
    FinishSave(merged, then);
}

// The rebuild replaces the root and its nodes, so node pointers taken before the save are stale
// once merged is true. It comes before then, which can look up or select nodes in the new tree.
void MPresetWindow::FinishSave(bool merged, const std::function<void(bool)>& then)
{
    // Another instance's changes came in: folders and presets may have gone.
    if (merged)
        RebuildFolderTree();
    if (then)
        then(merged);
}

// ---------------------------------------------------------------------------------------------
// Folders

void MPresetWindow::OnAutoOpen(MEventPayload*)
{
    // Changes the ClickOpens bit and leaves the tree's other flags alone. Actualise derives the
    // bit from autoOpen in the same way, so the two places must agree.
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
    // The root stays open, otherwise the top-level folders closed above would be out of view.
    rootItem->SetOpen(true);
    folderTree->Actualise();
}

void MPresetWindow::OnAddFolder(MEventPayload*)
{
    MItemTree::MItem* node = GetSelectedNode();
    if (!node)
        return;
    AskText(M("Enter the name of the new folder"), M("New folder "), [this, node](const MString& name) {
        // The selection may have changed while the name was being entered. The old pointer is just
        // compared here and not followed until it has proved to be the selected node; the other
        // handlers that ask first check in the same way.
        if (GetSelectedNode() != node)
            return;
        Guarded(true, [&] {
            MXMLItem* item = FolderOf(node)->AddSubItem(MString::Literal(kDirectory));
            item->SetAttributeText(kName, name);
            // The tree item exists before its node, as the node refers to the item as its data.
            // FolderOf reads that link back.
            MItemTree::MItem* child = NewNode(node, name, item);
            SaveStep([this, item, child](bool merged) {
                // After a merge child belongs to the discarded nodes, so the new node is found by
                // the item's address. If no node has that item, FindFolderNode gives null and
                // SelectNode leaves the selection as it is.
                SelectNode(merged ? FindFolderNode(rootItem, item) : child);
                folderTree->Actualise();
                Actualise();
            });
        });
    });
}

void MPresetWindow::OnRenameFolder(MEventPayload*)
{
    MItemTree::MItem* node = GetSelectedNode();
    if (!node || node == rootItem)
        return;
    AskText(M("Enter the new name of the folder"), node->id, [this, node](const MString& name) {
        if (GetSelectedNode() != node)
            return;
        Guarded(true, [&] {
            FolderOf(node)->SetAttributeText(kName, name);
            // The caption is made from the node's id and not from the item's name, so both have to
            // change together. The node is not touched after the save, which may have rebuilt the
            // tree.
            node->id = name;
            SaveStep();
            folderTree->Actualise();
            Actualise();
        });
    });
}

void MPresetWindow::OnDeleteFolder(MEventPayload*)
{
    MItemTree::MItem* node = GetSelectedNode();
    if (!node || node == rootItem)
        return;
    MFormatter question(
        "Are you sure you want to delete the selected folder <cred>{0}</cred> including all its "
        "presets and sub-folders?");
    question.Arg(node->id);
    AskQuestion(question.GetResult(), [this, node](bool yes) {
        if (!yes || GetSelectedNode() != node)
            return;
        Guarded(true, [&] {
            // Read while the node still exists: the parent takes over the selection and then
            // removes the node.
            auto* parent = static_cast<MItemTree::MItem*>(node->parent);
            // No row may point into the folder once it is gone.
            presetList->GetRows().Clear();
            FolderOf(node)->Delete();
            // The parent is selected first: the tree must never point at the removed node.
            SelectNode(parent);
            // Must not keep naming the node removed on the next line; Actualise sets it again from
            // the selection.
            currentFolder = nullptr;
            parent->RemoveChild(node);
            folderTree->Actualise();
            SaveStep([this, parent](bool merged) {
                // A merge has already rebuilt the nodes and parent is stale, so the selection the
                // rebuild left is kept. Otherwise the parent is still valid and is selected.
                SelectNode(merged ? GetSelectedNode() : parent);
                folderTree->Actualise();
                Actualise();
            });
        });
    });
}

void MPresetWindow::OnExport(MEventPayload*)
{
    MItemTree::MItem* node = GetSelectedNode();
    if (!node)
        return;
    Guarded(false, [&] {
        ChooseFile("ExportPresets", "Export a preset directory", true, false,
                   [this, node](const MString& path, const MString&) {
                       // The outer Guarded covers opening the file dialog and this one the
                       // writing. The root may be selected too, in which case the whole presets
                       // tree is exported.
                       if (GetSelectedNode() == node)
                           Guarded(false, [&] { FolderOf(node)->SaveFile(path, MXMLItem::Compressed); });
                   });
    });
}

void MPresetWindow::OnImport(MEventPayload*)
{
    MItemTree::MItem* node = GetSelectedNode();
    if (!node)
        return;
    Guarded(true, [&] {
        ChooseFile(
            "ExportPresets", "Import a preset directory", false, true,
            [this, node](const MString& path, const MString& info) {
                if (GetSelectedNode() != node)
                    return;
                Guarded(true, [&] {
                    // The file is read into a tree of its own, so one that cannot be loaded throws
                    // before the folder is touched. The shared pointer keeps that tree alive until
                    // the question below is answered, after this callback has ended.
                    auto loaded = std::make_shared<MXMLItem>();
                    {
                        MFileStream file(path, MFileStream::OpenRead | MFileStream::OpenRegularOnly);
                        loaded->Load(file, false, kMaxImportInflated);
                        file.Close();
                    }
                    const MString question(
                        "Do you want to replace the contents of the selected folder or add the imported "
                        "presets next to existing presets?");
                    AskAddOrReplace(question, [this, node, loaded, info](bool replace) {
                        if (GetSelectedNode() == node)
                            Guarded(true, [&] { Import(node, *loaded, info, replace); });
                    });
                });
            });
    });
}

// Changes the loaded tree first and the folder after it. The information entered with the file is
// put before that of every loaded preset, sub-folders included, so both ways of importing carry
// it.
void MPresetWindow::Import(MItemTree::MItem* node, MXMLItem& loaded, const MString& info, bool replace)
{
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
            // Nothing is inserted between the two texts: "Set 1 " and "Warm" give "Set 1 Warm". A
            // preset without information gets just "Set 1", as the trimming removes the space at
            // the end.
            text.Append(item->GetAttributeText(kInfo, MString()));
            text.TrimLeft();
            text.TrimRight();
            item->SetAttributeText(kInfo, text);
        }
    }
    MXMLItem* folder = FolderOf(node);
    MString report;
    if (replace)
    {
        // The rows point at presets inside the folder and must go before its items are deleted.
        presetList->GetRows().Clear();
        folder->DeleteSubItems();
        folder->CopySubItems(loaded);
        // Counted in the folder after the copy and through its sub-folders: 3 presets at the top
        // and 4 in a sub-folder are reported as 7.
        report = MFormatter("The contents have been replaced with {0} new presets.")
                     .Arg(folder->CountSubItemsRecursive(MString::Literal(kPreset)))
                     .GetResult();
    }
    else
        report = MFormatter("{0} new presets have been added.")
                     .Arg(MergePresetFolder(*folder, loaded, -1, MPresetMergeMode::Add))
                     .GetResult();
    // Saved before the report, so that a failed write is never reported as a success.
    SaveStep([this, report](bool) {
        ShowInformation(report);
        RebuildFolderTree();
    });
}

void MPresetWindow::OnBackup(MEventPayload*)
{
    Guarded(false, [&] {
        ChooseFile("BackupPresets", ForAllSoftware("Backup presets for all ", " software").c_str(), true, false,
                   [this](const MString& path, const MString&) {
                       Guarded(false, [&] {
                           std::vector<MString> files;
                           {
                               // The inner block ends the wait cursor before the result is shown,
                               // and also when the backup throws.
                               WaitCursor wait;
                               files = MPresetBackup::Write(GetUserDataFolder(), path);
                           }
                           ShowText(
                               M("Backup"),
                               MFormatter("Backup has been successful, processed {0} preset files:\n\n{1}")
                                   .Arg(int32_t(files.size()))
                                   .Arg(Join(files))
                                   .GetResult());
                       });
                   });
    });
}

void MPresetWindow::OnRestore(MEventPayload*)
{
    Guarded(false, [&] {
        ChooseFile("BackupPresets", ForAllSoftware("Restore presets from backup for all ", " software").c_str(),
                   false, false,
                   [this](const MString& path, const MString&) {
                       AskQuestion(M(ForAllSoftware("Are you sure you want to replace all preset files for every ",
                                                  " software with the contents of the backup?")
                                       .c_str()),
                                   [this, path](bool yes) {
                                       if (yes)
                                           Restore(path);
                                   });
                   });
    });
}

// Replaces the files and then loads the tree again. Errors do not rule out processed files, so the
// report lists both when some files failed.
void MPresetWindow::Restore(const MString& path)
{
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
        // Added to either report, so the user learns where the earlier files are even when part of
        // the restore failed.
        if (!result.safetyFolder.IsEmpty())
            text.Append(MFormatter("\n\nThe files as they were before are kept in {0}.")
                            .Arg(result.safetyFolder)
                            .GetResult());
        ShowText(M("Restore from backup"), text);
    });
    // These steps stand outside Guarded and so also run after a reported failure, when some files
    // may already have been replaced. The rows go before the reload because they point into the
    // tree, and the folder nodes are built from the reloaded one.
    presetList->GetRows().Clear();
    manager->ReloadPresets();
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
        // Applied before it is recorded: if applying throws, the manager's current preset keeps
        // its former path and name.
        manager->ApplyPreset(*preset, manager->control);
        SetCurrentPreset(preset);
    });
}

void MPresetWindow::StepTo(int32_t row)
{
    // OnLoad takes its preset from the selection, so the row has to be selected first.
    presetList->SelectItem(row, true);
    OnLoad();
}

void MPresetWindow::OnRandom(MEventPayload*)
{
    const int32_t n = presetList->GetCount();
    if (n <= 0)
        return;
    // The remainder lies between 0 and n - 1, and the check above rules out a division by zero.
    // The row already selected may come up again.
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
    // Adding n keeps the remainder from going negative at the first row: of 5 rows, row 0 gives (5
    // + 0 - 1) % 5 = 4, the last one, and row 3 gives 7 % 5 = 2.
    StepTo((n + r - 1) % n);
}

void MPresetWindow::OnNext(MEventPayload*)
{
    const int32_t n = presetList->GetCount();
    if (n <= 0)
        return;
    int32_t r = presetList->GetSelectedIndex();
    // No selection or one outside the list counts as -1, so the step starts at row 0. From the
    // last of 5 rows, (4 + 1) % 5 = 0 wraps to the first.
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
    // The row numbers are turned into presets before anything moves, since sorting the folder
    // changes positions. A move needs two different presets that both lie directly in the selected
    // folder; a list that spans several folders has no single order to change.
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
            // The positions count all sub-items, folders included, so they differ from the row
            // numbers: with 2 folders in front, the first preset is at 2.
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
            // Needed where the listed order and the stored order disagree. A preset at 5 dropped
            // below one at 2 goes to 3, right after it. A preset at 2 dropped above one at 5 goes
            // to 4, because taking it out moves the other from 5 to 4. With equal orders the
            // target stays as found.
            if (after && movedAt > targetAt)
                ++targetAt;
            else if (!after && movedAt < targetAt)
                --targetAt;
            folder->MoveSubItem(movedAt, targetAt);
            SaveStep();
        });
    // Runs even when the move was turned down, so the rows again follow what the tree holds.
    Actualise();
}

void MPresetWindow::OnFavourite(MEventPayload*)
{
    MXMLItem* preset = GetSelectedPreset();
    if (!preset)
        return;
    Guarded(true, [&] {
        // The attribute's presence makes a preset a favourite, whatever its value, so switching it
        // off removes the attribute instead of writing 0.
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
    // The selected preset's name is proposed, else the name the client gives an unnamed one.
    MString proposal;
    if (MXMLItem* selected = GetSelectedPreset())
        proposal = selected->GetAttributeText(kName, MString());
    // Numbered from the rows listed at the moment, so 7 rows propose "Preset 8"; a search or the
    // favourites view lowers the number.
    if (proposal.IsEmpty())
        proposal = MFormatter("Preset {0}").Arg(presetList->GetCount() + 1).GetResult();
    AskName(M("Enter the name of the new preset"), proposal, MString(),
            [this, node](const MString& name, const MString& info) {
                if (GetSelectedNode() == node)
                    Guarded(true, [&] { AddPreset(node, name, info); });
            });
}

void MPresetWindow::AddPreset(MItemTree::MItem* node, const MString& name, const MString& info)
{
    // The item joins the folder before the client fills it. Until the settings are stored it is
    // provisional, and both an exception and a false result must take it out again, or an empty
    // preset would remain in the tree.
    MXMLItem* item = FolderOf(node)->AddSubItem(MString::Literal(kPreset));
    // The client writes the name with the item's information.
    item->SetAttributeText(kInfo, info);
    bool stored = false;
    try
    {
        stored = StoreSettings(*manager, *item, presetList->GetCount(), false, name);
    }
    catch (...)
    {
        item->Delete();
        throw;
    }
    // A false result ends the command quietly: the item is removed and neither a save nor a
    // message follows.
    if (!stored)
    {
        item->Delete();
        return;
    }
    // The window closes after the file has been written. If the save fails, this step does not run
    // and the window stays open with the error.
    SaveStep([this, item](bool) {
        SetCurrentPreset(item);
        EndModal(2);
    });
}

void MPresetWindow::OnRenamePreset(MEventPayload*)
{
    MXMLItem* preset = GetSelectedPreset();
    if (!preset)
        return;
    AskName(M("Rename preset"), preset->GetAttributeText(kName, MString()),
            preset->GetAttributeText(kInfo, MString()),
            [this, preset](const MString& name, const MString& info) {
                if (GetSelectedPreset() != preset)
                    return;
                Guarded(true, [&] {
                    preset->SetAttributeText(kName, name);
                    // An empty information text leaves the stored one as it was. Clearing it is
                    // possible through OnEditInformation, which stores the text even when empty.
                    if (!info.IsEmpty())
                        preset->SetAttributeText(kInfo, info);
                    SaveStep();
                    Actualise();
                });
            });
}

namespace
{
MString PresetQuestion(bool named, const MXMLItem& preset, const char* withName, const char* without)
{
    if (!named)
        return MString::FromCString(without);
    // The name is placed inside a question that has mark-up of its own, so mark-up in the name is
    // reduced to plain text first.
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
    AskQuestion(PresetQuestion(hasNamedPresets, *preset,
                               "Are you sure you want to replace the selected preset <cred>{0}</cred> ?",
                               "Are you sure you want to replace the selected preset?"),
                [this, preset](bool yes) {
                    if (!yes || GetSelectedPreset() != preset)
                        return;
                    Guarded(true, [&] {
                        // The favourite mark, name and information are read before Clear empties
                        // the item. The item itself stays, so it keeps its place in the folder and
                        // the pointers to it remain valid.
                        const bool favourite = preset->FindAttribute(kFavourite) != nullptr;
                        const MString name = preset->GetAttributeText(kName, MString());
                        const MString info = preset->GetAttributeText(kInfo, MString());
                        preset->Clear();
                        StoreSettings(*manager, *preset, presetList->GetCount(), true, MString());
                        if (hasNamedPresets)
                        {
                            // Written after the client has stored its settings, so the old name
                            // and information win over what it wrote. Without named presets the
                            // client's own values stand.
                            preset->SetAttributeText(kName, name);
                            preset->SetAttributeText(kInfo, info);
                        }
                        if (favourite)
                            preset->SetAttribute(kFavourite, MVariant()).SetInt8(1);
                        SaveStep([this, preset](bool) {
                            SetCurrentPreset(preset);
                            EndModal(2);
                        });
                    });
                });
}

void MPresetWindow::OnDelete(MEventPayload*)
{
    MXMLItem* preset = GetSelectedPreset();
    if (!GetSelectedNode() || !preset)
        return;
    AskQuestion(PresetQuestion(hasNamedPresets, *preset,
                               "Are you sure you want to delete the selected preset <cred>{0}</cred> ?",
                               "Are you sure you want to delete the selected preset?"),
                [this, preset](bool yes) {
                    // The question may have been open while the selection moved on; the preset is
                    // deleted only if it is still the selected one.
                    if (!yes || !GetSelectedNode() || GetSelectedPreset() != preset)
                        return;
                    Guarded(true, [&] {
                        // The rows go first: none may point at the destroyed item.
                        presetList->GetRows().Clear();
                        preset->Delete();
                        SaveStep();
                        Actualise();
                    });
                });
}

void MPresetWindow::OnEditInformation(MEventPayload*)
{
    MXMLItem* preset = GetSelectedPreset();
    if (!preset)
        return;
    AskMultiLine(M("Edit preset information"), preset->GetAttributeText(kInfo, MString()),
                 [this, preset](const MString& info) {
                     if (GetSelectedPreset() != preset)
                         return;
                     Guarded(true, [&] {
                         preset->SetAttributeText(kInfo, info);
                         SaveStep();
                         Actualise();
                     });
                 });
}

void MPresetWindow::OnClearSearch(MEventPayload*)
{
    // The search field is optional. Actualise reads its text for the query, so it must be emptied
    // before the list is filled again.
    if (searchEdit)
        searchEdit->SetText(MString());
    Actualise();
}

void MPresetWindow::MovePresetToFolder(MItemTree::MItem* node)
{
    // Read before the rows are cleared below, because the selected preset is found through its
    // row.
    MXMLItem* preset = GetSelectedPreset();
    if (!preset || !node)
        return;
    Guarded(true, [&] {
        presetList->GetRows().Clear();
        // Unlinked, not deleted: the same item is appended to the target folder, where it comes
        // last. It has to leave its old parent before it joins the new one.
        if (MXMLItem* parent = preset->GetParent())
            parent->UnlinkSubItem(preset, true);
        FolderOf(node)->AppendSubItem(preset);
        SaveStep();
    });
}
