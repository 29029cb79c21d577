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
    if (size <= m_capacity - 1 - m_count)
    {
        std::memcpy(m_buffer + m_count, data, size_t(size));
        m_count += int32_t(size);
        return;
    }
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
        text.push_back(0);
        bytes = zero + 1;
        zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, size_t(end - bytes)));
    }
    if (text.size() > size_t(INT32_MAX))
        MBXData::RangeNotAvailable();
    return MString::FromUTF16(text.data(), int32_t(text.size()));
}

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
        bool narrow = true;
        for (int32_t i = 0; i < m_text.Length() && narrow; ++i)
            narrow = m_text[i] < 256 && m_text[i] != 0;
        if (narrow)
        {
            MBuffer bytes = m_text.ToBytes(false);
            writer.PutByte('s');
            writer.PutPayload(bytes.GetData(), bytes.GetSize());
            writer.PutByte(0);
        }
        else
        {
            MBuffer bytes = MTextToUTF8(m_text, false);
            writer.PutByte('u');
            PutLE(writer, uint64_t(bytes.GetSize()), 4);
            writer.PutPayload(bytes.GetData(), bytes.GetSize());
        }
        return;
    }
    case Bytes: {
        const int64_t size = m_block ? m_block->GetSize() : 0;
        const bool compressed = m_value.bytes[0] != 0;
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
            writer.PutPayload(m_block->GetData(), size);
        return;
    }
    default:
        writer.PutByte('!');
        return;
    }
}

int64_t MVariant::ReadMBX(const MBXData& data, int64_t offset)
{
    data.CheckRange(offset, 1);
    const uint8_t* bytes = data.GetData();
    const uint8_t code = bytes[offset];
    const int64_t at = offset + 1;
    // Every range is checked before the variant is set, so a failure leaves it unchanged.
    MVariant& value = *this;
    int64_t next;
    switch (code)
    {
    case '1':
        data.CheckRange(at, 1);
        value.SetInt8(int8_t(bytes[at]));
        next = at + 1;
        break;
    case '2':
        data.CheckRange(at, 2);
        value.SetInt16(int16_t(bytes[at] | (bytes[at + 1] << 8)));
        next = at + 2;
        break;
    case '4':
        value.SetInt(data.ReadInt32(at));
        next = at + 4;
        break;
    case '8':
        value.SetInt64(data.ReadInt64(at));
        next = at + 8;
        break;
    case 'f': {
        const uint32_t bits = uint32_t(data.ReadInt32(at));
        float f;
        std::memcpy(&f, &bits, 4);
        value.SetFloat(f);
        next = at + 4;
        break;
    }
    case 'd': {
        const uint64_t bits = uint64_t(data.ReadInt64(at));
        double d;
        std::memcpy(&d, &bits, 8);
        value.SetDouble(d);
        next = at + 8;
        break;
    }
    case 's': {
        const int64_t length = data.GetStringLength(at);
        if (length > 0x7FFFFFFE)
            MBXData::RangeNotAvailable();
        // Straight into the variant's own text type: no wider text in between.
        MString24 text =
            MString24::FromText(MTextRef::Narrow(reinterpret_cast<const char*>(bytes + at), int32_t(length)));
        value.Clear();
        value.m_text = static_cast<MString24&&>(text);
        next = at + length + 1;
        break;
    }
    case 'u': {
        const int64_t n = data.ReadInt32(at);
        data.CheckRange(at + 4, n);
        value.SetText(CountedUTF8(bytes + at + 4, n));
        next = at + 4 + n;
        break;
    }
    case 'b':
    case 'z': {
        const int64_t n = data.ReadInt32(at);
        data.CheckRange(at + 4, n);
        value.SetBlock(bytes + at + 4, n, code == 'z');
        next = at + 4 + n;
        break;
    }
    case 'B':
    case 'Z': {
        const int64_t n = data.ReadInt64(at);
        data.CheckRange(at + 8, n);
        value.SetBlock(bytes + at + 8, n, code == 'Z');
        next = at + 8 + n;
        break;
    }
    default:
        throw MException(MString(), "Unknown variant type.", MException::General);
    }
    return next;
}
