#pragma once

// The text type of the whole system: copy-on-write UTF-16 texts with inline room.
//
// MStringN<N> keeps a text in one of three modes:
//   0  a borrowed 8-bit literal (never copied until changed; byte b is character b),
//   1  up to N - 1 16-bit characters inside the value itself,
//   2  16-bit characters in a heap block shared by an atomic reference count.
// MString, MString24 and MString4 are the three instances. No member points into the value
// itself, so values may be moved between addresses by copying their bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

class MBuffer;
class MStream;
class MStringArray;
template <int N> class MStringN;

using MString = MStringN<60>;
using MString24 = MStringN<24>;
using MString4 = MStringN<4>;

// Length of a NUL-terminated 8-bit text; usable in constant expressions.
constexpr int32_t MTextLength(const char* text)
{
    int32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// A read-only view of a zero-terminated text of either width. Operations take their other
// texts through it, so texts of every instance and plain literals are accepted alike.
class MTextRef
{
public:
    template <int N> MTextRef(const MStringN<N>& text);
    template <std::size_t K>
    MTextRef(const char (&literal)[K]) : m_data(literal), m_length(MTextLength(literal)), m_wide(false)
    {}
    // A 16-bit text; text[length] must be 0.
    MTextRef(const char16_t* text, int32_t length) : m_data(text), m_length(length), m_wide(true) {}
    // An 8-bit text; text[length] must be 0.
    static MTextRef Narrow(const char* text, int32_t length) { return MTextRef(text, length, false); }

    int32_t Length() const { return m_length; }
    bool IsWide() const { return m_wide; }
    const char* NarrowData() const { return static_cast<const char*>(m_data); }
    const char16_t* WideData() const { return static_cast<const char16_t*>(m_data); }
    const void* Data() const { return m_data; }
    // Character i (0 <= i <= length); a byte reads as the character with the same code.
    char16_t operator[](int32_t i) const
    {
        return m_wide ? WideData()[i] : char16_t(static_cast<unsigned char>(NarrowData()[i]));
    }

private:
    MTextRef(const void* data, int32_t length, bool wide) : m_data(data), m_length(length), m_wide(wide) {}
    const void* m_data;
    int32_t m_length;
    bool m_wide;
};

// Character filter kept by text entry fields; the four shared filters are below.
class MCharFilter
{
public:
    virtual bool Accept(char16_t c) const = 0;
    virtual uint8_t Kind() const = 0;

protected:
    ~MCharFilter() = default;
};

extern const MCharFilter& MFilterAllChars;     // every character, kind 23
extern const MCharFilter& MFilterAlphanumeric; // 0-9 A-Z a-z, kind 3
extern const MCharFilter& MFilterInteger;      // 0-9 and "-", kind 2
extern const MCharFilter& MFilterDecimal;      // 0-9 "," "-" ".", kind 6

template <int N> class MStringN
{
    static_assert(N >= 4, "the inline room must hold at least a pointer");
    template <int> friend class MStringN;

public:
    enum Mode : int32_t
    {
        ModeLiteral = 0,
        ModeInline = 1,
        ModeHeap = 2,
    };
    static constexpr int32_t InlineRoom = N; // characters, terminator included

    MStringN() noexcept : m_length(0), m_mode(ModeLiteral), m_literal(EmptyLiteral()) {}
    // Borrows the literal; it must outlive the value.
    template <std::size_t K>
    MStringN(const char (&literal)[K]) noexcept
        : m_length(MTextLength(literal)), m_mode(ModeLiteral), m_literal(literal)
    {}
    // A writable char array is a buffer, not a literal: its text is copied.
    template <std::size_t K> MStringN(char (&buffer)[K]) : MStringN(FromCString(buffer)) {}
    MStringN(const MStringN& other)
    {
        // A short inline text of a small instance is copied as the whole value: a few moves.
        if (N <= 24 && other.m_mode == ModeInline)
            std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(MStringN));
        else
            InitCopy(other.m_length, other.m_mode, other.RawData());
    }
    template <int M> MStringN(const MStringN<M>& other)
    {
        InitCopy(other.m_length, other.m_mode, other.RawData());
    }
    MStringN(MStringN&& other) noexcept;
    ~MStringN()
    {
        if (m_mode == ModeHeap)
            ReleaseBlock();
    }

    MStringN& operator=(const MStringN& other)
    {
        Assign(other);
        return *this;
    }
    template <int M> MStringN& operator=(const MStringN<M>& other)
    {
        Assign(other);
        return *this;
    }
    MStringN& operator=(MStringN&& other) noexcept;
    template <std::size_t K> MStringN& operator=(const char (&literal)[K])
    {
        SetLiteral(literal);
        return *this;
    }
    template <std::size_t K> MStringN& operator=(char (&buffer)[K]) { return *this = FromCString(buffer); }

    // Copy rules of the family: literals stay borrowed, short texts go inline, long heap
    // texts are shared. Assigning a value to itself keeps it.
    template <int M> void Assign(const MStringN<M>& other)
    {
        if (static_cast<const void*>(&other) == static_cast<const void*>(this))
            return;
        AssignCopy(other.m_length, other.m_mode, other.RawData());
    }
    static MStringN FromString4(const MStringN<4>& other) { return MStringN(other); }

    // Borrows a NUL-terminated 8-bit text that outlives the value (a literal).
    void SetLiteral(const char* literal);
    static MStringN Literal(const char* literal);
    // Copies and widens an 8-bit text; each byte becomes the character with its code.
    static MStringN FromCString(const char* text);
    void AssignAscii(const char* text);
    // Copies length UTF-16 code units.
    static MStringN FromUTF16(const char16_t* text, int32_t length);
    static MStringN FromText(MTextRef text);

    int32_t Length() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    int32_t GetMode() const { return m_mode; }
    bool IsWide() const { return m_mode != ModeLiteral; }
    // Character i, 0 <= i <= length (the terminator reads as 0).
    char16_t operator[](int32_t i) const
    {
        return m_mode == ModeLiteral ? char16_t(static_cast<unsigned char>(m_literal[i])) : Chars()[i];
    }
    // The borrowed literal (mode 0), else null.
    const char* GetLiteral() const { return m_mode == ModeLiteral ? m_literal : nullptr; }
    // The 16-bit characters (modes 1 and 2), else null.
    const char16_t* GetBuffer() const { return m_mode == ModeLiteral ? nullptr : Chars(); }
    const void* RawData() const
    {
        return m_mode == ModeLiteral ? static_cast<const void*>(m_literal)
                                     : static_cast<const void*>(Chars());
    }
    // Reference count and byte size of the heap block (0 when the text has none).
    int32_t GetRefCount() const;
    int32_t GetBlockSize() const;

    // Gives the value 16-bit storage that nobody else shares and returns it.
    char16_t* MakeWritable();
    // MakeWritable with room for n characters and the terminator; the caller writes the
    // characters and then calls SetLength.
    char16_t* Reserve(int32_t n);
    // Sets the length of a writable text and stores its terminator.
    void SetLength(int32_t n);

    // Exact equality of the characters (a literal equals the 16-bit text of the same codes).
    bool Equals(MTextRef other) const;
    template <int M> bool operator==(const MStringN<M>& other) const { return Equals(other); }
    template <std::size_t K> bool operator==(const char (&literal)[K]) const { return Equals(literal); }

    // Cutting, changing and searching.
    MStringN Mid(int32_t start, int32_t count) const;
    void Remove(int32_t position, int32_t count);
    void Replace(int32_t position, int32_t count, MTextRef text);
    int32_t ReplaceChar(char16_t from, char16_t to);
    int32_t ReplaceAll(char16_t c, MTextRef text);
    void Append(MTextRef other);
    void MakeLower();
    void TrimLeft();
    void TrimRight();
    void TrimLeftSpacesAndDigits();
    void TrimRightSpacesAndDigits();
    void RemoveWhitespace();
    void RemoveControlChars();
    void KeepIf(const MCharFilter& filter);
    void KeepAlphanumeric();
    // The first position from start at which needle occurs (a negative start throws); the
    // reverse forms give the last position at or before start, a start beyond the text
    // searching from its end. -1 when there is none or needle is empty.
    int32_t Find(MTextRef needle, int32_t start) const;
    int32_t ReverseFind(MTextRef needle, int32_t start) const;
    int32_t FindNoCase(MTextRef needle, int32_t start) const;
    int32_t ReverseFindNoCase(MTextRef needle, int32_t start) const;
    static MStringN JoinWithDash(const MStringN& first, const MStringN& second);
    // Appends the fields between separators to the array (include core/text/MStringArray.h);
    // empty is appended for each empty field. SplitAtWhitespace splits at codes 0 to 32.
    void Split(char16_t separator, MStringArray& array, const MString& empty) const;
    void SplitAtWhitespace(MStringArray& array, const MString& empty) const;
    // Appends the words: maximal runs of ASCII letters and digits, anything else separating.
    // With joinNumbers, a run of digits that follows a word and is not directly followed by a
    // letter joins that word after one blank ("Band 2 Gain" gives "Band 2" and "Gain").
    void SplitWords(MStringArray& array, bool joinNumbers) const;

    // Accents.
    static char16_t FoldAccentChar(char16_t c);
    void RemoveAccents();
    // Compares count characters from start with other from otherStart, ignoring ASCII case
    // and accents; starts are cut to their texts.
    int32_t CompareNoCase(int32_t start, MTextRef other, int32_t otherStart, int32_t count) const;

    // Number texts, written and read as in the "C" locale whatever locale the process set.
    // FromInteger: base 2 to 16, width 0 to 62 digits padded with fill, "-" before the fill.
    // FromDouble: digits 0 rounds half to even to a 32-bit integer; 1 to 9 is fixed notation
    // with that many decimals (magnitudes below 1e-6 written as zero); 10 to 99 is general
    // notation with that many significant digits. Arguments outside these ranges throw.
    static MStringN FromInteger(int64_t value, int8_t base, int8_t width, char16_t fill);
    static MStringN FromDouble(double value, int8_t digits);
    // Reads a leading number as atof does in the "C" locale; a comma counts as the decimal
    // point; no number gives 0. "nan", "inf" and overflowing exponents give non-finite
    // values, so callers that must not take them test with std::isfinite.
    double ToDouble() const;

    // Byte forms (include core/memory/MBuffer.h to call them). ToBytes: a literal lends its own
    // bytes; a 16-bit text gives one byte per character, characters from 256 up folded and
    // cut to their low 8 bits. ToUTF16Buffer: a 16-bit text lends its own characters; a
    // literal is widened into a new block. Lent buffers live only as long as the unchanged text.
    MBuffer ToBytes(bool withTerminator) const;
    MBuffer ToUTF16Buffer(bool withTerminator) const;
    // The general conversions to bytes: the ASCII encoder (characters from 256 up folded and
    // cut to 8 bits) and the UTF-8 encoder of the text codecs; a new block each time.
    MBuffer ToLatin1(bool withTerminator) const;
    MBuffer ToUTF8(bool withTerminator) const;
    // The stream form: a 16-bit little-endian byte count, then the UTF-8 form of the text,
    // without terminator, the same however the text was made. A byte form longer than kMaxStreamBytes
    // has no stream form: it throws before anything is written.
    static constexpr int32_t kMaxStreamBytes = 32767;
    void WriteToStream(MStream& stream) const;

private:
    static const char* EmptyLiteral();
    const char16_t* Chars() const { return m_mode == ModeInline ? m_inline : m_heap; }
    char16_t* Chars() { return m_mode == ModeInline ? m_inline : m_heap; }
    void InitCopy(int32_t length, int32_t mode, const void* data);
    void AssignCopy(int32_t length, int32_t mode, const void* data);
    void InitText(MTextRef text, int32_t from, int32_t count);
    void ReleaseBlock();
    void Release();
    bool Overlaps(MTextRef text) const;
    template <class Pred> void RemoveWhere(Pred pred);
    template <class Pred> void TrimLeftWhere(Pred pred);
    template <class Pred> void TrimRightWhere(Pred pred);

    int32_t m_length;
    int32_t m_mode;
    union {
        const char* m_literal;
        char16_t m_inline[N];
        char16_t* m_heap;
    };
};

template <int N>
MTextRef::MTextRef(const MStringN<N>& text)
    : m_data(text.RawData()), m_length(text.Length()), m_wide(text.IsWide())
{}

extern template class MStringN<60>;
extern template class MStringN<24>;
extern template class MStringN<4>;

// Accent folding: the base character of a composed character (é -> e); characters below
// 192 and those without a decomposition are returned unchanged.
char16_t FoldAccentChar(char16_t c);

// Rounds to the nearest integer, ties to even; NaN and values outside the signed 32-bit
// range give -2147483648.
int32_t MRoundToInt32(double value);

// Comparisons of at most n characters; 0 when equal, else the sign gives the order.
// Accents never count; CompareNoCase also ignores the case of A-Z.
int32_t CompareNoCase(MTextRef first, MTextRef second, int32_t n = 2147483647);
int32_t CompareNoAccent(MTextRef first, MTextRef second, int32_t n = 2147483647);
// Natural order: runs of digits (and "+"/"-") are compared by value where a number can begin
// (at the start and after a blank or control character). The stored orders files rely on use it.
int32_t NaturalCompare(MTextRef first, MTextRef second, int32_t n = 2147483647);
// Natural order of names as lists show them: as NaturalCompare, and a run of digits met in
// both texts at the same place also counts by its value, so "b9" comes before "b10".
int32_t NaturalCompareShown(MTextRef first, MTextRef second, int32_t n = 2147483647);

// The key hash of names: one-at-a-time over the 16-bit codes with A-Z lowered.
uint32_t HashNoCase(MTextRef text);

// The steps of the one-at-a-time key hash, shared by the run-time and constant forms.
constexpr uint32_t HashNoCaseStep(uint32_t h, uint32_t c)
{
    if (c - 'A' < 26u)
        c += 32;
    h += c;
    h += h << 10;
    return h ^ (h >> 6);
}
constexpr uint32_t HashNoCaseFinish(uint32_t h)
{
    h += h << 3;
    h ^= h >> 11;
    return h + (h << 15);
}

// The same hash of an ASCII literal in a constant expression, for keys written as constants.
constexpr uint32_t HashNoCaseConst(const char* text)
{
    uint32_t h = 0;
    for (; *text; ++text)
        h = HashNoCaseStep(h, static_cast<unsigned char>(*text));
    return HashNoCaseFinish(h);
}
