/*
 * Manages the channel buffers of a sample, whether allocated here or borrowed. Two parallel arrays
 * carry them: m_base holds the pointer to release, m_data the address of sample 0, and the
 * borrowed flag decides whether Free releases anything. Allocating, attaching and taking over
 * buffers all go through Free first, so old buffers are settled under the old flag before new
 * pointers and a new flag are set.
 */
#include "audio/sample/MAudioSample.h"

#include "audio/files/MWAVFile.h"
#include "core/errors/MException.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

[[noreturn]] void ThrowOutOfMemory()
{
    throw MException(MString(), "Out of memory.", MException::General);
}

} // namespace

// Constructor and destructor are defined here because the unique_ptr member needs WAVChunkList
// complete, and the header only declares it.
MAudioSample::MAudioSample() = default;

MAudioSample::~MAudioSample()
{
    Free();
}

void MAudioSample::Free()
{
    // Releases m_base, not m_data, which points one float into an owned block.
    if (!IsBorrowed())
        for (float* block : m_base)
            std::free(block);
    m_data.SetCount(0);
    m_base.SetCount(0);
    m_length = 0;
    m_allocatedLength = 0;
    m_flags &= uint8_t(~kBorrowed);
    m_chunks.reset();
}

void MAudioSample::Allocate(int32_t channelCount, int32_t length)
{
    if (channelCount == m_channelCount && length == m_length &&
        (length == 0 || m_data.GetCount() == channelCount))
        return;
    // Checked before Free, so a refused request leaves the current buffers in place.
    if (channelCount < 0 || length < 0 || length > kMaxLength)
        ThrowOutOfMemory();
    Free();
    m_length = length;
    m_data.SetCount(channelCount); // zero-filled, so channels not reached stay null
    m_base.SetCount(channelCount);
    m_channelCount = channelCount;
    try
    {
        for (int32_t c = 0; c < channelCount; ++c)
            AllocateChannel(c, length);
    }
    catch (...)
    {
        // Empty again, so that no later Allocate of the same format keeps a channel without
        // a buffer.
        Free();
        throw;
    }
    m_allocatedLength = length;
}

void MAudioSample::AllocateChannel(int32_t channel, int32_t length)
{
    if (channel < 0 || channel >= m_base.GetCount() || length < 0 || length > kMaxLength)
        ThrowOutOfMemory();
    // length + 4 floats in size_t, rounded up to the alignment as aligned_alloc wants.
    const size_t bytes = (size_t(length) + 4) * sizeof(float);
    // For length 10, 14 floats take 56 bytes and round up to 64. The block is aligned, so sample
    // 0, one float in, lies 4 bytes past the boundary.
    float* block = static_cast<float*>(std::aligned_alloc(32, (bytes + 31) & ~size_t(31)));
    if (!block)
        ThrowOutOfMemory();
    // Reached only once the new block exists, so a failed allocation keeps the old channel. Under
    // Allocate the old pointer is null, which free ignores.
    if (!IsBorrowed())
        std::free(m_base[channel]);
    block[0] = 0.0f;
    block[size_t(length) + 1] = 0.0f;
    block[size_t(length) + 2] = 0.0f;
    block[size_t(length) + 3] = 0.0f;
    m_base[channel] = block;
    m_data[channel] = block + 1;
}

void MAudioSample::AttachExternal(float* const* channels, int32_t channelCount, int32_t length, int32_t offset)
{
    Free();
    if (channelCount < 0)
        channelCount = 0;
    m_length = length;
    m_allocatedLength = length;
    // Set after Free, which clears the flag.
    m_flags |= kBorrowed;
    m_channelCount = channelCount;
    m_data.SetCount(channelCount);
    m_base.SetCount(channelCount);
    for (int32_t c = 0; c < channelCount; ++c)
    {
        m_base[c] = channels[c];
        m_data[c] = channels[c] + offset;
    }
}

void MAudioSample::AttachView(const MAudioSample& other, int32_t maximumLength, int32_t offset)
{
    // Free would release the very buffers to be viewed.
    if (&other == this)
        return;
    Free();
    m_channelCount = other.m_channelCount;
    m_sampleRate = other.m_sampleRate;
    m_allocatedLength = other.m_allocatedLength;
    m_name = other.m_name;
    // The offset is not subtracted: 1000 samples viewed with maximum 600 and offset 300 give
    // length 600, covering samples 300 to 899.
    m_length = other.m_length < maximumLength ? other.m_length : maximumLength;
    m_flags |= kBorrowed;
    const int32_t buffers = other.m_data.GetCount();
    m_data.SetCount(buffers);
    m_base.SetCount(buffers);
    for (int32_t c = 0; c < buffers; ++c)
    {
        m_base[c] = other.m_base[c] ? other.m_base[c] + offset : nullptr;
        m_data[c] = other.m_data[c] ? other.m_data[c] + offset : nullptr;
    }
}

void MAudioSample::Detach()
{
    // Owned buffers must go through Free; dropping their pointers here would leak them.
    if (!IsBorrowed())
        return;
    m_data.SetCount(0);
    m_base.SetCount(0);
    m_length = 0;
    m_allocatedLength = 0;
    m_flags &= uint8_t(~kBorrowed);
}

void MAudioSample::SetFormat(int32_t channelCount, double sampleRate, int32_t length, bool clear)
{
    // Written as a negated comparison so that a NaN rate counts as different.
    if (channelCount != m_channelCount || length != m_length || !(std::fabs(sampleRate - m_sampleRate) < 1e-10))
    {
        // Allocate compares only channel count and length, so a change of rate alone reallocates
        // only because Free has zeroed the length.
        Free();
        m_sampleRate = sampleRate;
        Allocate(channelCount, length);
    }
    if (clear)
        for (float* channel : m_data)
            if (channel)
                std::memset(channel, 0, size_t(m_length) * sizeof(float));
}

void MAudioSample::SetChunkList(std::unique_ptr<WAVChunkList> chunks)
{
    m_chunks = std::move(chunks);
}

void MAudioSample::TakeBuffers(MAudioSample& other)
{
    // Also clears the borrowed flag, so this sample will free what it takes. The other must be a
    // different sample; its name, bit depth and chunk list are not taken.
    Free();
    m_data = std::move(other.m_data);
    m_base = std::move(other.m_base);
    m_length = other.m_length;
    m_allocatedLength = other.m_allocatedLength;
    m_channelCount = other.m_channelCount;
    m_sampleRate = other.m_sampleRate;
    other.m_length = 0;
    other.m_allocatedLength = 0;
}
