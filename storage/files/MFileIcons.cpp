/*
 * Chooses the icon kind for a path and, as a separate last step, asks the installed provider for
 * the bitmap. The choice has two routes: MGetFileIconKind works everything out for one path, while
 * MListedFolder finds the folder-wide parts in its constructor and then checks entries against
 * them. For folders both try a ".directoryicon" first, then the standard folders, then the plain
 * folder icon, and that order has to stay the same in both. Files are judged by extension through
 * the shared type lists.
 */
#include "storage/files/MFileIcons.h"

#include "core/containers/MFileTypeList.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"

#include "platform/MPlatformText.h"

#include <atomic>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<MFileIconProvider*> g_provider{nullptr};

// Called from the initializer of each list's second static, so the filling runs once, under the
// language's guard for local statics. The list is declared first there and is therefore
// constructed before it is filled.
MFileTypeList& MakeList(MFileTypeList& list, const char* name, const char* extensions)
{
    if (list.GetCount() == 0)
        list.Add(MString::FromCString(name), MString::FromCString(extensions));
    return list;
}

// A type without extensions matches every file, so adding one to the audio list would give all
// files the audio icon.
bool ListHolds(MFileTypeList& list, const MString& extension)
{
    for (int32_t i = 0; i < list.GetCount(); ++i)
    {
        const MFileType& type = list.GetType(i);
        if (type.GetExtensions().GetCount() == 0 || type.Matches(extension))
            return true;
    }
    return false;
}

// The standard folders with icons of their own, in the order they are tried.
const struct
{
    int32_t entry;
    MFileIconKind kind;
} kSpecial[] = {{2, MFileIconKind::Home},
                {4, MFileIconKind::Documents},
                {16, MFileIconKind::Downloads},
                {12, MFileIconKind::Desktop}};

// The nearest ".directoryicon" in folder or one of its parents; empty for none.
MString FindDirectoryIcon(const MString& folder)
{
    // The walk ends only when GetParentPath returns an empty string.
    for (MString f = folder; !f.IsEmpty(); f = MFile::GetParentPath(f))
    {
        MString file = MFile::CombinePath(f, MString(".directoryicon"));
        if (MFile::Exists(file))
            return file;
    }
    return MString();
}

MFileIconKind KindOfFile(const MString& path)
{
    // Only the name is looked at here, not the file. An extension found in two lists gets the
    // first kind tried: audio, then image, then text.
    const MString extension = MFile::GetExtension(path);
    if (ListHolds(AudioFileTypes(), extension))
        return MFileIconKind::Audio;
    if (ListHolds(ImageFileTypes(), extension))
        return MFileIconKind::Image;
    if (ListHolds(TextFileTypes(), extension))
        return MFileIconKind::Text;
    return MFileIconKind::File;
}

MBitmap* IconOfKind(MFileIconKind kind, const MString& iconFile)
{
    // Loaded once, so that the null test and the call use the same pointer even if the provider is
    // swapped in between.
    MFileIconProvider* provider = g_provider.load();
    if (!provider)
        return nullptr;
    if (kind == MFileIconKind::DirectoryIcon)
        return provider->GetDirectoryIcon(iconFile);
    return provider->GetBuiltInIcon(kind);
}
} // namespace

MFileTypeList& AudioFileTypes()
{
    static MFileTypeList list;
    static MFileTypeList& made = MakeList(list, "Audio files", "wav;rf64;maf;aif;aiff;mp3;flac");
    return made;
}

MFileTypeList& ImageFileTypes()
{
    static MFileTypeList list;
    static MFileTypeList& made = MakeList(list, "Image files", "png;jpg;jpeg;tga;mimg");
    return made;
}

MFileTypeList& TextFileTypes()
{
    static MFileTypeList list;
    static MFileTypeList& made = MakeList(list, "Text files", "txt;rtf;doc;pdf");
    return made;
}

MFileTypeList& ModelFileTypes()
{
    static MFileTypeList list;
    static MFileTypeList& made = MakeList(list, "Model files", "nam");
    return made;
}

MFileIconProvider* MSetFileIconProvider(MFileIconProvider* provider)
{
    // The exchange does not wait for an IconOfKind call that has already loaded the old pointer,
    // so the previous provider must stay alive until such calls return.
    return g_provider.exchange(provider);
}

MFileIconKind MGetFileIconKind(const MString& path, MString* iconFile)
{
    // A folder named "loops.wav" still gets a folder icon, because extensions count only once this
    // test has failed.
    if (!MFile::IsDirectory(path))
        return KindOfFile(path);
    if (MFile::IsDirectoryOnVolume(path))
    {
        MString file = FindDirectoryIcon(path);
        if (!file.IsEmpty())
        {
            // Written for DirectoryIcon only; for the other kinds the caller's string is left as
            // it was.
            if (iconFile)
                *iconFile = file;
            return MFileIconKind::DirectoryIcon;
        }
    }
    for (const auto& special : kSpecial)
        if (CompareNoCase(path, MModule::GetSystemPath(special.entry)) == 0)
            return special.kind;
    return MFileIconKind::Folder;
}

MBitmap* MFile::GetFileIcon(const MString& path)
{
    MString iconFile;
    const MFileIconKind kind = MGetFileIconKind(path, &iconFile);
    return IconOfKind(kind, iconFile);
}

// The "x" stands for any entry: the parent of that made-up path is where a real entry's walk would
// go next, so the inherited icon is the same one.
MListedFolder::MListedFolder(const MString& folder) : m_folder(folder)
{
    // The parents an entry's own walk would visit after the entry itself.
    m_inheritedIcon = FindDirectoryIcon(MFile::GetParentPath(MFile::CombinePath(folder, MString("x"))));
    // m_special runs parallel to kSpecial, index by index; a fifth entry there needs a larger
    // array in the header.
    for (size_t i = 0; i < std::size(kSpecial); ++i)
        m_special[i] = MModule::GetSystemPath(kSpecial[i].entry);
    if (!folder.IsEmpty())
    {
        const std::string native = MPlatformFilePath(folder);
        // O_PATH gives a descriptor that serves only as the starting point for fstatat and needs
        // no read permission on the folder. If the open fails, m_fd stays -1 and EntryHolds uses
        // full paths.
        if (!native.empty())
            m_fd = ::open(native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
}

MListedFolder::~MListedFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool MListedFolder::EntryHolds(const MString& name, const char* file) const
{
    if (m_fd < 0 || name.IsEmpty() || name[0] == '/')
        return MFile::Exists(MFile::CombinePath(MFile::CombinePath(m_folder, name), MString::FromCString(file)));
    std::string native = MPlatformFilePath(name);
    // Going on with an empty name would build "/.directoryicon", an absolute path, for which
    // fstatat ignores m_fd.
    if (native.empty())
        return false;
    native.push_back('/');
    native.append(file);
    struct stat st;
    // The flag concerns only the last part of the path: in "Drums/.directoryicon" a linked "Drums"
    // is still entered.
    return fstatat(m_fd, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

MFileIconKind MListedFolder::GetIconKind(const MString& name, bool isFolder, MString* iconFile) const
{
    const MString path = MFile::CombinePath(m_folder, name);
    // Entries given as full paths (the top of the whole file system) have parents of their own.
    if (m_folder.IsEmpty() || name.IsEmpty() || name[0] == '/')
        return MGetFileIconKind(path, iconFile);
    // isFolder is taken from the caller, so a plain file costs no file system access here.
    if (!isFolder)
        return KindOfFile(path);
    // The entry's own file wins over the inherited one, as the nearest does in FindDirectoryIcon.
    const bool own = EntryHolds(name, ".directoryicon");
    if (own || !m_inheritedIcon.IsEmpty())
    {
        if (iconFile)
            *iconFile = own ? MFile::CombinePath(path, MString(".directoryicon")) : m_inheritedIcon;
        return MFileIconKind::DirectoryIcon;
    }
    for (size_t i = 0; i < std::size(kSpecial); ++i)
        if (CompareNoCase(path, m_special[i]) == 0)
            return kSpecial[i].kind;
    return MFileIconKind::Folder;
}

MBitmap* MListedFolder::GetIcon(const MString& name, bool isFolder) const
{
    MString iconFile;
    const MFileIconKind kind = GetIconKind(name, isFolder, &iconFile);
    return IconOfKind(kind, iconFile);
}
