#pragma once

// Address room reserved once for a buffer's largest size, with pages committed only as its
// contents grow; the block never moves, so pointers into it stay valid across resizes.
// Also the platform's text for the calling thread's last error and the hardware thread count.

#include <cstdint>

template <int N> class MStringN;
using MString = MStringN<60>;

class MVirtualMemoryBlock
{
public:
    // Reserves room for capacity bytes (rounded up to whole pages) and commits nothing.
    // Null for a capacity of 0 or less or when the reservation fails (the caller reports
    // "Out of memory.").
    static void* Allocate(int64_t capacity);
    // Commits or decommits whole pages so that the first newSize bytes are usable. Newly
    // committed pages read as zeros. Throws "Error reallocating virtual memory: " and the
    // system error text on failure.
    static void Resize(void* start, int64_t oldSize, int64_t newSize);
    // Releases the whole reservation; null does nothing.
    static void Free(void* start);

    // The page size, asked for once.
    static int64_t GetPageSize();
    // n rounded up to whole pages.
    static int64_t RoundToPages(int64_t n);
};

// The text the platform has for the calling thread's last error (errno), or "No error
// description available." when it has none.
MString GetSystemErrorText();
// The number of hardware threads; 0 when it cannot be told.
uint32_t GetHardwareConcurrency();
