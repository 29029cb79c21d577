#include "storage/settings/MVariant.h"

#include "core/encoding/MBase64.h"

#include "core/errors/MException.h"
#include "core/memory/MBlockPool.h"
#include "core/memory/MBuffer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{

// Decimal text as the integer conversions read it: optional "-", digits up to the first
// other character, accumulated wrapping in the width of T, sign applied last.
template <typename T> T DecimalText(MTextRef text)
{
    using U = std::make_unsigned_t<T>;
    U value = 0;
    int32_t i = 0;
    const bool negative = text.Length() > 0 && text[0] == '-';
    if (negative)
        i = 1;
    for (; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        if (c < '0' || c > '9')
            break;
        value = U(value * 10u + U(c - '0'));
    }
    if (negative)
        value = U(0u - value);
    return T(value);
}

// As MString::ToDouble reads the text.
double TextToDouble(MTextRef text)
{
    if (text.IsWide())
        return MString::FromText(text).ToDouble();
    // A zero-terminated 8-bit text is read in place as a borrowed literal (a number ends at
    // a zero either way).
    MString4 literal;
    literal.SetLiteral(text.NarrowData());
    return literal.ToDouble();
}

int32_t SignOf(double d)
{
    if (d < -1e-10 || d != d)
        return -1;
    return d > 1e-10 ? 1 : 0;
}

} // namespace

MBuffer* MVariant::NewBlockObject()
{
    return MBlockPool::AllocateBuffer();
}

void MVariant::FreeBlockObject(MBuffer* block)
{
    MBlockPool::FreeBuffer(block);
}

MVariant::MVariant(const MVariant& other)
    : m_value(other.m_value), m_kind(other.m_kind), m_compressed(other.m_compressed), m_text(other.m_text)
{
    if (other.m_kind == Bytes)
    {
        // The copy owns a block of its own.
        m_kind = Text;
        m_value.i64 = 0;
        if (other.m_value.block)
            SetBlock(other.m_value.block->GetData(), other.m_value.block->GetSize(), other.m_compressed != 0);
        else
        {
            m_kind = Bytes;
            m_value.block = nullptr;
        }
    }
}

MVariant& MVariant::operator=(const MVariant& other)
{
    if (this == &other)
        return *this;
    Clear();
    if (other.m_kind == Bytes && other.m_value.block)
    {
        SetBlock(other.m_value.block->GetData(), other.m_value.block->GetSize(), other.m_compressed != 0);
        return *this;
    }
    m_kind = other.m_kind;
    m_compressed = other.m_compressed;
    m_value = other.m_value;
    if (other.m_kind == Text)
        m_text = other.m_text;
    return *this;
}

MVariant::~MVariant()
{
    if (m_kind == Bytes)
        ReleaseBlock();
}

void MVariant::Swap(MVariant& other) noexcept
{
    std::swap(m_kind, other.m_kind);
    std::swap(m_compressed, other.m_compressed);
    std::swap(m_value, other.m_value);
    m_text.Swap(other.m_text);
}

void MVariant::ReleaseBlock()
{
    if (m_kind == Bytes && m_value.block)
    {
        FreeBlockObject(m_value.block);
        m_value.block = nullptr;
    }
}

void MVariant::Clear()
{
    if (m_kind == Bytes)
        ReleaseBlock();
    m_kind = Text;
    m_compressed = 0;
    m_value.i64 = 0;
    // Every setter clears first: an empty text (the usual case) is left as it is.
    if (!m_text.IsEmpty())
        m_text.Clear();
}

void MVariant::SetInt64(int64_t value)
{
    Clear();
    m_kind = Int64;
    m_value.i64 = value;
}

void MVariant::SetInt(int32_t value)
{
    Clear();
    m_kind = Int32;
    m_value.i32 = value;
}

void MVariant::SetInt16(int16_t value)
{
    Clear();
    m_kind = Int16;
    m_value.i16 = value;
}

void MVariant::SetInt8(int8_t value)
{
    Clear();
    m_kind = Int8;
    m_value.i8 = value;
}

void MVariant::SetFloat(float value)
{
    Clear();
    m_kind = Float;
    m_value.f = value;
}

void MVariant::SetDouble(double value)
{
    Clear();
    m_kind = Double;
    m_value.d = value;
}

void MVariant::SetText(const MString& text)
{
    if (m_kind != Text)
        Clear();
    m_text.Set(text);
}

void MVariant::SetBlock(const void* data, int64_t size, bool compressed)
{
    // Build the new block first so that a failed allocation leaves the variant as it was.
    MBuffer bytes = MBuffer::Allocate(size);
    if (size > 0)
        std::memcpy(bytes.GetData(), data, size_t(size));
    MBuffer* block = NewBlockObject();
    *block = std::move(bytes);
    Clear();
    TakeBlock(block, compressed);
}

void MVariant::TakeBlock(MBuffer* block, bool compressed)
{
    m_kind = Bytes;
    m_compressed = compressed ? 1 : 0;
    m_value.block = block;
}

bool MVariant::IsEmpty() const
{
    if (m_kind == Bytes)
        return !m_value.block || m_value.block->GetSize() == 0;
    if (m_kind == Text)
        return m_text.Length() == 0;
    return false;
}

bool MVariant::ToBool() const
{
    switch (m_kind)
    {
    case Int64:
        return m_value.i64 != 0;
    case Int32:
        return m_value.i32 != 0;
    case Int16:
        return m_value.i16 != 0;
    case Int8:
        return m_value.i8 != 0;
    case Float:
        return std::fabs(double(m_value.f)) >= 1e-10;
    case Double:
        return std::fabs(m_value.d) >= 1e-10;
    case Text:
        return DecimalText<int8_t>(m_text.Ref()) != 0;
    default:
        return false;
    }
}

int16_t MVariant::ToInt16() const
{
    switch (m_kind)
    {
    case Int64:
        return int16_t(m_value.i64);
    case Int32:
        return int16_t(m_value.i32);
    case Int16:
        return m_value.i16;
    case Int8:
        return m_value.i8;
    case Float:
        return int16_t(MRoundToInt32(m_value.f));
    case Double:
        return int16_t(MRoundToInt32(m_value.d));
    case Text:
        return DecimalText<int16_t>(m_text.Ref());
    default:
        return 0;
    }
}

int32_t MVariant::ToInt() const
{
    switch (m_kind)
    {
    case Int64:
        return int32_t(m_value.i64);
    case Int32:
        return m_value.i32;
    case Int16:
        return m_value.i16;
    case Int8:
        return m_value.i8;
    case Float:
        return MRoundToInt32(m_value.f);
    case Double:
        return MRoundToInt32(m_value.d);
    case Text:
        return DecimalText<int32_t>(m_text.Ref());
    default:
        return 0;
    }
}

int64_t MVariant::ToInt64() const
{
    switch (m_kind)
    {
    case Int64:
        return m_value.i64;
    case Int32:
        return m_value.i32;
    case Int16:
        return m_value.i16;
    case Int8:
        return m_value.i8;
    case Float:
        return MRoundToInt32(m_value.f);
    case Double:
        return MRoundToInt32(m_value.d);
    case Text:
        return DecimalText<int64_t>(m_text.Ref());
    default:
        return 0;
    }
}

double MVariant::OtherToDouble() const
{
    switch (m_kind)
    {
    case Int64:
        return double(m_value.i64);
    case Int32:
        return m_value.i32;
    case Int16:
        return m_value.i16;
    case Int8:
        return m_value.i8;
    case Float:
        return m_value.f;
    case Double:
        return m_value.d;
    case Text:
        return TextToDouble(m_text.Ref());
    default:
        return 0.0;
    }
}

float MVariant::ToFloat() const
{
    return m_kind == Float ? m_value.f : float(ToDouble());
}

MString MVariant::ToString() const
{
    switch (m_kind)
    {
    case Int64:
    case Int32:
    case Int16:
    case Int8:
        return MString::FromInteger(ToInt64(), 10, 0, u' ');
    case Float: {
        // The shortest text that reads back to the same float: fixed decimals would lose
        // small values and the last digits of others when a tree is saved as text.
        char text[32];
        const std::to_chars_result written = std::to_chars(text, text + sizeof text, m_value.f);
        return MString::FromText(MTextRef::Narrow(text, int32_t(written.ptr - text)));
    }
    case Double:
        return MString::FromDouble(m_value.d, 12);
    case Text:
        return m_text.ToString();
    case Bytes:
        return m_value.block ? MBase64::Encode(m_value.block->GetData(), m_value.block->GetSize(), true)
                             : MString("$");
    default:
        return MString();
    }
}

int32_t MVariant::Compare(const MVariant& other) const
{
    if (m_kind == other.m_kind)
    {
        switch (m_kind)
        {
        case Int64:
            return m_value.i64 < other.m_value.i64 ? -1 : (m_value.i64 > other.m_value.i64 ? 1 : 0);
        case Int32:
            return m_value.i32 < other.m_value.i32 ? -1 : (m_value.i32 > other.m_value.i32 ? 1 : 0);
        case Int16:
            return int32_t(m_value.i16) - int32_t(other.m_value.i16);
        case Int8:
            return int32_t(m_value.i8) - int32_t(other.m_value.i8);
        case Float:
            return SignOf(double(m_value.f - other.m_value.f));
        case Double:
            return SignOf(m_value.d - other.m_value.d);
        case Text:
            return CompareNoAccent(m_text.Ref(), other.m_text.Ref());
        case Bytes: {
            const MBuffer* mine = m_value.block;
            const MBuffer* theirs = other.m_value.block;
            const int64_t a = mine ? mine->GetSize() : 0;
            const int64_t b = theirs ? theirs->GetSize() : 0;
            if (a != b)
                return a < b ? -1 : 1;
            if (a == 0)
                return 0;
            return std::memcmp(mine->GetData(), theirs->GetData(), size_t(a));
        }
        default:
            return 0;
        }
    }
    if (m_kind >= Text || other.m_kind >= Text)
    {
        const MString mine = ToString();
        return CompareNoAccent(mine, other.ToString());
    }
    return SignOf(ToDouble() - other.ToDouble());
}

void MVariant::AppendText(MTextRef text)
{
    if (m_kind != Text)
    {
        Clear();
        m_text.Set(text);
        return;
    }
    MString joined = m_text.ToString();
    joined.Append(text);
    m_text.Set(joined);
}
