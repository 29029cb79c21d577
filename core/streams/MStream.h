#pragma once

// The one byte-stream interface. Every operation has a default, so a stream overrides only
// what it supports; the rest fails with a message that names the missing service.
// Counts, offsets, positions and sizes are signed 64-bit.

#include "core/text/MString.h"

#include <cstdint>

class MStream
{
public:
    // Results of ReadLine.
    enum LineResult : int32_t
    {
        LineRead = 0,  // a line was delivered
        LineFull = 1,  // the buffer filled before the line ended; the rest follows
        LineAtEnd = 2, // the end of the data came before any character
    };
    // Seek origins.
    enum Origin : int32_t
    {
        FromStart = 0,
        FromCurrent = 1,
        FromEnd = 2,
    };

    MStream() = default;
    MStream(const MStream&) = delete;
    MStream& operator=(const MStream&) = delete;
    virtual ~MStream();

    virtual MStream* GetSubstream();
    virtual void Write(const void* data, int64_t count);
    virtual void WriteZeros(int64_t count);
    // Returns the number of bytes read, 0 at the end of the data.
    virtual int64_t Read(void* buffer, int64_t count);
    // capacity counts the terminating zero.
    virtual int32_t ReadLine(char* buffer, int64_t capacity);
    // An 8-bit literal goes out byte for byte, any other text as UTF-8; no terminator.
    virtual void WriteText(const MString& text);
    // WriteText, then CR LF.
    virtual void WriteLine(const MString& text);
    virtual int64_t Seek(int64_t offset, int32_t origin);
    virtual int64_t GetPosition();
    virtual void Flush();
    virtual bool IsEnd();
    virtual void Truncate();
    virtual int64_t GetSize();
    virtual bool IsOpen();

    // Copies up to count bytes into target; returns the number copied.
    int64_t CopyTo(MStream& target, int64_t count);
    // One line, each byte the character of the same code; false only at the end of the data.
    bool ReadTextLine(MString& text);
    // ReadTextLine for a line that must be there: at the end of the data it throws
    // "Could not load a line from stream." (code 256).
    MString ReadRequiredLine();
    // Up to count lines, each preceded by a line feed.
    MString ReadTextLines(int32_t count);
    // The rest of the stream (or all of it) as text: zero bytes become line feeds and
    // control characters other than tab and line feed are dropped.
    MString ReadAllText(bool fromStart);
    // The rest of the stream (or all of it) as upper-case hexadecimal digit pairs.
    MString ReadAllHex(bool fromStart);

    // "Could not read the required data from stream." (code 256): for a short read of a record.
    [[noreturn]] static void ThrowReadError();
    // Reads exactly count bytes or throws ThrowReadError.
    void ReadExactly(void* buffer, int64_t count);

protected:
    // Seeking within a block of known size: the position an origin counts from (throws
    // "Invalid seek origin." for anything else), and the target clamped to 0..size without
    // overflowing whatever the offset.
    static int64_t SeekBase(int32_t origin, int64_t position, int64_t size);
    static int64_t ClampedSeekTarget(int64_t base, int64_t offset, int64_t size);
};

// Failure helpers shared by the stream classes; all throw MException with an empty context.
[[noreturn]] void MThrowNotImplemented(const char* service);
[[noreturn]] void MThrowStream(const MString& message, int32_t code);
