#pragma once

// Byte blocks as value texts. A text that starts with "$" holds Base64 after the mark, a
// text without it hexadecimal digit pairs. The Base64 alphabet ends in "+" and "-" (not
// "/"), so the texts sit in settings files and file names without escaping.
//
// The stream forms are templates over any stream with Read(void*, int64_t) -> int64_t,
// Write(const void*, int64_t) and Seek(int64_t, int32_t), so this core code needs no stream
// library; the work itself is done by the block functions below.

#include "core/MString.h"

#include <cstdint>

class MBase64
{
public:
    // Writes the Base64 of length bytes to out (4 characters per started 3 bytes, "="
    // padding, no line breaks, no terminator) and returns the number of characters.
    static int64_t EncodeBlock(const uint8_t* data, int64_t length, char* out);
    // The Base64 text of a byte block, after "$" when marked.
    static MString Encode(const uint8_t* data, int64_t length, bool marked);

    // Receives decoded bytes in order; may throw (stream errors pass through).
    using Sink = void (*)(void* context, const uint8_t* data, int64_t length);
    // Decodes a value text into the sink and returns the byte count. Marked: "$" + Base64,
    // else hexadecimal; not marked: the whole text is Base64. Base64 stops silently at the
    // first character outside the alphabet ("=" and line feeds aside: "=" ends the data,
    // line feeds are skipped); a hexadecimal text throws "Invalid character to be converted
    // to a number." at a non-digit, after the bytes before it were delivered.
    static int32_t Decode(MTextRef text, bool marked, Sink sink, void* context);

    template <typename Stream> static MString EncodeStream(Stream& stream, bool fromStart, bool marked)
    {
        if (fromStart)
            stream.Seek(0, 0);
        MString text = marked ? MString("$") : MString();
        uint8_t piece[192];
        for (int64_t n; (n = stream.Read(piece, int64_t(sizeof piece))) > 0;)
            AppendEncoded(text, piece, n);
        return text;
    }

    template <typename Stream> static int32_t DecodeToStream(Stream& stream, MTextRef text, bool marked)
    {
        return Decode(
            text, marked,
            [](void* target, const uint8_t* data, int64_t length) {
                static_cast<Stream*>(target)->Write(data, length);
            },
            &stream);
    }

private:
    static void AppendEncoded(MString& text, const uint8_t* data, int64_t length);
};
