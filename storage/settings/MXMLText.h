#pragma once

// A text kept inside a settings-tree node in exactly Size bytes. A tree holds tens of
// thousands of names, keys and short values, nearly all short and 8-bit, so:
//   - a text of at most InlineRoom characters, all below 256, lies in the value itself as
//     zero-terminated bytes (byte b is character b): no heap block, and a copy is a few moves;
//   - any other text (longer, or with a character from 256 up) is an MString in a heap block
//     that the value owns alone; the MString keeps its own rules (a literal stays borrowed, a
//     long heap text is shared with the MString it was copied from).
// The value holds no pointer into itself, so it may be moved by copying its bytes. A view
// (Ref) stays valid until the value is changed or destroyed.

#include "core/text/MString.h"

#include <bit>
#include <cstdint>
#include <cstring>

// Whether two names of length bytes are equal; each has its terminating zero after them, so
// short names are compared as two overlapping words, not through a library call.
inline bool SameTerminatedBytes(const char* a, const char* b, int64_t length)
{
    const int64_t n = length + 1;
    auto same = [a, b](int64_t at, auto word) {
        decltype(word) x, y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        return x == y;
    };
    if (n >= 8 && n <= 16)
        return same(0, uint64_t()) && same(n - 8, uint64_t());
    if (n >= 4 && n < 8)
        return same(0, uint32_t()) && same(n - 4, uint32_t());
    if (n < 4)
        return length < 1 || (a[0] == b[0] && (length < 2 || a[1] == b[1]));
    return std::memcmp(a, b, size_t(length)) == 0;
}

template <int Size> class MXMLText
{
    static_assert(Size >= 10 && Size <= 256, "room for the pointer of a long text and a one-byte length");

public:
    static constexpr int32_t InlineRoom = Size - 2; // characters, terminator not counted

    MXMLText() noexcept
    {
        m_bytes[0] = 0;
        m_length = 0;
    }
    explicit MXMLText(MTextRef text) : MXMLText() { Set(text); }
    MXMLText(const MXMLText& other)
    {
        if (other.m_length == kLong)
            InitLong(*other.Long());
        else
            CopyShort(other);
    }
    MXMLText& operator=(const MXMLText& other)
    {
        if (this != &other)
        {
            if (other.m_length == kLong)
                SetLong(*other.Long());
            else
            {
                Clear();
                CopyShort(other);
            }
        }
        return *this;
    }
    ~MXMLText()
    {
        if (m_length == kLong)
            FreeLong();
    }

    // Any text; an MString is kept as its copy when it does not fit inside.
    void Set(MTextRef text);
    void Set(const MString& text);
    void Set(const MString24& text);
    // length bytes, each the character of its code, with no zero among them.
    void SetBytes(const char* text, int32_t length)
    {
        if (length <= InlineRoom && m_length != kLong)
        {
            std::memcpy(m_bytes, text, size_t(length));
            m_bytes[length] = 0;
            m_length = uint8_t(length);
            return;
        }
        Set(MTextRef::Narrow(text, length));
    }
    // Back to the empty text.
    void Clear() noexcept
    {
        if (m_length == kLong)
            FreeLong();
        m_bytes[0] = 0;
        m_length = 0;
    }
    void Swap(MXMLText& other) noexcept
    {
        char bytes[Size - 1];
        std::memcpy(bytes, m_bytes, Size - 1);
        std::memcpy(m_bytes, other.m_bytes, Size - 1);
        std::memcpy(other.m_bytes, bytes, Size - 1);
        const uint8_t length = m_length;
        m_length = other.m_length;
        other.m_length = length;
    }

    MTextRef Ref() const
    {
        return m_length == kLong ? MTextRef(*Long()) : MTextRef::Narrow(m_bytes, m_length);
    }
    int32_t Length() const { return m_length == kLong ? Long()->Length() : m_length; }
    // The bytes of a text that lies inside: Length() of them, the terminating zero and Size - 1
    // in all readable (past the zero, any value). Null for a text kept outside.
    const char* InlineBytes() const { return m_length == kLong ? nullptr : m_bytes; }
    // True when both texts lie inside as the same bytes (false says nothing: compare the texts).
    bool SameInlineBytes(const MXMLText& other) const { return SameInlineAs(other.m_bytes, other.m_length); }
    // True when the text lies inside as the length bytes at text, where eight bytes may be
    // read from the start and up to the end (false says nothing: compare the texts).
    // Inline always: a load walk compares every key this way.
    [[gnu::always_inline]] bool SameInlineAs(const char* text, uint32_t length) const
    {
        if (m_length != length || length == kLong)
            return false;
        const int32_t n = m_length;
        // Words in place of a call: up to 8 bytes one word with the bytes past the text masked
        // off, else overlapping words inside the text.
        const auto word = [](const char* bytes, int32_t at) {
            uint64_t w;
            std::memcpy(&w, bytes + at, sizeof w);
            return w;
        };
        if (n <= 8)
        {
            const uint64_t mask = n == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1;
            return ((word(m_bytes, 0) ^ word(text, 0)) & mask) == 0;
        }
        return ((word(m_bytes, 0) ^ word(text, 0)) | (word(m_bytes, n - 8) ^ word(text, n - 8)) |
                (n > 16 ? word(m_bytes, 8) ^ word(text, 8) : 0)) == 0;
    }
    bool IsEmpty() const { return m_length == 0; }
    // The held MString when the text lies outside (else null).
    const MString* GetLong() const { return m_length == kLong ? Long() : nullptr; }
    MString ToString() const { return m_length == kLong ? *Long() : MString::FromText(Ref()); }

private:
    static constexpr uint8_t kLong = 0xFF;
    static_assert(Size - 2 < kLong, "short lengths stay below the long mark");
    static_assert(Size - 1 >= 8 && std::endian::native == std::endian::little, "SameInlineBytes reads words");

    MString* Long() const
    {
        MString* text;
        std::memcpy(&text, m_bytes, sizeof text);
        return text;
    }
    void CopyShort(const MXMLText& other)
    {
        std::memcpy(m_bytes, other.m_bytes, Size - 1);
        m_length = other.m_length;
    }
    // Keeps a copy of text outside; the value must hold no long text.
    void InitLong(const MString& text);
    // Replaces whatever the value holds by a copy of text kept outside.
    void SetLong(const MString& text);
    void FreeLong() noexcept;
    // The inline form of text if it has one.
    bool TrySetShort(MTextRef text);

    char m_bytes[Size - 1];
    uint8_t m_length;
};

extern template class MXMLText<20>;
extern template class MXMLText<22>;
extern template class MXMLText<31>;
