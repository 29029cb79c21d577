#include "storage/settings/MClipboard.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"

#include <cstring>
#include <string>

namespace
{
MInProcessClipboard& InProcess()
{
    static MInProcessClipboard clipboard;
    return clipboard;
}

MClipboardBackend* g_backend = nullptr;

[[noreturn]] void Fail(const char* message)
{
    // The clipboard backends report no system error code of their own.
    MString text = MString::FromCString(message);
    text.Append(MString("No error description available."));
    throw MException(MString(), text);
}
} // namespace

void MInProcessClipboard::SetData(int32_t format, const MBuffer& data)
{
    MBuffer copy = MBuffer::Allocate(data.GetSize());
    if (data.GetSize() > 0)
        std::memcpy(copy.GetData(), data.GetData(), size_t(data.GetSize()));
    m_blocks.clear();
    m_blocks[format] = std::move(copy);
}

bool MInProcessClipboard::GetData(int32_t format, MBuffer& data)
{
    const auto it = m_blocks.find(format);
    if (it == m_blocks.end())
        return false;
    data = it->second;
    return true;
}

void MInProcessClipboard::SetText(const MString& text)
{
    SetData(MClipboard::UnicodeText, text.ToUTF16Buffer(true));
}

bool MInProcessClipboard::GetText(MString& text)
{
    MBuffer block;
    if (!GetData(MClipboard::UnicodeText, block))
        return false;
    text = MClipboard::DecodeUnicodeBlock(block);
    return true;
}

void MInProcessClipboard::Clear()
{
    m_blocks.clear();
}

MClipboardBackend* MClipboard::SetBackend(MClipboardBackend* backend)
{
    MClipboardBackend* previous = &GetBackend();
    g_backend = backend;
    return previous;
}

MClipboardBackend& MClipboard::GetBackend()
{
    return g_backend ? *g_backend : InProcess();
}

void MClipboard::SetData(int32_t format, const MBuffer& data)
{
    if (data.GetSize() == 0)
        return;
    GetBackend().SetData(format, data);
}

void MClipboard::GetData(int32_t format, MBuffer& data)
{
    if (!GetBackend().GetData(format, data))
        Fail("No data present in clipboard. ");
}

void MClipboard::SetText(const MString& text)
{
    // The block lent by a 16-bit text must be copied before the text can change.
    const MBuffer units = text.ToUTF16Buffer(true);
    SetData(UnicodeText, MBuffer(units));
}

MString MClipboard::DecodeUnicodeBlock(const MBuffer& block)
{
    const int64_t count = block.GetSize() / 2; // an odd last byte is no code unit
    const uint8_t* bytes = block.GetData();
    int64_t length = 0;
    while (length < count && (bytes[2 * length] | bytes[2 * length + 1]) != 0)
        ++length;
    length = std::min<int64_t>(length, INT32_MAX / 2);
    std::u16string units(size_t(length), u'\0');
    for (int64_t i = 0; i < length; ++i)
        units[size_t(i)] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return MString::FromUTF16(units.data(), int32_t(length));
}

MString MClipboard::DecodeAnsiBlock(const MBuffer& block)
{
    const uint8_t* bytes = block.GetData();
    const int64_t size = std::min<int64_t>(block.GetSize(), INT32_MAX / 2);
    int64_t length = 0;
    while (length < size && bytes[length] != 0)
        ++length;
    std::u16string units(size_t(length), u'\0');
    for (int64_t i = 0; i < length; ++i)
        units[size_t(i)] = char16_t(bytes[i]);
    return MString::FromUTF16(units.data(), int32_t(length));
}

MString MClipboard::GetText()
{
    MString text;
    try
    {
        MBuffer block;
        GetData(UnicodeText, block);
        text = DecodeUnicodeBlock(block);
    }
    catch (const MException&)
    {
        MBuffer block;
        GetData(AnsiText, block);
        text = DecodeAnsiBlock(block);
    }
    text.ReplaceChar(13, 10);
    text.RemoveControlChars();
    return text;
}

void MClipboard::CopySettings(const MXMLItem& tree, bool compact)
{
    MString text;
    if (compact)
        tree.SaveToText(text);
    else
    {
        MMemoryStream stream;
        tree.WriteText(stream, false, false);
        text = MTextFromUTF8(stream.GetData(), stream.GetSize());
    }
    SetText(text);
}

void MClipboard::PasteSettings(MXMLItem& tree)
{
    const MString text = GetText();
    if (text.IsEmpty())
    {
        tree.Clear();
        return;
    }
    const MBuffer bytes = MTextToUTF8(text, false);
    MMemoryStream stream;
    stream.Write(bytes.GetData(), bytes.GetSize());
    stream.Seek(0, MStream::FromStart);
    tree.Load(stream);
}
