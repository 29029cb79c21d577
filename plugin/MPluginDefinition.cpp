/*
 * Keeps the preset identifiers in step with their folders and names in both banks, finds an
 * identifier's index by its text, and tests preset names and folder paths with one shared rule for
 * a path part.
 */
#include "plugin/MPluginDefinition.h"

#include "core/errors/MException.h"
#include "core/text/MStringArray.h"

MPluginPresetList::MPluginPresetList()
{
    // Has to be the first one added, since index 0 stands for the main identifier.
    AddPresetId(MString());
}

void MPluginPresetList::AddPresetId(const MString& id)
{
    ids.push_back(id);
    for (int32_t bank = 0; bank < 2; ++bank)
    {
        folders[bank].push_back(MString());
        names[bank].push_back(MString("INIT"));
    }
}

int32_t MPluginPresetList::GetPresetIndex(const MString& id) const
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (CompareNoCase(ids[i], id) == 0)
            return int32_t(i);
    throw MException(MString(), "Unknown preset ID.");
}

MPluginDefinition::MPluginDefinition() = default;

namespace
{
bool IsSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// One part of a path: not empty, not "." or "..", no separator, no drive colon, no control code.
bool IsSafePart(const MString& part)
{
    if (part.IsEmpty() || part == MString(".") || part == MString(".."))
        return false;
    for (int32_t i = 0; i < part.Length(); ++i)
        if (IsSeparator(part[i]) || part[i] == u':' || part[i] < 32)
            return false;
    return true;
}
} // namespace

bool MIsSafePresetName(const MString& name)
{
    return IsSafePart(name);
}

bool MIsSafePresetFolder(const MString& folder)
{
    // An empty folder means the root itself, although an empty part is refused below.
    if (folder.IsEmpty())
        return true;
    int32_t start = 0;
    // Runs one step past the end so that the last part is tested too. "A/B" gives "A" and "B"; a
    // leading, trailing or doubled separator gives an empty part and fails.
    for (int32_t i = 0; i <= folder.Length(); ++i)
        if (i == folder.Length() || IsSeparator(folder[i]))
        {
            if (!IsSafePart(folder.Mid(start, i - start)))
                return false;
            start = i + 1;
        }
    return true;
}
