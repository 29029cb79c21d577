#include "core/text/MString.h"

#include "core/errors/MException.h"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace
{
const char g_emptyText = 0;

// Heap block: int32 size in bytes, int32 reference count, then the characters.
constexpr int32_t kHeaderBytes = 8;
// Keeps 2 x n + 10 rounded up to a power of two a positive 32-bit size.
constexpr int32_t kMaxLength = ((1 << 30) - 10) / 2;

int32_t* HeaderOf(const char16_t* chars)
{
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(const_cast<char16_t*>(chars)) - kHeaderBytes);
}

std::atomic_ref<int32_t> RefCountOf(const char16_t* chars)
{
    return std::atomic_ref<int32_t>(HeaderOf(chars)[1]);
}

[[noreturn]] void RaiseOutOfMemory()
{
    throw MException(MString(), "Out of memory.", 0);
}

int32_t BlockSizeFor(int32_t n)
{
    if (n < 0 || n > kMaxLength)
        RaiseOutOfMemory();
    return static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(2 * n + 10)));
}

char16_t* NewBlock(int32_t n)
{
    const int32_t size = BlockSizeFor(n);
    auto* header = static_cast<int32_t*>(std::malloc(size));
    if (!header)
        RaiseOutOfMemory();
    header[0] = size;
    header[1] = 1; // set before the block is published to anyone
    return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(header) + kHeaderBytes);
}

// Grows a block of which the caller is the sole owner.
char16_t* GrowBlock(char16_t* chars, int32_t n)
{
    const int32_t size = BlockSizeFor(n);
    int32_t* header = HeaderOf(chars);
    if (header[0] >= size)
        return chars;
    auto* grown = static_cast<int32_t*>(std::realloc(header, size));
    if (!grown)
        RaiseOutOfMemory();
    grown[0] = size;
    return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(grown) + kHeaderBytes);
}

void ReleaseSharedBlock(const char16_t* chars)
{
    if (RefCountOf(chars).fetch_sub(1, std::memory_order_acq_rel) == 1)
        std::free(HeaderOf(chars));
}

void AddRef(const char16_t* chars)
{
    RefCountOf(chars).fetch_add(1, std::memory_order_relaxed);
}

bool IsSoleOwner(const char16_t* chars)
{
    return RefCountOf(chars).load(std::memory_order_acquire) == 1;
}

void CopyText(char16_t* dst, MTextRef src, int32_t from, int32_t count)
{
    if (count <= 0)
        return;
    if (src.IsWide())
    {
        std::memmove(dst, src.WideData() + from, size_t(count) * 2);
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(src.NarrowData()) + from;
    for (int32_t i = 0; i < count; ++i)
        dst[i] = bytes[i];
}

inline char16_t LowerAscii(char16_t c)
{
    return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
}

inline bool IsSpace(char16_t c)
{
    return c <= 32;
}

inline bool IsSpaceOrDigit(char16_t c)
{
    return c <= 32 || (c >= '0' && c <= '9');
}

inline bool IsAlphanumeric(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct AllCharsFilter final : MCharFilter
{
    bool Accept(char16_t) const override { return true; }
    uint8_t Kind() const override { return 23; }
};
struct AlphanumericFilter final : MCharFilter
{
    bool Accept(char16_t c) const override { return IsAlphanumeric(c); }
    uint8_t Kind() const override { return 3; }
};
struct IntegerFilter final : MCharFilter
{
    bool Accept(char16_t c) const override { return (c >= '0' && c <= '9') || c == '-'; }
    uint8_t Kind() const override { return 2; }
};
struct DecimalFilter final : MCharFilter
{
    bool Accept(char16_t c) const override
    {
        return (c >= '0' && c <= '9') || c == ',' || c == '-' || c == '.';
    }
    uint8_t Kind() const override { return 6; }
};
const AllCharsFilter g_allChars;
const AlphanumericFilter g_alphanumeric;
const IntegerFilter g_integer;
const DecimalFilter g_decimal;
} // namespace

const MCharFilter& MFilterAllChars = g_allChars;
const MCharFilter& MFilterAlphanumeric = g_alphanumeric;
const MCharFilter& MFilterInteger = g_integer;
const MCharFilter& MFilterDecimal = g_decimal;

// ---------------------------------------------------------------------------------------------
// Storage

template <int N> const char* MStringN<N>::EmptyLiteral()
{
    return &g_emptyText;
}

template <int N> void MStringN<N>::ReleaseBlock()
{
    ReleaseSharedBlock(m_heap);
}

template <int N> void MStringN<N>::Release()
{
    if (m_mode == ModeHeap)
        ReleaseSharedBlock(m_heap);
    m_length = 0;
    m_mode = ModeLiteral;
    m_literal = &g_emptyText;
}

template <int N> void MStringN<N>::InitCopy(int32_t length, int32_t mode, const void* data)
{
    m_length = length;
    if (mode == ModeLiteral)
    {
        m_mode = ModeLiteral;
        m_literal = static_cast<const char*>(data);
        return;
    }
    const auto* chars = static_cast<const char16_t*>(data);
    if (length <= N - 1)
    {
        m_mode = ModeInline;
        std::memcpy(m_inline, chars, size_t(length + 1) * 2);
    }
    else if (mode == ModeHeap)
    {
        AddRef(chars);
        m_mode = ModeHeap;
        m_heap = const_cast<char16_t*>(chars);
    }
    else
    {
        // An inline text of a wider instance that does not fit this one.
        m_mode = ModeLiteral; // stays valid should the allocation throw
        m_literal = &g_emptyText;
        char16_t* block = NewBlock(length);
        std::memcpy(block, chars, size_t(length + 1) * 2);
        m_mode = ModeHeap;
        m_heap = block;
    }
}

template <int N> void MStringN<N>::AssignCopy(int32_t length, int32_t mode, const void* data)
{
    if (mode == ModeHeap && m_mode == ModeHeap && data == m_heap)
        return; // the same shared block already
    // Take the new text before letting go of the old one: the source may share our block.
    MStringN copy;
    copy.InitCopy(length, mode, data);
    *this = static_cast<MStringN&&>(copy);
}

template <int N> MStringN<N>::MStringN(MStringN&& other) noexcept
{
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(MStringN));
    other.m_length = 0;
    other.m_mode = ModeLiteral;
    other.m_literal = &g_emptyText;
}

template <int N> MStringN<N>& MStringN<N>::operator=(MStringN&& other) noexcept
{
    if (&other != this)
    {
        if (m_mode == ModeHeap)
            ReleaseSharedBlock(m_heap);
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(MStringN));
        other.m_length = 0;
        other.m_mode = ModeLiteral;
        other.m_literal = &g_emptyText;
    }
    return *this;
}

template <int N> void MStringN<N>::SetLiteral(const char* literal)
{
    Release();
    m_literal = literal ? literal : &g_emptyText;
    m_length = MTextLength(m_literal);
}

template <int N> MStringN<N> MStringN<N>::Literal(const char* literal)
{
    MStringN s;
    s.SetLiteral(literal);
    return s;
}

template <int N> void MStringN<N>::InitText(MTextRef text, int32_t from, int32_t count)
{
    // Starts from the empty literal.
    if (count <= 0)
        return;
    if (count <= N - 1)
    {
        CopyText(m_inline, text, from, count);
        m_inline[count] = 0;
        m_mode = ModeInline;
    }
    else
    {
        char16_t* block = NewBlock(count);
        CopyText(block, text, from, count);
        block[count] = 0;
        m_heap = block;
        m_mode = ModeHeap;
    }
    m_length = count;
}

template <int N> MStringN<N> MStringN<N>::FromCString(const char* text)
{
    MStringN s;
    if (text)
        s.InitText(MTextRef::Narrow(text, MTextLength(text)), 0, MTextLength(text));
    return s;
}

template <int N> void MStringN<N>::AssignAscii(const char* text)
{
    *this = FromCString(text);
}

template <int N> MStringN<N> MStringN<N>::FromUTF16(const char16_t* text, int32_t length)
{
    MStringN s;
    if (text && length > 0)
    {
        // The source need not be terminated: copy by count.
        s.Reserve(length);
        std::memcpy(s.Chars(), text, size_t(length) * 2);
        s.SetLength(length);
    }
    return s;
}

template <int N> MStringN<N> MStringN<N>::FromText(MTextRef text)
{
    MStringN s;
    s.InitText(text, 0, text.Length());
    return s;
}

template <int N> int32_t MStringN<N>::GetRefCount() const
{
    return m_mode == ModeHeap ? RefCountOf(m_heap).load(std::memory_order_relaxed) : 0;
}

template <int N> int32_t MStringN<N>::GetBlockSize() const
{
    return m_mode == ModeHeap ? HeaderOf(m_heap)[0] : 0;
}

template <int N> char16_t* MStringN<N>::MakeWritable()
{
    if (m_mode == ModeInline || (m_mode == ModeHeap && IsSoleOwner(m_heap)))
        return Chars();
    MStringN own;
    own.InitText(*this, 0, m_length);
    if (m_length == 0)
    {
        own.m_mode = ModeInline;
        own.m_inline[0] = 0;
    }
    *this = static_cast<MStringN&&>(own);
    return Chars();
}

template <int N> char16_t* MStringN<N>::Reserve(int32_t n)
{
    if (n < m_length)
        n = m_length;
    if (m_mode == ModeInline)
    {
        if (n > N - 1)
        {
            char16_t* block = NewBlock(n);
            std::memcpy(block, m_inline, size_t(m_length + 1) * 2);
            m_heap = block;
            m_mode = ModeHeap;
        }
        return Chars();
    }
    if (m_mode == ModeHeap && IsSoleOwner(m_heap))
    {
        m_heap = GrowBlock(m_heap, n);
        return m_heap;
    }
    // A literal or a shared block: new storage of our own for n characters.
    MStringN own;
    if (n <= N - 1)
    {
        own.m_mode = ModeInline;
        CopyText(own.m_inline, *this, 0, m_length);
        own.m_inline[m_length] = 0;
    }
    else
    {
        char16_t* block = NewBlock(n);
        own.m_heap = block;
        own.m_mode = ModeHeap;
        CopyText(block, *this, 0, m_length);
        block[m_length] = 0;
    }
    own.m_length = m_length;
    *this = static_cast<MStringN&&>(own);
    return Chars();
}

template <int N> void MStringN<N>::SetLength(int32_t n)
{
    if (n == 0 && m_mode == ModeLiteral)
        return;
    char16_t* chars = MakeWritable();
    m_length = n;
    chars[n] = 0;
}

template <int N> bool MStringN<N>::Overlaps(MTextRef text) const
{
    if (!text.IsWide() || m_mode == ModeLiteral)
        return false;
    const char16_t* own = Chars();
    const char16_t* other = text.WideData();
    return other + text.Length() >= own && other <= own + m_length;
}

template <int N> bool MStringN<N>::Equals(MTextRef other) const
{
    if (other.Length() != m_length)
        return false;
    const MTextRef self(*this);
    if (self.IsWide() && other.IsWide())
        return std::memcmp(self.WideData(), other.WideData(), size_t(m_length) * 2) == 0;
    for (int32_t i = 0; i < m_length; ++i)
        if (self[i] != other[i])
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Operations

template <int N> MStringN<N> MStringN<N>::Mid(int32_t start, int32_t count) const
{
    if (start < 0)
        start = 0;
    if (start >= m_length || count < 1)
        return MStringN();
    if (count > m_length - start)
        count = m_length - start;
    if (start == 0 && count == m_length)
        return *this;
    MStringN s;
    s.InitText(*this, start, count);
    return s;
}

template <int N> void MStringN<N>::Remove(int32_t position, int32_t count)
{
    if (position < 0 || position >= m_length)
        return;
    if (count > m_length - position)
        count = m_length - position;
    if (count < 1)
        return;
    char16_t* chars = MakeWritable();
    std::memmove(chars + position, chars + position + count, size_t(m_length - position - count + 1) * 2);
    m_length -= count;
}

template <int N> void MStringN<N>::Replace(int32_t position, int32_t count, MTextRef text)
{
    if (position < 0)
        throw MException(MString(), "Index out of range.", 0);
    if (Overlaps(text))
    {
        const MString copy = MString::FromText(text);
        Replace(position, count, copy);
        return;
    }
    Remove(position, count);
    const int32_t inserted = text.Length();
    if (inserted > kMaxLength - m_length)
        RaiseOutOfMemory();
    char16_t* chars = Reserve(m_length + inserted);
    if (position > m_length)
        position = m_length;
    std::memmove(chars + position + inserted, chars + position, size_t(m_length - position + 1) * 2);
    CopyText(chars + position, text, 0, inserted);
    m_length += inserted;
}

template <int N> int32_t MStringN<N>::ReplaceChar(char16_t from, char16_t to)
{
    if (m_length == 0)
        return 0;
    char16_t* chars = MakeWritable();
    int32_t replaced = 0;
    for (int32_t i = 0; i < m_length; ++i)
    {
        if (chars[i] == from)
        {
            chars[i] = to;
            ++replaced;
        }
    }
    return replaced;
}

template <int N> int32_t MStringN<N>::ReplaceAll(char16_t c, MTextRef text)
{
    if (Overlaps(text))
    {
        const MString copy = MString::FromText(text);
        return ReplaceAll(c, copy);
    }
    const char16_t needle[2] = {c, 0};
    const MTextRef needleRef(needle, 1);
    int32_t replaced = 0;
    for (int32_t at = FindNoCase(needleRef, 0); at >= 0; at = FindNoCase(needleRef, at + text.Length()))
    {
        Replace(at, 1, text);
        ++replaced;
    }
    return replaced;
}

template <int N> void MStringN<N>::Append(MTextRef other)
{
    const int32_t added = other.Length();
    if (added == 0)
        return;
    if (Overlaps(other))
    {
        const MString copy = MString::FromText(other);
        Append(copy);
        return;
    }
    if (added > kMaxLength - m_length)
        RaiseOutOfMemory();
    char16_t* chars = Reserve(m_length + added);
    CopyText(chars + m_length, other, 0, added);
    m_length += added;
    chars[m_length] = 0;
}

template <int N> void MStringN<N>::MakeLower()
{
    char16_t* chars = MakeWritable();
    for (int32_t i = 0; i < m_length; ++i)
        chars[i] = LowerAscii(chars[i]);
}

template <int N> template <class Pred> void MStringN<N>::RemoveWhere(Pred pred)
{
    char16_t* chars = MakeWritable();
    int32_t kept = 0;
    for (int32_t i = 0; i < m_length; ++i)
        if (!pred(chars[i]))
            chars[kept++] = chars[i];
    m_length = kept;
    chars[kept] = 0;
}

template <int N> template <class Pred> void MStringN<N>::TrimLeftWhere(Pred pred)
{
    char16_t* chars = MakeWritable();
    int32_t skip = 0;
    while (skip < m_length && pred(chars[skip]))
        ++skip;
    if (skip > 0)
    {
        std::memmove(chars, chars + skip, size_t(m_length - skip + 1) * 2);
        m_length -= skip;
    }
}

template <int N> template <class Pred> void MStringN<N>::TrimRightWhere(Pred pred)
{
    char16_t* chars = MakeWritable();
    while (m_length > 0 && pred(chars[m_length - 1]))
        --m_length;
    chars[m_length] = 0;
}

template <int N> void MStringN<N>::TrimLeft()
{
    TrimLeftWhere(IsSpace);
}

template <int N> void MStringN<N>::TrimRight()
{
    TrimRightWhere(IsSpace);
}

template <int N> void MStringN<N>::TrimLeftSpacesAndDigits()
{
    TrimLeftWhere(IsSpaceOrDigit);
}

template <int N> void MStringN<N>::TrimRightSpacesAndDigits()
{
    TrimRightWhere(IsSpaceOrDigit);
}

template <int N> void MStringN<N>::RemoveWhitespace()
{
    RemoveWhere(IsSpace);
}

template <int N> void MStringN<N>::RemoveControlChars()
{
    RemoveWhere([](char16_t c) { return (c >= 1 && c <= 8) || (c >= 11 && c <= 31); });
}

template <int N> void MStringN<N>::KeepIf(const MCharFilter& filter)
{
    RemoveWhere([&filter](char16_t c) { return !filter.Accept(c); });
}

template <int N> void MStringN<N>::KeepAlphanumeric()
{
    RemoveWhere([](char16_t c) { return !IsAlphanumeric(c); });
}

namespace
{
// The searches of both case rules: fold maps each character before comparing.
template <class Fold> int32_t FindText(MTextRef self, MTextRef needle, int32_t start, Fold fold)
{
    if (start < 0)
        throw MException(MString(), "Index out of range.", 0);
    const int32_t m = needle.Length();
    if (start > self.Length() || m == 0)
        return -1;
    const char16_t first = fold(needle[0]);
    for (int32_t k = start; k <= self.Length() - m; ++k)
    {
        if (fold(self[k]) != first)
            continue;
        int32_t i = 1;
        while (i < m && fold(self[k + i]) == fold(needle[i]))
            ++i;
        if (i == m)
            return k;
    }
    return -1;
}

// The last match at or before start; a start beyond the text searches from its end.
template <class Fold> int32_t ReverseFindText(MTextRef self, MTextRef needle, int32_t start, Fold fold)
{
    const int32_t m = needle.Length();
    if (m == 0)
        return -1;
    if (start > self.Length() - m)
        start = self.Length() - m;
    for (int32_t k = start; k >= 0; --k)
    {
        int32_t i = 0;
        while (i < m && fold(self[k + i]) == fold(needle[i]))
            ++i;
        if (i == m)
            return k;
    }
    return -1;
}

inline char16_t SameChar(char16_t c)
{
    return c;
}
} // namespace

template <int N> int32_t MStringN<N>::Find(MTextRef needle, int32_t start) const
{
    return FindText(*this, needle, start, SameChar);
}

template <int N> int32_t MStringN<N>::ReverseFind(MTextRef needle, int32_t start) const
{
    return ReverseFindText(*this, needle, start, SameChar);
}

template <int N> int32_t MStringN<N>::FindNoCase(MTextRef needle, int32_t start) const
{
    return FindText(*this, needle, start, LowerAscii);
}

template <int N> int32_t MStringN<N>::ReverseFindNoCase(MTextRef needle, int32_t start) const
{
    return ReverseFindText(*this, needle, start, LowerAscii);
}

template <int N> MStringN<N> MStringN<N>::JoinWithDash(const MStringN& first, const MStringN& second)
{
    if (first.IsEmpty())
        return second;
    if (second.IsEmpty())
        return first;
    MStringN result = first;
    const int32_t n = first.Length();
    if (!(n >= 2 && first[n - 2] == '-' && first[n - 1] == ' '))
        result.Append(" - ");
    result.Append(second);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Accents

template <int N> char16_t MStringN<N>::FoldAccentChar(char16_t c)
{
    return ::FoldAccentChar(c);
}

template <int N> void MStringN<N>::RemoveAccents()
{
    char16_t* chars = MakeWritable();
    for (int32_t i = 0; i < m_length; ++i)
        if (chars[i] >= 192)
            chars[i] = ::FoldAccentChar(chars[i]);
}

template <int N>
int32_t MStringN<N>::CompareNoCase(int32_t start, MTextRef other, int32_t otherStart, int32_t count) const
{
    start = start < 0 ? 0 : (start > m_length ? m_length : start);
    otherStart = otherStart < 0 ? 0 : (otherStart > other.Length() ? other.Length() : otherStart);
    const MTextRef self(*this);
    const MTextRef a = self.IsWide() ? MTextRef(self.WideData() + start, m_length - start)
                                     : MTextRef::Narrow(self.NarrowData() + start, m_length - start);
    const MTextRef b = other.IsWide()
                           ? MTextRef(other.WideData() + otherStart, other.Length() - otherStart)
                           : MTextRef::Narrow(other.NarrowData() + otherStart, other.Length() - otherStart);
    return ::CompareNoCase(a, b, count);
}

template class MStringN<60>;
template class MStringN<24>;
template class MStringN<4>;
