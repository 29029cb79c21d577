/*
 * Holds a text path and, for the list kind, maps a 0..1 position to one file in the path's folder.
 * The list calls take listLock, let RefreshList rebuild the sorted names if the full path has
 * changed, then convert between position and index. Choosing a file rewrites the last component of
 * path, so the next refresh reads the folder again. Loading checks a stored path before keeping
 * it.
 */
#include "params/MFilePathParameter.h"

#include "params/MSettingsNode.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace
{
std::string ToUTF8(const MString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char32_t c = text[i];
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

MString FromUTF8(const std::string& bytes)
{
    std::u16string wide;
    for (size_t i = 0; i < bytes.size();)
    {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        char16_t c = b;
        size_t n = 1;
        // E2 82 AC gives 0x20AC. The bounds tests keep a lead byte that ends the text as a single
        // unit instead of reading past it.
        if (b >= 0xE0 && i + 2 < bytes.size())
        {
            c = char16_t(((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
            n = 3;
        }
        else if (b >= 0xC0 && i + 1 < bytes.size())
        {
            c = char16_t(((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
            n = 2;
        }
        wide += c;
        i += n;
    }
    return MString::FromUTF16(wide.data(), int32_t(wide.size()));
}

int32_t LastSeparator(const MString& p)
{
    for (int32_t i = p.Length() - 1; i >= 0; --i)
        if (p[i] == '/' || p[i] == '\\')
            return i;
    // FileNameOf adds 1 to this, so a path without a separator is taken whole as the name.
    return -1;
}

MString ParentOf(const MString& p)
{
    const int32_t i = LastSeparator(p);
    return i < 0 ? MString() : p.Mid(0, i);
}

MString FileNameOf(const MString& p)
{
    return p.Mid(LastSeparator(p) + 1, p.Length());
}

MString WithoutExtension(const MString& name)
{
    for (int32_t i = name.Length() - 1; i >= 0; --i)
        if (name[i] == '.')
            return name.Mid(0, i);
    return name;
}

// An empty part or a lone separator adds nothing: the other part comes back unchanged.
MString Combine(const MString& a, const MString& b)
{
    auto lone = [](const MString& s) { return s.Length() == 1 && (s[0] == '/' || s[0] == '\\'); };
    if (a.IsEmpty() || lone(a))
        return b;
    if (b.IsEmpty() || lone(b))
        return a;
    MString out = a;
    out.Append("/");
    out.Append(b);
    return out;
}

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
    // Runs one step past the end so that the last component is tested too: "a/.." is refused,
    // while "a/..b" ends in a three-character component and passes.
    for (int32_t i = 0; i <= p.Length(); ++i)
        if (i == p.Length() || p[i] == '/' || p[i] == '\\')
        {
            if (i - start == 2 && p[start] == '.' && p[start + 1] == '.')
                return false;
            start = i + 1;
        }
    return true;
}

bool Accepts(const MString& filter, const MString& name)
{
    if (filter.IsEmpty())
        return true;
    int32_t start = 0;
    for (int32_t i = 0; i <= filter.Length(); ++i)
        if (i == filter.Length() || filter[i] == ';')
        {
            MString ext = filter.Mid(start, i - start);
            ext.TrimLeft();
            ext.TrimRight();
            while (ext.Length() && (ext[0] == '*' || ext[0] == '.'))
                ext.Remove(0, 1);
            const int32_t n = ext.Length();
            // For "*.wav; *.aif" the first entry shrinks to "wav", so n is 3; "Kick.WAV" has 8
            // characters with its dot at index 4, and matches whatever the case.
            if (n && name.Length() > n && name[name.Length() - n - 1] == '.' &&
                name.CompareNoCase(name.Length() - n, ext, 0, n) == 0)
                return true;
            start = i + 1;
        }
    return false;
}

bool LessNoCase(const MString& a, const MString& b)
{
    return CompareNoCase(a, b) < 0;
}
} // namespace

void MFilePathParameter::Setup(MParameterOwner* newOwner, const MString& display,
                               const MString& shortIdentifier, const MString& help, const MString& newPath,
                               int32_t kind, const MString& newFilter)
{
    SetNames(newOwner, display, shortIdentifier, help);
    flags0 |= F0Discrete;
    flags2 &= uint8_t(~(1 << 2));
    path = newPath;
    pathOptions = uint8_t((pathOptions & ~3) | (kind == 1 ? PathKind1 : 0) | (kind == 2 ? PathKindList : 0));
    customPath = false;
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
    MString full = customPath ? path : Combine(baseFolder, path);
    if (!IsAbsolute(full))
    {
        std::error_code error;
        // If the current folder cannot be read, this is empty and Combine hands the relative path
        // back.
        const std::string current = std::filesystem::current_path(error).string();
        full = Combine(FromUTF8(current), full);
    }
    return full;
}

// The caller must hold listLock, since this rewrites fileNames and currentIndex. The folder is
// read only when the full path differs from the last one listed, so files added meanwhile do not
// appear until then.
void MFilePathParameter::RefreshList()
{
    const MString full = GetFullPath();
    if (full.Length() == listedPath.Length() && CompareNoCase(full, listedPath) == 0)
        return;
    listedPath = full;
    const MString name = FileNameOf(full);
    fileNames.clear();
    std::error_code error;
    for (std::filesystem::directory_iterator it(ToUTF8(ParentOf(full)), error), end; !error && it != end;
         it.increment(error))
    {
        // An entry that cannot be queried is skipped; increment then overwrites error before the
        // loop tests it, so the scan goes on.
        if (!it->is_regular_file(error))
            continue;
        const MString entry = FromUTF8(it->path().filename().string());
        if (Accepts(filter, entry))
            fileNames.push_back(entry);
    }
    // The binary search needs the order the sort used, hence one comparison for both. A name that
    // is not in the list gets index 0, as does an empty list.
    std::sort(fileNames.begin(), fileNames.end(), LessNoCase);
    auto found = std::lower_bound(fileNames.begin(), fileNames.end(), name, LessNoCase);
    currentIndex =
        found != fileNames.end() && CompareNoCase(*found, name) == 0 ? int32_t(found - fileNames.begin()) : 0;
}

int32_t MFilePathParameter::IndexOfPosition(double x, int32_t n)
{
    if (n <= 0 || !std::isfinite(x))
        return 0;
    // With n = 5, x = 0.6 gives 2.4 and so index 2. The range is checked on the double, because
    // converting one too large for int32_t is undefined.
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
                // The parent comes from path, not from the full path, so a relative path stays
                // relative: "Kits/a.wav" becomes "Kits/b.wav".
                path = Combine(ParentOf(path), fileNames[size_t(i)]);
                changed = true;
            }
        }
    }
    // Queued after listLock is released, since queuing may take the event lock, and also when the
    // file stayed the same.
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
    // Inverse of IndexOfPosition: index 2 of 5 files gives 0.5. A single file would divide by
    // zero, so it gives 0.
    return n >= 2 ? double(currentIndex) / double(n - 1) : 0.0;
}

// Works on path alone, without the list or its lock: "Kits/a.wav" shows as "a".
MString MFilePathParameter::GetValueText() const
{
    return WithoutExtension(FileNameOf(path));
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
    // Names the file at x without choosing it; path stays as it is.
    return WithoutExtension(fileNames[size_t(IndexOfPosition(x, n))]);
}

void MFilePathParameter::StoreLoad(const MStoreCall& call, bool always)
{
    if (!PassesStoreGate(call))
        return;
    if (call.IsSaving())
    {
        const MString name = GetReferenceName(true, always);
        call.node->SetAttribute(name, MStoredValue::FromText(path));
        // Written only when set; loading takes a missing attribute as false.
        if ((pathOptions & PathKindList) && customPath)
        {
            MString customName = name;
            customName.Append("CustomPath");
            call.node->SetAttribute(customName, MStoredValue::FromInt8(1));
        }
        return;
    }
    const MString name = GetReferenceName(call.UsesHashNames(), always);
    MStoredValue stored;
    path = call.node->GetAttribute(name, stored) ? stored.ToText() : MString();
    if (pathOptions & PathKindList)
    {
        MString customName = name;
        customName.Append("CustomPath");
        // Must be known before the check below, which a custom path skips.
        customPath = call.node->GetAttribute(customName, stored) && stored.ToInt() != 0;
    }
    // A relative path from a preset never leaves the base folder.
    if (!customPath && !StaysInside(path))
        path = MString();
}
