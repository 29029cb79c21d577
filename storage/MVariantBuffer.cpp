// The byte-block operations of MVariant that go through streams and compression.

#include "core/MBuffer.h"
#include "core/MException.h"
#include "core/MVariant.h"
#include "storage/MCompressionStreams.h"
#include "storage/MMemoryStream.h"

#include <algorithm>

namespace
{

constexpr int64_t kPiece = 65536;

int32_t HexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw MException(MString(), "Invalid character to be converted to a number.", MException::General);
}

// Value texts of byte blocks: "$" and Base64 (alphabet ending "+", "-"), else hexadecimal
// digit pairs. An invalid Base64 character ends the data; a bad hex digit throws.
void DecodeValueText(const MString24& text, bool marked, MStream& out)
{
    if (text.Length() == 0)
        return;
    if (marked && text[0] != '$')
    {
        for (int32_t i = 0; i + 1 < text.Length(); i += 2)
        {
            const uint8_t byte = uint8_t((HexValue(text[i]) << 4) | HexValue(text[i + 1]));
            out.Write(&byte, 1);
        }
        return;
    }
    const int32_t start = marked ? 1 : 0;
    MBuffer bytes = MBuffer::Allocate((int64_t(text.Length() - start) + 3) / 4 * 3);
    uint8_t* o = bytes.GetData();
    int64_t n = 0;
    uint32_t acc = 0;
    int32_t pending = 0;
    bool broken = false;
    for (int32_t i = start; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        int32_t v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '-')
            v = 63;
        else if (c == '\n')
            continue;
        else
        {
            broken = c != '=';
            break;
        }
        acc = (acc << 6) | uint32_t(v);
        if (++pending == 4)
        {
            o[n++] = uint8_t(acc >> 16);
            o[n++] = uint8_t(acc >> 8);
            o[n++] = uint8_t(acc);
            acc = 0;
            pending = 0;
        }
    }
    if (!broken && pending == 2)
        o[n++] = uint8_t(acc >> 4);
    else if (!broken && pending == 3)
    {
        o[n++] = uint8_t(acc >> 10);
        o[n++] = uint8_t(acc >> 2);
    }
    if (n > 0)
        out.Write(o, n);
}

// Copies up to limit bytes from source to target in pieces; stops at a short piece.
int64_t CopyLimited(MStream& source, MStream& target, int64_t limit)
{
    MBuffer piece = MBuffer::Allocate(kPiece);
    int64_t total = 0;
    while (total < limit)
    {
        const int64_t want = std::min(kPiece, limit - total);
        const int64_t got = source.Read(piece.GetData(), want);
        if (got > 0)
        {
            target.Write(piece.GetData(), got);
            total += got;
        }
        if (got < want)
            break;
    }
    return total;
}

} // namespace

void MVariant::SetBuffer(const void* data, int64_t size, bool compress)
{
    if (size < 1)
    {
        Clear();
        return;
    }
    if (!compress)
    {
        SetBlock(data, size, false);
        return;
    }
    MMemoryStream packed;
    MZlibStream zlib;
    zlib.Attach(&packed, true, 100);
    zlib.Write(data, size);
    zlib.Finish();
    zlib.Detach();
    MBuffer bytes;
    packed.TakeBlock(bytes);
    MBuffer* block = NewBlockObject();
    *block = std::move(bytes);
    Clear();
    m_kind = Bytes;
    m_value.i64 = 0;
    m_value.bytes[0] = 1;
    m_block = block;
}

int64_t MVariant::GetBuffer(MStream& stream, bool decompress, bool marked, int64_t limit) const
{
    if (m_kind != Bytes && m_kind != Text)
        throw MException(MString(), "Not a buffer variant.", MException::General);
    if (limit <= 0)
        return 0;
    if (m_kind == Bytes)
    {
        const int64_t size = m_block ? m_block->GetSize() : 0;
        if (size == 0)
            return 0;
        MMemoryStream source;
        source.Attach(m_block->GetData(), size);
        if (!IsCompressed())
        {
            const int64_t n = std::min(size, limit);
            stream.Write(m_block->GetData(), n);
            return n;
        }
        MZlibStream zlib;
        zlib.Attach(&source, false, 100);
        return CopyLimited(zlib, stream, limit);
    }

    MMemoryStream decoded;
    DecodeValueText(m_text, marked, decoded);
    decoded.Seek(0, MStream::FromStart);
    if (!decompress)
        return CopyLimited(decoded, stream, limit);
    // Inflate completely before anything reaches the target, so a damaged stream leaves
    // the target untouched; damaged data is an error, never handed on as if it were valid.
    MMemoryStream inflated;
    {
        MZlibStream zlib;
        zlib.Attach(&decoded, false, 100);
        CopyLimited(zlib, inflated, limit);
    }
    inflated.Seek(0, MStream::FromStart);
    return CopyLimited(inflated, stream, limit);
}
