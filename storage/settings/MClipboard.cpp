#include "storage/settings/MClipboard.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"

namespace
{
MInProcessClipboard& InProcess()
{
    static MInProcessClipboard clipboard;
    return clipboard;
}

MClipboardBackend* g_backend = nullptr;
} // namespace

void MInProcessClipboard::SetText(const MString& text)
{
    m_text = text;
    m_hasText = true;
}

bool MInProcessClipboard::GetText(MString& text)
{
    if (!m_hasText)
        return false;
    text = m_text;
    return true;
}

void MInProcessClipboard::Clear()
{
    m_text = MString();
    m_hasText = false;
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
    GetBackend().SetText(text);
}

void MClipboard::PasteSettings(MXMLItem& tree)
{
    MString text;
    if (!GetBackend().GetText(text))
        throw MException(MString(), "The clipboard holds no text.");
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
