/*
 * Turns bytes into Base64 text, and Base64 or hexadecimal text back into bytes. All encoding ends
 * in EncodeBlock, which is fed pieces whose full size is a multiple of three so that they join
 * without padding. Decode picks the format from the mark and hands the bytes to a sink callback,
 * which DecodeToStream points at a stream. Base64 arrives at the sink in one call at the end,
 * hexadecimal in pieces along the way.
 */
#include "core/encoding/MBase64.h"

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MStream.h"
#include "core/text/MScanner.h"

namespace
{
constexpr char g_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";

// Negative, so the marks cannot clash with the digit values 0 to 63.
enum : int8_t
{
    Invalid = -1,
    Skip = -2,
    End = -3,
};

struct DecodeTable
{
    int8_t value[256];
    constexpr DecodeTable() : value()
    {
        // This fill comes first: an entry left at zero would read as the digit "A".
        for (int i = 0; i < 256; ++i)
            value[i] = Invalid;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(g_alphabet[i])] = int8_t(i);
        value[int('\n')] = Skip;
        value[int('=')] = End;
    }
};
constexpr DecodeTable g_decode;

int32_t DecodeHex(MTextRef text, int32_t from, MBase64::Sink sink, void* context)
{
    // Bytes go out in pieces; a bad digit first hands over what came before it.
    uint8_t piece[1024];
    int32_t filled = 0;
    // Only whole pairs count: "4D6" gives the single byte 0x4D.
    const int32_t pairs = (text.Length() - from) / 2;
    for (int32_t i = 0; i < pairs; ++i)
    {
        int32_t high, low;
        try
        {
            high = HexDigitValue(text[from + 2 * i]);
            low = HexDigitValue(text[from + 2 * i + 1]);
        }
        catch (...)
        {
            if (filled > 0)
                sink(context, piece, filled);
            throw;
        }
        piece[filled++] = uint8_t(high << 4 | low);
        if (filled == int32_t(sizeof piece))
        {
            sink(context, piece, filled);
            filled = 0;
        }
    }
    if (filled > 0)
        sink(context, piece, filled);
    return pairs;
}

int32_t DecodeBase64(MTextRef text, int32_t from, MBase64::Sink sink, void* context)
{
    const int32_t length = text.Length() - from;
    // Room for three bytes per started group of four: 5 characters reserve 6 bytes. Skipped
    // characters and padding leave part of it unused.
    MBuffer block = MBuffer::Allocate((int64_t(length) + 3) / 4 * 3);
    uint8_t* out = block.GetData();
    int64_t written = 0;
    uint32_t accumulator = 0;
    int32_t pending = 0;
    bool invalid = false;
    for (int32_t i = from; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        // The table covers 256 characters, so anything above must not index it.
        const int8_t v = c < 256 ? g_decode.value[c] : int8_t(Invalid);
        if (v == Skip)
            continue;
        if (v == End)
            break;
        if (v == Invalid)
        {
            invalid = true;
            break;
        }
        accumulator = accumulator << 6 | uint32_t(v);
        // Four digits fill 24 bits: "TWFu" is 19, 22, 5, 46 and gives 0x4D, 0x61, 0x6E.
        if (++pending == 4)
        {
            out[written++] = uint8_t(accumulator >> 16);
            out[written++] = uint8_t(accumulator >> 8);
            out[written++] = uint8_t(accumulator);
            accumulator = 0;
            pending = 0;
        }
    }
    // An unfinished group counts only when the text ran out or met "="; a bad character discards
    // it but keeps the full groups before it.
    if (!invalid)
    {
        // Two digits hold 12 bits, the top 8 being the byte: "TQ==" is 19, 16, and 1232 >> 4 = 77.
        // A single digit left over has only 6 bits and gives nothing.
        if (pending == 2)
        {
            out[written++] = uint8_t(accumulator >> 4);
        }
        else if (pending == 3)
        {
            // Three digits hold 18 bits: two bytes above 2 filler bits.
            out[written++] = uint8_t(accumulator >> 10);
            out[written++] = uint8_t(accumulator >> 2);
        }
    }
    if (written > 0)
        sink(context, out, written);
    return int32_t(written);
}
} // namespace

int64_t MBase64::EncodeBlock(const uint8_t* data, int64_t length, char* out)
{
    char* start = out;
    int64_t i = 0;
    for (; length - i >= 3; i += 3)
    {
        const uint32_t group = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        *out++ = g_alphabet[group >> 18];
        *out++ = g_alphabet[group >> 12 & 63];
        *out++ = g_alphabet[group >> 6 & 63];
        *out++ = g_alphabet[group & 63];
    }
    if (length - i == 1)
    {
        // The absent bytes count as zero bits: the byte 77 gives the digits 19 and 16, so "TQ==".
        const uint32_t group = uint32_t(data[i]) << 16;
        *out++ = g_alphabet[group >> 18];
        *out++ = g_alphabet[group >> 12 & 63];
        *out++ = '=';
        *out++ = '=';
    }
    else if (length - i == 2)
    {
        const uint32_t group = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8;
        *out++ = g_alphabet[group >> 18];
        *out++ = g_alphabet[group >> 12 & 63];
        *out++ = g_alphabet[group >> 6 & 63];
        *out++ = '=';
    }
    return out - start;
}

void MBase64::AppendEncoded(MString& text, const uint8_t* data, int64_t length)
{
    // Pieces of 192 bytes give 256 characters; larger blocks go through in such pieces.
    char chars[257];
    for (int64_t at = 0; at < length; at += 192)
    {
        // 192 bytes are 64 whole groups, so only the last piece can end in padding.
        const int64_t n = length - at < 192 ? length - at : 192;
        const int32_t written = int32_t(EncodeBlock(data + at, n, chars));
        chars[written] = 0;
        text.Append(MTextRef::Narrow(chars, written));
    }
}

MString MBase64::Encode(const uint8_t* data, int64_t length, bool marked)
{
    MString text = marked ? MString("$") : MString();
    AppendEncoded(text, data, length);
    return text;
}

MString MBase64::EncodeStream(MStream& stream, bool fromStart, bool marked)
{
    if (fromStart)
        stream.Seek(0, MStream::FromStart);
    MString text = marked ? MString("$") : MString();
    // Keep this size a multiple of three, or full pieces would put padding inside the text.
    uint8_t piece[192];
    for (int64_t n; (n = stream.Read(piece, int64_t(sizeof piece))) > 0;)
        AppendEncoded(text, piece, n);
    return text;
}

int32_t MBase64::DecodeToStream(MStream& stream, MTextRef text, bool marked)
{
    // The lambda captures nothing, so it converts to the plain Sink pointer; the stream travels as
    // the context.
    return Decode(
        text, marked,
        [](void* target, const uint8_t* data, int64_t length) {
            static_cast<MStream*>(target)->Write(data, length);
        },
        &stream);
}

int32_t MBase64::Decode(MTextRef text, bool marked, Sink sink, void* context)
{
    // Returning here also keeps the mark test below from reading a character of an empty text.
    if (text.Length() == 0)
        return 0;
    if (marked)
        return text[0] == u'$' ? DecodeBase64(text, 1, sink, context) : DecodeHex(text, 0, sink, context);
    return DecodeBase64(text, 0, sink, context);
}
