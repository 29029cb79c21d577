#include "storage/MMemoryStream.h"

#include "core/MBuffer.h"
#include "core/MException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

MMemoryStream::~MMemoryStream()
{
    FreeStorage();
}

void MMemoryStream::FreeStorage()
{
    if (m_data && !m_borrowed)
        std::free(m_data);
    m_data = nullptr;
    m_capacity = m_size = m_position = 0;
    m_borrowed = 0;
}

void MMemoryStream::Grow(int64_t needed)
{
    if (m_borrowed)
    {
        // A borrowed block is never resized: writes must stay inside it.
        throw MException(MString(), "The stream cannot be written, because its size is out of range.",
                         MException::StreamData);
    }
    int64_t capacity = needed;
    if (m_capacity > 0 && needed >= 3)
    {
        capacity = 4;
        while (capacity < needed)
            capacity <<= 1;
        capacity = std::max(capacity, m_capacity);
    }
    void* block = std::realloc(m_data, size_t(capacity));
    if (!block)
        throw MException(MString(), "Out of memory.", MException::General);
    m_data = static_cast<uint8_t*>(block);
    m_capacity = capacity;
}

void MMemoryStream::Write(const void* data, int64_t count)
{
    if (count < 0)
        throw MException(MString(), "Trying to write a block of negative size.", MException::General);
    if (count == 0)
        return;
    // No 64-bit wrap and no block larger than the address space allows.
    if (count > (int64_t(1) << 60) - m_position)
        throw MException(MString(), "Out of memory.", MException::General);
    const int64_t needed = std::max(m_size, m_position + count);
    if (needed > m_capacity)
        Grow(needed);
    std::memcpy(m_data + m_position, data, size_t(count));
    m_position += count;
    m_size = std::max(m_size, m_position);
}

int64_t MMemoryStream::Read(void* buffer, int64_t count)
{
    if (count < 0)
        throw MException(MString(), "Trying to read a block of negative size.", MException::General);
    const int64_t n = std::min(count, m_size - m_position);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_data + m_position, size_t(n));
    m_position += n;
    return n;
}

int32_t MMemoryStream::ReadLine(char* buffer, int64_t capacity)
{
    if (capacity < 0)
        throw MException(MString(), "Trying to read a string of negative size.", MException::General);
    if (capacity == 0)
        return LineRead;
    if (m_position >= m_size)
    {
        buffer[0] = 0;
        return LineAtEnd;
    }
    int64_t stored = 0;
    while (m_position < m_size)
    {
        if (stored == capacity - 1)
        {
            buffer[stored] = 0;
            return LineFull;
        }
        const uint8_t byte = m_data[m_position];
        if (byte == 10)
        {
            ++m_position;
            break;
        }
        ++m_position;
        if (byte != 13)
            buffer[stored++] = char(byte);
    }
    buffer[stored] = 0;
    return LineRead;
}

int64_t MMemoryStream::Seek(int64_t offset, int32_t origin)
{
    int64_t base;
    switch (origin)
    {
    case FromStart:
        base = 0;
        break;
    case FromCurrent:
        base = m_position;
        break;
    case FromEnd:
        base = m_size;
        break;
    default:
        throw MException(MString(), "Invalid seek origin.", MException::InvalidArgument);
    }
    // Clamp without overflowing: the target lies in 0 .. size.
    int64_t target;
    if (offset < 0)
        target = offset < -base ? 0 : base + offset;
    else
        target = offset > m_size - base ? m_size : base + offset;
    m_position = target;
    return target;
}

void MMemoryStream::AttachBlock(const MBuffer& buffer)
{
    Attach(buffer.GetData(), buffer.GetSize());
}

void MMemoryStream::Attach(const void* data, int64_t size)
{
    FreeStorage();
    m_data = static_cast<uint8_t*>(const_cast<void*>(data));
    m_capacity = m_size = data ? std::max<int64_t>(size, 0) : 0;
    m_borrowed = 1;
}

void MMemoryStream::TakeBlock(MBuffer& buffer)
{
    if (m_borrowed)
        buffer = MBuffer::Borrow(m_data, m_size);
    else
    {
        // The buffer frees with free(): hand the block over trimmed to its size.
        MBuffer owned = MBuffer::Allocate(m_size);
        if (m_size > 0)
            std::memcpy(owned.GetData(), m_data, size_t(m_size));
        buffer = std::move(owned);
        std::free(m_data);
    }
    m_data = nullptr;
    m_borrowed = 0;
    m_capacity = m_size = m_position = 0;
}
