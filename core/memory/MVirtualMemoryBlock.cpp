/*
 * Reserves inaccessible address ranges with mmap, then opens and closes their pages with mprotect
 * and madvise as the used size changes. One extra page in front of each block holds the total
 * length, which Resize reads to bound its work and Free reads to unmap the range. The committed
 * size is not recorded anywhere, so the caller must pass the true old size to each Resize.
 */
#include "core/memory/MVirtualMemoryBlock.h"

#include "core/errors/MException.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace
{

std::atomic<int64_t> g_pageSize{0};

// The reservation's total length is kept in a header page in front of the block, so that
// Free needs only the start address as its only argument.
struct ReservationHeader
{
    uint64_t length;
};

} // namespace

int64_t MVirtualMemoryBlock::GetPageSize()
{
    int64_t page = g_pageSize.load(std::memory_order_relaxed);
    // Zero means not asked yet. Threads that race here store the same value, so relaxed order is
    // enough.
    if (page == 0)
    {
        long value = sysconf(_SC_PAGESIZE);
        page = value > 0 ? value : 4096;
        g_pageSize.store(page, std::memory_order_relaxed);
    }
    return page;
}

int64_t MVirtualMemoryBlock::RoundToPages(int64_t n)
{
    int64_t page = GetPageSize();
    // The mask relies on the page size being a power of two: with 4096, n = 5000 gives 9095 &
    // -4096 = 8192, and 0 stays 0.
    return (n + page - 1) & -page;
}

void* MVirtualMemoryBlock::Allocate(int64_t capacity)
{
    if (capacity <= 0)
        return nullptr;
    int64_t page = GetPageSize();
    // Leaves enough headroom that neither the rounding nor the added header page can overflow.
    if (capacity > INT64_MAX / 2 - page)
        return nullptr;
    size_t length = static_cast<size_t>(RoundToPages(capacity) + page);
    void* base = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    // Only the header page becomes accessible; the block itself stays PROT_NONE until Resize opens
    // it.
    if (mprotect(base, static_cast<size_t>(page), PROT_READ | PROT_WRITE) != 0)
    {
        munmap(base, length);
        return nullptr;
    }
    static_cast<ReservationHeader*>(base)->length = length;
    return static_cast<uint8_t*>(base) + page;
}

void MVirtualMemoryBlock::Resize(void* start, int64_t oldSize, int64_t newSize)
{
    int64_t a = RoundToPages(oldSize < 0 ? 0 : oldSize);
    int64_t b = RoundToPages(newSize < 0 ? 0 : newSize);
    if (a == b)
        return;
    int64_t page = GetPageSize();
    bool ok = start != nullptr;
    if (ok)
    {
        // Never touch pages beyond the reservation, whatever the caller claims.
        uint64_t reserved =
            reinterpret_cast<ReservationHeader*>(static_cast<uint8_t*>(start) - page)->length -
            static_cast<uint64_t>(page);
        if (static_cast<uint64_t>(a > b ? a : b) > reserved)
        {
            // No system call has failed here, so errno is set by hand for the message built from
            // it below.
            errno = ENOMEM;
            ok = false;
        }
    }
    if (ok)
    {
        uint8_t* base = static_cast<uint8_t*>(start);
        // Only the pages between the two sizes change. On shrinking, MADV_DONTNEED drops the
        // contents before access is closed, which is why pages committed again later read as
        // zeros.
        if (b > a)
            ok = mprotect(base + a, static_cast<size_t>(b - a), PROT_READ | PROT_WRITE) == 0;
        else
            ok = madvise(base + b, static_cast<size_t>(a - b), MADV_DONTNEED) == 0 &&
                 mprotect(base + b, static_cast<size_t>(a - b), PROT_NONE) == 0;
    }
    else if (!start)
        errno = EINVAL;
    if (!ok)
    {
        MString message("Error reallocating virtual memory: ");
        message.Append(GetSystemErrorText());
        throw MException(MString(), message, 0);
    }
}

void MVirtualMemoryBlock::Free(void* start)
{
    if (!start)
        return;
    int64_t page = GetPageSize();
    // The mapping began one page before the block, and its length has to be read before munmap
    // takes the header away.
    uint8_t* base = static_cast<uint8_t*>(start) - page;
    munmap(base, static_cast<size_t>(reinterpret_cast<ReservationHeader*>(base)->length));
}

MString GetSystemErrorText()
{
    int code = errno;
    char buffer[256];
    // The GNU form returns either the buffer or a static text.
    const char* text = strerror_r(code, buffer, sizeof(buffer));
    if (!text || !*text || std::strncmp(text, "Unknown error", 13) == 0)
        return MString("No error description available.");
    return MString::FromCString(text);
}

uint32_t GetHardwareConcurrency()
{
    return std::thread::hardware_concurrency();
}
