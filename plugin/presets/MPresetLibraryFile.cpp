#include "plugin/presets/MPresetLibraryFile.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "plugin/presets/MPresetManager.h"
#include "plugin/presets/MPresetManagerKeys.h"
#include "storage/files/MFile.h"
#include "storage/streams/MFileStream.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace MPresetKeys;

namespace
{
// The direct presets and folders of one folder by their merge keys: the fold of the preset
// key (or folder name) with its occurrence number, so repeated names stay distinct.
struct Level
{
    std::unordered_map<std::u16string, MXMLItem*> presets;
    std::unordered_map<std::u16string, MXMLItem*> folders;
    std::vector<std::pair<std::u16string, MXMLItem*>> presetOrder, folderOrder;

    explicit Level(const MXMLItem* folder)
    {
        if (!folder)
            return;
        std::unordered_map<std::u16string, int32_t> seen;
        for (MXMLItem* item = folder->GetFirstSubItem(); item; item = item->GetNext())
        {
            const bool preset = IsItem(*item, kPreset);
            if (!preset && !IsItem(*item, kDirectory))
                continue;
            std::u16string key = preset ? u"p" : u"d";
            key += MPresetFoldKey(preset ? MPresetManager::GetPresetKey(*item) : FolderName(*item));
            key += u'\x01';
            key += char16_t(u'0' + seen[key]++ % 40000);
            (preset ? presets : folders).emplace(key, item);
            (preset ? presetOrder : folderOrder).emplace_back(key, item);
        }
    }
    MXMLItem* Preset(const std::u16string& key) const
    {
        const auto at = presets.find(key);
        return at == presets.end() ? nullptr : at->second;
    }
    MXMLItem* Folder(const std::u16string& key) const
    {
        const auto at = folders.find(key);
        return at == folders.end() ? nullptr : at->second;
    }
};

void CheckKeys(const MXMLItem& tree)
{
    MXMLTreeIterator walk;
    walk.Start(const_cast<MXMLItem&>(tree));
    while (walk.Next())
        if (IsItem(*walk.GetCurrent(), kPreset))
            MPresetManager::GetPresetKey(*walk.GetCurrent());
        else if (IsItem(*walk.GetCurrent(), kDirectory))
            walk.GetCurrent()->GetRequiredAttribute(kName);
}

bool Same(const MXMLItem* a, const MXMLItem* b)
{
    return a && b && a->Compare(*b) == 0;
}

// Whether their folder holds a preset or folder that is new or changed against was, at any
// depth: what a removal of the folder here must not take with it.
bool AddsOrChanges(const MXMLItem& was, const MXMLItem& their)
{
    std::vector<std::pair<const MXMLItem*, const MXMLItem*>> pending{{&was, &their}};
    while (!pending.empty())
    {
        const auto [before, after] = pending.back();
        pending.pop_back();
        const Level b(before), t(after);
        for (const auto& [key, preset] : t.presetOrder)
            if (!Same(preset, b.Preset(key)))
                return true;
        for (const auto& [key, folder] : t.folderOrder)
        {
            const MXMLItem* old = b.Folder(key);
            if (!old)
                return true;
            if (!Same(folder, old))
                pending.push_back({old, folder});
        }
    }
    return false;
}

// A copy of the folder item without its presets and folders.
MXMLItem* AddEmptyFolder(MXMLItem& parent, const MXMLItem& folder)
{
    MXMLItem* copy = parent.AddSubItem(folder.GetName());
    copy->Assign(folder);
    for (MXMLItem* item = copy->GetFirstSubItem(); item;)
    {
        MXMLItem* next = item->GetNext();
        if (IsItem(*item, kPreset) || IsItem(*item, kDirectory))
            item->Delete();
        item = next;
    }
    return copy;
}
} // namespace

MPresetLibraryFile::MPresetLibraryFile() = default;
MPresetLibraryFile::~MPresetLibraryFile() = default;

void MPresetLibraryFile::MergeChanges(const MXMLItem& base, MXMLItem& ours, const MXMLItem& theirs)
{
    struct Task
    {
        const MXMLItem* base;
        MXMLItem* ours;
        const MXMLItem* theirs;
    };
    std::vector<Task> pending{{&base, &ours, &theirs}};
    while (!pending.empty())
    {
        const Task task = pending.back();
        pending.pop_back();
        const Level b(task.base), o(task.ours), t(task.theirs);
        for (const auto& [key, their] : t.presetOrder)
        {
            MXMLItem* mine = o.Preset(key);
            const MXMLItem* was = b.Preset(key);
            if (!mine && !Same(their, was)) // they added it, or changed what we removed
                task.ours->AddSubItem(their->GetName())->Assign(*their);
            else if (was && mine && Same(mine, was) && !Same(their, was))
                mine->Assign(*their); // they changed it, we did not
        }
        for (const auto& [key, was] : b.presetOrder)
            if (!t.Preset(key))
                if (MXMLItem* mine = o.Preset(key); mine && Same(mine, was))
                    mine->Delete(); // they removed it, we did not change it
        for (const auto& [key, their] : t.folderOrder)
        {
            MXMLItem* mine = o.Folder(key);
            const MXMLItem* was = b.Folder(key);
            if (!mine && !was)
                task.ours->AddSubItem(their->GetName())->Assign(*their);
            else if (mine)
                pending.push_back({was, mine, their});
            else if (!Same(their, was) && AddsOrChanges(*was, *their))
                // We removed it, they added or changed something in it: the folder comes back
                // with just that, the rest of our removal stands.
                pending.push_back({was, AddEmptyFolder(*task.ours, *their), their});
        }
        for (const auto& [key, was] : b.folderOrder)
            if (!t.Folder(key))
                if (MXMLItem* mine = o.Folder(key); mine && Same(mine, was))
                    mine->Delete();
    }
}

bool MPresetLibraryFile::FileChanged(const MString& path) const
{
    if (!MFile::Exists(path))
        return m_fileExisted;
    const int64_t known = int64_t(m_bytes.size());
    if (!m_fileExisted || MFile::GetFileSize(path) != known)
        return true;
    MFileStream file(path, MFileStream::OpenRead);
    const int64_t size = file.GetSize();
    if (size != known)
        return true;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(size > 0 ? size : 1)]);
    file.ReadExactly(bytes.get(), size);
    file.Close();
    return size > 0 && std::memcmp(bytes.get(), m_bytes.data(), size_t(size)) != 0;
}

std::vector<uint8_t> MPresetLibraryFile::Read(const MString& path, MXMLItem& tree)
{
    // A FIFO or a device named as the presets file would never end.
    MFileStream file(path, MFileStream::OpenRead | MFileStream::OpenRegularOnly);
    const int64_t size = file.GetSize();
    if (size > MXMLItem::kMaxInflatedSize)
        throw MException(MString(), "Invalid file contents. The file is larger than 64 MiB.",
                         MException::StreamData);
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    if (size > 0)
        file.ReadExactly(bytes.data(), size);
    file.Close();
    MMemoryStream image;
    image.Attach(bytes.data(), int64_t(bytes.size()));
    MXMLItem fresh;
    fresh.Load(image);
    tree.SwapContent(fresh);
    return bytes;
}

void MPresetLibraryFile::Take(const MXMLItem& tree, std::vector<uint8_t> bytes, bool fileExisted)
{
    m_base.Assign(tree);
    m_bytes = std::move(bytes);
    m_fileExisted = fileExisted;
}

bool MPresetLibraryFile::Save(MPresetManager& manager, int32_t waitMs)
{
    if (!manager.IsActive())
        return false;
    // The cache of a file that could not be read is not what the file holds: writing it would
    // lose the file's presets.
    if (!manager.GetLoadError().IsEmpty())
        throw MException(MString(), manager.GetLoadError());
    const MString path = manager.GetMainFilePath();
    manager.presetsFilePath = path;
    MXMLItem& tree = manager.GetPresets();
    // Another process's save between our compare and our rename would be lost, and our next
    // merge would make that final: the whole step holds the file's lock.
    MFile::CreateFolderOf(path);
    const MFileLock lock(path, waitMs);

    bool merged = false;
    if (FileChanged(path))
    {
        bool overwrite = false;
        try
        {
            MXMLItem theirs;
            if (MFile::Exists(path))
                Read(path, theirs);
            // Every key is computed once before anything changes, so the merge itself cannot
            // stop half-way over a preset without a key.
            for (const MXMLItem* each :
                 {static_cast<const MXMLItem*>(&m_base), static_cast<const MXMLItem*>(&tree),
                  static_cast<const MXMLItem*>(&theirs)})
                CheckKeys(*each);
            MergeChanges(m_base, tree, theirs);
            merged = true;
        }
        catch (const MException&)
        {
            overwrite = askOverwrite && askOverwrite();
            if (!overwrite)
                throw MException(MString(),
                                 "The presets file was changed by another program and the changes could "
                                 "not be merged; nothing was saved.");
        }
    }

    tree.flags |= MXMLItem::FlagPresetTree;
    MPresetManager::CompressPresets(tree);
    MMemoryStream image;
    if (MXMLItem::GetDisableMBX())
        tree.WriteText(image, false, false);
    else
        tree.Save(image, false);
    const uint8_t* data = image.GetData();
    const int64_t size = image.GetSize();

    if (MFile::IsFile(path))
    {
        MString backup = path;
        backup.Append(".bak");
        MFile::CopyFile(path, backup);
    }
    {
        MFileStream file(path, MFileStream::OpenWrite | MFileStream::OpenCreate);
        file.Write(data, size / 2);
        if (midWrite)
            midWrite();
        file.Write(data + size / 2, size - size / 2);
        file.Close();
    }
    manager.UpdateFileStamp();
    Take(tree, std::vector<uint8_t>(data, data + size), true);
    return merged;
}
