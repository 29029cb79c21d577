#include "params/kinds/MFilePathParameter.h"

#include "core/containers/MFileTypeList.h"
#include "core/text/MStringArray.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"

#include <cmath>

namespace
{
bool IsAbsolute(const MString& p)
{
    return p.Length() > 0 && (p[0] == '/' || p[0] == '\\');
}

// A path from a preset stays inside its base folder: no ".." component and not absolute.
bool StaysInside(const MString& p)
{
    if (IsAbsolute(p) || (p.Length() >= 2 && p[1] == ':'))
        return false;
    int32_t start = 0;
    for (int32_t i = 0; i <= p.Length(); ++i)
        if (i == p.Length() || p[i] == '/' || p[i] == '\\')
        {
            if (i - start == 2 && p[start] == '.' && p[start + 1] == '.')
                return false;
            start = i + 1;
        }
    return true;
}

// The set-up filter ("wav;aif", "*.wav; *.aif") as the file-type list the folder listing takes;
// false when it names no extension (every file is listed).
bool BuildFileTypes(const MString& filter, MFileTypeList& types)
{
    MString extensions;
    int32_t start = 0;
    for (int32_t i = 0; i <= filter.Length(); ++i)
        if (i == filter.Length() || filter[i] == ';')
        {
            MString ext = filter.Mid(start, i - start);
            ext.TrimLeft();
            ext.TrimRight();
            while (ext.Length() && (ext[0] == '*' || ext[0] == '.'))
                ext.Remove(0, 1);
            if (!ext.IsEmpty())
            {
                if (!extensions.IsEmpty())
                    extensions.Append(";");
                extensions.Append(ext);
            }
            start = i + 1;
        }
    if (extensions.IsEmpty())
        return false;
    types.Add(MString(), extensions);
    return true;
}
} // namespace

void MFilePathParameter::Setup(MParameterOwner* newOwner, const MString& display,
                               const MString& shortIdentifier, const MString& help, const MString& newPath,
                               int32_t kind, const MString& newFilter)
{
    SetNames(newOwner, display, shortIdentifier, help);
    flags0 |= F0Discrete;
    flags2 &= uint8_t(~F2Spare2);
    path = newPath;
    pathOptions = uint8_t((pathOptions & ~(PathKind1 | PathKindList)) | (kind == 1 ? PathKind1 : 0) |
                          (kind == 2 ? PathKindList : 0));
    customPath = 0;
    filter = newFilter;
    currentIndex = -1;
    trailing = 8;
    if (kind != 2)
        flags0 |= F0StartsOff;
    else
        flags0 &= uint8_t(~F0StartsOff);
}

MString MFilePathParameter::GetFullPath() const
{
    return MFile::GetAbsolutePath(customPath ? path : MFile::CombinePath(baseFolder, path));
}

void MFilePathParameter::RefreshList()
{
    const MString full = GetFullPath();
    if (full.Length() == listedPath.Length() && CompareNoCase(full, listedPath) == 0)
        return;
    listedPath = full;
    const MString name = MFile::GetFileName(full);
    // A file right below the root has the root as its folder.
    const MString folder = full.Length() > 1 && full[0] == '/' && MFile::GetParentPath(full).IsEmpty()
                               ? MString("/")
                               : MFile::GetParentPath(full);
    fileNames.clear();
    currentIndex = 0;
    if (folder.IsEmpty())
        return;
    // Names relative to the folder, in the listing's natural order (file2 before file10).
    MStringArray listed;
    MFileTypeList types;
    MFile::GetFileList(false, true, folder, folder, false, listed,
                       BuildFileTypes(filter, types) ? &types : nullptr);
    fileNames.reserve(size_t(listed.GetCount()));
    for (const MString& entry : listed)
        fileNames.push_back(entry);
    // The list is in natural order, not in the order of the comparison below, so a bisection
    // could miss the name: the current file is looked up from the front.
    for (size_t i = 0; i < fileNames.size(); ++i)
        if (CompareNoCase(fileNames[i], name) == 0)
        {
            currentIndex = int32_t(i);
            break;
        }
}

int32_t MFilePathParameter::IndexOfPosition(double x, int32_t n)
{
    if (n <= 0 || !std::isfinite(x))
        return 0;
    const double r = std::nearbyint(x * double(n - 1));
    // Hosts may send positions outside 0..1; the index must stay inside the list.
    if (!(r > 0))
        return 0;
    return r >= double(n - 1) ? n - 1 : int32_t(r);
}

bool MFilePathParameter::SetNormalized(double x)
{
    if (!(pathOptions & PathKindList))
        return false;
    bool changed = false;
    {
        MLockGuard guard(listLock);
        RefreshList();
        const int32_t n = GetFileCount();
        if (n >= 1)
        {
            const int32_t i = IndexOfPosition(x, n);
            if (i != currentIndex)
            {
                currentIndex = i;
                path = MFile::CombinePath(MFile::GetParentPath(path), fileNames[size_t(i)]);
                changed = true;
            }
        }
    }
    QueueChangeNotification(x);
    return changed;
}

double MFilePathParameter::GetNormalized() const
{
    if (!(pathOptions & PathKindList))
        return 0;
    MLockGuard guard(listLock);
    const_cast<MFilePathParameter*>(this)->RefreshList();
    const int32_t n = GetFileCount();
    return n >= 2 ? double(currentIndex) / double(n - 1) : 0.0;
}

MString MFilePathParameter::GetValueText() const
{
    return MFile::GetFileNameWithoutExtension(path);
}

MString MFilePathParameter::NormalizedToText(double x) const
{
    if (!(pathOptions & PathKindList))
        return MString();
    MLockGuard guard(listLock);
    const_cast<MFilePathParameter*>(this)->RefreshList();
    const int32_t n = GetFileCount();
    if (n == 0)
        return "Undefined";
    return MFile::GetFileNameWithoutExtension(fileNames[size_t(IndexOfPosition(x, n))]);
}

void MFilePathParameter::StoreLoad(const MStoreContext& context, bool always)
{
    if (!PassesStoreGate(context))
        return;
    if (context.IsSaving())
    {
        const MString name = GetReferenceName(true, always);
        context.Item->SetAttributeText(MXMLKey(name), path);
        if ((pathOptions & PathKindList) && customPath)
        {
            MString customName = name;
            customName.Append("CustomPath");
            MVariant on;
            on.SetInt8(1);
            context.Item->SetAttribute(MXMLKey(customName), on);
        }
        return;
    }
    const MString name = GetReferenceName(UsesShortNames(context), always);
    const MXMLAttribute* stored = context.Item->FindAttribute(MXMLKey(name));
    path = stored ? stored->value.ToString() : defaultPath;
    const bool preset = IsInPresetTree(context);
    if (pathOptions & PathKindList)
    {
        MString customName = name;
        customName.Append("CustomPath");
        stored = context.Item->FindAttribute(MXMLKey(customName));
        // Presets are shared files: their own flag must not lift the confinement below. Only
        // the host's state, which is the user's, keeps a path chosen by hand as custom.
        customPath = !preset && stored && stored->value.ToInt() != 0;
    }
    // A path from a preset file never leaves the base folder; the host's own state keeps
    // whatever path the user chose, absolute ones included.
    if (preset && !StaysInside(path))
        path = MString();
}
