/*
 * Saves and loads EQ bands as settings items, along with the flag arrays that bands keep for their
 * harmonics. A load collects new bands in a local list and swaps it in once the items have been
 * read. StoreLoad then clamps the positions, which StoreLoadItems called directly does not do.
 */
#include "dsp/filters/MEqBandList.h"

#include "dsp/filters/MEqShape.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
bool TruthText(const MString& text)
{
    return text.Length() > 0 && text[0] != u'0';
}
} // namespace

void StoreLoadFlagArray(const MStoreContext& context, bool* flags, const char* prefix, int32_t first,
                        bool defaultValue)
{
    for (int32_t i = 0; i < 16; ++i)
    {
        // Prefix "Item" with first = 0 gives the names Item0 to Item15.
        const MString name = MString::FromCString((prefix + std::to_string(first + i)).c_str());
        const MXMLKey key(name);
        if (context.IsSaving())
        {
            if (flags[i] != defaultValue)
            {
                MVariant v;
                v.SetInt8(flags[i] ? 1 : 0);
                context.Item->SetAttribute(key, v);
            }
            continue;
        }
        if (const MXMLItem* sub = context.Item->FindSubItem(name))
            flags[i] =
                TruthText(sub->GetRequiredAttribute(MXMLKey(MString::FromCString("value"))).ToString());
        else if (const MXMLAttribute* a = context.Item->FindAttribute(key))
            flags[i] = TruthText(a->value.ToString());
        else
            flags[i] = defaultValue;
    }
}

MEqBandList::MEqBandList() = default;
MEqBandList::~MEqBandList() = default;

void MEqBandList::StoreLoad(const MStoreContext& context)
{
    StoreLoadItems(context, MString::FromCString("point"), true);
    if (!context.IsSaving())
        ClampToRange();
}

void MEqBandList::StoreLoadItems(const MStoreContext& context, const MString& name, bool replace)
{
    if (context.IsSaving())
    {
        for (auto& band : bands)
            band->StoreLoad(MStoreContext{context.Flags, context.Item->AddSubItem(name)});
        return;
    }
    std::vector<std::unique_ptr<MEqBandSet>> loaded;
    // When appending, the existing bands move over first, so they count towards kMaxBands, and
    // kept marks where the new ones begin.
    if (!replace)
        loaded.swap(bands);
    const size_t kept = loaded.size();
    try
    {
        for (MXMLItem* sub = context.Item->GetFirstSubItem(); sub && int32_t(loaded.size()) < kMaxBands;
             sub = sub->GetNext())
        {
            if (sub->GetName() != name)
                continue;
            auto band = std::make_unique<MEqBandSet>();
            band->StoreLoad(MStoreContext{context.Flags, sub});
            loaded.push_back(std::move(band));
        }
    }
    catch (...)
    {
        if (!replace)
        {
            // Cuts off the bands read before the failure and hands the old ones back. When
            // replacing, bands has not been touched yet and needs no repair.
            loaded.resize(kept);
            bands.swap(loaded);
        }
        throw;
    }
    bands.swap(loaded);
}

void MEqBandList::ClampToRange()
{
    for (auto& b : bands)
    {
        // With the minimum above the maximum the minimum wins.
        b->frequency = std::isfinite(b->frequency) ? std::max(minX, std::min(maxX, b->frequency)) : minX;
        // A gain that is not finite becomes 0, or the nearest limit if 0 is out of range: minY = 3
        // and maxY = 6 give 3.
        b->gain = std::isfinite(b->gain) ? std::max(minY, std::min(maxY, b->gain))
                                         : std::max(minY, std::min(maxY, 0.0));
    }
}
