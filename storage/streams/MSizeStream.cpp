/*
 * Limits reading, writing and seeking to a fixed number of bytes of an inner stream. Init must
 * come first; after that m_position counts from the window's start, and m_start maps it to the
 * inner stream when seeking is allowed.
 */
#include "storage/streams/MSizeStream.h"

#include "core/errors/MException.h"

#include <algorithm>

MSizeStream::~MSizeStream()
{
    ReleaseInner();
}

void MSizeStream::Init(MStream* inner, int64_t size, bool seekable, bool ownsInner)
{
    ReleaseInner();
    m_inner = inner;
    // A negative size becomes an empty window.
    m_size = std::max<int64_t>(size, 0);
    m_seekable = seekable;
    m_ownsInner = ownsInner;
    m_position = 0;
    m_start = seekable && inner ? inner->GetPosition() : 0;
}

void MSizeStream::ReleaseInner()
{
    if (m_ownsInner)
        delete m_inner;
    m_inner = nullptr;
    // Cleared so that a second release, such as Init followed by the destructor, deletes nothing
    // twice.
    m_ownsInner = 0;
}

void MSizeStream::Write(const void* data, int64_t count)
{
    if (count <= 0)
        return;
    const int64_t room = m_size - m_position;
    // The part that fits is written before the throw: with size 10, position 8 and count 5, two
    // bytes go through and the position ends at 10.
    const int64_t n = std::min(room, count);
    if (n > 0)
    {
        m_inner->Write(data, n);
        m_position += n;
    }
    if (count > room)
        throw MException(MString(), "The stream cannot be written, because its size is out of range.",
                         MException::StreamData);
}

int64_t MSizeStream::Read(void* buffer, int64_t count)
{
    const int64_t n = std::min(m_size - m_position, count);
    if (n <= 0 || !m_inner)
        return 0;
    const int64_t got = m_inner->Read(buffer, n);
    // Never trust an inner stream to stay inside what was asked.
    if (got > 0)
        m_position += std::min(got, n);
    return got > 0 ? std::min(got, n) : 0;
}

int64_t MSizeStream::Seek(int64_t offset, int32_t origin)
{
    const int64_t base = SeekBase(origin, m_position, m_size);
    const int64_t target = ClampedSeekTarget(base, offset, m_size);
    if (!m_seekable)
    {
        // The unclamped target must be where we are.
        const bool same = offset == m_position - base;
        if (!same)
            throw MException(MString(), "Seeking operation is forbidden for the size-stream.",
                             MException::StreamData);
        return m_position;
    }
    m_position = target;
    // With m_start 100, window position 20 is inner position 120.
    m_inner->Seek(m_start + m_position, FromStart);
    return m_position;
}

void MSizeStream::Flush()
{
    if (m_inner)
        m_inner->Flush();
}
