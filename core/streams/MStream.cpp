/*
 * Supplies the fallback behaviour of a byte stream: the basic operations throw a message naming
 * the missing service, while line reading, forward seeking, text output and copying are built on
 * the virtual Read and Write. ReadTextLine gathers its text through ReadLine, so a subclass may
 * replace ReadLine if it keeps the meaning of the results and the terminating zero. SeekBase and
 * ClampedSeekTarget serve subclasses that know their size.
 */
#include "core/streams/MStream.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"

#include <algorithm>
#include <cstring>

void MThrowNotImplemented(const char* service)
{
    MString message = "Service \"";
    message.Append(MTextRef::Narrow(service, MTextLength(service)));
    message.Append("\" is not implemented.");
    throw MException(MString(), message, MException::NotImplemented);
}

void MThrowStream(const MString& message, int32_t code)
{
    throw MException(MString(), message, code);
}

MStream::~MStream() = default;

MStream* MStream::GetSubstream()
{
    MThrowNotImplemented("return substream");
}

void MStream::Write(const void*, int64_t)
{
    MThrowNotImplemented("write to stream");
}

void MStream::WriteZeros(int64_t count)
{
    static const uint8_t zeros[1024] = {};
    while (count > 0)
    {
        // Sends the zeros in pieces of the static block: 2500 go out as 1024, 1024 and 452. A
        // count of zero or less writes nothing.
        const int64_t piece = std::min<int64_t>(count, sizeof(zeros));
        Write(zeros, piece);
        count -= piece;
    }
}

int64_t MStream::Read(void*, int64_t)
{
    MThrowNotImplemented("read from stream");
}

int32_t MStream::ReadLine(char* buffer, int64_t capacity)
{
    // Below 2 bytes there is no room for a character beside the terminator, so nothing is read
    // from the stream.
    if (capacity < 2)
    {
        if (capacity > 0)
            buffer[0] = 0;
        return LineFull;
    }
    int32_t result = LineAtEnd;
    int64_t stored = 0;
    for (;;)
    {
        uint8_t byte;
        // Reading single bytes takes nothing beyond the line's end, which a stream without
        // backward seek could not give back.
        if (Read(&byte, 1) < 1)
            break;
        // Skipped without touching the result, so data holding nothing but carriage returns still
        // ends as LineAtEnd.
        if (byte == 13)
            continue;
        if (byte == 10 || byte == 0)
        {
            result = LineRead;
            break;
        }
        buffer[stored++] = char(byte);
        result = LineRead;
        // Tested right after storing, so a line feed behind text that just fills the buffer stays
        // unread. With capacity 4, "abc" and a line feed give LineFull, and the next call gives an
        // empty LineRead.
        if (stored == capacity - 1)
        {
            buffer[stored] = 0;
            return LineFull;
        }
    }
    buffer[stored] = 0;
    return result;
}

void MStream::WriteText(const MString& text)
{
    if (const char* literal = text.GetLiteral())
    {
        Write(literal, text.Length());
        return;
    }
    MBuffer bytes = MTextToUTF8(text, false);
    Write(bytes.GetData(), bytes.GetSize());
}

void MStream::WriteLine(const MString& text)
{
    WriteText(text);
    static const uint8_t crlf[2] = {13, 10};
    Write(crlf, 2);
}

int64_t MStream::Seek(int64_t offset, int32_t origin)
{
    // The target is turned into a distance to read past: from position 10, FromStart with offset
    // 25 skips 15 bytes. FromStart needs GetPosition and FromEnd also needs GetSize, both of which
    // throw unless overridden; FromCurrent needs only Read.
    int64_t distance;
    switch (origin)
    {
    case FromStart:
        distance = offset - GetPosition();
        break;
    case FromCurrent:
        distance = offset;
        break;
    case FromEnd:
        distance = offset + GetSize() - GetPosition();
        break;
    default:
        throw MException(MString(), "Invalid seek origin.", MException::InvalidArgument);
    }
    if (distance < 0)
        MThrowNotImplemented("backward seek in a stream");
    uint8_t scratch[1024];
    while (distance > 0)
    {
        const int64_t piece = std::min<int64_t>(distance, sizeof(scratch));
        const int64_t got = Read(scratch, piece);
        // A short read counts as the end of the data and ends the skip without an error.
        if (got < piece)
            break;
        distance -= piece;
    }
    return 0;
}

int64_t MStream::GetPosition()
{
    MThrowNotImplemented("get stream position");
}

void MStream::Flush()
{
    MThrowNotImplemented("flush stream");
}

bool MStream::IsEnd()
{
    MThrowNotImplemented("end of stream test");
}

void MStream::Truncate()
{
    MThrowNotImplemented("truncate stream");
}

int64_t MStream::GetSize()
{
    MThrowNotImplemented("stream size detection");
}

bool MStream::IsOpen()
{
    return true;
}

int64_t MStream::CopyTo(MStream& target, int64_t count)
{
    constexpr int64_t kPiece = 65536;
    MBuffer buffer = MBuffer::Allocate(kPiece);
    int64_t total = 0;
    while (count > 0)
    {
        const int64_t got = Read(buffer.GetData(), std::min(count, kPiece));
        if (got > 0)
            target.Write(buffer.GetData(), got);
        if (got > 0)
        {
            total += got;
            count -= got;
        }
        // Anything but a full piece is the last one, either because the data ended or because
        // count ran out. A count of 100000 copies 65536 bytes, then 34464, and stops here.
        if (got != kPiece)
            break;
    }
    return total;
}

bool MStream::ReadTextLine(MString& text)
{
    text = MString();
    char piece[256];
    int32_t result;
    do
    {
        result = ReadLine(piece, sizeof(piece));
        // Relies on ReadLine leaving a terminated buffer with every result, LineAtEnd included.
        const int32_t n = int32_t(std::strlen(piece));
        if (n > 0)
            text.Append(MTextRef::Narrow(piece, n));
    } while (result == LineFull);
    // When the last text exactly fills a piece, LineFull is followed by LineAtEnd with nothing
    // more. The text gathered so far makes that count as a line.
    return !(result == LineAtEnd && text.IsEmpty());
}

MString MStream::ReadRequiredLine()
{
    MString line;
    if (!ReadTextLine(line))
        throw MException(MString(), "Could not load a line from stream.", MException::StreamData);
    return line;
}

MString MStream::ReadTextLines(int32_t count)
{
    MString all;
    MString line;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!ReadTextLine(line))
            break;
        all.Append("\n");
        all.Append(line);
    }
    return all;
}

MString MStream::ReadAllText(bool fromStart)
{
    if (fromStart)
        Seek(0, FromStart);
    MString text;
    char piece[256];
    for (;;)
    {
        const int64_t got = Read(piece, sizeof(piece));
        if (got <= 0)
            break;
        // Zeros are replaced before the control characters are removed, so texts separated by zero
        // bytes stay apart on lines of their own.
        for (int64_t i = 0; i < got; ++i)
            if (piece[i] == 0)
                piece[i] = '\n';
        text.Append(MTextRef::Narrow(piece, int32_t(got)));
    }
    text.RemoveControlChars();
    return text;
}

MString MStream::ReadAllHex(bool fromStart)
{
    if (fromStart)
        Seek(0, FromStart);
    static const char digits[] = "0123456789ABCDEF";
    MString text;
    uint8_t piece[128];
    char hex[256];
    for (;;)
    {
        const int64_t got = Read(piece, sizeof(piece));
        if (got <= 0)
            break;
        for (int64_t i = 0; i < got; ++i)
        {
            // The high half comes first, so byte 0x3F becomes "3F". A full piece of 128 bytes
            // exactly fills the 256 characters.
            hex[2 * i] = digits[piece[i] >> 4];
            hex[2 * i + 1] = digits[piece[i] & 15];
        }
        text.Append(MTextRef::Narrow(hex, int32_t(got * 2)));
    }
    return text;
}

int64_t MStream::SeekBase(int32_t origin, int64_t position, int64_t size)
{
    switch (origin)
    {
    case FromStart:
        return 0;
    case FromCurrent:
        return position;
    case FromEnd:
        return size;
    default:
        throw MException(MString(), "Invalid seek origin.", MException::InvalidArgument);
    }
}

int64_t MStream::ClampedSeekTarget(int64_t base, int64_t offset, int64_t size)
{
    // Expects 0 <= base <= size. The offset is compared with the room on its side before anything
    // is added, so even an extreme offset cannot overflow. With base 90 and size 100, -95 gives 0,
    // -30 gives 60 and 20 gives 100.
    if (offset < 0)
        return offset < -base ? 0 : base + offset;
    return offset > size - base ? size : base + offset;
}

void MStream::ThrowReadError()
{
    throw MException(MString(), "Could not read the required data from stream.", MException::StreamData);
}

void MStream::ReadExactly(void* buffer, int64_t count)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (count > 0)
    {
        // Read may deliver less than asked, so the loop goes on until count is met. If the data
        // ends early, the bytes already read stay consumed and remain in the buffer when the
        // exception leaves.
        const int64_t got = Read(out, count);
        if (got <= 0)
            ThrowReadError();
        out += got;
        count -= got;
    }
}
