/*
 * Converts one attribute value between its number and text forms, with the stored type deciding
 * which field is read, so a caller can ask for the form it needs whatever was saved.
 */
#include "params/MSettingsNode.h"

#include <cmath>

MStoredValue MStoredValue::FromText(const MString& text)
{
    MStoredValue v(Text, 0, 0);
    v.text = text;
    return v;
}

double MStoredValue::ToDouble() const
{
    switch (type)
    {
    case Float:
    case Double:
        return real;
    case Text:
        return text.ToDouble();
    default:
        return double(integer);
    }
}

int32_t MStoredValue::ToInt() const
{
    switch (type)
    {
    case Float:
    case Double:
        return MRoundToInt32(real);
    case Text: {
        int32_t i = 0;
        const bool negative = text[0] == '-';
        if (negative)
            ++i;
        // Unsigned arithmetic lets overlong digits wrap instead of overflowing a signed integer,
        // and "-2147483648" still converts. Reading stops at the first other character, so "12.7"
        // gives 12.
        uint32_t n = 0;
        for (; text[i] >= '0' && text[i] <= '9'; ++i)
            n = n * 10u + uint32_t(text[i] - '0');
        return int32_t(negative ? 0u - n : n);
    }
    default:
        return int32_t(integer);
    }
}

MString MStoredValue::ToText() const
{
    switch (type)
    {
    case Float:
        return MString::FromDouble(real, 16);
    case Double:
        return MString::FromDouble(real, 12);
    case Text:
        return text;
    default:
        return MString::FromInteger(integer, 10, 0, ' ');
    }
}
