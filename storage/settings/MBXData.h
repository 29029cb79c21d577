#pragma once

// The byte block a binary settings reader decodes, and the buffered output of the binary
// settings writer. Every size, count and offset read from the block is checked against the
// bytes actually left, in arithmetic that cannot overflow.

#include <cstdint>

class MStream;

class MBXData
{
public:
    MBXData(const uint8_t* data, int64_t size) : m_data(data), m_size(size < 0 ? 0 : size) {}

    const uint8_t* GetData() const { return m_data; }
    int64_t GetSize() const { return m_size; }

    // Length of the zero-terminated byte string at offset, without the zero.
    int64_t GetStringLength(int64_t offset) const;
    // Throws "Data range not available." unless offset and length lie inside the block.
    void CheckRange(int64_t offset, int64_t length) const;

    // Little-endian numbers at a checked offset.
    int32_t ReadInt32(int64_t offset) const;
    int64_t ReadInt64(int64_t offset) const;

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
    void Put(const void* data, int32_t size);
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
