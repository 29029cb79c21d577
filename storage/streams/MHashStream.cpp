/*
 * Collects written bytes into fixed-size blocks for the digests derived from it, and hashes whole
 * texts through two helpers. A digest that uses this buffering calls SetBlockSize first; Write
 * then fills m_block and hands over full blocks, with m_fill counting the bytes left waiting
 * between calls. Data must be complete before Finish, and Finish must run before WriteDigest, as
 * both helpers do.
 */
#include "storage/streams/MHashStream.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

MHashStream::~MHashStream()
{
    std::free(m_block);
}

void MHashStream::SetBlockSize(int64_t size)
{
    std::free(m_block);
    m_block = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (!m_block)
        throw MException(MString(), "Out of memory.");
    m_blockSize = size;
    m_fill = 0;
}

void MHashStream::Write(const void* data, int64_t count)
{
    if (m_blockSize <= 0)
        throw MException(MString(), "Cryptographic hash stream has not been initialized.");
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (count <= 0)
        return;
    // Tops up the waiting block first so bytes keep their order. With a block size of 64, m_fill
    // 60 and count 10, four bytes complete the block and the other six wait, leaving m_fill at 6.
    if (m_fill > 0)
    {
        const int64_t take = std::min(count, m_blockSize - m_fill);
        std::memcpy(m_block + m_fill, bytes, size_t(take));
        m_fill += take;
        bytes += take;
        count -= take;
        if (m_fill < m_blockSize)
            return;
        ProcessBlock(m_block);
        m_fill = 0;
    }
    while (count >= m_blockSize)
    {
        std::memcpy(m_block, bytes, size_t(m_blockSize));
        ProcessBlock(m_block);
        bytes += m_blockSize;
        count -= m_blockSize;
    }
    if (count > 0)
    {
        std::memcpy(m_block, bytes, size_t(count));
        m_fill = count;
    }
}

void MHashStream::Reset()
{
    m_fill = 0;
}

void MHashStream::Finish()
{
    if (m_fill > 0 && m_block)
    {
        // Clears what an earlier block left behind m_fill, so stale bytes do not enter the digest.
        std::memset(m_block + m_fill, 0, size_t(m_blockSize - m_fill));
        ProcessBlock(m_block);
        m_fill = 0;
    }
}

void MHashStream::ProcessBlock(const uint8_t*)
{}

namespace
{
const char kHexDigits[] = "0123456789ABCDEF";
}

MString MD5HexText(const MString& text)
{
    MMD5Stream md5;
    if (const char* literal = text.GetLiteral())
        md5.Write(literal, text.Length());
    else
    {
        MBuffer bytes = MTextToLatin1(text, false);
        md5.Write(bytes.GetData(), bytes.GetSize());
    }
    md5.Finish();

    MMemoryStream digest;
    md5.WriteDigest(digest);
    digest.Seek(0, MStream::FromStart);
    MString hex;
    // Two digits per digest byte: 16 bytes need 32 characters.
    char16_t* out = hex.Reserve(int32_t(digest.GetSize() * 2));
    int32_t n = 0;
    uint8_t piece[128];
    for (;;)
    {
        const int64_t got = digest.Read(piece, sizeof(piece));
        for (int64_t i = 0; i < got; ++i)
        {
            out[n++] = char16_t(kHexDigits[piece[i] >> 4]);
            out[n++] = char16_t(kHexDigits[piece[i] & 15]);
        }
        // A short read ends the loop; the 16-byte digest is read in the first pass.
        if (got < int64_t(sizeof(piece)))
            break;
    }
    hex.SetLength(n);
    return hex;
}

void WriteRIPEMD160Digest(const MString& text, MStream& target)
{
    MRIPEMD160Stream hash;
    // Declared outside the branch because bytes points into it until the hash is finished.
    MBuffer utf8;
    const uint8_t* bytes;
    int64_t size;
    if (const char* literal = text.GetLiteral())
    {
        bytes = reinterpret_cast<const uint8_t*>(literal);
        size = text.Length();
    }
    else
    {
        utf8 = MTextToUTF8(text, false);
        bytes = utf8.GetData();
        size = utf8.GetSize();
    }
    // The stream form of a text has a 16-bit count: longer texts have none.
    if (size > 32767)
        throw MException(MString(), "Text is too long for its stream form.", MException::InvalidArgument);
    // Low byte first: a size of 300 (0x012C) is hashed as 2C 01.
    const uint8_t count[2] = {uint8_t(size & 0xFF), uint8_t(size >> 8)};
    hash.Write(count, 2);
    hash.Write(bytes, size);
    hash.Finish();
    hash.WriteDigest(target);
}
