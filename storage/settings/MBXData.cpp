/*
 * Encodes a variant as a one-byte type code followed by its value, and decodes it again. WriteMBX
 * chooses the form from the value and sends it through an MBXWriter, which gathers small pieces in
 * a buffer and hands large ones straight to its stream. ReadMBX decodes at an offset and returns
 * the offset just behind the value, so a caller can walk a run of values by passing each result to
 * the next call. It handles numbers and zero-terminated texts itself and leaves the counted forms
 * to ReadOtherMBX.
 */
#include "storage/settings/MBXData.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MStream.h"
#include "storage/settings/MVariant.h"

#include <cstdlib>
#include <cstring>
#include <string>

void MBXData::RangeNotAvailable()
{
    throw MException(MString(), "Data range not available.", MException::General);
}

// Returns the number of bytes before the zero, not its position: "ab" followed by a zero gives 2,
// and a zero right at the offset gives 0. The search stops at the end of the data, so an
// unterminated text throws instead of being read past.
int64_t MBXData::FindStringEnd(int64_t offset) const
{
    if (offset < 0 || offset >= m_size)
        throw MException(MString(), "Invalid buffer GetStringLength call.", MException::General);
    const void* zero = std::memchr(m_data + offset, 0, size_t(m_size - offset));
    if (!zero)
        throw MException(MString(), "Not a terminated string for GetStringLength.", MException::General);
    return static_cast<const uint8_t*>(zero) - (m_data + offset);
}

// ---- the writer's buffer ----

MBXWriter::MBXWriter(MStream* stream, int32_t capacity)
    : m_stream(stream), m_capacity(capacity < 16 ? 16 : capacity)
{
    m_buffer = static_cast<uint8_t*>(std::malloc(size_t(m_capacity)));
    if (!m_buffer)
        throw MException(MString(), "Out of memory.", MException::General);
}

// Frees the buffer without writing it out: bytes still gathered are lost unless FlushOut ran
// before.
MBXWriter::~MBXWriter()
{
    std::free(m_buffer);
}

void MBXWriter::FlushOut()
{
    if (m_count > 0)
        m_stream->Write(m_buffer, m_count);
    m_count = 0;
}

void MBXWriter::PutPayload(const void* data, int64_t size)
{
    if (size <= 0)
        return;
    // Buffering a payload leaves at least one byte of the buffer free. With a capacity of 16 and
    // 10 bytes held, up to 5 bytes are copied; 6 go directly to the stream.
    if (size <= m_capacity - 1 - m_count)
    {
        std::memcpy(m_buffer + m_count, data, size_t(size));
        m_count += int32_t(size);
        return;
    }
    // The gathered bytes come earlier in the output, so they must leave before the direct write.
    FlushOut();
    m_stream->Write(data, size);
}

// ---- the typed value ----

namespace
{
// The counted UTF-8 form: all n bytes, a zero byte standing for U+0000 like any character.
MString CountedUTF8(const uint8_t* bytes, int64_t n)
{
    const uint8_t* end = bytes + n;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, size_t(n)));
    if (!zero)
        return MTextFromUTF8(bytes, n);
    std::u16string text;
    for (;;)
    {
        const MString piece = MTextFromUTF8(bytes, (zero ? zero : end) - bytes);
        for (int32_t i = 0; i < piece.Length(); ++i)
            text.push_back(piece[i]);
        if (!zero)
            break;
        // Each zero byte found becomes one U+0000 between two converted pieces: 41 00 42 gives
        // "A", U+0000 and "B", three characters. A zero at the very end is kept too, followed by
        // an empty last piece.
        text.push_back(0);
        bytes = zero + 1;
        zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, size_t(end - bytes)));
    }
    if (text.size() > size_t(INT32_MAX))
        MBXData::RangeNotAvailable();
    return MString::FromUTF16(text.data(), int32_t(text.size()));
}

// Writes the lowest byte first and cuts off the rest, so negative values keep their two's
// complement form: -2 in two bytes is FE FF. At most 8 bytes fit.
void PutLE(MBXWriter& writer, uint64_t value, int32_t bytes)
{
    uint8_t out[8];
    for (int32_t i = 0; i < bytes; ++i)
        out[i] = uint8_t(value >> (8 * i));
    writer.Put(out, bytes);
}
} // namespace

void MVariant::WriteMBX(MBXWriter& writer) const
{
    switch (m_kind)
    {
    case Int64:
    case Int32:
    case Int16:
    case Int8: {
        // The width follows the value, not the kind: an Int64 holding 5 is written as '1' and
        // reads back as Int8. The ranges are signed, so 200 does not fit one byte and becomes '2'
        // with C8 00.
        const int64_t v = ToInt64();
        if (v >= -128 && v <= 127)
        {
            writer.PutByte('1');
            PutLE(writer, uint64_t(v), 1);
        }
        else if (v >= -32768 && v <= 32767)
        {
            writer.PutByte('2');
            PutLE(writer, uint64_t(v), 2);
        }
        else if (v >= INT32_MIN && v <= INT32_MAX)
        {
            writer.PutByte('4');
            PutLE(writer, uint64_t(v), 4);
        }
        else
        {
            writer.PutByte('8');
            PutLE(writer, uint64_t(v), 8);
        }
        return;
    }
    case Float: {
        uint32_t bits;
        std::memcpy(&bits, &m_value.f, 4);
        writer.PutByte('f');
        PutLE(writer, bits, 4);
        return;
    }
    case Double: {
        uint64_t bits;
        std::memcpy(&bits, &m_value.d, 8);
        writer.PutByte('d');
        PutLE(writer, bits, 8);
        return;
    }
    case Text: {
        // The 's' form ends at a zero byte, so a text holding U+0000 takes the counted form.
        const MTextRef text = m_text.Ref();
        // One character that is zero or above 255 moves the whole text to the counted form. U+00E9
        // alone is stored as 's' with the single byte E9, while U+20AC becomes 'u' with a count of
        // 3 and the bytes E2 82 AC.
        bool narrow = true;
        for (int32_t i = 0; i < text.Length() && narrow; ++i)
            narrow = text[i] < 256 && text[i] != 0;
        if (narrow)
        {
            writer.PutByte('s');
            if (text.IsWide())
            {
                MBuffer bytes = m_text.GetLong()->ToBytes(false);
                writer.PutPayload(bytes.GetData(), bytes.GetSize());
            }
            else
                writer.PutPayload(text.NarrowData(), text.Length());
            writer.PutByte(0);
        }
        else
        {
            MBuffer bytes = MTextToUTF8(text, false);
            writer.PutByte('u');
            PutLE(writer, uint64_t(bytes.GetSize()), 4);
            writer.PutPayload(bytes.GetData(), bytes.GetSize());
        }
        return;
    }
    case Bytes: {
        const MBuffer* block = m_value.block;
        const int64_t size = block ? block->GetSize() : 0;
        const bool compressed = m_compressed != 0;
        // The short form's count is read back as a signed 32-bit number, which sets this limit. A
        // missing block is written as a count of 0 with no payload.
        if (size <= 2147483647)
        {
            writer.PutByte(compressed ? 'z' : 'b');
            PutLE(writer, uint64_t(size), 4);
        }
        else
        {
            writer.PutByte(compressed ? 'Z' : 'B');
            PutLE(writer, uint64_t(size), 8);
        }
        if (size > 0)
            writer.PutPayload(block->GetData(), size);
        return;
    }
    default:
        writer.PutByte('!');
        return;
    }
}

int64_t MVariant::ReadMBX(const MBXData& data, int64_t offset)
{
    // Makes sure the code byte exists before it is read; the space left behind it can then be 0
    // but not negative.
    data.CheckRange(offset, 1);
    const uint8_t* bytes = data.GetData();
    const uint8_t code = bytes[offset];
    const int64_t at = offset + 1;
    const int64_t left = data.GetSize() - at;
    // Numbers and texts, nearly every value of a tree, are read here without further calls.
    // Every range is checked before the variant is changed, so a failure leaves it unchanged.
    const auto number = [&](Kind kind, int64_t width) {
        if (left < width)
            MBXData::RangeNotAvailable();
        if (m_kind == Bytes || !m_text.IsEmpty())
            Clear();
        m_kind = uint8_t(kind);
        // Clears all eight bytes, as the narrower kinds fill only some of them and would otherwise
        // leave parts of the previous value behind.
        m_value.i64 = 0;
        return at + width;
    };
    switch (code)
    {
    case '1': {
        const int64_t next = number(Int8, 1);
        m_value.i8 = int8_t(bytes[at]);
        return next;
    }
    case '2': {
        const int64_t next = number(Int16, 2);
        // The cast restores the sign: FE FF is joined to 0xFFFE and becomes -2.
        m_value.i16 = int16_t(bytes[at] | (bytes[at + 1] << 8));
        return next;
    }
    case '4': {
        const int64_t next = number(Int32, 4);
        // Values lie at any offset, aligned or not, so they are copied rather than read through a
        // pointer. The bytes are taken in stored order, which suits a little-endian machine.
        std::memcpy(&m_value.i32, bytes + at, 4);
        return next;
    }
    case '8': {
        const int64_t next = number(Int64, 8);
        std::memcpy(&m_value.i64, bytes + at, 8);
        return next;
    }
    case 'f': {
        const int64_t next = number(Float, 4);
        std::memcpy(&m_value.f, bytes + at, 4);
        return next;
    }
    case 'd': {
        const int64_t next = number(Double, 8);
        std::memcpy(&m_value.d, bytes + at, 8);
        return next;
    }
    case 's': {
        const int64_t length = data.GetStringLength(at);
        if (length > 0x7FFFFFFE)
            MBXData::RangeNotAvailable();
        // Straight into the variant's own text: the bytes are its characters.
        if (m_kind != Text)
            Clear();
        m_text.SetBytes(reinterpret_cast<const char*>(bytes + at), int32_t(length));
        // The extra 1 steps over the closing zero: with the code at offset 10, "ab" takes 11 and
        // 12, the zero 13, and 14 is returned.
        return at + length + 1;
    }
    default:
        return ReadOtherMBX(data, at, code);
    }
}

// Expects at to point just behind the code byte, where the count begins. For a 'u' at offset 20
// with a count of 3, the count takes 21 to 24, the bytes 25 to 27, and 28 is returned. The range
// is checked before the variant is set.
int64_t MVariant::ReadOtherMBX(const MBXData& data, int64_t at, uint8_t code)
{
    const uint8_t* bytes = data.GetData();
    switch (code)
    {
    case 'u': {
        const int64_t n = data.ReadInt32(at);
        data.CheckRange(at + 4, n);
        SetText(CountedUTF8(bytes + at + 4, n));
        return at + 4 + n;
    }
    case 'b':
    case 'z': {
        const int64_t n = data.ReadInt32(at);
        data.CheckRange(at + 4, n);
        SetBlock(bytes + at + 4, n, code == 'z');
        return at + 4 + n;
    }
    case 'B':
    case 'Z': {
        // The capital codes carry an 8-byte count, so their payload starts at at + 8 instead of at
        // + 4.
        const int64_t n = data.ReadInt64(at);
        data.CheckRange(at + 8, n);
        SetBlock(bytes + at + 8, n, code == 'Z');
        return at + 8 + n;
    }
    default:
        throw MException(MString(), "Unknown variant type.", MException::General);
    }
}
