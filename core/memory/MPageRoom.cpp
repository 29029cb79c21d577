#include "core/memory/MPageRoom.h"

#include "core/errors/MException.h"
#include "core/memory/MLastingObject.h"
#include "core/memory/MVirtualMemoryBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <utility>

size_t MPageRoom::PageBytes()
{
    return size_t(MVirtualMemoryBlock::GetPageSize());
}

namespace
{
size_t WholePages(size_t bytes)
{
    const size_t page = MPageRoom::PageBytes();
    const size_t size = (bytes + page - 1) / page * page;
    if (size < bytes)
        throw MException(MString(), "Out of memory.", 0);
    return size;
}

// Mappings given back, kept for the next room of the same size: instances of a host project
// make and end the same rooms, and a mapping made and unmapped costs two system calls beside
// the pages it held. A spare holds no memory (its pages went back when it was given) and reads
// as zeros again. The lock is only tried, never waited for: a busy or full list maps and unmaps
// as if it were not there. Unloading the library unmaps what is left.
class SpareMappings
{
public:
    SpareMappings() = default;
    SpareMappings(const SpareMappings&) = delete;
    SpareMappings& operator=(const SpareMappings&) = delete;
    ~SpareMappings()
    {
        for (int32_t i = 0; i < m_count; ++i)
            munmap(m_spares[i].data, m_spares[i].size);
    }

    void* Take(size_t size)
    {
        std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return nullptr;
        // The newest first: its page tables are the likeliest still there.
        for (int32_t i = m_count - 1; i >= 0; --i)
            if (m_spares[i].size == size)
            {
                void* data = m_spares[i].data;
                m_spares[i] = m_spares[--m_count];
                m_bytes -= size;
                return data;
            }
        return nullptr;
    }

    // Gives the pages back and keeps the mapping; false when the list has no place (or is
    // busy): the caller unmaps.
    bool Keep(void* data, size_t size)
    {
        if (size > kMostBytes)
            return false;
        std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock() || m_count == kSlots || m_bytes + size > kMostBytes ||
            madvise(data, size, MADV_DONTNEED) != 0)
            return false;
        m_spares[m_count++] = {data, size};
        m_bytes += size;
        return true;
    }

private:
    // Address space only; enough for the rooms of a few instances.
    static constexpr int32_t kSlots = 256;
    static constexpr size_t kMostBytes = size_t(32) << 20;
    struct Spare
    {
        void* data;
        size_t size;
    };
    std::mutex m_mutex;
    Spare m_spares[kSlots] = {};
    int32_t m_count = 0;
    size_t m_bytes = 0;
};

SpareMappings& Spares()
{
    static constinit MLastingObject<SpareMappings> spares;
    return spares.Get([] { return new SpareMappings; });
}
} // namespace

void* MPageRoom::Map(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    const size_t size = WholePages(bytes);
    if (void* spare = Spares().Take(size))
        return spare;
    void* data =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data == MAP_FAILED)
        throw MException(MString(), "Out of memory.", 0);
    return data;
}

void MPageRoom::Unmap(void* data, size_t bytes)
{
    if (!data)
        return;
    // The pages go back at once either way; only the mapping may stay for the next room.
    const size_t size = WholePages(bytes);
    if (!Spares().Keep(data, size))
        munmap(data, size);
}

void MPageRoom::GiveBack(void* start, size_t bytes)
{
    const size_t whole = bytes / PageBytes() * PageBytes();
    if (start && whole > 0)
        madvise(start, whole, MADV_DONTNEED);
}

MPageRoom::MPageRoom(size_t bytes) : m_data(Map(bytes)), m_size(m_data ? WholePages(bytes) : 0)
{}

MPageRoom::MPageRoom(MPageRoom&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{}

MPageRoom& MPageRoom::operator=(MPageRoom&& other) noexcept
{
    if (this != &other)
    {
        Unmap(m_data, m_size);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

MPageRoom::~MPageRoom()
{
    Unmap(m_data, m_size);
}

void MPageRoom::Discard(size_t offset, size_t bytes)
{
    if (offset >= m_size)
        return;
    bytes = std::min(bytes, m_size - offset);
    const size_t page = PageBytes();
    auto* start = static_cast<uint8_t*>(m_data) + offset;
    const size_t first = (offset + page - 1) / page * page, last = (offset + bytes) / page * page;
    if (first >= last)
    {
        std::memset(start, 0, bytes);
        return;
    }
    // The partial pages at either end are cleared by hand; the whole ones go back and come
    // again as zeros on the next touch.
    std::memset(start, 0, first - offset);
    std::memset(static_cast<uint8_t*>(m_data) + last, 0, offset + bytes - last);
    madvise(static_cast<uint8_t*>(m_data) + first, last - first, MADV_DONTNEED);
}

void MPageRoom::Touch(const void* start, size_t bytes)
{
    const auto* base = static_cast<const uint8_t*>(m_data);
    const auto* from = static_cast<const uint8_t*>(start);
    if (!m_data || from < base || from >= base + m_size)
        return;
    const size_t page = PageBytes(), offset = size_t(from - base);
    const size_t end = std::min(m_size, offset + bytes);
    // A byte of every page read and written back: the write makes the page the room's own.
    for (size_t at = offset / page * page; at < end; at += page)
    {
        volatile uint8_t* byte = static_cast<uint8_t*>(m_data) + std::max(at, offset);
        *byte = *byte;
    }
}
