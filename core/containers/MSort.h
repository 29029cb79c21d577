#pragma once

#include "core/containers/MArray.h"

#include <alloca.h>
#include <cstdint>
#include <cstring>

// Stable bottom-up merge sort over elements moved as raw bytes. `after(left, right)` is true
// when left must come after right; equal elements keep their order. scratch holds n elements.
// The two areas swap roles after each pass, so the data is copied back at most once.
template <typename T, typename After> void MMergeSort(T* data, int32_t n, T* scratch, After after)
{
    if (n < 2)
        return;
    T* source = data;
    T* target = scratch;
    for (int64_t width = 1; width < n; width *= 2)
    {
        for (int64_t start = 0; start < n; start += 2 * width)
        {
            int64_t middle = start + width < n ? start + width : n;
            int64_t end = start + 2 * width < n ? start + 2 * width : n;
            int64_t left = start, right = middle, out = start;
            while (left < middle || right < end)
            {
                bool takeRight = left >= middle || (right < end && after(source[left], source[right]));
                const T* from = takeRight ? source + right++ : source + left++;
                std::memcpy(static_cast<void*>(target + out++), static_cast<const void*>(from), sizeof(T));
            }
        }
        T* swap = source;
        source = target;
        target = swap;
    }
    if (source != data)
        std::memcpy(static_cast<void*>(data), static_cast<const void*>(source), size_t(n) * sizeof(T));
}

// MMergeSort with its scratch room on the stack for fewer than stackLimit elements (a short
// list sorts without allocating), from the heap otherwise.
template <typename T, typename After>
void MMergeSortWithScratch(T* data, int32_t n, int32_t stackLimit, After after)
{
    if (n < 2)
        return;
    // Scratch room is raw bytes: elements are only moved, never copied or released.
    if (n < stackLimit)
    {
        T* scratch = static_cast<T*>(alloca(size_t(n) * sizeof(T)));
        MMergeSort(data, n, scratch, after);
        return;
    }
    T* scratch = static_cast<T*>(MArrayAllocate(size_t(n) * sizeof(T), false));
    MMergeSort(data, n, scratch, after);
    MArrayRelease(scratch, false);
}

// Bisection over n entries sorted by key for one whose key compares equal (any one of several
// equal ones); -1 when there is none. compare(entry) gives the order of the entry's key
// against the wanted key (negative: the entry's key is smaller).
template <typename Entry, typename Compare> int32_t MBisect(const Entry* entries, int32_t n, Compare compare)
{
    int32_t first = 0, last = n - 1;
    while (first <= last)
    {
        int32_t probe = first + (last - first) / 2;
        int32_t c = compare(entries[probe]);
        if (c == 0)
            return probe;
        if (c < 0)
            first = probe + 1;
        else
            last = probe - 1;
    }
    return -1;
}

// Lists shorter than this sort with scratch room on the stack.
constexpr int32_t kDoubleSortStackLimit = 25600;

// Ascending and stable; values within 1e-10 of each other count as equal and keep their order.
void MSortDoubles(double* data, int32_t n);

class MDoubleArray : public MArray<double>
{
public:
    void Sort() { MSortDoubles(data, count); }
};
