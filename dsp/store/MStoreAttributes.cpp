/*
 * Moves single settings between variables and the attributes of context.Item, with
 * context.IsSaving() choosing the direction. Saving writes under a copied key; loading finds the
 * attribute through a borrowed key and converts its value. In the functions that take a default,
 * an absent attribute stands for it, so saving and loading must pass the same one.
 */
#include "dsp/store/MStoreAttributes.h"

#include "storage/settings/MXMLItem.h"

#include <cmath>

namespace
{
// The result points into the item's own attribute, so use it before the item changes.
const MVariant* Find(const MStoreContext& context, MStoreKey key)
{
    const MXMLAttribute* a = context.Item->FindAttribute(key.Lookup());
    return a ? &a->value : nullptr;
}

void WriteBool(const MStoreContext& context, MStoreKey key, bool value)
{
    MVariant v;
    v.SetInt8(value ? 1 : 0);
    context.Item->SetAttribute(key.Copy(), v);
}

// Leaves out untouched on failure; StoreLoadRealAlways relies on this to keep the current value.
bool ReadFinite(const MVariant& v, double& out)
{
    const double d = v.ToDouble();
    if (!std::isfinite(d))
        return false;
    out = d;
    return true;
}
} // namespace

MStoreKey MStoreKey::Built(const char* text)
{
    return MStoreKey(text, HashNoCase(MTextRef::Narrow(text, MTextLength(text))));
}

MXMLKey MStoreKey::Copy() const
{
    // The tree may outlive a name made at run time, so the text is copied; the hash is reused.
    return MXMLKey(MString24::FromCString(name), hash);
}

void StoreLoadReal(const MStoreContext& context, MStoreKey key, double& value, double defaultValue)
{
    if (context.IsSaving())
    {
        // With default 0.5, 0.50000000001 is skipped and loads back as exactly 0.5. NaN fails the
        // comparison too, so it is never written.
        if (std::fabs(value - defaultValue) >= 1e-10)
            context.Item->SetAttributeDouble(key.Copy(), value);
        return;
    }
    const MVariant* v = Find(context, key);
    if (!v || !ReadFinite(*v, value))
        value = defaultValue;
}

void StoreLoadSwitch(const MStoreContext& context, MStoreKey key, bool& value, bool defaultValue)
{
    if (context.IsSaving())
    {
        // Skipping does not clear an attribute already in the item.
        if (value != defaultValue)
            WriteBool(context, key, value);
        return;
    }
    const MVariant* v = Find(context, key);
    value = v ? v->ToBool() : defaultValue;
}

void StoreLoadInteger(const MStoreContext& context, MStoreKey key, int32_t& value, int32_t defaultValue)
{
    if (context.IsSaving())
    {
        if (value != defaultValue)
            context.Item->SetAttributeInt(key.Copy(), value);
        return;
    }
    const MVariant* v = Find(context, key);
    value = v ? v->ToInt() : defaultValue;
}

void StoreLoadRealAlways(const MStoreContext& context, MStoreKey key, double& value)
{
    if (context.IsSaving())
    {
        context.Item->SetAttributeDouble(key.Copy(), value);
        return;
    }
    if (const MVariant* v = Find(context, key))
        ReadFinite(*v, value);
}

void StoreLoadSwitchAlways(const MStoreContext& context, MStoreKey key, bool& value)
{
    if (context.IsSaving())
    {
        WriteBool(context, key, value);
        return;
    }
    if (const MVariant* v = Find(context, key))
        value = v->ToBool();
}

void StoreLoadIntegerAlways(const MStoreContext& context, MStoreKey key, int32_t& value)
{
    if (context.IsSaving())
    {
        context.Item->SetAttributeInt(key.Copy(), value);
        return;
    }
    if (const MVariant* v = Find(context, key))
        value = v->ToInt();
}

bool StoreLoadChoiceText(const MStoreContext& context, MStoreKey key, const char* saveText, MString& loaded)
{
    if (context.IsSaving())
    {
        // Null means nothing to write; returning false makes StoreLoadChoice stop with its value
        // unchanged.
        if (saveText)
            context.Item->SetAttributeText(key.Copy(), MString::FromCString(saveText));
        return false;
    }
    if (const MVariant* v = Find(context, key))
        loaded = v->ToString();
    // True even when the key is missing: loaded then stays as passed, and the caller's name search
    // decides.
    return true;
}
