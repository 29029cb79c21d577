// Byte forms of texts.

#include "core/memory/MBuffer.h"
#include "core/text/MString.h"

// Gives a text as 8-bit or 16-bit buffers, borrowing the stored characters when they already have
// the wanted width and allocating a converted copy otherwise. A borrowed buffer points at the
// literal or at the string's own characters, so those must outlive it.
template <int N> MBuffer MStringN<N>::ToBytes(bool withTerminator) const
{
    const int64_t size = int64_t(m_length) + (withTerminator ? 1 : 0);
    if (m_mode == ModeLiteral)
        return MBuffer::Borrow(m_literal, size);
    MBuffer buffer = MBuffer::Allocate(size);
    uint8_t* bytes = buffer.GetData();
    const char16_t* chars = Chars();
    for (int32_t i = 0; i < m_length; ++i)
    {
        const char16_t c = chars[i];
        // Characters below 256 keep their accents; a fold result still above 255 loses its high
        // byte.
        bytes[i] = static_cast<uint8_t>(c < 256 ? c : ::FoldAccentChar(c));
    }
    if (withTerminator)
        bytes[m_length] = 0;
    return buffer;
}

template <int N> MBuffer MStringN<N>::ToUTF16Buffer(bool withTerminator) const
{
    // Counted in units, doubled for bytes: "ab" with terminator takes 3 units, 6 bytes.
    const int32_t units = m_length + (withTerminator ? 1 : 0);
    if (m_mode != ModeLiteral)
        return MBuffer::Borrow(Chars(), int64_t(units) * 2);
    MBuffer buffer = MBuffer::Allocate(int64_t(units) * 2);
    uint8_t* bytes = buffer.GetData();
    for (int32_t i = 0; i < units; ++i)
    {
        // Little-endian code units; the literal's NUL gives the terminator.
        bytes[2 * i] = static_cast<uint8_t>(m_literal[i]);
        bytes[2 * i + 1] = 0;
    }
    return buffer;
}

// The template bodies are visible only here, so each size used elsewhere needs its instantiation.
template MBuffer MStringN<60>::ToBytes(bool) const;
template MBuffer MStringN<24>::ToBytes(bool) const;
template MBuffer MStringN<4>::ToBytes(bool) const;
template MBuffer MStringN<60>::ToUTF16Buffer(bool) const;
template MBuffer MStringN<24>::ToUTF16Buffer(bool) const;
template MBuffer MStringN<4>::ToUTF16Buffer(bool) const;
