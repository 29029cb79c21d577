#include "storage/streams/MCompressionStreams.h"

#include "core/errors/MException.h"
#include "core/memory/MLastingObject.h"
#include "core/streams/MMemoryStream.h"
#include "kernels/small/ByteScrambler.h"

#include <algorithm>
#include <atomic>
#include <bzlib.h>
#include <cstdlib>
#include <new>
#include <typeinfo>
#include <zlib.h>

namespace
{
// zlib and bzip2 count in 32 bits: one call moves at most this much.
constexpr int64_t kMaxPiece = 0x7FFFFFFF;

[[noreturn]] void InvalidContent(int32_t code)
{
    throw MException(MString(), "Source compressed stream has invalid content.", code);
}

[[noreturn]] void TooLarge()
{
    throw MException(MString(), "Decompressed data exceeds the allowed size.", MException::StreamData);
}

// A request that the limit cut short: the data must end right there, or the read fails now.
// A short count alone would look like the end of the data to a caller that reads until it
// gets less than it asked for, which would then take the cut data for the whole.
void EndAtLimit(MStream& reader, int64_t delivered, int64_t asked, int64_t total, int64_t limit)
{
    if (delivered < asked && total >= limit)
    {
        uint8_t more;
        reader.Read(&more, 1); // at the limit: fails unless the data ends
    }
}

[[noreturn]] void NotAttached()
{
    throw MException(MString(), "Compression stream is not initialized.", MException::StreamNotInitialized);
}

// Ends a zlib state and frees it.
void EndState(z_stream_s* state, bool compress)
{
    compress ? deflateEnd(state) : inflateEnd(state);
    delete state;
}

// A zlib state kept for the next stream of its kind: hosts save and load a plug-in's state
// again and again, and a fresh compressor takes about 260 KB, which the C library hands back
// as fresh pages each time. Reset, a kept state gives the same bytes as a new one. One
// compressor per level and one decompressor are kept for the process.
struct SpareStates
{
    std::atomic<z_stream_s*> deflaters[10] = {};
    std::atomic<z_stream_s*> inflater{nullptr};
    ~SpareStates()
    {
        for (auto& kept : deflaters)
            if (z_stream_s* state = kept.load(std::memory_order_acquire))
                EndState(state, true);
        if (z_stream_s* state = inflater.load(std::memory_order_acquire))
            EndState(state, false);
    }
};

SpareStates& Spares()
{
    // Hosts load and unload a plug-in many times: the kept states go with the library.
    static constinit MLastingObject<SpareStates> spares;
    return spares.Get([] { return new SpareStates; });
}

// A kept state ready for a new stream, or null.
z_stream_s* TakeSpare(std::atomic<z_stream_s*>& slot, bool compress)
{
    z_stream_s* state = slot.exchange(nullptr, std::memory_order_acquire);
    if (!state)
        return nullptr;
    if ((compress ? deflateReset(state) : inflateReset(state)) == Z_OK)
    {
        // The reset leaves the caller's fields alone: they point into the last stream's buffers.
        state->next_in = nullptr;
        state->avail_in = 0;
        state->next_out = nullptr;
        state->avail_out = 0;
        return state;
    }
    EndState(state, compress);
    return nullptr;
}

// Keeps a state whose stream has ended, or ends it when one is kept already.
void KeepOrEnd(std::atomic<z_stream_s*>& slot, z_stream_s* state, bool compress)
{
    z_stream_s* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, state, std::memory_order_acq_rel))
        EndState(state, compress);
}
} // namespace

// ---- zlib ----

MZlibStream::~MZlibStream()
{
    Release();
}

const char* MZlibStream::LibraryVersion()
{
    return zlibVersion();
}

int32_t MZlibStream::ZlibLevel(int32_t level)
{
    return std::clamp((level - 1) / 10, 0, 9);
}

void MZlibStream::Release() noexcept
{
    if (m_state)
    {
        // A decompressor is reset before it serves again, however its stream ended; a
        // compressor that did not finish is ended.
        if (m_compressing)
            EndState(m_state, true);
        else
            KeepOrEnd(Spares().inflater, m_state, false);
        m_state = nullptr;
    }
}

void MZlibStream::Attach(MStream* inner, bool compress, int32_t level)
{
    Detach();
    m_compressing = compress;
    m_inner = inner;
    // Only a plain memory stream is read in place: a derived one may read otherwise.
    m_memory = !compress && inner && typeid(*inner) == typeid(MMemoryStream)
                   ? static_cast<MMemoryStream*>(inner)
                   : nullptr;
    m_total = 0;
    m_ended = 0;
    m_scrambleState = kScrambleInitialKey;
    if (!inner)
        return;
    m_level = ZlibLevel(level);
    m_state = TakeSpare(compress ? Spares().deflaters[m_level] : Spares().inflater, compress);
    if (m_state)
    {
        // A kept decompressor keeps the check setting of its last stream through a reset.
        if (!compress)
            inflateValidate(m_state, 1);
        return;
    }
    m_state = new z_stream_s();
    const int result = compress ? deflateInit2(m_state, m_level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY)
                                : inflateInit(m_state);
    if (result != Z_OK)
    {
        delete m_state;
        m_state = nullptr;
        m_inner = nullptr;
        m_memory = nullptr;
        throw MException(MString(),
                         compress ? "Could not initialize deflating." : "Could not initialize inflating.",
                         MException::StreamOpen);
    }
}

void MZlibStream::SetCheckValue(bool check)
{
    if (!m_state || m_compressing)
        NotAttached();
    inflateValidate(m_state, check ? 1 : 0);
}

void MZlibStream::Detach()
{
    if (!m_inner)
        return;
    if (m_compressing && m_state)
        throw MException(MString(), "ZLIB stream has not been terminated.", MException::StreamData);
    Release();
    m_inner = nullptr;
    m_memory = nullptr;
}

void MZlibStream::ScrambleBlock(uint8_t* data, int64_t count)
{
    if (m_scramble)
        ScrambleBytes(data, int32_t(count), &m_scrambleState);
}

void MZlibStream::Write(const void* data, int64_t count)
{
    if (count <= 0)
        return;
    if (!m_state || !m_compressing)
        NotAttached();
    const uint8_t* input = static_cast<const uint8_t*>(data);
    int64_t left = count;
    while (left > 0)
    {
        const int64_t piece = std::min(left, kMaxPiece);
        m_state->next_in = const_cast<Bytef*>(input);
        m_state->avail_in = uInt(piece);
        do
        {
            m_state->next_out = m_out;
            m_state->avail_out = sizeof(m_out);
            deflate(m_state, Z_NO_FLUSH);
            const int64_t produced = int64_t(sizeof(m_out)) - m_state->avail_out;
            if (produced > 0)
            {
                ScrambleBlock(m_out, produced);
                m_inner->Write(m_out, produced);
            }
        } while (m_state->avail_out == 0);
        input += piece;
        left -= piece;
    }
    m_total += count;
}

void MZlibStream::Finish()
{
    if (!m_state || !m_compressing)
        NotAttached();
    m_state->next_in = nullptr;
    m_state->avail_in = 0;
    int result;
    do
    {
        m_state->next_out = m_out;
        m_state->avail_out = sizeof(m_out);
        result = deflate(m_state, Z_FINISH);
        const int64_t produced = int64_t(sizeof(m_out)) - m_state->avail_out;
        if (produced > 0)
        {
            ScrambleBlock(m_out, produced);
            m_inner->Write(m_out, produced);
        }
    } while (result == Z_OK && m_state->avail_out == 0);
    KeepOrEnd(Spares().deflaters[m_level], m_state, true);
    m_state = nullptr;
}

int64_t MZlibStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || m_ended)
        return 0;
    if (!m_state || m_compressing)
        NotAttached();
    uint8_t probe;
    const bool atLimit = m_total >= m_limit;
    // At the limit, one byte more is asked for only to learn whether the data ends here.
    const int64_t want = atLimit ? 1 : std::min({count, m_limit - m_total, kMaxPiece});
    m_state->next_out = atLimit ? &probe : static_cast<Bytef*>(buffer);
    m_state->avail_out = uInt(want);
    for (;;)
    {
        const bool inPlace = m_state->avail_in == 0 && TakeInput();
        const Bytef* const from = m_state->next_in;
        const int result = inflate(m_state, Z_SYNC_FLUSH);
        if (inPlace)
        {
            // The memory stream moves past what inflate took; the rest is taken again from there.
            m_memory->Seek(m_memory->GetPosition() + (m_state->next_in - from), MStream::FromStart);
            m_state->avail_in = 0;
        }
        const int64_t delivered = want - int64_t(m_state->avail_out);
        if (result == Z_STREAM_END)
        {
            if (atLimit && delivered > 0)
                TooLarge();
            m_ended = 1;
            m_total += delivered;
            return delivered;
        }
        if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR ||
            result == Z_STREAM_ERROR)
            InvalidContent(MException::StreamData);
        if (m_state->avail_out == 0)
            break;
    }
    if (atLimit)
        TooLarge();
    m_total += want;
    EndAtLimit(*this, want, count, m_total, m_limit);
    return want;
}

bool MZlibStream::TakeInput()
{
    // A scrambled stream is unscrambled in the own block: the memory stream's bytes stay as
    // they are.
    if (m_memory && !m_scramble)
    {
        const int64_t position = m_memory->GetPosition();
        const int64_t left = m_memory->GetSize() - position;
        if (left <= 0)
            InvalidContent(MException::General);
        m_state->next_in = m_memory->GetData() + position;
        m_state->avail_in = uInt(std::min(left, kMaxPiece));
        return true;
    }
    const int64_t got = m_inner->Read(m_in, sizeof(m_in));
    if (got <= 0)
        InvalidContent(MException::General);
    ScrambleBlock(m_in, got);
    m_state->next_in = m_in;
    m_state->avail_in = uInt(got);
    return false;
}

void MZlibStream::Flush()
{
    if (m_inner)
        m_inner->Flush();
}

// ---- bzip2 ----

namespace
{
bz_stream* Bz(void* state)
{
    return static_cast<bz_stream*>(state);
}
} // namespace

MBzip2Stream::~MBzip2Stream()
{
    Release();
}

int32_t MBzip2Stream::BlockSize(int32_t level)
{
    return std::clamp((level - 1) / 10, 1, 9);
}

void MBzip2Stream::Release() noexcept
{
    if (m_state)
    {
        if (m_compressing)
            BZ2_bzCompressEnd(Bz(m_state));
        else
            BZ2_bzDecompressEnd(Bz(m_state));
        delete Bz(m_state);
        m_state = nullptr;
    }
}

void MBzip2Stream::Attach(MStream* inner, bool compress, int32_t level)
{
    Detach();
    m_compressing = compress;
    m_inner = inner;
    m_total = 0;
    m_ended = 0;
    if (!inner)
        return;
    bz_stream* state = new bz_stream();
    const int result =
        compress ? BZ2_bzCompressInit(state, BlockSize(level), 0, 30) : BZ2_bzDecompressInit(state, 0, 0);
    if (result != BZ_OK)
    {
        delete state;
        m_inner = nullptr;
        throw MException(MString(),
                         compress ? "Could not initialize deflating." : "Could not initialize inflating.",
                         MException::StreamOpen);
    }
    m_state = state;
}

void MBzip2Stream::Detach()
{
    if (!m_inner)
        return;
    if (m_compressing && m_state)
        throw MException(MString(), "BZIP2 stream has not been terminated.", MException::StreamData);
    Release();
    m_inner = nullptr;
}

void MBzip2Stream::Write(const void* data, int64_t count)
{
    if (count <= 0)
        return;
    if (!m_state || !m_compressing)
        NotAttached();
    bz_stream* state = Bz(m_state);
    const char* input = static_cast<const char*>(data);
    int64_t left = count;
    while (left > 0)
    {
        const int64_t piece = std::min(left, kMaxPiece);
        state->next_in = const_cast<char*>(input);
        state->avail_in = unsigned(piece);
        while (state->avail_in > 0)
        {
            state->next_out = reinterpret_cast<char*>(m_out);
            state->avail_out = sizeof(m_out);
            if (BZ2_bzCompress(state, BZ_RUN) < 0)
                throw MException(MString(), "Data could not be compressed.", MException::StreamData);
            const int64_t produced = int64_t(sizeof(m_out)) - state->avail_out;
            if (produced > 0)
                m_inner->Write(m_out, produced);
        }
        input += piece;
        left -= piece;
    }
    m_total += count;
}

void MBzip2Stream::Finish()
{
    if (!m_state || !m_compressing)
        NotAttached();
    bz_stream* state = Bz(m_state);
    state->next_in = nullptr;
    state->avail_in = 0;
    for (;;)
    {
        state->next_out = reinterpret_cast<char*>(m_out);
        state->avail_out = sizeof(m_out);
        const int result = BZ2_bzCompress(state, BZ_FINISH);
        if (result < 0)
            throw MException(MString(), "Data could not be compressed.", MException::General);
        const int64_t produced = int64_t(sizeof(m_out)) - state->avail_out;
        if (produced > 0)
            m_inner->Write(m_out, produced);
        if (result == BZ_STREAM_END)
            break;
    }
    BZ2_bzCompressEnd(state);
    delete state;
    m_state = nullptr;
}

int64_t MBzip2Stream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || m_ended)
        return 0;
    if (!m_state || m_compressing)
        NotAttached();
    bz_stream* state = Bz(m_state);
    char probe;
    const bool atLimit = m_total >= m_limit;
    const int64_t want = atLimit ? 1 : std::min({count, m_limit - m_total, kMaxPiece});
    state->next_out = atLimit ? &probe : static_cast<char*>(buffer);
    state->avail_out = unsigned(want);
    for (;;)
    {
        if (state->avail_in == 0)
        {
            const int64_t got = m_inner->Read(m_in, sizeof(m_in));
            if (got <= 0)
                InvalidContent(MException::General);
            state->next_in = reinterpret_cast<char*>(m_in);
            state->avail_in = unsigned(got);
        }
        const int result = BZ2_bzDecompress(state);
        const int64_t delivered = want - int64_t(state->avail_out);
        if (result == BZ_STREAM_END)
        {
            if (atLimit && delivered > 0)
                TooLarge();
            m_ended = 1;
            m_total += delivered;
            return delivered;
        }
        if (result < 0)
            InvalidContent(MException::StreamData);
        if (state->avail_out == 0)
            break;
    }
    if (atLimit)
        TooLarge();
    m_total += want;
    EndAtLimit(*this, want, count, m_total, m_limit);
    return want;
}

void MBzip2Stream::Flush()
{
    if (m_inner)
        m_inner->Flush();
}
