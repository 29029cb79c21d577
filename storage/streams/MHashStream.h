#pragma once

// Message digests as write-only streams: everything written is fed to the digest, and the
// digest is written into another stream once the data is complete. Reading, positions and
// sizes are not served (the stream defaults answer them).

#include "core/streams/MStream.h"

#include <cstdint>

class MHashStream : public MStream
{
public:
    MHashStream() = default;
    ~MHashStream() override;

    // Buffers the data into whole blocks and hands each to ProcessBlock. Throws
    // "Cryptographic hash stream has not been initialized." while no block size is set.
    void Write(const void* data, int64_t count) override;

    virtual void Reset();
    // Pads a waiting partial block with zeros and processes it.
    virtual void Finish();
    virtual void WriteDigest(MStream& target) = 0;
    virtual int32_t GetDigestSize() = 0;
    virtual void ProcessBlock(const uint8_t* block);

protected:
    // Sets the block size and gives the stream its block buffer.
    void SetBlockSize(int64_t size);

    int64_t m_blockSize = 0;
    int64_t m_fill = 0;
    uint8_t* m_block = nullptr;
};

// MD5 (RFC 1321). Buffers by itself; its block size stays 0.
class MMD5Stream : public MHashStream
{
public:
    MMD5Stream();

    void Write(const void* data, int64_t count) override;
    void Reset() override;
    void Finish() override;
    void WriteDigest(MStream& target) override;
    int32_t GetDigestSize() override { return 16; }

    // The 16 digest bytes (after Finish).
    void GetDigest(uint8_t digest[16]) const;

private:
    void Transform(const uint8_t* block);

    uint64_t m_bitLength = 0;
    uint8_t m_buffer[64];
    uint32_t m_state[4];
};

// RIPEMD-160 as published by its designers.
class MRIPEMD160Stream : public MHashStream
{
public:
    MRIPEMD160Stream();

    void Reset() override;
    void Finish() override;
    void WriteDigest(MStream& target) override;
    int32_t GetDigestSize() override { return 20; }
    void ProcessBlock(const uint8_t* block) override;

    void GetDigest(uint8_t digest[20]) const;

private:
    void Compress(const uint32_t* words);

    uint32_t m_state[5];
    uint32_t m_countLow = 0;
    uint32_t m_countHigh = 0;
};

// The MD5 digest of a text's bytes as 32 upper-case hexadecimal digits. An 8-bit text is
// hashed as it is; a 16-bit text as its 8-bit form (accented characters folded).
MString MD5HexText(const MString& text);

// Hashes the stream form of the text (16-bit little-endian byte count, then the bytes: UTF-8
// for a 16-bit text) with RIPEMD-160 and writes the 20 digest bytes into target.
void WriteRIPEMD160Digest(const MString& text, MStream& target);
