/*
 * Moves, finds and deletes rows for both stores through two shared templates, so they differ only
 * in the pointer type they hold.
 */
#include "gui/controls/lists/MListItemStores.h"

#include <algorithm>

namespace
{
template <class T> bool MoveIn(std::vector<T*>& items, int32_t from, int32_t to)
{
    if (items.empty())
        return true;
    const int32_t last = int32_t(items.size()) - 1;
    from = std::clamp(from, int32_t(0), last);
    to = std::clamp(to, int32_t(0), last);
    if (from == to)
        return true;
    // The target index counts after the removal: moving 0 to 2 in A B C D gives B C A D, and the
    // last index is still a valid insert position.
    T* item = items[size_t(from)];
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, item);
    return true;
}

template <class T> void ClearIn(std::vector<T*>& items, bool owns)
{
    // Swapped out first, so the store is already empty while the item destructors run.
    std::vector<T*> gone;
    gone.swap(items);
    if (owns)
        for (T* item : gone)
            delete item;
}
} // namespace

int32_t MListItemSource::IndexOf(const MListItemInterface* item) const
{
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
        if (GetItem(i) == item)
            return i;
    return -1;
}

MListItemStore::~MListItemStore()
{
    Clear();
}

bool MListItemStore::MoveItem(int32_t from, int32_t to)
{
    return MoveIn(m_items, from, to);
}

void MListItemStore::Clear()
{
    ClearIn(m_items, owns);
}

MMenuItemStore::~MMenuItemStore()
{
    Clear();
}

bool MMenuItemStore::MoveItem(int32_t from, int32_t to)
{
    return MoveIn(m_items, from, to);
}

void MMenuItemStore::Clear()
{
    ClearIn(m_items, owns);
}
