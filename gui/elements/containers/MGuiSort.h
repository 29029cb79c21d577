#pragma once

// Ordering of the GUI's pointer arrays (items, nodes, entries, buttons): one stable merge
// sort, used with a comparator per kind. The work area lives on the heap, never on the stack:
// sorts run on a host's GUI thread, often inside nested modal loops with little stack left.

#include "core/containers/MSort.h"

#include <cstdint>

class MXMLItem;

// Sorts n pointers so that compare(a, b) > 0 puts a after b; equal elements keep their order.
template <typename T, typename Compare> void MSortPointers(T** data, int32_t n, Compare compare)
{
    if (n < 2)
        return;
    T** scratch = static_cast<T**>(MArrayAllocate(size_t(n) * sizeof(T*), false));
    MMergeSort(data, n, scratch, [&](T* left, T* right) { return compare(left, right) > 0; });
    MArrayRelease(scratch, false);
}

namespace MGuiSort
{
// Settings items by the text of their "Name" attribute (empty when absent), ignoring case
// and accents: the folder items of the preset lists.
void SortItemsByName(MXMLItem** items, int32_t n);
} // namespace MGuiSort
