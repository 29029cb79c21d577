#pragma once

// Wrapper streams that compress what is written to them into another stream, or decompress
// what is read from another stream: zlib format (RFC 1950) and bzip2. A wrapper never owns
// the stream it wraps. Writers: attach, write, finish, detach; readers: attach, read until
// the end (or until they have what they need), detach.
//
// A reader over a memory stream inflates the stream's bytes where they lie (no copy through
// its own block) and leaves the memory stream right after the bytes it took: at the end of the
// data, right after the zlib stream. Over any other stream it reads blocks of 4 KB, so the
// inner stream may stand up to that far past what it took.
//
// Decompressed output is bounded: a reader that would deliver more than the output limit
// (default kDefaultOutputLimit) fails with "Decompressed data exceeds the allowed size."
// (code 256) instead of exhausting memory on a crafted stream.

#include "core/streams/MStream.h"

#include <cstdint>

class MMemoryStream;
struct z_stream_s;

constexpr int64_t kDefaultOutputLimit = int64_t(1) << 30;

class MZlibStream : public MStream
{
public:
    MZlibStream() = default;
    ~MZlibStream() override;

    // Level 1 (fastest) to 100 (smallest); zlib level (level - 1) / 10 within 0 .. 9.
    void Attach(MStream* inner, bool compress, int32_t level);
    // Fails with "ZLIB stream has not been terminated." for an unfinished compressor.
    void Detach();
    // Writes out all pending compressed data and the end of the zlib stream.
    virtual void Finish();

    MStream* GetSubstream() override { return m_inner; }
    void Write(const void* data, int64_t count) override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t GetPosition() override { return m_total; }
    bool IsEnd() override { return m_ended != 0; }
    void Flush() override;

    // Compressed bytes pass through the byte scrambler (resource libraries use it).
    void SetScramble(bool scramble) { m_scramble = scramble; }
    void SetOutputLimit(int64_t limit) { m_limit = limit; }
    // A reader of data this program wrote itself (images embedded in the module) may leave
    // out the check value's computation and comparison, zlib's own choice (inflateValidate).
    // Every attach turns the check on again; never turn it off for data from outside.
    void SetCheckValue(bool check);

    // The linked zlib's own version text.
    static const char* LibraryVersion();
    static int32_t ZlibLevel(int32_t level);

private:
    void ScrambleBlock(uint8_t* data, int64_t count);
    void Release() noexcept;
    // Points the decompressor at the next input: the memory stream's own bytes, or a block
    // read into m_in. Returns whether the input lies in the memory stream.
    bool TakeInput();

    uint8_t m_compressing = 0;
    int32_t m_level = 0; // zlib's
    MStream* m_inner = nullptr;
    MMemoryStream* m_memory = nullptr; // the inner stream, when it is one (read in place)
    z_stream_s* m_state = nullptr;
    int64_t m_total = 0;
    uint8_t m_ended = 0;
    uint8_t m_scrambleState = 0;
    uint8_t m_in[4096];
    uint8_t m_out[4096];
    uint8_t m_scramble = 0;
    int64_t m_limit = kDefaultOutputLimit;
};

class MBzip2Stream : public MStream
{
public:
    MBzip2Stream() = default;
    ~MBzip2Stream() override;

    // Level 1 to 100; block size (level - 1) / 10 within 1 .. 9 (units of 100000 bytes).
    void Attach(MStream* inner, bool compress, int32_t level);
    virtual void Detach();
    virtual void Finish();

    MStream* GetSubstream() override { return m_inner; }
    void Write(const void* data, int64_t count) override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t GetPosition() override { return m_total; }
    bool IsEnd() override { return m_ended != 0; }
    void Flush() override;

    void SetOutputLimit(int64_t limit) { m_limit = limit; }
    // A reader of data this program wrote itself (images embedded in the module) may leave
    // out the check value's computation and comparison, zlib's own choice (inflateValidate).
    // Every attach turns the check on again; never turn it off for data from outside.
    void SetCheckValue(bool check);
    static int32_t BlockSize(int32_t level);

private:
    void Release() noexcept;

    uint8_t m_compressing = 0;
    MStream* m_inner = nullptr;
    void* m_state = nullptr; // the bzip2 stream record
    uint8_t m_in[4096];
    uint8_t m_out[16384];
    int64_t m_total = 0;
    uint8_t m_ended = 0;
    int64_t m_limit = kDefaultOutputLimit;
};
