/*
 * Matches paths against file types by extension, each type keeping its own sorted list. Types are
 * created by Add and owned by the list until Clear deletes or forgets them.
 */
#include "core/containers/MFileTypeList.h"

MFileType::MFileType(const MString& name, const MString& extensionText) : name(name)
{
    if (extensionText.IsEmpty())
        return;
    // An empty piece stays as an empty extension; a trailing ";" adds none.
    extensionText.Split(u';', extensions, MString());
    extensions.SortNoCase();
}

bool MFileType::Matches(MTextRef extension) const
{
    // A type without extensions accepts every path, whereas the text ";" leaves one empty
    // extension to compare with.
    if (extensions.IsEmpty())
        return true;
    return extensions.FindSorted(0, extensions.GetCount() - 1, extension) >= 0;
}

MFileTypeList::~MFileTypeList()
{
    Clear(false, true);
}

MString MFileTypeList::GetExtension(const MString& path)
{
    int32_t nameStart = 0;
    int32_t dot = -1;
    for (int32_t i = 0; i < path.Length(); ++i)
    {
        if (path[i] == u'/')
        {
            nameStart = i + 1;
            dot = -1;
        }
        else if (path[i] == u'.')
            dot = i;
    }
    // No dot in the last path part leaves -1, below any nameStart. A leading dot counts: ".abc"
    // gives "abc".
    if (dot < nameStart)
        return MString();
    return path.Mid(dot + 1, path.Length() - dot - 1);
}

bool MFileTypeList::Matches(const MString& path) const
{
    // An empty list accepts nothing, unlike a type without extensions.
    if (types.IsEmpty())
        return false;
    MString extension = GetExtension(path);
    for (const MFileType* type : types)
        if (type->Matches(extension))
            return true;
    return false;
}

MFileType* MFileTypeList::Add(const MString& name, const MString& extensions)
{
    MFileType* type = new MFileType(name, extensions);
    try
    {
        return types.Add(type);
    }
    catch (...)
    {
        delete type;
        throw;
    }
}

void MFileTypeList::Clear(bool forget, bool freeStorage)
{
    types.DeleteAll(forget, freeStorage);
}
