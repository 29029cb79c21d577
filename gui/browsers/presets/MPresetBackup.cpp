#include "gui/browsers/presets/MPresetBackup.h"

#include "core/containers/MFileTypeList.h"
#include "core/encoding/MTextCodec.h"
#include "core/memory/MBuffer.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MFormatter.h"
#include "core/text/MStringArray.h"
#include "gui/browsers/presets/MPresetFolderMerge.h"
#include "platform/MPlatformText.h"
#include "storage/files/MFile.h"
#include "storage/resources/MLargeResourceLibrary.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MFileStream.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace
{
const MXMLKey kPathKey("path", HashNoCaseConst("path"));
// A name the system holds as bytes that are not UTF-8: those bytes in hexadecimal, beside the
// "path" text (which cannot carry them).
const MXMLKey kPathBytesKey("pathbytes", HashNoCaseConst("pathbytes"));
const MXMLKey kSizeKey("filesize", HashNoCaseConst("filesize"));
constexpr int64_t kMaxInflatedTree = int64_t(64) << 20;

// Leaves the safety copies out of every backup (backing them up would nest them once more with
// each backup and restore), and links: a restore never writes through one, so a backup that
// held files behind a link could never be restored.
class BackupFolders : public MFolderFilter
{
public:
    explicit BackupFolders(const MString& folder)
        : m_folder(folder),
          m_safety(MFile::CombinePath(folder, MString::Literal(MPresetBackup::kSafetyFolder)))
    {}
    bool Accept(const MString& path) override
    {
        return !MFile::IsPathInside(path, m_safety) && (path == m_folder || !MFile::IsLink(path));
    }

private:
    MString m_folder;
    MString m_safety;
};

// The hexadecimal bytes of a name that UTF-8 text would not bring back; empty for any other.
MString NameBytesOf(const MString& path)
{
    const std::string native = MPlatformFilePath(path);
    const MBuffer utf8 = MTextToUTF8(path, false);
    if (size_t(utf8.GetSize()) == native.size() &&
        std::memcmp(utf8.GetData(), native.data(), native.size()) == 0)
        return MString();
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : native)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return MString::FromCString(hex.c_str());
}

// The name back from its hexadecimal bytes; an empty text for a malformed one.
MString NameFromBytes(const MString& hex)
{
    std::string native;
    auto value = [](char16_t c) {
        return c >= u'0' && c <= u'9' ? int(c - u'0') : c >= u'a' && c <= u'f' ? int(c - u'a' + 10) : -1;
    };
    if (hex.Length() % 2 != 0)
        return MString();
    for (int32_t i = 0; i < hex.Length(); i += 2)
    {
        const int high = value(hex[i]), low = value(hex[i + 1]);
        if (high < 0 || low < 0)
            return MString();
        native += char(high << 4 | low);
    }
    return MPlatformPathFromNative(native);
}

[[noreturn]] void Refuse(const MString& path, const char* why)
{
    throw MException(
        MString(),
        MFormatter("The backup entry \"{0}\" was not restored: {1}").Arg(path).Arg(MString::Literal(why)),
        MException::StreamData);
}

bool EndsWithNoCase(const MString& text, const char* tail)
{
    const MString end = MString::Literal(tail);
    return text.Length() >= end.Length() &&
           CompareNoCase(text.Mid(text.Length() - end.Length(), end.Length()), end) == 0;
}

MString SafetyPath(const MString& name)
{
    MString path = MString::Literal(MPresetBackup::kSafetyFolder);
    path.Append("/");
    path.Append(name);
    return path;
}

void WriteBytes(const MString& path, const MMemoryStream& data, int32_t flags = 0)
{
    MFileStream file(path, MFileStream::OpenWrite | MFileStream::OpenCreate | flags);
    file.Write(data.GetData(), const_cast<MMemoryStream&>(data).GetSize());
    file.Close(); // replaces the old file only now, whole
}

// One entry of the backup after its checks: its bytes only. Trees are parsed one entry at a
// time, when checked and again when merged, so a backup of many large trees never holds more
// than one of them.
struct Entry
{
    MString path;   // relative, as restored
    MString target; // below the folder
    MMemoryStream data;
};

void LoadTree(MXMLItem& tree, MStream& stream)
{
    tree.Load(stream, false, kMaxInflatedTree);
}

// The tree of an existing target, which must be a regular file.
void LoadTarget(MXMLItem& tree, const MString& stored, const MString& target)
{
    if (!MFile::IsFile(target))
        Refuse(stored, "the target is not a file.");
    MFileStream file(target, MFileStream::OpenRead | MFileStream::OpenRegularOnly);
    LoadTree(tree, file);
    file.Close();
}
} // namespace

std::vector<MString> MPresetBackup::ListPresetFiles(const MString& folder)
{
    MFileTypeList types;
    types.Add(MString(), MString("presets"));
    BackupFolders folders(folder);
    MStringArray list;
    MFile::GetFileList(false, true, folder, folder, true, list, &types, &folders);
    std::vector<MString> files;
    for (int32_t i = 0; i < list.GetCount(); ++i)
    {
        MString path = list[i];
        path.ReplaceChar(u'\\', u'/');
        if (!MFile::IsLink(MFile::CombinePath(folder, path)))
            files.push_back(path);
    }
    return files;
}

std::vector<MString> MPresetBackup::Write(const MString& folder, const MString& target)
{
    const std::vector<MString> files = ListPresetFiles(folder);
    MXMLItem root(MString("PresetBackup"));
    for (const MString& path : files)
    {
        MXMLItem* item = root.AddSubItem(MString("file"));
        item->SetAttributeText(kPathKey, path);
        if (const MString bytes = NameBytesOf(path); !bytes.IsEmpty())
            item->SetAttributeText(kPathBytesKey, bytes);
    }
    MFileStream output(target, MFileStream::OpenWrite | MFileStream::OpenCreate);
    MLargeResourceLibrary::FileSourceProvider provider;
    MString base = folder;
    MLargeResourceLibrary::Write(&base, &root, output, provider,
                                 MLargeResourceLibrary::CompressFiles |
                                     MLargeResourceLibrary::CompressDefinition);
    output.Close();
    return files;
}

MString MPresetBackup::CheckPath(const MString& stored)
{
    MString path = stored;
    // Older versions named the file "<product>presets.xml".
    const int32_t old = path.FindNoCase(MString("presets.xml"), 0);
    if (old > 0)
    {
        path = path.Mid(0, old);
        path.Append(".presets");
    }
    path.ReplaceChar(u'\\', u'/');
    if (path.IsEmpty() || path[0] == u'/' || (path.Length() >= 2 && path[1] == u':'))
        Refuse(stored, "the path is absolute.");
    MStringArray parts;
    path.Split(u'/', parts, MString());
    for (int32_t i = 0; i < parts.GetCount(); ++i)
    {
        const MString& part = parts[i];
        if (part.IsEmpty() || part == MString(".") || part == MString(".."))
            Refuse(stored, "the path has an empty, \".\" or \"..\" part.");
        for (int32_t c = 0; c < part.Length(); ++c)
            if (part[c] == 0)
                Refuse(stored, "the path holds a zero character.");
    }
    if (CompareNoCase(parts[0], MString::Literal(kSafetyFolder)) == 0)
        Refuse(stored, "the path lies in the folder of safety copies.");
    if (!EndsWithNoCase(path, ".presets") || parts[parts.GetCount() - 1].Length() <= 8)
        Refuse(stored, "only presets files are restored.");
    return path;
}

MString MPresetBackup::NowStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
    return MString::FromCString(text);
}

MPresetBackup::RestoreResult MPresetBackup::Restore(const MString& backupFile, const MString& folder,
                                                    const MString& stamp, int32_t lockWaitMs)
{
    MLargeResourceLibrary library;
    library.Open(backupFile);

    // Everything is read and checked first: a bad entry changes nothing.
    std::vector<std::unique_ptr<Entry>> entries;
    int64_t total = 0;
    bool merges = false;
    std::unordered_set<std::u16string> targets;
    for (MXMLItem* item = library.GetFirstSubItem(); item; item = item->GetNext())
    {
        if (CompareNoCase(item->GetNameRef(), MString("file")) != 0)
            continue;
        auto entry = std::make_unique<Entry>();
        MString stored = item->GetRequiredAttribute(kPathKey).ToString();
        if (const MVariant* bytes = item->FindValue(kPathBytesKey))
            stored = NameFromBytes(bytes->ToString()); // checked like any other name below
        entry->path = CheckPath(stored);
        entry->target = MLargeResourceLibrary::ConfinePath(folder, entry->path);
        const int64_t size = item->GetRequiredAttribute(kSizeKey).ToInt64();
        if (size < 0 || size > kMaxFileSize || size > kMaxTotalSize - total)
            Refuse(stored, "its data is larger than a presets file may be.");
        total += size;
        std::unique_ptr<MLargeResourceLibrary::ResourceStream> resource(library.OpenResource(item));
        uint8_t piece[65536];
        for (;;)
        {
            const int64_t got = resource->GetStream().Read(piece, sizeof piece);
            if (got <= 0)
                break;
            entry->data.Write(piece, got);
            if (entry->data.GetSize() > size)
                break;
        }
        if (entry->data.GetSize() != size)
            Refuse(stored, "its data is damaged.");
        {
            entry->data.Seek(0, MStream::FromStart);
            MXMLItem backup;
            LoadTree(backup, entry->data);
        }
        // Checked once: a second entry for the same file merges into what the first wrote.
        std::u16string key(size_t(entry->target.Length()), u'\0');
        for (int32_t i = 0; i < entry->target.Length(); ++i)
            key[size_t(i)] = entry->target[i];
        const bool seen = !targets.insert(std::move(key)).second;
        if (!seen && MFile::Exists(entry->target))
        {
            MXMLItem current;
            LoadTarget(current, stored, entry->target);
        }
        merges |= seen || MFile::Exists(entry->target);
        entries.push_back(std::move(entry));
    }
    library.Close();

    // In order: a file the folder lacks is written as it is, one it has (or an earlier entry
    // wrote) is merged after its safety copy.
    RestoreResult result;
    bool unsynced = false;
    if (merges)
    {
        // Confined like the files: a link planted as the safety folder leads nowhere.
        MString name = stamp;
        result.safetyFolder = MLargeResourceLibrary::ConfinePath(folder, SafetyPath(name));
        for (int32_t n = 2; MFile::Exists(result.safetyFolder); ++n)
        {
            name = stamp;
            name.Append(MFormatter(" ({0})").Arg(n).GetResult());
            result.safetyFolder = MLargeResourceLibrary::ConfinePath(folder, SafetyPath(name));
        }
    }
    for (auto& entry : entries)
    {
        const MString parent = MFile::GetParentPath(entry->target);
        if (!parent.IsEmpty())
            MFile::CreatePath(parent);
        // From the look at the file to its replacement: another process's save in between
        // would be lost.
        std::optional<MFileLock> lock;
        try
        {
            lock.emplace(entry->target, lockWaitMs);
        }
        catch (const MException& e)
        {
            result.errors.Append(e.GetMessage());
            result.errors.Append("\n");
            result.processed.push_back(entry->path);
            continue;
        }
        if (!MFile::Exists(entry->target))
        {
            // A new file replaces nothing: it is made durable with all the others at the end
            // (two syncs per file made a restore of thousands of files take most of a minute).
            WriteBytes(entry->target, entry->data, MFileStream::OpenUnsynced);
            unsynced = true;
            ++result.count;
            result.processed.push_back(entry->path);
            continue;
        }
        if (!MFile::Exists(result.safetyFolder))
            MFile::CreatePath(result.safetyFolder);
        MString safety = MLargeResourceLibrary::ConfinePath(result.safetyFolder, entry->path);
        // A file merged twice keeps its first safety copy (the one from before the restore).
        for (int32_t n = 2; MFile::Exists(safety); ++n)
            safety = MLargeResourceLibrary::ConfinePath(
                result.safetyFolder, MFormatter("{0} ({1})").Arg(entry->path).Arg(n).GetResult());
        MFile::CreatePath(MFile::GetParentPath(safety));
        MFile::CopyFile(entry->target, safety);

        const int32_t before = result.count;
        bool merged = false;
        try
        {
            MXMLItem current;
            LoadTarget(current, entry->path, entry->target);
            MXMLItem backup;
            entry->data.Seek(0, MStream::FromStart);
            LoadTree(backup, entry->data);
            if (MergePresetFolder(current, backup, 0, MPresetMergeMode::Replace) > 0)
            {
                merged = true;
                ++result.count;
                current.SaveTextFile(entry->target, false);
            }
        }
        catch (const MException& e)
        {
            if (CompareNoCase(e.GetMessage(), MString("Cannot merge presets without names.")) == 0)
            {
                WriteBytes(entry->target, entry->data);
                result.count = before + 1;
            }
            else
            {
                result.errors.Append(e.GetMessage());
                result.errors.Append("\n");
                result.count = merged ? before + 1 : before;
            }
        }
        result.processed.push_back(entry->path);
    }
    if (unsynced && !MFileStream::SyncFileSystem(folder))
        result.errors.Append("The restored files could not be written to the disk completely.\n");
    return result;
}
