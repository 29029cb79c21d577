#pragma once

// The byte block a binary settings reader decodes, and the buffered output of the binary
// settings writer. Every size, count and offset read from the block is checked against the
// bytes actually left, in arithmetic that cannot overflow.

#include <bit>
#include <cstdint>
#include <cstring>

// The block's numbers are little-endian, read as they lie.
static_assert(std::endian::native == std::endian::little);

class MStream;

class MBXData
{
public:
    MBXData(const uint8_t* data, int64_t size) : m_data(data), m_size(size < 0 ? 0 : size) {}

    const uint8_t* GetData() const { return m_data; }
    int64_t GetSize() const { return m_size; }

    // Length of the zero-terminated byte string at offset, without the zero.
    int64_t GetStringLength(int64_t offset) const
    {
        // Names and short texts end within a few bytes: looked at eight at a time (the first
        // zero byte is the lowest flagged one), longer ones by memchr.
        if (offset >= 0 && offset < m_size)
            for (int64_t i = 0; i < 32 && m_size - offset - i >= 8; i += 8)
            {
                uint64_t word;
                std::memcpy(&word, m_data + offset + i, 8);
                const uint64_t zero = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
                if (zero)
                    return i + std::countr_zero(zero) / 8;
            }
        return FindStringEnd(offset);
    }
    // Throws "Data range not available." unless offset and length lie inside the block.
    void CheckRange(int64_t offset, int64_t length) const
    {
        if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
            RangeNotAvailable();
    }

    // Little-endian numbers at a checked offset.
    int32_t ReadInt32(int64_t offset) const
    {
        CheckRange(offset, 4);
        uint32_t value;
        std::memcpy(&value, m_data + offset, 4);
        return int32_t(value);
    }
    int64_t ReadInt64(int64_t offset) const
    {
        CheckRange(offset, 8);
        uint64_t value;
        std::memcpy(&value, m_data + offset, 8);
        return int64_t(value);
    }

    // The length by memchr, with the checks.
    int64_t FindStringEnd(int64_t offset) const;
    // Throws "Data range not available.".
    [[noreturn]] static void RangeNotAvailable();

private:
    const uint8_t* m_data;
    int64_t m_size;
};

class MBXWriter
{
public:
    MBXWriter(MStream* stream, int32_t capacity = 65536);
    ~MBXWriter();
    MBXWriter(const MBXWriter&) = delete;
    MBXWriter& operator=(const MBXWriter&) = delete;

    // A small piece (code byte, fixed-size number, count): buffered.
    void Put(const void* data, int32_t size)
    {
        // One byte of the buffer always stays spare.
        if (size > m_capacity - 1 - m_count)
            FlushOut();
        std::memcpy(m_buffer + m_count, data, size_t(size));
        m_count += size;
    }
    void PutByte(uint8_t byte) { Put(&byte, 1); }
    // A payload of any size: buffered when it fits, else written straight after the buffer.
    void PutPayload(const void* data, int64_t size);
    // Writes the waiting bytes to the stream.
    void FlushOut();

private:
    MStream* m_stream;
    uint8_t* m_buffer;
    int64_t m_capacity;
    int32_t m_count = 0;
};
