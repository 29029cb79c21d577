/*
 * Keeps one presets file as a cached tree and flattens it into a browse list from which presets
 * are stepped through, picked at random and loaded into the owner. Stepping and random picks first
 * refresh the cache, then collect the list, choose an item in it, apply that item and record its
 * path as the current preset. A read goes into a separate tree and replaces the cache only when it
 * succeeds; the library file is then given the version read, because later saves are compared
 * against it. Lists hold bare pointers into the cached tree, so they must be collected after the
 * refresh and dropped before the next one.
 */
#include "plugin/presets/MPresetManager.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/system/ProcessorLevel.h"
#include "core/text/MLeadingInteger.h"
#include "core/text/MStringArray.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetLibraryFile.h"
#include "plugin/presets/MPresetManagerKeys.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"

#include <algorithm>

using namespace MPresetKeys;

// ---------------------------------------------------------------------------------------------
// Tree helpers shared by the manager's files

std::u16string MPresetFoldKey(const MString& text)
{
    std::u16string key;
    key.reserve(size_t(text.Length()));
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        // Accents are folded before the case, so a capital that comes out of the folding is
        // lowered too: 'A' (65) becomes 'a' (97).
        char16_t c = FoldAccentChar(text[i]);
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        key.push_back(c);
    }
    return key;
}

bool MPresetKeys::IsItem(const MXMLItem& item, const char* name)
{
    return CompareNoCase(item.GetNameRef(), MString::Literal(name)) == 0;
}

MString MPresetKeys::FolderName(const MXMLItem& folder)
{
    // Serves presets as well as folders. A missing name reads as empty, so callers that must tell
    // the two apart test FindAttribute themselves.
    return folder.GetAttributeText(kName, MString());
}

MXMLItem* MPresetKeys::FindFolder(const MXMLItem& parent, const char* name)
{
    // Looks at direct sub-items only, and the first match in file order wins. Nameless folders are
    // passed over instead of matching an empty name.
    for (MXMLItem* item = parent.GetFirstSubItem(); item; item = item->GetNext())
        if (IsItem(*item, kDirectory) && item->FindAttribute(kName) &&
            CompareNoCase(FolderName(*item), MString::Literal(name)) == 0)
            return item;
    return nullptr;
}

bool MPresetKeys::IsRandomizerFolder(const MString& name)
{
    return CompareNoCase(name, MString::Literal(kRandomizer)) == 0 ||
           CompareNoCase(name, MString::Literal(kRandomizerMulti)) == 0;
}

// The direct "Directory" items of a folder, sorted by name (stable, ignoring case and accents).
std::vector<MXMLItem*> MPresetKeys::SortedFolders(const MXMLItem& folder, const MXMLItem* skipA,
                                                  const MXMLItem* skipB)
{
    std::vector<MXMLItem*> folders;
    for (MXMLItem* item = folder.GetFirstSubItem(); item; item = item->GetNext())
        if (IsItem(*item, kDirectory) && item != skipA && item != skipB)
            folders.push_back(item);
    // Folders whose names compare equal stay in file order, which keeps the browse order, and the
    // indexes taken from it, the same between calls on an unchanged tree.
    std::stable_sort(folders.begin(), folders.end(), [](const MXMLItem* a, const MXMLItem* b) {
        return CompareNoCase(FolderName(*a), FolderName(*b)) < 0;
    });
    return folders;
}

namespace
{
// The item after this one in pre-order when its own sub-items are skipped; null at the end.
MXMLItem* NextSkippingChildren(MXMLItem* item, const MXMLItem& root)
{
    // Climbs until an ancestor has a next sibling. Stopping at root keeps the walk inside the
    // given tree even when root itself has siblings.
    while (item && item != &root)
    {
        if (item->GetNext())
            return item->GetNext();
        item = item->GetParent();
    }
    return nullptr;
}

MXMLItem* NextPreOrder(MXMLItem* item, const MXMLItem& root)
{
    return item->GetFirstSubItem() ? item->GetFirstSubItem() : NextSkippingChildren(item, root);
}

int64_t WriteTimeOf(const MString& path)
{
    MDateTime time;
    MFile::GetFileTimes(path, nullptr, &time, nullptr);
    return time.ToMicroseconds();
}

MVariant Int8One()
{
    MVariant one;
    one.SetInt8(1);
    return one;
}
} // namespace

// ---------------------------------------------------------------------------------------------

MPresetManager::MPresetManager() : libraryFile(std::make_unique<MPresetLibraryFile>()) {}

MPresetManager::~MPresetManager()
{
    // The body runs before any member is destroyed, so disconnecting still finds the manager
    // whole.
    DisconnectAll();
}

void MPresetManager::SetPresetDirectory(MPresetClient* newOwner, const MString& name,
                                        MParameterView* newControl, const MString& path)
{
    // Owner and control are taken even when the preset set stays the same; in that case the early
    // return keeps the cache and the window.
    owner = newOwner;
    control = newControl;
    if (CompareNoCase(name, presetSetName) == 0 && CompareNoCase(path, customPath) == 0)
        return;
    // An empty tree makes the next LoadPresets skip its stamp test, so the stamp of the previous
    // file cannot pass for that of the new one.
    presets.Clear();
    presetSetName = name;
    customPath = path;
    presetWindow.reset();
    presetWindowOpen = false;
}

MString MPresetManager::GetMainFilePath() const
{
    if (!customPath.IsEmpty())
        return customPath;
    MString file = presetSetName;
    file.Append(".presets");
    return MModule::GetDataPath_File_User(file, false);
}

MString MPresetManager::GetLegacyFilePath() const
{
    if (!customPath.IsEmpty())
        return MString();
    MString file = presetSetName;
    file.Append("presets.xml");
    return MModule::GetDataPath_File_User(file, false);
}

MString MPresetManager::GetGlobalFilePath() const
{
    if (!customPath.IsEmpty())
        return customPath;
    MString file = presetSetName;
    file.Append(".presets");
    return MModule::GetDataPath_File_Global(file);
}

bool MPresetManager::LoadPresets()
{
    if (!IsActive())
        return true;
    presetsFilePath = GetMainFilePath();
    // An empty cache is read again on each call, whatever the stamp says. Only a tree with content
    // may be kept on the strength of an unchanged size and write time.
    if (presets.GetAttributeCount() > 0 || presets.GetSubItemCount() > 0)
    {
        try
        {
            if (MFile::GetFileSize(presetsFilePath) == fileSize &&
                WriteTimeOf(presetsFilePath) == fileWriteTime.ToMicroseconds())
                return loadError.IsEmpty(); // a version that failed stays failed
        }
        catch (const MException&)
        {}
        catch (...)
        {
            // Either kind of exception only means that the stamp could not be compared; control
            // falls through to a real read.
            MTraceSystemException("LoadXML test cache");
        }
    }
    bool read = true;
    if (MFile::Exists(presetsFilePath))
        read = ReadMainFile(true);
    else
    {
        // Older versions kept the presets elsewhere; what they left is read but not rewritten.
        try
        {
            presets.LoadFile(GetLegacyFilePath());
        }
        catch (const MException&)
        {
            const MString global = GetGlobalFilePath();
            if (MFile::Exists(global))
                presets.LoadFile(global);
        }
        libraryFile->Take(presets, {}, false);
    }
    presets.flags |= MXMLItem::FlagPresetTree;
    // Stamped after the read because ReadMainFile may have rewritten the file while normalising
    // it. An earlier stamp would make the next call take that write for a change.
    UpdateFileStamp();
    return read;
}

bool MPresetManager::ReloadPresets()
{
    if (!IsActive())
        return true;
    presetsFilePath = GetMainFilePath();
    const bool read = ReadMainFile(true);
    presets.flags |= MXMLItem::FlagPresetTree;
    UpdateFileStamp();
    return read;
}

bool MPresetManager::ReadMainFile(bool compress)
{
    // Parsing into a separate tree is what lets a failed read leave both the cache and the library
    // file's known version untouched.
    MXMLItem fresh;
    std::vector<uint8_t> bytes;
    try
    {
        bytes = MPresetLibraryFile::Read(presetsFilePath, fresh);
    }
    catch (const MException& e)
    {
        ReportLoadFailure(e.GetMessage());
        return false;
    }
    // From here fresh holds the old content and frees it on return, so item pointers gathered
    // before a read must not be used after it.
    presets.SwapContent(fresh);
    loadError = MString();
    // Forgets the reported version, so that a failure after this good read is announced even if
    // the file has the same stamp as the one that failed before.
    failedSize = failedWriteTime = -1;
    // The normalised tree is the base: what another process saved since the read is then all
    // theirs, and the save below merges it instead of writing the old version back.
    const bool normalised = compress && CompressPresets(presets) != 0;
    // The bytes are those found on disk, not those of the normalised tree, so the next save can
    // tell whether the file still is the one parsed here. This is needed without normalising too,
    // as later saves rely on it.
    libraryFile->Take(presets, std::move(bytes), true);
    if (!normalised)
        return true;
    try
    {
        // Optional, so it never waits on the GUI thread for another process's save.
        libraryFile->Save(*this, 0);
    }
    catch (const MException&)
    {
        // The cache is right; the file is normalised by a later load.
    }
    return true;
}

void MPresetManager::ReportLoadFailure(const MString& text)
{
    // Set before the early return below, so LoadPresets goes on answering false for this version
    // even when no new warning is shown.
    loadError = text;
    int64_t size = -1, time = -1;
    try
    {
        size = MFile::GetFileSize(presetsFilePath);
        time = WriteTimeOf(presetsFilePath);
    }
    catch (const MException&)
    {}
    // Once per version of the file: every preset bar click would otherwise repeat it.
    if (size == failedSize && time == failedWriteTime)
        return;
    failedSize = size;
    failedWriteTime = time;
    MString message("Could not load the presets file ");
    message.Append(presetsFilePath);
    message.Append(". ");
    message.Append(text);
    MModule::ShowWarning(message);
}

int32_t MPresetManager::UpdateFileStamp()
{
    if (!IsActive())
        return 0;
    try
    {
        const int64_t size = MFile::GetFileSize(presetsFilePath);
        MDateTime time;
        const bool result = MFile::GetFileTimes(presetsFilePath, nullptr, &time, nullptr);
        // Both values are stored only after both queries have returned. An exception therefore
        // leaves the old pair together instead of mixing a new size with an old time.
        fileSize = size;
        fileWriteTime = time;
        return result ? 1 : 0;
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("LoadXML test cache");
    }
    return 0;
}

// Works in two passes: the exchange folder is flattened, then each preset not yet packed is stored
// whole in its own value, with only a few attributes left readable outside. A second run over the
// result finds nothing to pack and returns 0.
int32_t MPresetManager::CompressPresets(MXMLItem& tree)
{
    int32_t count = 0;
    if (MXMLItem* exchange = FindFolder(tree, kOnlineExchange))
    {
        // The exchange folder keeps no sub-folders: their content moves up into it.
        for (;;)
        {
            MXMLItem* sub = exchange->GetFirstSubItem();
            while (sub && !IsItem(*sub, kDirectory))
                sub = sub->GetNext();
            if (!sub)
                break;
            // A nested folder moves up like any other child and is dissolved in a later round.
            // With A holding p1 and B, and B holding p2, round one lifts p1 and B and deletes A;
            // round two lifts p2 and deletes B.
            while (MXMLItem* child = sub->GetFirstSubItem())
            {
                sub->UnlinkSubItem(child, true);
                exchange->AppendSubItem(child);
            }
            sub->Delete();
            // However many folders were dissolved, they count as one change, which is enough to
            // make the caller save.
            count = 1;
        }
    }
    for (MXMLItem* item = tree.GetFirstSubItem(); item;)
    {
        if (!IsItem(*item, kPreset))
        {
            item = NextPreOrder(item, tree);
            continue;
        }
        // Fetched before the item can be deleted, since its links are gone afterwards. Skipping
        // the children keeps the walk out of a preset's own settings.
        MXMLItem* following = NextSkippingChildren(item, tree);
        if (!item->FindAttribute(kName))
        {
            // Returning 0 keeps the caller from writing the file. Presets packed earlier in this
            // walk stay packed in memory.
            if (item->GetAttributeCount() > 0 || item->GetSubItemCount() > 0)
                return 0;
            // An empty nameless preset is dropped without being counted, so its removal alone
            // causes no write.
            item->Delete();
            item = following;
            continue;
        }
        if (!item->FindAttribute(kCompressed))
        {
            // What must stay readable without unpacking is copied out first, because Clear below
            // removes it from the item.
            const MString name = item->GetAttributeText(kName, MString());
            const MString info = item->GetAttributeText(kInfo, MString());
            const bool favourite = item->FindAttribute(kFavourite) != nullptr;
            const bool exchangeIndex = item->FindAttribute(kExchangeIndex) != nullptr;
            MMemoryStream stored;
            // The complete item goes into the stream before it is cleared; from then on this copy
            // is the only one of its settings.
            item->Save(stored, false);
            item->Clear();
            item->SetAttributeText(kName, name);
            if (!info.IsEmpty())
                item->SetAttributeText(kInfo, info);
            item->SetAttribute(kCompressed, Int8One());
            if (favourite)
                item->SetAttribute(kFavourite, Int8One());
            // Only the presence of the index is kept outside, with the value 0; the original value
            // is in the stored copy.
            if (exchangeIndex)
                item->SetAttributeInt(kExchangeIndex, 0);
            item->SetValueData(stored.GetData(), stored.GetSize(), true);
            ++count;
        }
        item = following;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Browsing

void MPresetManager::CollectPresets(MXMLItem& folder, std::vector<MXMLItem*>& list, bool topLevel)
{
    // The randomizer folders are left out only directly under the top folder; deeper folders with
    // these names are listed like others.
    const MXMLItem* skipA = topLevel ? FindFolder(folder, kRandomizer) : nullptr;
    const MXMLItem* skipB = topLevel ? FindFolder(folder, kRandomizerMulti) : nullptr;
    // An explicit stack: folders nest as deep as the file says.
    std::vector<MXMLItem*> pending{&folder};
    while (!pending.empty())
    {
        MXMLItem* current = pending.back();
        pending.pop_back();
        // A folder's own presets enter the list in file order, ahead of those in its sub-folders.
        for (MXMLItem* item = current->GetFirstSubItem(); item; item = item->GetNext())
            if (IsItem(*item, kPreset))
                list.push_back(item);
        std::vector<MXMLItem*> folders = SortedFolders(*current, current == &folder ? skipA : nullptr,
                                                       current == &folder ? skipB : nullptr);
        // Pushed in reverse so that the first folder by name is popped next. A root with preset p0
        // and folders B (p2) and A (p1) lists p0, p1, p2.
        pending.insert(pending.end(), folders.rbegin(), folders.rend());
    }
}

MString MPresetManager::BuildPresetPath(const MXMLItem& preset)
{
    MString path = FolderName(preset);
    // The loop ends at the item without a parent, so the root adds no piece. Preset "Warm" in
    // "Bass" in "Synth" grows from "Warm" to "Bass~Warm" to "Synth~Bass~Warm".
    for (const MXMLItem* folder = preset.GetParent(); folder && folder->GetParent();
         folder = folder->GetParent())
    {
        MString outer = FolderName(*folder);
        outer.Append("~");
        outer.Append(path);
        path = outer;
    }
    return path;
}

MString MPresetManager::GetPresetPath(const MXMLItem& preset, const std::vector<MXMLItem*>& list)
{
    if (preset.FindAttribute(kName))
        return BuildPresetPath(preset);
    // A nameless preset is identified by its position, so the fourth in the list becomes "~3".
    // Such a path holds only as long as the list keeps its order.
    const auto at = std::find(list.begin(), list.end(), &preset);
    const int64_t index = at == list.end() ? -1 : int64_t(at - list.begin());
    MString path("~");
    path.Append(MString::FromInteger(index, 10, 0, u'0'));
    return path;
}

int32_t MPresetManager::FindPresetIndex(MXMLItem& tree, const std::vector<MXMLItem*>& list,
                                        const MString& path)
{
    if (path.IsEmpty())
        return -1;
    const int32_t count = int32_t(list.size());
    if (path[0] == u'~')
    {
        int32_t i = 1;
        // Capped just past the last index: no overflow, and still out of range.
        const int64_t number = MReadLeadingInteger(path, i, path.Length(), int64_t(count) + 1);
        // In a list of 5, "~4" gives 4, while "~99" is capped at 6 and gives -1.
        return number >= 0 && number < count ? int32_t(number) : -1;
    }
    MStringArray pieces;
    path.Split(u'~', pieces, MString());
    MXMLItem* folder = &tree;
    // All pieces but the last name folders. The first folder of a matching name is entered and
    // there is no return to a later one of the same name, so a preset found only there gives -1.
    for (int32_t i = 0; i + 1 < pieces.GetCount() && folder; ++i)
    {
        MXMLItem* found = nullptr;
        for (MXMLItem* item = folder->GetFirstSubItem(); item && !found; item = item->GetNext())
            if (IsItem(*item, kDirectory) && item->FindAttribute(kName) &&
                CompareNoCase(FolderName(*item), pieces[i]) == 0)
                found = item;
        folder = found;
    }
    if (!folder || pieces.GetCount() == 0)
        return -1;
    const MString& last = pieces[pieces.GetCount() - 1];
    for (MXMLItem* item = folder->GetFirstSubItem(); item; item = item->GetNext())
        if (IsItem(*item, kPreset) && item->FindAttribute(kName) &&
            CompareNoCase(FolderName(*item), last) == 0)
        {
            // Presets of one name in one folder share a path, and the first of them is the one
            // found. A match that the list leaves out, as in a top-level randomizer folder, gives
            // -1.
            const auto at = std::find(list.begin(), list.end(), item);
            return at == list.end() ? -1 : int32_t(at - list.begin());
        }
    return -1;
}

void MPresetManager::DecompressPreset(const MXMLItem& preset, MXMLItem& tree)
{
    if (!preset.FindAttribute(kCompressed))
    {
        tree.Assign(preset);
        return;
    }
    MMemoryStream stored;
    preset.WriteValue(stored, true);
    tree.Load(stored);
}

void MPresetManager::ApplySharedAttributes(const MXMLItem& source, MXMLItem& tree)
{
    const MXMLItem* parent = source.GetParent();
    // Numbers must run without a gap from 0: with 0, 1 and 3 present, the loop stops at 2 and 3 is
    // never copied. The preset's own attribute wins over that of its direct parent; folders
    // further out are not asked.
    for (int32_t n = 0; n < 100; ++n)
    {
        MString name("SharedAttribute");
        name.Append(MString::FromInteger(n, 10, 0, u'0'));
        const MXMLKey key(name);
        const MXMLAttribute* found = source.FindAttribute(key);
        if (!found && parent)
            found = parent->FindAttribute(key);
        if (!found)
            return;
        tree.SetAttribute(key, found->value);
    }
}

bool MPresetManager::ApplyPreset(MXMLItem& preset, MParameterView* sender)
{
    if (!owner)
        return false;
    bool loaded = false;
    // A stored preset that does not decode (damaged, or inflating past the bound) is the
    // caller's to report; only the owner's own refusal counts as "not loaded".
    MXMLItem fresh;
    MXMLItem* tree = &preset;
    if (preset.FindAttribute(kCompressed))
    {
        DecompressPreset(preset, fresh);
        ApplySharedAttributes(preset, fresh);
        tree = &fresh;
    }
    try
    {
        // For an uncompressed preset this is the cached item itself, so the flag is set just for
        // the owner's call and removed on both the normal and the throwing way out.
        tree->flags |= MXMLItem::FlagPresetTree;
        try
        {
            loaded = owner->LoadPreset(*tree, sender);
        }
        catch (...)
        {
            tree->flags &= uint8_t(~MXMLItem::FlagPresetTree);
            throw;
        }
        tree->flags &= uint8_t(~MXMLItem::FlagPresetTree);
    }
    catch (const MException&)
    {
        // An MException from the owner or from the flag handling counts as a refusal; other
        // exceptions pass through to the caller.
        return false;
    }
    if (loaded)
        RaisePresetLoaded();
    return loaded;
}

void MPresetManager::RaisePresetLoaded()
{
    MEventPayload payload;
    payload.sender = control;
    presetLoaded.ExecuteImmediately(&payload);
}

void MPresetManager::SetCurrent(const MXMLItem& preset, const std::vector<MXMLItem*>& list)
{
    currentPreset.path = GetPresetPath(preset, list);
    currentPreset.name = preset.GetAttributeText(kName, MString());
    UpdatePresetCaption();
    // Choosing a preset marks the window as closed; only the flag changes here, the window object
    // stays.
    presetWindowOpen = false;
}

bool MPresetManager::StepPreset(MParameterView* sender, int32_t offset)
{
    if (!IsActive())
        return false;
    // The result is not needed: after a failed read the stepping goes on through the list the
    // cache still holds.
    LoadPresets();
    std::vector<MXMLItem*> list;
    CollectPresets(presets, list, true);
    const int64_t count = int64_t(list.size());
    if (count == 0)
        return false;
    // A path that no longer resolves gives -1, so a step of +1 then lands on the first preset.
    int32_t from = FindPresetIndex(presets, list, currentPreset.path);
    // The failed step counts only while the current preset is still the one it started from; once
    // another is chosen, stepping starts there again.
    if (!failedStepTo.IsEmpty() && CompareNoCase(failedStepFrom, currentPreset.path) == 0)
    {
        const int32_t failed = FindPresetIndex(presets, list, failedStepTo);
        if (failed >= 0)
            from = failed;
    }
    int64_t i = int64_t(from) + offset;
    if (i < 0)
    {
        // Adding whole rounds keeps the remainder below from being negative. With 5 presets,
        // stepping back from 0 gives -1, then 499, and 499 % 5 is 4, the last one. Steps back
        // beyond 100 rounds end at the first preset.
        i += 100 * count;
        if (i <= 0)
            i = 0;
    }
    MXMLItem& preset = *list[size_t(i % count)];
    try
    {
        // A refusal, reported as false, still moves the current preset on; only an exception keeps
        // the old one and records the failed step.
        ApplyPreset(preset, sender);
    }
    catch (...)
    {
        failedStepFrom = currentPreset.path;
        failedStepTo = GetPresetPath(preset, list);
        throw;
    }
    failedStepTo = MString();
    SetCurrent(preset, list);
    return true;
}

bool MPresetManager::LoadRandomPreset(MParameterView* sender)
{
    if (!IsActive())
        return false;
    LoadPresets();
    std::vector<MXMLItem*> list;
    CollectPresets(presets, list, true);
    if (list.empty())
        return false;
    size_t index = 0;
    // Draws again while the pick is the current preset, ten times at most. The limit matters with
    // a single preset, which can only repeat and is then loaded again.
    for (int32_t draw = 0; draw < 10; ++draw)
    {
        index = RandomNext() % list.size();
        if (CompareNoCase(GetPresetPath(*list[index], list), currentPreset.path) != 0)
            break;
    }
    MXMLItem& preset = *list[index];
    ApplyPreset(preset, sender);
    // ApplyPreset has already raised presetLoaded by now, so its handlers run before the current
    // preset is updated here; handlers of randomPresetLoaded run after it.
    SetCurrent(preset, list);
    MEventPayload payload;
    payload.sender = this;
    randomPresetLoaded.ExecuteImmediately(&payload);
    return true;
}

void MPresetManager::GetPresetTree(int32_t index, MXMLItem& tree)
{
    int32_t i = 0;
    for (MXMLItem* item = presets.GetFirstSubItem(); item; item = item->GetNext())
    {
        // The counter moves only for presets, as the test short-circuits on other items. In a root
        // of folder, preset, preset, index 1 is the third item. These presets also head the list
        // of CollectPresets, so the index agrees with it.
        if (!IsItem(*item, kPreset) || i++ != index)
            continue;
        if (item->FindAttribute(kCompressed))
        {
            DecompressPreset(*item, tree);
            ApplySharedAttributes(*item, tree);
        }
        else
            tree.Assign(*item);
        return;
    }
    throw MException(MString(), "Preset hasn't been found.");
}

void MPresetManager::StoreCurrentPreset(MStoreContext& context)
{
    static const MXMLKey idKey(MString("CurrentPresetID"));
    static const MXMLKey nameKey(MString("CurrentPresetName"));
    if (context.IsSaving())
    {
        // Only the path is saved; the name is worked out from it at load.
        if (CompareNoCase(currentPreset.path, MString()) != 0)
            context.Item->SetAttributeText(idKey, currentPreset.path);
        return;
    }
    currentPreset.path = context.Item->GetAttributeText(idKey, MString());
    if (context.Item->FindAttribute(nameKey))
    {
        currentPreset.name = context.Item->GetAttributeText(nameKey, MString());
        return;
    }
    // For "Bass~Warm" the scan stops at 5 and the name is the last 4 characters, "Warm". A path
    // without "~" is taken whole, and an empty one gives an empty name.
    int32_t last = currentPreset.path.Length();
    while (last > 0 && currentPreset.path[last - 1] != u'~')
        --last;
    currentPreset.name = currentPreset.path.Mid(last, currentPreset.path.Length() - last);
}
