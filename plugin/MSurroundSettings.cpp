/*
 * Saves and loads the channel switches, the ambisonics numbers and the channel volumes through one
 * Store, where context.IsSaving() picks the direction at each step. Loading fills the lists at
 * their present size, so Resize has to come first; stored data does not change the number of
 * channels.
 */
#include "plugin/MSurroundSettings.h"

#include "storage/settings/MXMLItem.h"

#include <cmath>

namespace
{
const MXMLKey kEnable("SurroundChannelsEnable", HashNoCaseConst("SurroundChannelsEnable"));
const MXMLKey kOrder("AmbisonicsOrder", HashNoCaseConst("AmbisonicsOrder"));
const MXMLKey kCustom("AmbisonicsCustomChannels", HashNoCaseConst("AmbisonicsCustomChannels"));
const MXMLKey kValue("value", HashNoCaseConst("value"));

// Saves when the value differs from the absent default; loads it, the default when absent.
void StoreInteger(MStoreContext& context, const MXMLKey& key, int32_t& value, int32_t absent)
{
    if (context.IsSaving())
    {
        if (value != absent)
            context.Item->SetAttributeInt(key, value);
        return;
    }
    // GetAttribute takes no key: it returns what the HasAttribute just before it found, so the two
    // calls must stay together.
    value = context.Item->HasAttribute(key) ? context.Item->GetAttribute().ToInt() : absent;
}
} // namespace

void MSurroundSettings::Resize(int32_t count)
{
    // A count of zero or less empties both lists. Earlier settings are discarded, even for
    // channels that remain.
    enableFlags.assign(size_t(count > 0 ? count : 0), 1);
    volumes.assign(size_t(count > 0 ? count : 0), 1.0);
}

int32_t MSurroundSettings::GetAmbisonicsChannelCount() const
{
    if (ambisonicsOrder >= 0 && ambisonicsOrder <= 6)
        return (ambisonicsOrder + 2) * (ambisonicsOrder + 2);
    // Any order outside 0 to 6 ends here, a negative one included.
    return ambisonicsCustomChannels;
}

void MSurroundSettings::Store(MStoreContext& context)
{
    MXMLItem* item = context.Item;
    if (!item)
        return;
    if (context.IsSaving())
    {
        bool anyOff = false;
        for (uint8_t flag : enableFlags)
            anyOff = anyOff || flag == 0;
        if (anyOff)
        {
            MString text;
            // With the second of four channels off, the text is "1011".
            for (uint8_t flag : enableFlags)
                text.Append(flag ? "1" : "0");
            item->SetAttributeText(kEnable, text);
        }
    }
    else if (item->HasAttribute(kEnable))
    {
        const MString text = item->GetAttribute().ToString();
        // A text shorter than the list leaves the remaining flags as they were, and a longer one
        // is cut off. Any character other than '0' switches its channel on.
        for (size_t i = 0; i < enableFlags.size() && int32_t(i) < text.Length(); ++i)
            enableFlags[i] = text[int32_t(i)] != u'0';
    }
    else
    {
        for (uint8_t& flag : enableFlags)
            flag = 1;
    }
    StoreInteger(context, kOrder, ambisonicsOrder, 0);
    StoreInteger(context, kCustom, ambisonicsCustomChannels, 10);

    const MString volumeName("SurroundVolume");
    // Saving needs a place for the values and may create it; loading only looks, so it adds
    // nothing to the tree.
    MXMLItem* volumeItem =
        context.IsSaving() ? item->GetOrAddSubItem(volumeName) : item->FindSubItem(volumeName);
    if (!volumeItem)
    {
        // Nothing stored: every channel at its default, without a name made per channel.
        volumes.assign(volumes.size(), 1.0);
        return;
    }
    // The copy keeps the direction but points at the sub-item, leaving the caller's context on its
    // own item.
    MStoreContext sub = context;
    sub.Item = volumeItem;
    StoreIndexedValues(sub, volumes, "Channel", 0, 1.0);
    // With every volume at its default nothing was written, and the empty sub-item is taken out
    // again.
    if (context.IsSaving() && volumeItem->GetAttributeCount() == 0 && volumeItem->GetSubItemCount() == 0)
        volumeItem->Delete();
}

void StoreIndexedValues(MStoreContext& context, std::vector<double>& values, const MString& prefix,
                        int32_t first, double defaultValue)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        MString name = prefix;
        // With first 0, the third value of the prefix "Channel" is named "Channel2".
        name.Append(MString::FromInteger(int64_t(first) + int64_t(i), 10, 0, u'0'));
        const MXMLKey key(name);
        if (context.IsSaving())
        {
            // The comparison is false for NaN, so a NaN is not written and loads as the default.
            if (std::fabs(values[i] - defaultValue) >= 1e-10)
                context.Item->SetAttributeDouble(key, values[i]);
            continue;
        }
        double loaded = defaultValue;
        // A sub-item wins over an attribute of the same name; one without "value" gives the
        // default, and the attribute is not consulted.
        if (MXMLItem* sub = context.Item->FindSubItem(name))
        {
            if (sub->HasAttribute(kValue))
                loaded = sub->GetAttribute().ToDouble();
        }
        else if (context.Item->HasAttribute(key))
            loaded = context.Item->GetAttribute().ToDouble();
        // Nothing non-finite reaches the audio: a bad number keeps the default.
        values[i] = std::isfinite(loaded) ? loaded : defaultValue;
    }
}
