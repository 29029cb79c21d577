/*
 * Takes the first dropped path into a target, relative to its root when a text comparison finds it
 * inside.
 */
#include "gui/elements/filepath/MFilePathDrop.h"

#include "core/text/MStringArray.h"
#include "storage/files/MFile.h"

namespace
{

// The folder without trailing separators ("/" stays "/").
int32_t FolderLength(const MString& folder)
{
    // "/x/Samples//" gives 10, the length of "/x/Samples".
    int32_t n = folder.Length();
    while (n > 1 && folder[n - 1] == u'/')
        --n;
    return n;
}

} // namespace

bool MPathIsInsideFolder(const MString& path, const MString& folder)
{
    const int32_t n = FolderLength(folder);
    // An empty folder contains nothing. The length test also keeps path[n] below within the text,
    // as it is read only when the path is longer than n.
    if (n == 0 || path.Length() < n || path.CompareNoCase(0, folder, 0, n) != 0)
        return false;
    // The match must end at a component boundary of the path.
    return path.Length() == n || path[n] == u'/' || folder[n - 1] == u'/';
}

bool MAcceptDroppedFiles(MFilePathTarget& target, const MStringArray& files)
{
    if (files.GetCount() < 1)
        return false;
    const MString& dropped = files[0];
    if (!MFile::Exists(dropped))
        return false;
    if (target.filter && !target.filter(dropped))
        return false;
    if (!target.root.IsEmpty() && MPathIsInsideFolder(dropped, target.root))
    {
        target.absolute = false;
        target.path = MFile::GetRelativePath(dropped, target.root);
    }
    else
    {
        target.absolute = true;
        target.path = dropped;
    }
    return true;
}
