/*
 * Builds modules from registered types and maps category texts to editor colours. A type with its
 * own create function uses that one; otherwise its type name is looked up, ignoring case, in a
 * process-wide table at the time of the call, so a creator may be installed after the type was
 * constructed. One mutex guards that table, while the colour tables are constant and need no lock.
 */
#include "modular/host/MModuleType.h"

#include "core/errors/MException.h"
#include "plugin/MAudioPlugin.h"

#include <mutex>
#include <string>
#include <vector>

namespace
{
struct Creator
{
    MString typeName;
    MModuleCreateFunction create;
};

// The lock and the list are function-local statics, built on first use, so an install that runs
// during static initialization elsewhere still finds them ready.
std::mutex& CreatorsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Creator>& Creators()
{
    static std::vector<Creator> creators;
    return creators;
}

MModuleColor Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    // The arguments come as red, green, blue, but the struct starts with blue.
    return MModuleColor{b, g, r, 255};
}

struct NamedColor
{
    const char* name;
    uint8_t r, g, b;
};

// Exact category names, then keywords searched in this order; the first hit decides.
const NamedColor kExactColors[] = {
    {"Dynamics", 127, 93, 0},    {"Distortion", 127, 0, 0},    {"Modulation", 0, 73, 127},
    {"Stereo", 0, 127, 125},     {"Spectral", 127, 0, 50},     {"Special", 127, 0, 0},
    {"Synthesis", 127, 42, 110}, {"Instrument", 127, 42, 110}, {"Vexel", 0, 73, 127},
    {"Studio", 0, 73, 127},      {"Guitar", 127, 0, 0},        {"Thrum", 0, 127, 27},
    {"Thrum FX", 127, 93, 0},
};
// A keyword counts anywhere inside the text, so the order matters: "Time Limit" takes the colour
// of "Limit", which stands before "Time".
const NamedColor kKeywordColors[] = {
    {"Reverb", 114, 127, 0}, {"Delay", 114, 127, 0},    {"EQ", 0, 127, 27},   {"Generator", 127, 42, 110},
    {"Filter", 0, 127, 27},  {"Saturation", 127, 0, 0}, {"Limit", 127, 0, 0}, {"Time", 127, 42, 110},
    {"Pitch", 127, 0, 50},   {"FX", 127, 0, 0},
};

char16_t AsciiLower(char16_t c)
{
    return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
}

bool ContainsAsciiNoCase(const MString& text, const char* keyword)
{
    const int32_t k = int32_t(std::char_traits<char>::length(keyword));
    // A keyword longer than the text never enters the loop and gives false.
    for (int32_t i = 0; i + k <= text.Length(); ++i)
    {
        int32_t j = 0;
        while (j < k && AsciiLower(text[i + j]) == AsciiLower(char16_t(keyword[j])))
            ++j;
        if (j == k)
            return true;
    }
    return false;
}
} // namespace

MModuleType::MModuleType(const MString& shortName_, const MString& typeName_, const MString& displayName_,
                         const MString& category_, MModuleCreateFunction create_, int32_t inputs,
                         int32_t outputs, bool midi)
    : shortName(shortName_), typeName(typeName_), displayName(displayName_), category(category_),
      create(create_), defaultInputCount(inputs), defaultOutputCount(outputs), takesMIDI(midi)
{
    // The type name is filled first, so with both names empty the display name ends up as the
    // short name too.
    if (typeName.IsEmpty())
        typeName = shortName;
    if (displayName.IsEmpty())
        displayName = typeName;
}

namespace
{
MModuleCreateFunction FindCreator(const MModuleType& type)
{
    if (type.create)
        return type.create;
    std::lock_guard<std::mutex> guard(CreatorsLock());
    for (const Creator& c : Creators())
        if (CompareNoCase(c.typeName, type.typeName) == 0)
            return c.create;
    return nullptr;
}
} // namespace

bool MModuleType::CanCreate() const
{
    return FindCreator(*this) != nullptr;
}

MAudioPlugin* MModuleType::CreateModule(const MInstanceDescriptor& context) const
{
    // The table lock is already released when the function runs, so a creator may itself build
    // modules or install creators without blocking on it.
    MModuleCreateFunction function = FindCreator(*this);
    MString message("Module not found: ");
    message.Append(typeName);
    if (!function)
        throw MException("MModuleType::CreateModule", message);
    MAudioPlugin* module = function(context);
    // A creator that returns null ends in the same exception as a missing one, so callers never
    // receive null.
    if (!module)
        throw MException("MModuleType::CreateModule", message);
    return module;
}

void MModuleType::InstallModuleCreator(const MString& typeName, MModuleCreateFunction create)
{
    std::lock_guard<std::mutex> guard(CreatorsLock());
    std::vector<Creator>& list = Creators();
    // Removing first keeps at most one entry per name: a second install replaces the first.
    std::erase_if(list, [&](const Creator& c) { return CompareNoCase(c.typeName, typeName) == 0; });
    if (create)
        list.push_back({typeName, create});
}

bool MModuleType::FindCategoryColor(const MString& category, MModuleColor& colour)
{
    // The exact pass finishes before keywords are tried, so "Thrum FX" gets its own colour and not
    // that of "FX".
    for (const NamedColor& c : kExactColors)
        if (CompareNoCase(category, MString::FromCString(c.name)) == 0)
        {
            colour = Rgb(c.r, c.g, c.b);
            return true;
        }
    for (const NamedColor& c : kKeywordColors)
        if (ContainsAsciiNoCase(category, c.name))
        {
            colour = Rgb(c.r, c.g, c.b);
            return true;
        }
    return false;
}

MModuleColor MModuleType::GetCategoryColor(const MString& category)
{
    // This default survives when the lookup finds nothing, as a miss leaves the colour untouched.
    MModuleColor colour = Rgb(79, 108, 127);
    FindCategoryColor(category, colour);
    return colour;
}
