/*
 * Maps arrays of numbers to keyed attributes of a settings item and back. Each Store function
 * walks its array in index order and builds one key per entry; a save writes the value straight to
 * the item, while a load fetches text through StoredText and converts it, so both stored forms
 * share one conversion. Nothing is carried from entry to entry, so an absent one does not shift
 * those after it.
 */
#include "modulation/generators/MIndexedValueLists.h"

#include "core/text/MLeadingInteger.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
MString KeyText(const char* prefix, int32_t index)
{
    MString key = MString::FromCString(prefix);
    key.Append(MString::FromInteger(index, 10, 0, u' '));
    return key;
}

// The entry's stored text in the older or the current form; false when neither is there.
bool StoredText(const MStoreContext& context, const MString& key, MString& text)
{
    MXMLItem& item = *context.Item;
    if (MXMLItem* sub = item.FindSubItem(key))
    {
        text = sub->GetRequiredAttribute(MXMLKey(MString("value"))).ToString();
        return true;
    }
    if (const MVariant* v = item.FindValue(MXMLKey(key)))
    {
        text = v->ToString();
        return true;
    }
    return false;
}

// A decimal integer with an optional leading "-", read up to its first other character.
int32_t ParseInteger(const MString& text)
{
    const int64_t v = MLeadingInteger(text, int64_t(INT32_MAX) + 1);
    // The limit passed above is 2147483648, the magnitude of INT32_MIN. Without a minus sign that
    // number does not fit, so the clamp brings it to 2147483647 before the narrowing.
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
} // namespace

void StoreRealList(const MStoreContext& context, double* values, int32_t count, const char* prefix,
                   int32_t first, double defaultValue)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const MString key = KeyText(prefix, first + i);
        if (context.IsSaving())
        {
            // A skipped entry relies on the load being given the same defaultValue: with 0.5, a
            // value of 0.50000000001 is not written and comes back as exactly 0.5. A NaN fails the
            // comparison too and is not written.
            if (std::fabs(values[i] - defaultValue) >= 1e-10)
                context.Item->SetAttributeDouble(MXMLKey(key), values[i]);
            continue;
        }
        MString text;
        if (!StoredText(context, key, text))
        {
            values[i] = defaultValue;
            continue;
        }
        const double v = text.ToDouble();
        values[i] = std::isfinite(v) ? v : defaultValue;
    }
}

void StoreDoubleList(const MStoreContext& context, double* values, int32_t count, const char* prefix,
                     int32_t first)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const MString key = KeyText(prefix, first + i);
        if (context.IsSaving())
        {
            context.Item->SetAttributeDouble(MXMLKey(key), values[i]);
            continue;
        }
        MString text;
        StoredText(context, key, text);
        const double v = text.ToDouble();
        values[i] = std::isfinite(v) ? v : 0.0;
    }
}

void StoreFloatList(const MStoreContext& context, float* values, int32_t count, const char* prefix,
                    int32_t first)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const MString key = KeyText(prefix, first + i);
        if (context.IsSaving())
        {
            MVariant v;
            v.SetFloat(values[i]);
            context.Item->SetAttribute(MXMLKey(key), v);
            continue;
        }
        MString text;
        StoredText(context, key, text);
        // Narrowing comes before the test, because a finite double such as 1e39 is beyond float's
        // range and becomes infinity here, which the next line turns into 0.
        const float v = float(text.ToDouble());
        values[i] = std::isfinite(v) ? v : 0.0f;
    }
}

void StoreIntList(const MStoreContext& context, int32_t* values, int32_t count, const char* prefix,
                  int32_t first, int32_t defaultValue)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const MString key = KeyText(prefix, first + i);
        if (context.IsSaving())
        {
            if (values[i] != defaultValue)
                context.Item->SetAttributeInt(MXMLKey(key), values[i]);
            continue;
        }
        MString text;
        // The default stands in for an absent entry only; text that is present goes through
        // ParseInteger whatever it holds.
        values[i] = StoredText(context, key, text) ? ParseInteger(text) : defaultValue;
    }
}
