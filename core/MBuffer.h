#pragma once

// A byte block with a 64-bit size that owns its memory or borrows someone else's. A borrowed
// block is never freed or resized by the buffer and is valid only while its owner keeps it.

#include <cstdint>

class MBuffer
{
public:
    MBuffer() = default;
    MBuffer(MBuffer&& other) noexcept;
    MBuffer& operator=(MBuffer&& other) noexcept;
    MBuffer(const MBuffer&) = delete;
    MBuffer& operator=(const MBuffer&) = delete;
    ~MBuffer();

    // A new owned block of size bytes (uninitialised); throws "Out of memory.".
    static MBuffer Allocate(int64_t size);
    static MBuffer Borrow(const void* data, int64_t size);

    uint8_t* GetData() const { return m_data; }
    int64_t GetSize() const { return m_size; }
    bool IsBorrowed() const { return m_borrowed != 0; }
    // Frees an owned block; either way the buffer is empty afterwards.
    void Clear();

private:
    uint8_t* m_data = nullptr;
    int64_t m_size = 0;
    uint8_t m_borrowed = 0;
};
