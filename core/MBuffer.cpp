/*
 * Keeps a pointer, a size and a borrowed flag in step so that an owned block is freed once and a
 * borrowed one never. Moves hand over all three fields and empty the source; move assignment and
 * the destructor both release through Clear.
 */
#include "core/MBuffer.h"

#include "core/MException.h"

#include <cstdlib>

MBuffer::MBuffer(MBuffer&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_borrowed(other.m_borrowed)
{
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_borrowed = 0;
}

MBuffer& MBuffer::operator=(MBuffer&& other) noexcept
{
    if (&other != this)
    {
        // Without the self check above, this would free the very block that is about to be taken
        // over.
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

MBuffer::~MBuffer()
{
    Clear();
}

MBuffer MBuffer::Allocate(int64_t size)
{
    MBuffer buffer;
    // Zero or a negative size gives an empty buffer with a null pointer, not an exception.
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
