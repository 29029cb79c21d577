#pragma once

// A window of fixed size onto another stream, so that a reader handed one part of a file
// cannot run past that part.

#include "core/streams/MStream.h"

class MSizeStream : public MStream
{
public:
    MSizeStream() = default;
    ~MSizeStream() override;

    void Init(MStream* inner, int64_t size, bool seekable, bool ownsInner);
    // Deletes an owned inner stream or forgets it.
    void ReleaseInner();

    MStream* GetSubstream() override { return m_inner; }
    void Write(const void* data, int64_t count) override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int32_t origin) override;
    int64_t GetPosition() override { return m_position; }
    void Flush() override;
    bool IsEnd() override { return m_position == m_size; }
    int64_t GetSize() override { return m_size; }
    bool IsOpen() override { return m_inner != nullptr; }

private:
    MStream* m_inner = nullptr;
    uint8_t m_ownsInner = 0;
    uint8_t m_seekable = 0;
    int64_t m_start = 0;
    int64_t m_position = 0;
    int64_t m_size = 0;
};
