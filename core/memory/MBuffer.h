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
    // Copies the bytes into a new owned block (also for a borrowed source).
    MBuffer(const MBuffer& other);
    MBuffer& operator=(const MBuffer& other);
    ~MBuffer();

    // A new owned block of size bytes (uninitialised); throws "Out of memory.".
    static MBuffer Allocate(int64_t size);
    static MBuffer Borrow(const void* data, int64_t size);

    uint8_t* GetData() const { return m_data; }
    int64_t GetSize() const { return m_size; }
    bool IsBorrowed() const { return m_borrowed != 0; }
    // Frees an owned block (a borrowed one is only forgotten); the buffer is empty afterwards.
    void Clear();
    void Free() { Clear(); }
    // Borrows an outside block, freeing an owned one first.
    void Attach(void* block, int64_t size);
    // Resizes an owned block to n bytes, keeping the bytes that fit (allocates when there is
    // none). A borrowed block is never resized: its bytes are copied into a new owned block.
    // Throws "Out of memory.".
    void SetSize(int64_t n);

private:
    uint8_t* m_data = nullptr;
    int64_t m_size = 0;
    uint8_t m_borrowed = 0;
};
