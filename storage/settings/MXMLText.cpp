/*
 * Stores a text either as bytes inside the object or, when it does not fit, as a heap MString
 * whose pointer lies in those same bytes. Each Set tries the inline form first and falls back to
 * the long one.
 */
#include "storage/settings/MXMLText.h"

template <int Size> bool MXMLText<Size>::TrySetShort(MTextRef text)
{
    const int32_t length = text.Length();
    if (length > InlineRoom)
        return false;
    char bytes[Size - 1];
    if (text.IsWide())
    {
        const char16_t* chars = text.WideData();
        for (int32_t i = 0; i < length; ++i)
        {
            if (chars[i] > 255)
                return false;
            bytes[i] = char(chars[i]);
        }
    }
    else
        std::memcpy(bytes, text.NarrowData(), size_t(length));
    // The text may be this value's own: copied out above before anything is changed.
    Clear();
    std::memcpy(m_bytes, bytes, size_t(length));
    m_bytes[length] = 0;
    m_length = uint8_t(length);
    return true;
}

// With Size 20 the room is 18: 18 narrow characters stay inside, 19 go to the heap.
template <int Size> void MXMLText<Size>::Set(MTextRef text)
{
    if (!TrySetShort(text))
        SetLong(MString::FromText(text));
}

template <int Size> void MXMLText<Size>::Set(const MString& text)
{
    if (!TrySetShort(text))
        SetLong(text);
}

template <int Size> void MXMLText<Size>::Set(const MString24& text)
{
    if (!TrySetShort(text))
        SetLong(MString(text));
}

template <int Size> void MXMLText<Size>::InitLong(const MString& text)
{
    MString* copy = new MString(text);
    // Copied as bytes, since m_bytes need not be aligned for a pointer.
    std::memcpy(m_bytes, &copy, sizeof copy);
    m_length = kLong;
}

template <int Size> void MXMLText<Size>::SetLong(const MString& text)
{
    // The copy first: text may be the one this value holds, and a failure keeps the value.
    MString* copy = new MString(text);
    Clear();
    std::memcpy(m_bytes, &copy, sizeof copy);
    m_length = kLong;
}

// Only for a value in the long state: otherwise inline characters would be deleted as a pointer.
template <int Size> void MXMLText<Size>::FreeLong() noexcept
{
    delete Long();
    m_length = 0;
    m_bytes[0] = 0;
}

template class MXMLText<20>;
template class MXMLText<22>;
template class MXMLText<31>;
