/*
 * Converts texts to and from ASCII, UTF-8, little-endian UTF-16 and single-byte code pages, either
 * as whole blocks or line by line through a buffered stream. Each codec's ReadLine passes a small
 * "next character" function to ReadLineFrame, which alone decides where lines end; Write sends
 * characters into the same kind of buffer. FindByName maps an encoding name to a shared codec
 * object, using an alias table built on first need. ReleaseTables empties that table and the
 * reverse tables of the code pages. The last part gives the string class its byte forms and its
 * counted stream form.
 */
#include "core/encoding/MTextCodec.h"

#include "core/containers/MHashMap.h"
#include "core/encoding/MCodePage.h"
#include "core/errors/MException.h"
#include "core/memory/MLastingObject.h"
#include "core/streams/MStream.h"

#include <atomic>
#include <cstring>
#include <mutex>

// ---- buffered reader and writer ----

MStreamBuffer::MStreamBuffer(MStream* stream_, int32_t chunkSize)
    : stream(stream_), buffer(MBuffer::Allocate(chunkSize < 2 ? 2 : chunkSize))
{}

// Replaces the whole buffer, so it is only right when every byte in it has been used; NextUnit
// does its own refill because it may hold an odd byte. At the end of the data the buffer is left
// empty.
bool MStreamBuffer::Refill()
{
    const int64_t got = stream->Read(buffer.GetData(), buffer.GetSize());
    count = got > 0 ? int32_t(got) : 0;
    position = 0;
    return got > 0;
}

uint8_t MStreamBuffer::TakeByte()
{
    // NextByte reports the end of the data as a negative number; here that becomes an error, for
    // callers that need the byte.
    const int32_t byte = NextByte();
    if (byte < 0)
        RaiseNoMoreData();
    return uint8_t(byte);
}

int32_t MStreamBuffer::NextUnit()
{
    // A unit may straddle two reads. With count 5 and position 4, the byte at 4 moves to index 0
    // and the next read fills from index 1.
    if (count - position < 2)
    {
        // Keep an odd byte, then fill the rest of the buffer behind it.
        uint8_t* data = buffer.GetData();
        const int32_t left = count > position ? count - position : 0;
        if (left == 1)
            data[0] = data[position];
        // The constructor allocates at least 2 bytes, so there is room for a read even behind a
        // kept byte.
        const int64_t got = stream->Read(data + left, buffer.GetSize() - left);
        count = left + (got > 0 ? int32_t(got) : 0);
        position = 0;
        if (count < 2)
            return -1;
    }
    const uint8_t* data = buffer.GetData() + position;
    position += 2;
    // Low byte first: 0x41, 0x00 gives 65. The result lies in 0 to 65535, so -1 stays free to mean
    // the end.
    return data[0] | (data[1] << 8);
}

void MStreamBuffer::PutUnit(uint16_t unit)
{
    // Both bytes of a unit must fit. With 8 bytes of room the flush comes at count 6. The test for
    // count > 0 matters for a 2-byte buffer, where an empty one would already meet the limit.
    if (count > 0 && count >= buffer.GetSize() - 2)
        FlushOut();
    // When writing, count is the number of bytes waiting to go out; when reading, it is the number
    // of bytes filled. One object should therefore serve one direction only.
    buffer.GetData()[count++] = uint8_t(unit);
    buffer.GetData()[count++] = uint8_t(unit >> 8);
}

void MStreamBuffer::FlushOut()
{
    // count is reset after the write, so if Write throws, the bytes are still held.
    if (count > 0)
        stream->Write(buffer.GetData(), count);
    count = 0;
}

namespace
{

// Gathers decoded characters for a line in runs of 64.
class LineRun
{
public:
    // Clears the caller's line at once, so nothing of an earlier line survives even when no
    // character follows.
    explicit LineRun(MString& line) : m_line(line) { m_line = MString(); }
    void Add(char16_t c)
    {
        if (m_count == kRun)
            Flush();
        m_run[m_count++] = c;
    }
    // The destructor does not do this: whoever adds characters must flush before reading the line,
    // as ReadLineFrame does on both of its exits.
    void Flush()
    {
        if (m_count > 0)
            m_line.Append(MTextRef(m_run, m_count));
        m_count = 0;
    }

private:
    static constexpr int32_t kRun = 64;
    MString& m_line;
    char16_t m_run[kRun];
    int32_t m_count = 0;
};

// The common line frame: next() gives the next decoded value, -1 at the end of the data, or
// -2 when the input produced no character this time.
template <class Next> bool ReadLineFrame(MString& line, Next next)
{
    LineRun run(line);
    for (;;)
    {
        const int32_t c = next();
        // Carriage returns are dropped wherever they stand, so CR LF and LF files read alike. The
        // -2 test must come before the test for negative values below, which would take it for the
        // end.
        if (c == -2 || c == 13)
            continue;
        if (c < 0)
        {
            run.Flush();
            // A last line without a line feed still counts, but an empty rest does not: "a\nb"
            // gives "a", "b", then false, and "a\n" gives "a", then false.
            return !line.IsEmpty();
        }
        // A zero character ends a line just like a line feed. An empty line returns true here,
        // which tells it apart from the end of the data.
        if (c == 0 || c == 10)
        {
            run.Flush();
            return true;
        }
        run.Add(char16_t(c));
    }
}

// UTF-8 decoding state: lead bytes start a sequence, broken sequences give U+0001.
struct Utf8Decoder
{
    // Continuation bytes still expected; 0 means that the next byte starts a new sequence.
    int32_t need = 0;
    uint32_t value = 0;

    // Feeds one byte; returns how many characters it produced (0 to 2) in out.
    int32_t Feed(uint8_t b, char16_t out[2])
    {
        // The lead byte sets how many bytes follow and gives the top bits of the value. Bytes that
        // cannot lead, 0x80 to 0xBF and 0xF8 to 0xFF, produce nothing.
        if (need == 0)
        {
            if (b < 0x80)
            {
                out[0] = b;
                return 1;
            }
            if (b >= 0xC0 && b <= 0xDF)
            {
                need = 1;
                value = b & 0x1F;
            }
            else if (b >= 0xE0 && b <= 0xEF)
            {
                need = 2;
                value = b & 0x0F;
            }
            else if (b >= 0xF0 && b <= 0xF7)
            {
                need = 3;
                value = b & 0x07;
            }
            return 0;
        }
        // The byte that breaks a sequence is used up together with it; decoding starts afresh with
        // the one after.
        if ((b & 0xC0) != 0x80)
        {
            need = 0;
            out[0] = 1;
            return 1;
        }
        // Each continuation byte adds 6 bits: E2 82 AC goes 2, then 130, then 8364, which is
        // U+20AC.
        value = (value << 6) | (b & 0x3F);
        if (--need > 0)
            return 0;
        // Characters beyond 16 bits leave as a surrogate pair: for U+1F600, v is 0xF600, giving
        // 0xD83D and 0xDE00. This is why out needs room for two.
        if (value >= 0x10000)
        {
            const uint32_t v = value - 0x10000;
            out[0] = char16_t(0xD800 + ((v >> 10) & 0x3FF));
            out[1] = char16_t(0xDC00 + (v & 0x3FF));
            return 2;
        }
        // A byte order mark is swallowed at any position, not just at the start.
        if (value == 0xFEFF)
            return 0;
        out[0] = char16_t(value);
        return 1;
    }
};

// Walks the text as code points and hands their UTF-8 bytes to put.
template <class Put> void EncodeUtf8(MTextRef text, Put put)
{
    // The high surrogate waiting for its partner, 0 when there is none.
    uint32_t high = 0;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const uint32_t c = text[i];
        uint32_t v;
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            // A second high surrogate in a row replaces the first, and one at the end of the text
            // is never written.
            high = c;
            continue;
        }
        if (c >= 0xDC00 && c <= 0xDFFF)
        {
            // A low surrogate with no high one before it is dropped.
            if (!high)
                continue;
            // The reverse of the decoder's split: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200
            // = 0x1F600.
            v = 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00);
            high = 0;
        }
        else
        {
            // A high surrogate without its partner is dropped.
            high = 0;
            v = c;
        }
        // The byte count follows from the size of v. The raw-byte range has to be tested before
        // the four-byte form, which would otherwise take it: 0x10FEE9 goes out as the single byte
        // 0xE9.
        if (v < 0x80)
            put(uint8_t(v));
        else if (v < 0x800)
        {
            put(uint8_t(0xC0 | (v >> 6)));
            put(uint8_t(0x80 | (v & 0x3F)));
        }
        else if (v < 0x10000)
        {
            put(uint8_t(0xE0 | (v >> 12)));
            put(uint8_t(0x80 | ((v >> 6) & 0x3F)));
            put(uint8_t(0x80 | (v & 0x3F)));
        }
        else if (v >= 0x10FE01 && v <= 0x10FEFF)
        {
            // Raw bytes carried inside a text.
            put(uint8_t(v & 0xFF));
        }
        else
        {
            put(uint8_t(0xF0 | (v >> 18)));
            put(uint8_t(0x80 | ((v >> 12) & 0x3F)));
            put(uint8_t(0x80 | ((v >> 6) & 0x3F)));
            put(uint8_t(0x80 | (v & 0x3F)));
        }
    }
}

// Builds a text from 16-bit characters gathered in a growing block.
class TextBuilder
{
public:
    // The capacity is final: Add neither grows the room nor checks it, so the caller must pass an
    // upper bound of the characters to come.
    explicit TextBuilder(int64_t capacity)
    {
        if (capacity > 0x7FFFFFFE)
            throw MException(MString(), "Text too long.", MException::StreamData);
        // Points into the room of m_text; the characters are written there directly, and the text
        // learns its length only in Take.
        m_chars = m_text.Reserve(int32_t(capacity));
    }
    void Add(char16_t c) { m_chars[m_length++] = c; }
    MString Take()
    {
        m_text.SetLength(m_length);
        return m_text;
    }

private:
    MString m_text;
    char16_t* m_chars;
    int32_t m_length = 0;
};

// Makes GetSize of the result equal the encoded length, which callers rely on as the byte count.
// An exact fit is moved out of the caller's buffer instead of copied.
MBuffer ShrinkTo(MBuffer& buffer, int64_t used)
{
    if (used == buffer.GetSize())
        return std::move(buffer);
    MBuffer exact = MBuffer::Allocate(used);
    if (used > 0)
        std::memcpy(exact.GetData(), buffer.GetData(), size_t(used));
    return exact;
}

// ---- ASCII ----

class MTextCodecASCII final : public MTextCodec
{
public:
    MString Name() const override { return "ascii"; }
    MString Decode(const void* data, int64_t size) const override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        int64_t n = 0;
        // Decoding ends at the first zero byte or after size bytes, so data with or without a
        // terminator works. Counting first gives the builder its exact capacity.
        while (n < size && bytes[n])
            ++n;
        TextBuilder text(n);
        for (int64_t i = 0; i < n; ++i)
            text.Add(bytes[i]);
        return text.Take();
    }
    MBuffer Encode(MTextRef text, bool terminator) const override { return MTextToLatin1(text, terminator); }
    bool ReadLine(MStreamBuffer& reader, MString& line) const override
    {
        return ReadLineFrame(line, [&reader] { return reader.NextByte(); });
    }
    void Write(MStreamBuffer& writer, MTextRef text) const override
    {
        for (int32_t i = 0; i < text.Length(); ++i)
            writer.PutByte(uint8_t(text[i]));
    }
};

// ---- UTF-8 ----

class MTextCodecUTF8 final : public MTextCodec
{
public:
    MString Name() const override { return "utf8"; }
    MString Decode(const void* data, int64_t size) const override { return MTextFromUTF8(data, size); }
    MBuffer Encode(MTextRef text, bool terminator) const override { return MTextToUTF8(text, terminator); }
    bool ReadLine(MStreamBuffer& reader, MString& line) const override
    {
        // The decoder lives for one line only. That loses nothing, because a line ends on a single
        // complete character; a sequence cut off by the end of the data is dropped.
        Utf8Decoder decoder;
        char16_t pending[2];
        int32_t pendingCount = 0, pendingAt = 0;
        return ReadLineFrame(line, [&]() -> int32_t {
            // One byte may complete two characters, but the frame takes one per call, so the
            // second half of a pair waits here.
            if (pendingAt < pendingCount)
                return pending[pendingAt++];
            const int32_t byte = reader.NextByte();
            if (byte < 0)
                return -1;
            pendingCount = decoder.Feed(uint8_t(byte), pending);
            pendingAt = 0;
            // In the middle of a sequence the frame is told to ask again, not that the data ended.
            if (pendingCount == 0)
                return -2;
            return pending[pendingAt++];
        });
    }
    void Write(MStreamBuffer& writer, MTextRef text) const override
    {
        EncodeUtf8(text, [&writer](uint8_t b) { writer.PutByte(b); });
    }
};

// ---- UTF-16 little-endian ----

class MTextCodecUTF16 final : public MTextCodec
{
public:
    MString Name() const override { return "utf16"; }
    MString Decode(const void* data, int64_t size) const override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // An odd last byte is not part of any unit and is ignored.
        const int64_t units = size / 2;
        int64_t n = 0;
        // Both bytes must be zero to end the text: a character such as U+0100 has a zero low byte.
        while (n < units && (bytes[2 * n] | bytes[2 * n + 1]))
            ++n;
        TextBuilder text(n);
        // Putting units together from bytes works for unaligned data and does not depend on the
        // byte order of the machine.
        for (int64_t i = 0; i < n; ++i)
            text.Add(char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        return text.Take();
    }
    MBuffer Encode(MTextRef text, bool terminator) const override
    {
        const int64_t units = int64_t(text.Length()) + (terminator ? 1 : 0);
        MBuffer buffer = MBuffer::Allocate(units * 2);
        uint8_t* out = buffer.GetData();
        for (int32_t i = 0; i < text.Length(); ++i)
        {
            out[2 * i] = uint8_t(text[i]);
            out[2 * i + 1] = uint8_t(text[i] >> 8);
        }
        // The terminator is a whole unit, hence two zero bytes.
        if (terminator)
            out[2 * text.Length()] = out[2 * text.Length() + 1] = 0;
        return buffer;
    }
    // Reads from the stream itself, so it has to run before an MStreamBuffer on that stream reads
    // ahead and takes the mark into its buffer.
    void ReadHeader(MStream& stream) const override
    {
        uint8_t mark[2];
        for (uint8_t& byte : mark)
            if (stream.Read(&byte, 1) != 1)
                MStream::ThrowReadError();
        if (mark[0] != 0xFF || mark[1] != 0xFE)
            throw MException(MString(), "Invalid UTF8 header.", MException::General);
    }
    void WriteHeader(MStream& stream) const override
    {
        // U+FEFF with the low byte first, the same two bytes that ReadHeader demands.
        const uint8_t mark[2] = {0xFF, 0xFE};
        stream.Write(&mark[0], 1);
        stream.Write(&mark[1], 1);
    }
    bool ReadLine(MStreamBuffer& reader, MString& line) const override
    {
        return ReadLineFrame(line, [&reader] { return reader.NextUnit(); });
    }
    void Write(MStreamBuffer& writer, MTextRef text) const override
    {
        for (int32_t i = 0; i < text.Length(); ++i)
            writer.PutUnit(text[i]);
    }
};

// ---- code pages ----

class MTextCodecCodePage final : public MTextCodec
{
public:
    // Has to be called before any other method, since they all use the page; CodePageCodecs does
    // this before it hands the table out.
    void Bind(MCodePage* page) { m_page = page; }
    MString Name() const override { return MString::FromCString(m_page->Data().names[0]); }
    MString Decode(const void* data, int64_t size) const override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        int64_t n = 0;
        while (n < size && bytes[n])
            ++n;
        TextBuilder text(n);
        for (int64_t i = 0; i < n; ++i)
            text.Add(m_page->Decode(bytes[i]));
        return text.Take();
    }
    MBuffer Encode(MTextRef text, bool terminator) const override
    {
        // One byte per character at most, plus the terminator, which is reserved whether wanted or
        // not; ShrinkTo removes the excess.
        MBuffer buffer = MBuffer::Allocate(int64_t(text.Length()) + 1);
        uint8_t* out = buffer.GetData();
        int64_t n = 0;
        // n moves on only when the page holds the character, so others are left out and the result
        // may be shorter than the text.
        for (int32_t i = 0; i < text.Length(); ++i)
            if (m_page->Encode(text[i], out[n]))
                ++n;
        if (terminator)
            out[n++] = 0;
        return ShrinkTo(buffer, n);
    }
    bool ReadLine(MStreamBuffer& reader, MString& line) const override
    {
        return ReadLineFrame(line, [this, &reader]() -> int32_t {
            const int32_t byte = reader.NextByte();
            // A decoded character is never negative, so only the end of the data can stop the
            // frame this way.
            return byte < 0 ? -1 : int32_t(m_page->Decode(uint8_t(byte)));
        });
    }
    void Write(MStreamBuffer& writer, MTextRef text) const override
    {
        for (int32_t i = 0; i < text.Length(); ++i)
        {
            uint8_t byte;
            if (m_page->Encode(text[i], byte))
                writer.PutByte(byte);
        }
    }

private:
    MCodePage* m_page = nullptr;
};

MTextCodecCodePage* CodePageCodecs()
{
    // The language runs this initialiser once even when several threads arrive together, so each
    // caller sees a fully bound table.
    static MTextCodecCodePage* codecs = [] {
        static MTextCodecCodePage table[kCodePageCount];
        for (int32_t i = 0; i < kCodePageCount; ++i)
            table[i].Bind(&MCodePage::Get(i));
        return table;
    }();
    return codecs;
}

// The code-page name table: every alias to its page's index, built on first lookup.
struct NameTable
{
    MStringCountMap map;
    // Set after the map is complete; lookups that see it set read the map without the lock.
    std::atomic<bool> built{false};
    std::mutex lock;
};

NameTable& Names()
{
    static constinit MLastingObject<NameTable> table; // codecs may run late during exit
    return table.Get([] { return new NameTable; });
}

// These classes add no fields of their own, so one constant object of each serves all callers.
const MTextCodecASCII g_ascii;
const MTextCodecUTF8 g_utf8;
const MTextCodecUTF16 g_utf16;

} // namespace

// ---- the interface ----

void MTextCodec::ReadHeader(MStream&) const
{}

// Writing no mark is the default; of the codecs here only UTF-16 overrides the two header methods.
void MTextCodec::WriteHeader(MStream&) const
{}

void MTextCodec::WriteLine(MStreamBuffer& writer, MTextRef text) const
{
    // The line feed passes through the codec with the text and gets the right width: one byte in
    // UTF-8, 0x0A 0x00 in UTF-16.
    MString copy = MString::FromText(text);
    copy.Append("\n");
    Write(writer, copy);
}

const MTextCodec& MTextCodec::ASCII()
{
    return g_ascii;
}

const MTextCodec& MTextCodec::UTF8()
{
    return g_utf8;
}

const MTextCodec& MTextCodec::UTF16()
{
    return g_utf16;
}

const MTextCodec& MTextCodec::CodePage(int32_t index)
{
    // The index is not checked; it must lie in 0 to kCodePageCount - 1.
    return CodePageCodecs()[index];
}

const MTextCodec& MTextCodec::FindByName(MTextRef name)
{
    if (name.Length() == 0)
        return g_ascii;
    // The Unicode names are settled before the alias table is touched, so asking for them never
    // builds it.
    if (CompareNoCase(name, "utf8") == 0 || CompareNoCase(name, "utf-8") == 0)
        return g_utf8;
    if (CompareNoCase(name, "utf16") == 0 || CompareNoCase(name, "utf-16") == 0)
        return g_utf16;

    NameTable& names = Names();
    if (!names.built.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> guard(names.lock);
        // Checked again under the lock, because another thread may have built the table while this
        // one waited.
        if (!names.built.load(std::memory_order_relaxed))
        {
            for (int32_t i = 0; i < kCodePageCount; ++i)
                for (const char* alias : kCodePageData[i].names)
                    if (alias)
                        names.map.Insert(MString::FromCString(alias), i);
            // The release store comes after the last insertion; a reader that sees true also sees
            // the whole map.
            names.built.store(true, std::memory_order_release);
        }
    }
    if (const int32_t* index = names.map.Find(name))
        return CodePageCodecs()[*index];

    MString message = "No codec found for encoding ";
    message.Append(name);
    message.Append(".");
    throw MException(MString(), message, MException::General);
}

void MTextCodec::ReleaseTables()
{
    NameTable& names = Names();
    {
        std::lock_guard<std::mutex> guard(names.lock);
        // With the flag down, a later FindByName builds the table again. A lookup already past its
        // flag check holds no lock, so no other thread may be using codec names or code-page
        // encoding during this call.
        names.built.store(false, std::memory_order_release);
        names.map.Clear(true);
    }
    for (int32_t i = 0; i < kCodePageCount; ++i)
        MCodePage::Get(i).ReleaseReverse();
}

// ---- general conversions ----

MBuffer MTextToLatin1(MTextRef text, bool terminator)
{
    // One byte per character, so the size is exact and no shrinking is needed.
    MBuffer buffer = MBuffer::Allocate(int64_t(text.Length()) + (terminator ? 1 : 0));
    uint8_t* out = buffer.GetData();
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        // Characters below 256 are their own byte; higher ones go through FoldAccentChar, and the
        // low byte of its result is stored.
        out[i] = uint8_t(c < 256 ? c : FoldAccentChar(c));
    }
    if (terminator)
        out[text.Length()] = 0;
    return buffer;
}

MBuffer MTextToUTF8(MTextRef text, bool terminator)
{
    // Three bytes per character are enough for the worst case: a surrogate pair takes four bytes,
    // but is two characters. The extra byte is for the terminator.
    MBuffer buffer = MBuffer::Allocate(int64_t(text.Length()) * 3 + 1);
    uint8_t* out = buffer.GetData();
    int64_t n = 0;
    EncodeUtf8(text, [out, &n](uint8_t b) { out[n++] = b; });
    if (terminator)
        out[n++] = 0;
    return ShrinkTo(buffer, n);
}

MString MTextFromUTF8(const void* data, int64_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A byte gives at most one character; four bytes at most two.
    TextBuilder text(size);
    Utf8Decoder decoder;
    char16_t out[2];
    for (int64_t i = 0; i < size; ++i)
    {
        // A zero byte ends the text only between sequences; inside one it goes to the decoder,
        // which treats it as a broken sequence.
        if (bytes[i] == 0 && decoder.need == 0)
            break;
        const int32_t produced = decoder.Feed(bytes[i], out);
        for (int32_t k = 0; k < produced; ++k)
            text.Add(out[k]);
    }
    return text.Take();
}

// ---- the text's own forms ----

template <int N> MBuffer MStringN<N>::ToLatin1(bool withTerminator) const
{
    return MTextToLatin1(*this, withTerminator);
}

template <int N> MBuffer MStringN<N>::ToUTF8(bool withTerminator) const
{
    return MTextToUTF8(*this, withTerminator);
}

template <int N> void MStringN<N>::WriteToStream(MStream& stream) const
{
    // The count is read back as a signed 16-bit number: a longer text would come back
    // with a negative count and everything after it misread.
    // One form however the text was made: a literal's bytes are characters 0 to 255, so only
    // an all-ASCII literal is its own UTF-8.
    bool ascii = m_mode == ModeLiteral;
    // Stops at the first byte from 0x80 up. Such a literal needs real encoding: the byte 0xE9
    // becomes 0xC3 0xA9.
    for (int32_t i = 0; ascii && i < m_length; ++i)
        ascii = static_cast<unsigned char>(m_literal[i]) < 0x80;
    // An all-ASCII literal is borrowed without a copy; other texts are encoded without a
    // terminator, since the count marks the end.
    const MBuffer utf8 = ascii ? MBuffer::Borrow(m_literal, m_length) : ToUTF8(false);
    // Checked before anything is written, so a text that is too long leaves the stream untouched.
    if (utf8.GetSize() > kMaxStreamBytes)
        throw MException(MString(), "Text too long for its stream form.", 0);
    const uint16_t count = static_cast<uint16_t>(utf8.GetSize());
    // The count is in bytes, not characters, low byte first: 300 bytes give 0x2C 0x01. An empty
    // text is these two bytes alone, both zero.
    const uint8_t header[2] = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
    stream.Write(header, 2);
    if (count > 0)
        stream.Write(utf8.GetData(), count);
}

// The template bodies above are visible only here, so each string size in use needs its three
// instantiations in this list, or the program will not link.
template MBuffer MStringN<60>::ToLatin1(bool) const;
template MBuffer MStringN<24>::ToLatin1(bool) const;
template MBuffer MStringN<4>::ToLatin1(bool) const;
template MBuffer MStringN<60>::ToUTF8(bool) const;
template MBuffer MStringN<24>::ToUTF8(bool) const;
template MBuffer MStringN<4>::ToUTF8(bool) const;
template void MStringN<60>::WriteToStream(MStream&) const;
template void MStringN<24>::WriteToStream(MStream&) const;
template void MStringN<4>::WriteToStream(MStream&) const;
