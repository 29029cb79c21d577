#pragma once

// A whole file mapped read-only into memory and read as a stream. Only for files nothing else
// changes while they are mapped: a read of a page another process cut off ends the process
// (SIGBUS). Files users keep (libraries, backups) are read through MFileStream.

#include "core/streams/MStream.h"

class MFileMapping : public MStream
{
public:
    MFileMapping() = default;
    ~MFileMapping() override;

    void Open(const MString& path);
    void Close();

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int32_t origin) override;
    int64_t GetPosition() override { return m_position; }
    bool IsEnd() override { return m_position >= m_size; }
    int64_t GetSize() override { return m_size; }
    bool IsOpen() override { return m_view != nullptr; }

    const uint8_t* GetView() const { return m_view; }

private:
    MString m_path;
    int m_file = -1;
    uint8_t* m_view = nullptr;
    int64_t m_size = 0;
    int64_t m_position = 0;
};
