/*
 * Orders settings items by their "Name" text through the stable pointer sort; the names are looked
 * up again for each comparison, not cached.
 */
#include "gui/elements/containers/MGuiSort.h"

#include "storage/settings/MXMLItem.h"

void MGuiSort::SortItemsByName(MXMLItem** items, int32_t n)
{
    const MXMLKey key(MString("Name"));
    const auto nameOf = [&](const MXMLItem* item) {
        const MXMLAttribute* a = item->FindAttribute(key);
        return a ? a->value.ToString() : MString();
    };
    MSortPointers(items, n, [&](const MXMLItem* a, const MXMLItem* b) { return CompareNoCase(nameOf(a), nameOf(b)); });
}
