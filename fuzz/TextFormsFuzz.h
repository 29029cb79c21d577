#pragma once

// Bodies of the text-form fuzz targets (Base64 and hexadecimal value texts, number texts,
// the code-page and Unicode codecs), shared with the core test that replays their corpus.
// Besides ending in a result or an MException, each checks what its form must preserve.

#include "core/encoding/MBase64.h"
#include "core/encoding/MCodePage.h"
#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MString.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace thrumwell::fuzz
{

namespace detail
{
// The bytes as a text: one character per byte, and (for an even count) 16-bit characters.
inline MString NarrowText(const uint8_t* data, size_t size)
{
    return MString::FromText(MTextRef::Narrow(reinterpret_cast<const char*>(data), int32_t(size)));
}

inline MString WideText(const uint8_t* data, size_t size)
{
    std::vector<char16_t> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    return MString::FromUTF16(units.data(), int32_t(units.size()));
}

inline void AppendBytes(void* target, const uint8_t* data, int64_t length)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(target);
    bytes->insert(bytes->end(), data, data + length);
}
} // namespace detail

// Any bytes come back from their Base64 text; any text decodes or fails cleanly.
inline void FuzzBase64Text(const uint8_t* data, size_t size)
{
    for (const bool marked : {false, true})
    {
        const MString text = MBase64::Encode(data, int64_t(size), marked);
        std::vector<uint8_t> back;
        Check(MBase64::Decode(text, marked, detail::AppendBytes, &back) == int32_t(size));
        Check(back.size() == size && (size == 0 || std::memcmp(back.data(), data, size) == 0));
    }
    MMemoryStream source;
    source.Attach(data, int64_t(size));
    const MString streamed = MBase64::EncodeStream(source, true, true);
    MMemoryStream decoded;
    Check(MBase64::DecodeToStream(decoded, streamed, true) == int32_t(size));

    for (const MString& text : {detail::NarrowText(data, size), detail::WideText(data, size)})
        for (const bool marked : {false, true})
        {
            std::vector<uint8_t> bytes;
            try
            {
                const int32_t count = MBase64::Decode(text, marked, detail::AppendBytes, &bytes);
                Check(size_t(count) == bytes.size());
            }
            catch (const MException&)
            {}
        }
}

// Number texts: reading never fails, and written numbers read back as they were.
inline void FuzzNumberText(const uint8_t* data, size_t size)
{
    for (const MString& text : {detail::NarrowText(data, size), detail::WideText(data, size)})
    {
        const double value = text.ToDouble();
        if (!std::isfinite(value))
            continue;
        Check(MString::FromDouble(value, 17).ToDouble() == value);
        try
        {
            (void)MString::FromDouble(value, int8_t(size > 0 ? data[0] % 100 : 0));
        }
        catch (const MException&)
        {}
    }
    if (size >= 11)
    {
        int64_t value = 0;
        std::memcpy(&value, data, 8);
        const int8_t base = int8_t(data[8] % 18);
        const int8_t width = int8_t(data[9] % 64);
        try
        {
            const MString written = MString::FromInteger(value, base, width, char16_t(data[10]));
            Check(written.Length() <= 65 + width);
            if (base == 10 && width == 0)
                Check(written.ToDouble() == double(value));
        }
        catch (const MException&)
        {}
    }
}

// The first byte picks a codec (ASCII, UTF-8, UTF-16, then the code pages). Decoding then
// encoding settles after one round, and reading lines through small buffers agrees with
// reading them through large ones.
inline void FuzzCodecText(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const int32_t pick = data[0] % (3 + kCodePageCount);
    const MTextCodec& codec = pick == 0   ? MTextCodec::ASCII()
                              : pick == 1 ? MTextCodec::UTF8()
                              : pick == 2 ? MTextCodec::UTF16()
                                          : MTextCodec::CodePage(pick - 3);
    ++data;
    --size;
    const MString text = codec.Decode(data, int64_t(size));
    const MBuffer once = codec.Encode(text, false);
    const MBuffer twice = codec.Encode(codec.Decode(once), false);
    // The UTF-8 decoder reads the overlong C0 80 as a zero character, whose byte then ends
    // the text on the next decoding: only texts without one settle.
    bool zero = false;
    for (int32_t i = 0; i < text.Length() && !zero; ++i)
        zero = text[i] == 0;
    if (!zero)
        Check(once.GetSize() == twice.GetSize() &&
              (once.GetSize() == 0 ||
               std::memcmp(once.GetData(), twice.GetData(), size_t(once.GetSize())) == 0));

    std::vector<MString> lines[2];
    for (int pass = 0; pass < 2; ++pass)
    {
        MMemoryStream stream;
        stream.Attach(data, int64_t(size));
        try
        {
            codec.ReadHeader(stream);
            MStreamBuffer reader(&stream, pass == 0 ? 1 : 4096);
            MString line;
            while (codec.ReadLine(reader, line))
                lines[pass].push_back(line);
        }
        catch (const MException&)
        {
            lines[pass].clear();
        }
    }
    Check(lines[0].size() == lines[1].size());
    for (size_t i = 0; i < lines[0].size(); ++i)
        Check(lines[0][i].Equals(lines[1][i]));

    try
    {
        (void)MTextCodec::FindByName(MTextFromUTF8(data, int64_t(size)));
    }
    catch (const MException&)
    {}
}

} // namespace thrumwell::fuzz
