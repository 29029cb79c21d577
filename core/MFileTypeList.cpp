/*
 * Decides whether a path belongs to a list of file types by looking up the text after its last dot
 * in each type's sorted extensions. The list owns the types that Add creates, and its destructor
 * deletes those it still holds.
 */
#include "core/MFileTypeList.h"

namespace
{
// Splits at ";": each separator ends a field, each further one adds an empty field, and a
// separator at the very end adds nothing.
void SplitExtensions(const MString& text, MStringArray& out)
{
    int32_t length = text.Length();
    int32_t p = 0;
    while (p < length)
    {
        while (p < length && text[p] == u';')
        {
            out.Add(MString());
            ++p;
        }
        if (p >= length)
            return;
        int32_t end = p + 1;
        while (end < length && text[end] != u';')
            ++end;
        out.Add(text.Mid(p, end - p));
        // Steps over the separator that ended this field, so the inner loop sees only further
        // ones: "a;;b" gives "a", "" and "b", while "a;" gives just "a".
        p = end + 1;
    }
}
} // namespace

MFileType::MFileType(const MString& name, const MString& extensionText) : name(name)
{
    if (extensionText.IsEmpty())
        return;
    SplitExtensions(extensionText, extensions);
    // Matches looks extensions up with FindSorted, so the list must be in order before the first
    // query.
    extensions.SortNoCase();
}

bool MFileType::Matches(MTextRef extension) const
{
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
            // A dot in a folder name must not count: "a.b/c" has no extension.
            dot = -1;
        }
        else if (path[i] == u'.')
            dot = i;
    }
    if (dot < nameStart)
        return MString();
    return path.Mid(dot + 1, path.Length() - dot - 1);
}

bool MFileTypeList::Matches(const MString& path) const
{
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
        // The array did not take the pointer, so nothing else would delete the object.
        delete type;
        throw;
    }
}

void MFileTypeList::Clear(bool forget, bool freeStorage)
{
    types.DeleteAll(forget, freeStorage);
}
