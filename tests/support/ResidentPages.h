#pragma once

// Which pages of a range are resident, for tests of memory that costs only where it is written.

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace thrumwell::test
{
// The resident pages among those that [p, p + bytes) touches.
inline size_t ResidentPages(const void* p, size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + (bytes ? bytes : 1) + page - 1) / page * page;
    std::vector<unsigned char> state((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, state.data()) != 0)
        return 0;
    size_t n = 0;
    for (unsigned char s : state)
        n += s & 1;
    return n;
}

// Whether the page holding p is resident.
inline bool Resident(const void* p)
{
    return ResidentPages(p, 1) == 1;
}
} // namespace thrumwell::test
