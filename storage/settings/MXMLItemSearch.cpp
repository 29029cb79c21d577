// Searching, sorting and the random merge of settings trees.

#include "core/system/ProcessorLevel.h"
#include "core/text/MTextQuery.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <utility>
#include <vector>

// Works on the sub-item lists of a settings tree: counts descendants by name and attribute text,
// reorders direct sub-items, and blends a second tree into this one at random. Sorting and moving
// relink the existing nodes, so pointers to sub-items stay good. Comparisons ignore case, and an
// attribute that is absent takes part as empty text. The merge uses up its source: matched
// sub-items are unlinked from the other tree as they are handled, so a caller must not expect that
// tree back unchanged.
int32_t MXMLItem::CountMatchingSubItems(MTextRef wanted, const MString& first, const MString& second,
                                        const MTextQuery& query) const
{
    const MXMLKey firstKey(first);
    const MXMLKey secondKey(second);
    int32_t count = 0;
    MXMLTreeIterator walk;
    walk.Start(const_cast<MXMLItem&>(*this));
    walk.Next(); // the item itself does not count
    while (walk.Next())
    {
        const MXMLItem& item = *walk.GetCurrent();
        if (CompareNoCase(item.GetNameRef(), wanted) != 0)
            continue;
        // The query sees both attributes as one text: "Bass" and "Dark" are tested as "Bass Dark".
        // The separating space is there even when one of them is empty.
        MString text = item.GetAttributeText(firstKey, MString());
        text.Append(" ");
        text.Append(item.GetAttributeText(secondKey, MString()));
        if (query.Matches(text))
            ++count;
    }
    return count;
}

int32_t MXMLItem::CompareAttributeText(const MString& attribute, const MXMLItem& a, const MXMLItem& b)
{
    const MXMLKey key(attribute);
    return CompareNoCase(a.GetAttributeText(key, MString()), b.GetAttributeText(key, MString()));
}

// Cocktail shaker sort: stable, and it moves list nodes instead of copying items.
void MXMLItem::SortSubItems(const MString& attribute)
{
    if (subItems.count < 2)
        return;
    const MXMLKey key(attribute);
    // The key is built once for the whole sort. Strictly greater matters: if equal neighbours also
    // swapped, they would lose their order and the outer loop would never see a pass without
    // swaps.
    auto greater = [&key](const MXMLItem* a, const MXMLItem* b) {
        return CompareNoCase(a->GetAttributeText(key, MString()), b->GetAttributeText(key, MString())) > 0;
    };
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (MXMLItem* item = subItems.first; item && item->next;)
        {
            // After a swap the same node stands one place later and is compared with its new
            // neighbour, so it is not advanced. For 3, 1, 2 the node 3 passes both others in one
            // pass.
            if (greater(item, item->next))
            {
                subItems.SwapWithNext(item);
                swapped = true;
            }
            else
                item = item->next;
        }
        if (!swapped)
            break;
        swapped = false;
        for (MXMLItem* item = subItems.last; item && item->previous;)
        {
            if (greater(item->previous, item))
            {
                subItems.SwapWithNext(item->previous);
                swapped = true;
            }
            else
                item = item->previous;
        }
    }
}

void MXMLItem::SortSubItemsByName()
{
    if (subItems.count < 2)
        return;
    // The pointers are collected before the list is touched, because relinking overwrites the next
    // links this loop follows.
    std::vector<MXMLItem*> items;
    items.reserve(size_t(subItems.count));
    for (MXMLItem* item = subItems.first; item; item = item->next)
        items.push_back(item);
    std::stable_sort(items.begin(), items.end(),
                     [](const MXMLItem* a, const MXMLItem* b) { return CompareNoCase(a->GetNameRef(), b->GetNameRef()) < 0; });
    subItems.DetachAll();
    for (MXMLItem* item : items)
        subItems.PushBack(item);
}

// An invalid from is ignored, while to is clamped to the front or the end. The target is counted
// after the item has been taken out, so it is the item's final index: moving 0 to 2 in A B C D
// gives B C A D.
void MXMLItem::MoveSubItem(int32_t from, int32_t to)
{
    if (from == to || subItems.count < 2 || from < 0 || from >= subItems.count)
        return;
    MXMLItem* item = subItems.first;
    for (int32_t i = 0; i < from; ++i)
        item = item->next;
    subItems.Remove(item);
    MXMLItem* before = nullptr;
    if (to <= 0)
        before = subItems.first;
    else if (to < subItems.count)
    {
        before = subItems.first;
        for (int32_t i = 0; i < to; ++i)
            before = before->next;
    }
    subItems.InsertBefore(item, before);
    subItemCache = nullptr;
}

// Each draw advances the shared generator; RandomNext gives bits 16 to 47 of the new state.
// Recursion follows pairs of matched sub-items; an explicit stack keeps deep trees off the
// call stack.
void MXMLItem::RandomMerge(MXMLItem& other, bool recurse)
{
    struct Frame
    {
        MXMLItem* item;
        MXMLItem* other;
        MXMLItem* next;    // the sub-item of item to look at next
        MXMLItem* pending; // a matched pair being merged below, to destroy afterwards
    };
    std::vector<Frame> stack;
    auto enter = [&stack](MXMLItem* item, MXMLItem* source) {
        if (RandomNext() & 1)
            item->value = source->value;
        stack.push_back(Frame{item, source, item->subItems.first, nullptr});
    };
    enter(this, &other);
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        // The pair below has finished and its frame is gone. Unlinking the source item any earlier
        // would leave that frame pointing at a destroyed item.
        if (frame.pending)
        {
            frame.other->UnlinkSubItem(frame.pending, false);
            frame.pending = nullptr;
        }
        MXMLItem* r = frame.next;
        if (!r)
        {
            // Steps 3 and 4: the rest of other.
            MXMLItem* item = frame.item;
            MXMLItem* source = frame.other;
            for (MXMLItem* s = source->subItems.first; s; s = s->next)
                if (RandomNext() & 1)
                {
                    // Only the value and the attributes are copied; the sub-items of s are not.
                    MXMLItem* added = item->AddSubItem(s->GetName());
                    added->value = s->value;
                    for (const MXMLAttribute* node = s->GetFirstAttribute(); node; node = node->next)
                        added->AppendAttribute(node->key)->value = node->value;
                }
            for (const MXMLAttribute* node = source->GetFirstAttribute(); node; node = node->next)
                if (RandomNext() % 3 == 0)
                    item->SetAttribute(node->key.ToKey(), node->value);
            stack.pop_back();
            continue;
        }
        // Saved now because the removal below may take r out of the list.
        frame.next = r->next;
        // Only the following sibling is compared, so the last of a run of equal names does not
        // count as repeated. The removal below can therefore never take the last one of a run.
        const bool repeated = r->next && CompareNoCase(r->next->GetNameRef(), r->GetNameRef()) == 0;
        MXMLItem* p = frame.other->FindSubItem(r->GetNameRef());
        if (!p)
            continue;
        // Of eight equally likely draws, 0 keeps r as it is, 1 replaces it, and 2 drops or adds an
        // item in a run of repeats. The rest, and 2 without a repeat, merge the pair when recurse
        // is set and otherwise leave r alone.
        const uint32_t d = RandomNext() & 7;
        if (d == 1)
            r->Assign(*p);
        else if (d == 2 && repeated)
        {
            if (RandomNext() & 1)
                frame.item->UnlinkSubItem(r, false);
            else
                frame.item->AddSubItem(r->GetName())->Assign(*p);
        }
        else if (d != 0 && recurse)
        {
            frame.pending = p;
            enter(r, p); // may reallocate: frame is not used after this
            continue;
        }
        // The match is used up even when nothing was taken from it. The next sub-item of the same
        // name then pairs with another one, and the final step sees only what found no partner.
        frame.other->UnlinkSubItem(p, false);
    }
}
