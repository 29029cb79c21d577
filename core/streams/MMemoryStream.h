#pragma once

// A growable block in memory, or a borrowed outside block read (or overwritten) in place.
// Invariant: 0 <= position <= size <= capacity.

#include "core/memory/MBuffer.h"
#include "core/streams/MStream.h"

class MMemoryStream : public MStream
{
public:
    MMemoryStream() = default;
    ~MMemoryStream() override;

    void Write(const void* data, int64_t count) override;
    int64_t Read(void* buffer, int64_t count) override;
    int32_t ReadLine(char* buffer, int64_t capacity) override;
    int64_t Seek(int64_t offset, int32_t origin) override;
    int64_t GetPosition() override { return m_position; }
    void Flush() override {}
    bool IsEnd() override { return m_position >= m_size; }
    int64_t GetSize() override { return m_size; }
    bool IsOpen() override { return true; }

    // Borrows the buffer's block (or a bare block): capacity and size become its size.
    void AttachBlock(const MBuffer& buffer);
    void Attach(const void* data, int64_t size);
    // Hands the block to the buffer (an owned block trimmed to the size) and leaves the
    // stream empty.
    void TakeBlock(MBuffer& buffer);
    void FreeStorage();

    uint8_t* GetData() const { return m_block.GetData(); }
    int64_t GetCapacity() const { return m_block.GetSize(); }
    bool IsBorrowed() const { return m_block.IsBorrowed(); }

private:
    void Grow(int64_t needed);

    MBuffer m_block; // its size is the capacity
    int64_t m_size = 0;
    int64_t m_position = 0;
};
