#include "storage/files/MFileIcons.h"

#include "core/containers/MFileTypeList.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"

#include <atomic>

namespace
{
std::atomic<MFileIconProvider*> g_provider{nullptr};

MFileTypeList& MakeList(MFileTypeList& list, const char* name, const char* extensions)
{
    if (list.GetCount() == 0)
        list.Add(MString::FromCString(name), MString::FromCString(extensions));
    return list;
}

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
    return g_provider.exchange(provider);
}

MFileIconKind MGetFileIconKind(const MString& path, MString* iconFile)
{
    if (MFile::IsDirectory(path))
    {
        if (MFile::IsDirectoryOnVolume(path))
            for (MString folder = path; !folder.IsEmpty(); folder = MFile::GetParentPath(folder))
            {
                const MString file = MFile::CombinePath(folder, ".directoryicon");
                if (MFile::Exists(file))
                {
                    if (iconFile)
                        *iconFile = file;
                    return MFileIconKind::DirectoryIcon;
                }
            }
        static const struct
        {
            int32_t entry;
            MFileIconKind kind;
        } kSpecial[] = {{2, MFileIconKind::Home},
                        {4, MFileIconKind::Documents},
                        {16, MFileIconKind::Downloads},
                        {12, MFileIconKind::Desktop}};
        for (const auto& special : kSpecial)
            if (CompareNoCase(path, MModule::GetSystemPath(special.entry)) == 0)
                return special.kind;
        return MFileIconKind::Folder;
    }
    const MString extension = MFile::GetExtension(path);
    if (ListHolds(AudioFileTypes(), extension))
        return MFileIconKind::Audio;
    if (ListHolds(ImageFileTypes(), extension))
        return MFileIconKind::Image;
    if (ListHolds(TextFileTypes(), extension))
        return MFileIconKind::Text;
    return MFileIconKind::File;
}

MBitmap* MFile::GetFileIcon(const MString& path)
{
    MString iconFile;
    const MFileIconKind kind = MGetFileIconKind(path, &iconFile);
    MFileIconProvider* provider = g_provider.load();
    if (!provider)
        return nullptr;
    if (kind == MFileIconKind::DirectoryIcon)
        return provider->GetDirectoryIcon(iconFile);
    return provider->GetBuiltInIcon(kind);
}
