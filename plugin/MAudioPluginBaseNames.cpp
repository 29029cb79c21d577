// Names of the host parameter table and the lookup of rows by name, by parameter and by the
// names older versions wrote.

#include "plugin/MAudioPluginBase.h"

#include "core/text/MFormatter.h"
#include "core/text/MStringSearcher.h"
#include "storage/module/MModule.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{
// The 8-bit form the name pool keeps (characters from 256 up folded to their base letter).
std::string NarrowName(const MString& name)
{
    std::string bytes;
    bytes.reserve(size_t(name.Length()));
    for (int32_t i = 0; i < name.Length(); ++i)
    {
        char16_t c = name[i];
        if (c >= 256)
            c = FoldAccentChar(c);
        bytes.push_back(char(c & 0xFF));
    }
    return bytes;
}

// Whether the interned text from text on is name as the pool keeps it.
bool EqualsInterned(const char* text, const MString& name)
{
    const int32_t length = name.Length();
    if (const char* literal = name.GetLiteral())
        return std::strncmp(text, literal, size_t(length)) == 0 && text[length] == 0;
    const char16_t* chars = name.GetBuffer();
    for (int32_t i = 0; i < length; ++i)
    {
        char16_t c = chars[i];
        if (c >= 256)
            c = FoldAccentChar(c);
        if (text[i] != char(c & 0xFF))
            return false;
    }
    return text[length] == 0;
}

bool BeginsWithNoCase(const MString& text, MTextRef pattern)
{
    return text.Length() >= pattern.Length() && text.CompareNoCase(0, pattern, 0, pattern.Length()) == 0;
}

bool EqualsNoCase(const MString& text, MTextRef other)
{
    return CompareNoCase(text, other) == 0;
}

// "Value", "MaxValue" and "Range" of the first parameter of a modulator or macro.
bool RewriteFirstParameterKeyword(MString& rest)
{
    for (const char* keyword : {"Value", "MaxValue", "Range"})
        if (EqualsNoCase(rest, MTextRef::Narrow(keyword, MTextLength(keyword))))
        {
            rest = "Parameter 1 ";
            rest.Append(MTextRef::Narrow(keyword, MTextLength(keyword)));
            return true;
        }
    return false;
}

bool IsAsciiDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// Words for the similarity step, numbers joined to the word before them.
MStringArray SplitWords(const MString& text)
{
    MStringArray words;
    text.SplitWords(words, true);
    return words;
}
} // namespace

MString MAudioPluginBase::GetHostParameterName(int32_t row) const
{
    if (row < 0 || row >= GetRowCount())
        return MString();
    return MString::FromCString(hostParameters[size_t(row)]->fullName);
}

MString MAudioPluginBase::GetParameterRowName(int32_t row, bool full) const
{
    if (row < 0 || row >= GetRowCount())
        return MString();
    const Parameter& r = *hostParameters[size_t(row)];
    MString f = MString::FromCString(r.fullName);
    const int32_t last = f.ReverseFind(" - ", f.Length());
    if (r.param->HasLink())
    {
        MString t = r.param->GetLinkText(full);
        if (!r.borrowed || full)
            return t;
        if (last < 0)
            return f;
        f.Replace(last + 3, f.Length(), t);
        for (int32_t at = f.Find(" - ", 0); at >= 0; at = f.Find(" - ", at + 1))
            f.Replace(at, 3, " ");
        return f;
    }
    if (full || last < 0)
        return f;
    MString shortName = f.Mid(last + 3, f.Length());
    shortName.Append(" (");
    shortName.Append(f.Mid(0, last));
    shortName.Append(")");
    return shortName;
}

void MAudioPluginBase::RenameRow_Locked(Parameter& row)
{
    // A borrowed row is named after its source row, which that row's own table renames.
    if (row.borrowed)
        return;
    const MString name = row.param->GetName(true);
    const char* rest = row.fullName + row.prefixLength;
    const int32_t n = row.prefixLength;
    // As AddJoinedWithDash joined them: the dash only between a prefix and a name, and not
    // after a prefix that ends with one.
    if (n > 0 && !name.IsEmpty() && !(n >= 2 && row.fullName[n - 2] == '-' && row.fullName[n - 1] == ' '))
        rest = std::strncmp(rest, " - ", 3) == 0 ? rest + 3 : nullptr;
    if (rest && EqualsInterned(rest, name))
        return;
    MString prefix;
    prefix.Append(MTextRef::Narrow(row.fullName, n));
    row.fullName = InternRowName(prefix, name);
}

void MAudioPluginBase::MakeNameSlots()
{
    size_t size = 16;
    while (size < hostParameters.size() * 2)
        size <<= 1;
    nameSlots.assign(size, -1);
    for (size_t i = 0; i < hostParameters.size(); ++i)
    {
        const char* name = hostParameters[i]->fullName;
        for (size_t at = std::hash<std::string_view>{}(name) & (size - 1);; at = (at + 1) & (size - 1))
        {
            const int32_t row = nameSlots[at];
            if (row < 0)
                nameSlots[at] = int32_t(i);
            if (row < 0 || std::strcmp(hostParameters[size_t(row)]->fullName, name) == 0)
                break;
        }
    }
}

const int32_t* MAudioPluginBase::LookupParameterName(const MString& name) const
{
    if (nameSlots.empty())
        return nullptr;
    const std::string narrow = NarrowName(name);
    const size_t mask = nameSlots.size() - 1;
    for (size_t at = std::hash<std::string_view>{}(narrow)&mask;; at = (at + 1) & mask)
    {
        const int32_t row = nameSlots[at];
        if (row < 0)
            return nullptr;
        if (narrow == hostParameters[size_t(row)]->fullName)
            return &nameSlots[at];
    }
}

int32_t MAudioPluginBase::FindParameterByName(const MString& name)
{
    if (name.IsEmpty() || hostParameters.empty())
        return -1;
    if (nameSlots.empty())
        MakeNameSlots();
    if (const int32_t* index = LookupParameterName(name))
        return *index;
    MString renamed = name;
    if (RenameParameter(renamed))
        if (const int32_t* index = LookupParameterName(renamed))
            return *index;
    MString band("Band 1 ");
    band.Append(name);
    const int32_t* index = LookupParameterName(band);
    return index ? *index : -1;
}

int32_t MAudioPluginBase::FindParameterIndex(const MParameter* p)
{
    if (pointerMap.empty())
        for (size_t i = 0; i < hostParameters.size(); ++i)
            pointerMap.emplace(hostParameters[i]->param, int32_t(i));
    auto found = pointerMap.find(p);
    return found == pointerMap.end() ? -1 : found->second;
}

MString MAudioPluginBase::GetModulePath() const
{
    MString path;
    if (const MAudioPluginBase* parent = GetParentPlugin())
    {
        path = parent->GetModulePath();
        path.Append(" - ");
    }
    path.Append(pluginName);
    return path;
}

void MAudioPluginBase::WarnMissingParameter(const MString& name) const
{
    MModule::ShowWarning(MFormatter("Parameter doesn't exist! Module '{0}', parameter '{1}'")
                             .Arg(GetModulePath())
                             .Arg(name)
                             .GetResult());
}

int32_t MAudioPluginBase::FindParameterByOldName(MString name, MString* out)
{
    if (hostParameters.empty())
        return -1;
    int32_t found = FindParameterByName(name);
    if (found >= 0)
        return found;
    MString renamed = name;
    if (RenameParameter(renamed) && (found = FindParameterByName(renamed)) >= 0)
        return found;
    if (int32_t at = name.Find("Region selection - ", 0); at >= 0)
    {
        MString legato = name;
        legato.Replace(at, 19, "Legato - ");
        if ((found = FindParameterByName(legato)) >= 0)
            return found;
    }
    const MString oldName = name;
    for (int32_t at = name.FindNoCase("Equalizer band", 0); at >= 0;
         at = name.FindNoCase("Equalizer band", at + 2))
        name.Replace(at, 14, "EQ");
    if (name.Length() >= 15 && name.CompareNoCase(name.Length() - 15, " - Velocity max", 0, 15) == 0)
        name.Replace(name.Length() - 12, 12, "Enable");
    // "Gain (Low)" style names become "Low Gain": the bracketed word moves in front of the
    // capitalised word that begins the bracket's phrase.
    for (;;)
    {
        const int32_t x = name.Find("(", 0);
        const int32_t z = x < 0 ? -1 : name.Find(")", x + 1);
        if (z < 0)
            break;
        MString inner = name.Mid(x + 1, z - x - 1);
        int32_t a = 0;
        for (int32_t p = x - 1; p >= 1; --p)
            if (name[p - 1] < 33 && name[p] >= 'A' && name[p] <= 'Z')
            {
                a = p;
                break;
            }
        const int32_t from = x > 0 ? x - 1 : 0;
        name.Remove(from, z - from + 1);
        inner.Append(" ");
        name.Replace(a, 0, inner);
    }
    if (BeginsWithNoCase(name, "MIDI controllers - Controller "))
        name.Replace(0, 30, "MIDI controllers - ");
    if (BeginsWithNoCase(name, "MIDI note controllers - Note controller "))
        name.Replace(0, 40, "MIDI note controllers - ");
    bool similar = false;
    found = FindParameterByName(name);
    if (found < 0)
        found = FindRewrittenName(name, similar);
    if (out && found >= 0)
        *out = GetHostParameterName(found);
    MString& log = workSetupRecord->replacementLog;
    log.Append(oldName);
    log.Append("   >>>>   ");
    log.Append(GetHostParameterName(found));
    if (similar)
        log.Append("   (similarity!)");
    log.Append("\n");
    return found;
}

int32_t MAudioPluginBase::FindRewrittenName(MString& name, bool& similar)
{
    if (int32_t k = name.FindNoCase("MultiParameter ", 0); k >= 0)
    {
        name.Replace(k, 15, "Param ");
        if (k == 0 && name.Length() >= 10)
            name.Replace(0, 0, "MultiParameters - ");
    }
    if (BeginsWithNoCase(name, "LFO ") || BeginsWithNoCase(name, "Modulators - LFO "))
    {
        name.Remove(0, name[0] == 'L' ? 4 : 17);
        int32_t i = 0;
        const bool negative = name[0] == '-';
        i += negative ? 1 : 0;
        int64_t number = 0;
        while (i < name.Length() && IsAsciiDigit(name[i]) && number < 1000000000)
            number = number * 10 + (name[i++] - '0');
        number = negative ? -number : number;
        name.Remove(0, number > 9 ? 5 : 4);
        MString rest = name;
        RewriteFirstParameterKeyword(rest);
        name = MFormatter("Modulators - Mod {0} - {1}").Arg(number).Arg(rest).GetResult();
    }
    if (const int32_t* index = LookupParameterName(name))
        return *index;
    if (int32_t at = name.Find("MultiParameters - Param ", 0); at >= 0)
    {
        int32_t p = at + 24;
        while (p < name.Length() && IsAsciiDigit(name[p]))
            ++p;
        p += 3;
        MString rest = name.Mid(p, name.Length());
        if (!rest.IsEmpty() && RewriteFirstParameterKeyword(rest))
            name.Replace(p, name.Length(), rest);
    }
    if (const int32_t* index = LookupParameterName(name))
        return *index;
    MString band("Band 1 - ");
    band.Append(name);
    if (const int32_t* index = LookupParameterName(band))
        return *index;
    if (BeginsWithNoCase(name, "Band 1 - "))
        if (const int32_t* index = LookupParameterName(name.Mid(9, name.Length())))
            return *index;
    if (!name.IsEmpty())
    {
        const MStringSearcher searcher(name, true);
        for (int32_t row = 0; row < GetRowCount(); ++row)
            if (searcher.Find(GetHostParameterName(row)) >= 0)
                return row;
    }
    const int32_t row = FindSimilarRow(name);
    similar = row >= 0;
    return row;
}

int32_t MAudioPluginBase::FindSimilarRow(const MString& name)
{
    const MStringArray words = SplitWords(name);
    if (similarityCache.empty())
        for (int32_t row = 0; row < GetRowCount(); ++row)
            similarityCache.push_back(SplitWords(GetHostParameterName(row)));
    int32_t best = -1, bestScore = 0;
    for (size_t row = 0; row < similarityCache.size(); ++row)
    {
        int32_t score = 0;
        for (const MString& word : words)
            for (const MString& other : similarityCache[row])
                score += CompareNoAccent(word, other) == 0 ? 1 : 0;
        if (score > bestScore)
        {
            bestScore = score;
            best = int32_t(row);
        }
    }
    // No word in common: no row. Attaching a link to an unrelated parameter would be silent
    // damage; the caller reports the name instead.
    return best;
}
