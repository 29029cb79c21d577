#include "gui/browsers/files/MBrowserHelpers.h"

#include "core/containers/MFileTypeList.h"
#include "storage/resources/MResourceRegistry.h"

MWorkerPool& MBrowserWorkers()
{
    return MResourceRegistry::Get().generalPool;
}

void MCopyFileType(const MFileType& type, MFileTypeList& target)
{
    const MStringArray& extensions = type.GetExtensions();
    MString text = MStringArray::Join(extensions, MTextRef(";"));
    // A lone empty extension (files without one) would read back as no extension at all,
    // which accepts every file.
    if (extensions.GetCount() == 1 && extensions[0].IsEmpty())
        text = MString(";");
    target.Add(type.GetName(), text);
}

void MCopyFileTypes(const MFileTypeList& source, MFileTypeList& target)
{
    for (int32_t i = 0; i < source.GetCount(); ++i)
        MCopyFileType(source.GetType(i), target);
}
