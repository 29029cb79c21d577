/*
 * Keeps a byte block through a pointer, a size and a borrowed flag that change hands together.
 * Every release goes through Clear, which looks at the flag before freeing; move assignment,
 * Attach and destruction all call it first. Copy assignment and the resize of a borrowed block
 * build a complete new buffer and then move it in, so a failed allocation leaves the old contents
 * in place.
 */
#include "core/memory/MBuffer.h"

#include "core/errors/MException.h"

#include <utility>

#include <cstdlib>
#include <cstring>

MBuffer::MBuffer(MBuffer&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_borrowed(other.m_borrowed)
{
    // The source must forget the block, or both destructors would free it.
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_borrowed = 0;
}

MBuffer& MBuffer::operator=(MBuffer&& other) noexcept
{
    if (&other != this)
    {
        Clear();
        m_data = other.m_data;
        m_size = other.m_size;
        m_borrowed = other.m_borrowed;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_borrowed = 0;
    }
    return *this;
}

MBuffer::MBuffer(const MBuffer& other)
{
    // A block of the source's size is made even for size 0, so a copy is never borrowed.
    m_data = static_cast<uint8_t*>(std::malloc(other.m_size > 0 ? static_cast<size_t>(other.m_size) : 1));
    if (!m_data)
        throw MException(MString(), "Out of memory.", 0);
    if (other.m_size > 0)
        std::memcpy(m_data, other.m_data, static_cast<size_t>(other.m_size));
    m_size = other.m_size > 0 ? other.m_size : 0;
}

MBuffer& MBuffer::operator=(const MBuffer& other)
{
    if (&other != this)
    {
        MBuffer copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void MBuffer::Attach(void* block, int64_t size)
{
    Clear();
    m_data = static_cast<uint8_t*>(block);
    m_size = size;
    m_borrowed = 1;
}

void MBuffer::SetSize(int64_t n)
{
    if (n < 0)
        n = 0;
    if (m_borrowed)
    {
        // Borrowing 10 bytes, SetSize(4) copies 4 of them; SetSize(16) copies all 10 and leaves
        // the last 6 uninitialised. For n of 0 the result owns no block at all.
        MBuffer owned = Allocate(n > 0 ? n : 0);
        const int64_t keep = n < m_size ? n : m_size;
        if (keep > 0)
            std::memcpy(owned.m_data, m_data, static_cast<size_t>(keep));
        *this = std::move(owned);
        m_size = n;
        return;
    }
    // With no block yet, realloc acts as malloc. Asking for 1 byte when n is 0 keeps a real block,
    // since a null result is taken as failure; on failure the old block and size stay valid.
    void* block = std::realloc(m_data, n > 0 ? static_cast<size_t>(n) : 1);
    if (!block)
        throw MException(MString(), "Out of memory.", 0);
    m_data = static_cast<uint8_t*>(block);
    m_size = n;
}

MBuffer::~MBuffer()
{
    Clear();
}

MBuffer MBuffer::Allocate(int64_t size)
{
    MBuffer buffer;
    if (size <= 0)
        return buffer;
    buffer.m_data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!buffer.m_data)
        throw MException(MString(), "Out of memory.", 0);
    buffer.m_size = size;
    return buffer;
}

MBuffer MBuffer::Borrow(const void* data, int64_t size)
{
    MBuffer buffer;
    buffer.m_data = static_cast<uint8_t*>(const_cast<void*>(data));
    buffer.m_size = size;
    buffer.m_borrowed = 1;
    return buffer;
}

void MBuffer::Clear()
{
    if (m_data && !m_borrowed)
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_borrowed = 0;
}
