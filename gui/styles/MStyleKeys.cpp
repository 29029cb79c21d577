/*
 * Turns the attributes of an item into typed values. Every reader goes through Find, whose null
 * result is the one sign of an absent key, so a value that is present but odd reaches the
 * conversion instead of the fallback. The overloads taking a C string build an MString and
 * forward. SubItem is the exception to plain reading: it can change the tree.
 */
#include "gui/styles/MStyleKeys.h"

namespace MStyleKeys
{
const MVariant* Find(const MXMLItem& item, const MString& name)
{
    return item.FindValue(MXMLKey(name));
}

const MVariant* Find(const MXMLItem& item, const char* name)
{
    return Find(item, MString::FromCString(name));
}

int32_t Int(const MXMLItem& item, const MString& name, int32_t fallback)
{
    // The pointer tells absent from zero: a stored 0 is returned as 0 and doesn't give way to the
    // fallback.
    const MVariant* value = Find(item, name);
    return value ? value->ToInt() : fallback;
}

int32_t Int(const MXMLItem& item, const char* name, int32_t fallback)
{
    return Int(item, MString::FromCString(name), fallback);
}

double Double(const MXMLItem& item, const char* name, double fallback)
{
    const MVariant* value = Find(item, name);
    return value ? value->ToDouble() : fallback;
}

MString Text(const MXMLItem& item, const char* name)
{
    const MVariant* value = Find(item, name);
    return value ? value->ToString() : MString();
}

MColor Color(const MXMLItem& item, const char* name, MColor fallback)
{
    const MVariant* value = Find(item, name);
    if (!value)
        return fallback;
    const MString text = value->ToString();
    return text.IsEmpty() ? fallback : MColor::FromHex(text);
}

int32_t Keyword(const MXMLItem& item, const MString& name, const char* const* names, int32_t count, int32_t absent,
                int32_t invalid)
{
    const MVariant* value = Find(item, name);
    if (!value)
        return absent;
    const MString text = value->ToString();
    // The first match wins, so the order of names fixes the numbers: with {"left", "right"} the
    // text "RIGHT" gives 1.
    for (int32_t i = 0; i < count; ++i)
        if (CompareNoCase(text, MString::FromCString(names[i])) == 0)
            return i;
    return invalid;
}

int32_t Keyword(const MXMLItem& item, const char* name, const char* const* names, int32_t count, int32_t absent,
                int32_t invalid)
{
    return Keyword(item, MString::FromCString(name), names, count, absent, invalid);
}

MXMLItem& SubItem(MXMLItem& item, const char* name)
{
    return *item.GetOrAddSubItem(MString::FromCString(name));
}
} // namespace MStyleKeys

MString MStyleConcat(const MString& first, const MString& second)
{
    MString out = first;
    out.Append(second);
    return out;
}

MString MStyleNumbered(const char* prefix, int32_t number)
{
    return MStyleConcat(MString::FromCString(prefix), MString::FromInteger(number, 10, 0, u'0'));
}
