#pragma once

// Text codecs: conversions between 16-bit texts and one byte encoding (ASCII as the first
// 256 code points, UTF-8, UTF-16 little-endian with a byte-order mark, and 28 single-byte
// code pages), whole blocks at a time or line by line through a buffered reader or writer.
// A codec is found by the encoding name a file declares. Codecs hold no state and may be
// used from any thread at once, each thread with its own reader or writer.

#include "core/memory/MBuffer.h"
#include "core/text/MString.h"

#include <cstdint>

class MStream;
class MCodePage;

// The buffered reader or writer the line operations work on. Its owner chooses the chunk
// size, writes the header when the format has one and calls FlushOut when done writing.
class MStreamBuffer
{
public:
    MStreamBuffer(MStream* stream, int32_t chunkSize);
    MStreamBuffer(const MStreamBuffer&) = delete;
    MStreamBuffer& operator=(const MStreamBuffer&) = delete;

    // Reading: the next byte, or -1 at the end of the data (the stream's own failures pass).
    int32_t NextByte()
    {
        if (position < count)
            return buffer.GetData()[position++];
        return Refill() ? buffer.GetData()[position++] : -1;
    }
    // Reading: the next byte; throws "No more data in source stream." (code 256) at the end.
    uint8_t TakeByte();
    // Reading: the next little-endian 16-bit unit, -1 when fewer than two bytes are left.
    int32_t NextUnit();

    // Writing: stores bytes, handing full chunks to the stream.
    void PutByte(uint8_t byte)
    {
        if (count > 0 && count >= buffer.GetSize() - 1)
            FlushOut();
        buffer.GetData()[count++] = byte;
    }
    void PutUnit(uint16_t unit);
    // Writes the waiting bytes out.
    void FlushOut();

    MStream* stream;
    MBuffer buffer;
    int32_t count = 0;
    int32_t position = 0;

private:
    bool Refill();
};

class MTextCodec
{
public:
    virtual MString Name() const = 0;
    // The text the bytes encode.
    virtual MString Decode(const void* data, int64_t size) const = 0;
    // A new owned block; with terminator a zero (one unit for UTF-16) follows and is counted.
    virtual MBuffer Encode(MTextRef text, bool terminator) const = 0;
    virtual void ReadHeader(MStream& stream) const;
    virtual void WriteHeader(MStream& stream) const;
    // The next line (line feed or zero ends it, carriage returns are skipped); false once
    // nothing is left. Only the end of the data ends a line quietly: read failures pass.
    virtual bool ReadLine(MStreamBuffer& reader, MString& line) const = 0;
    virtual void Write(MStreamBuffer& writer, MTextRef text) const = 0;
    // Write, then one line feed.
    virtual void WriteLine(MStreamBuffer& writer, MTextRef text) const;

    MString Decode(const MBuffer& bytes) const { return Decode(bytes.GetData(), bytes.GetSize()); }

    // The codec of an encoding name, never null: "" ASCII, "utf8"/"utf-8", "utf16"/"utf-16",
    // then the code-page names; otherwise throws "No codec found for encoding {0}.".
    static const MTextCodec& FindByName(MTextRef name);
    static const MTextCodec& ASCII();
    static const MTextCodec& UTF8();
    static const MTextCodec& UTF16();
    // The codec of code page index 0 to 27.
    static const MTextCodec& CodePage(int32_t index);
    // Empties the name table and the code pages' reverse tables; the next use rebuilds them.
    static void ReleaseTables();

protected:
    MTextCodec() = default;
    ~MTextCodec() = default;
};

// The general conversions of a text to bytes (the ASCII and UTF-8 encoders).
MBuffer MTextToLatin1(MTextRef text, bool terminator);
MBuffer MTextToUTF8(MTextRef text, bool terminator);
MString MTextFromUTF8(const void* data, int64_t size);
