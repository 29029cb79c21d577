/*
 * Keeps a byte stream in one MBuffer, whose size serves as the capacity, with a separate data size
 * and position. Write extends the data through Grow, reads stop at the data size and Seek clamps
 * into it, so no gap can open between old data and new. A borrowed block can be overwritten in
 * place, but Grow refuses to enlarge it.
 */
#include "core/streams/MMemoryStream.h"

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"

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
    m_block.Clear();
    m_size = m_position = 0;
}

void MMemoryStream::Grow(int64_t needed)
{
    if (m_block.IsBorrowed())
    {
        // A borrowed block is never resized: writes must stay inside it.
        throw MException(MString(), "The stream cannot be written, because its size is out of range.",
                         MException::StreamData);
    }
    // The first allocation is exact. Later ones of 3 bytes or more go up to a power of two, so
    // repeated small appends reallocate rarely: with 100 bytes held and 101 needed, capacity
    // doubles from 4 to 128.
    int64_t capacity = needed;
    if (m_block.GetSize() > 0 && needed >= 3)
    {
        capacity = 4;
        while (capacity < needed)
            capacity <<= 1;
        capacity = std::max(capacity, m_block.GetSize());
    }
    m_block.SetSize(capacity);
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
    // Overwriting inside the data leaves this at m_size, so the block grows only when the write
    // would pass its end.
    const int64_t needed = std::max(m_size, m_position + count);
    if (needed > m_block.GetSize())
        Grow(needed);
    std::memcpy(m_block.GetData() + m_position, data, size_t(count));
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
    std::memcpy(buffer, m_block.GetData() + m_position, size_t(n));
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
        // Tested before the next byte is taken, so after LineFull the position stands on the first
        // byte not delivered.
        if (stored == capacity - 1)
        {
            buffer[stored] = 0;
            return LineFull;
        }
        const uint8_t byte = m_block.GetData()[m_position];
        if (byte == 10)
        {
            ++m_position;
            break;
        }
        ++m_position;
        // Carriage returns are dropped wherever they stand, so CR LF and a bare LF end a line
        // alike.
        if (byte != 13)
            buffer[stored++] = char(byte);
    }
    buffer[stored] = 0;
    return LineRead;
}

int64_t MMemoryStream::Seek(int64_t offset, int32_t origin)
{
    m_position = ClampedSeekTarget(SeekBase(origin, m_position, m_size), offset, m_size);
    return m_position;
}

void MMemoryStream::AttachBlock(const MBuffer& buffer)
{
    Attach(buffer.GetData(), buffer.GetSize());
}

void MMemoryStream::Attach(const void* data, int64_t size)
{
    FreeStorage();
    m_size = data ? std::max<int64_t>(size, 0) : 0;
    // The const is cast away because Write works in place: writing to an attached stream changes
    // the caller's bytes.
    m_block.Attach(const_cast<void*>(data), m_size);
}

void MMemoryStream::TakeBlock(MBuffer& buffer)
{
    if (m_block.IsBorrowed())
        buffer = MBuffer::Borrow(m_block.GetData(), m_size);
    else
    {
        // Growth by powers of two can leave spare room at the end, so the block is cut to the data
        // before it is handed over. A borrowed block is passed on as borrowed instead, at its
        // existing address.
        m_block.SetSize(m_size);
        buffer = std::move(m_block);
    }
    m_block.Clear();
    m_size = m_position = 0;
}
