#include "core/memory/MPageRoom.h"

#include "core/errors/MException.h"
#include "core/memory/MVirtualMemoryBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
} // namespace

void* MPageRoom::Map(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* data = mmap(nullptr, WholePages(bytes), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data == MAP_FAILED)
        throw MException(MString(), "Out of memory.", 0);
    return data;
}

void MPageRoom::Unmap(void* data, size_t bytes)
{
    if (data)
        munmap(data, WholePages(bytes));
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
