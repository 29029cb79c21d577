#pragma once

// Entry functions of the storage fuzz targets. The libFuzzer targets call them, and the
// storage tests replay the regression corpus through the same functions. Any input must end
// in a result or an MException.

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MBXData.h"
#include "storage/settings/MVariant.h"
#include "storage/settings/MXMLTokenizer.h"

#include <cstddef>
#include <cstdint>

namespace thrumwell::fuzz
{

// Decodes typed values one after another, then converts and re-encodes each.
inline void DecodeValues(const uint8_t* data, size_t size)
{
    MBXData block(data, int64_t(size));
    int64_t offset = 0;
    try
    {
        while (offset < int64_t(size))
        {
            MVariant value;
            offset = value.ReadMBX(block, offset);
            (void)value.ToString();
            (void)value.ToDouble();
            (void)value.ToInt64();
            MMemoryStream out;
            {
                MBXWriter writer(&out, 64);
                value.WriteMBX(writer);
                writer.FlushOut();
            }
            if (value.GetKind() == MVariant::Bytes || value.GetKind() == MVariant::Text)
            {
                MMemoryStream bytes;
                value.GetBuffer(bytes, true, true, 1 << 20);
            }
        }
    }
    catch (const MException&)
    {}
}

// Reads the bytes as an XML text file (the first byte picks the codec) and walks it the way
// the XML text reader does.
inline void TokenizeXML(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    static const char* const codecs[] = {"utf-8", "utf-16", "", "windows-1252", "KOI8-R", "roman8"};
    try
    {
        const MTextCodec& codec =
            MTextCodec::FindByName(MTextRef::Narrow(codecs[data[0] % 6], MTextLength(codecs[data[0] % 6])));
        MMemoryStream stream;
        stream.Attach(data + 1, int64_t(size - 1));
        MStreamBuffer reader(&stream, 64);
        MXMLCodecLineSource lines(codec, reader);
        MXMLTokenizer tokenizer(&lines);
        tokenizer.SetXMLClasses();
        MXMLEntities entities(MXMLEntities::kStandard, 6);
        while (!tokenizer.IsEnded())
        {
            const MString token = tokenizer.NextToken();
            if (token.IsEmpty())
                break;
            const char16_t c = token[0];
            if (c == '"')
                (void)entities.Unescape(tokenizer.ReadDelimited('"', token.Length() % 2 == 1));
            else if (c == '!')
                (void)tokenizer.ReadUntilText("-->");
            else if (c == '>')
                (void)entities.Escape(tokenizer.ReadUntilChar('<'));
            else if (c == '[')
                (void)tokenizer.ReadDelimited(']', false);
            else if (c == '<')
                (void)tokenizer.NextSymbol();
        }
    }
    catch (const MException&)
    {}
}

} // namespace thrumwell::fuzz
