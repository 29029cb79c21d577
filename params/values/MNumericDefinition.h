#pragma once
// The definition attributes shared by the integer and real values: "min", "max", "default",
// "value" and "format". `read(name, out)` converts one attribute into the value's number type
// and returns false when it is absent or unusable; a "value" without a "default" is both.

#include "core/text/MString.h"
#include "core/threads/MRelaxed.h"
#include "storage/settings/MXMLItem.h"

template <typename T, typename Read>
void ReadNumericDefinition(const MXMLItem& item, Read read, T& min, T& max, T& defaultValue, T& number,
                           MRelaxed<bool>& changed, MString4& format)
{
    read("min", min);
    read("max", max);
    const bool hasDefault = read("default", defaultValue);
    if (hasDefault)
    {
        number = defaultValue;
        changed = true;
    }
    T v = 0;
    if (read("value", v))
    {
        number = v;
        if (!hasDefault)
            defaultValue = v;
    }
    if (const MXMLAttribute* a = item.FindAttribute(MXMLKey(MString("format"))))
        format = a->value.ToString();
}
