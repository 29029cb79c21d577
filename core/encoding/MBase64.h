#pragma once

// Byte blocks as value texts. A text that starts with "$" holds Base64 after the mark, a
// text without it hexadecimal digit pairs. The Base64 alphabet ends in "+" and "-" (not
// "/"), so the texts sit in settings files and file names without escaping.

#include "core/text/MString.h"

#include <cstdint>

class MStream;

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

    // The Base64 text of the stream's bytes (from its start, or from where it stands), after
    // "$" when marked.
    static MString EncodeStream(MStream& stream, bool fromStart, bool marked);
    // Decode into the stream; stream errors pass through.
    static int32_t DecodeToStream(MStream& stream, MTextRef text, bool marked);

private:
    static void AppendEncoded(MString& text, const uint8_t* data, int64_t length);
};
