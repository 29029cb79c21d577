/*
 * Converts between UTF-16 text and the bytes the system uses for names and messages. Encoding and
 * decoding mirror each other: a byte the decoder cannot accept becomes a surrogate from 0xDC80 to
 * 0xDCFF, and the encoder turns that unit back into the single byte. Error messages take the same
 * decoder as paths.
 */
#include "platform/MPlatformText.h"

#include <cstring>
#include <vector>

namespace
{
void AppendUTF8(std::string& out, uint32_t c)
{
    if (c < 0x80)
        out.push_back(char(c));
    else if (c < 0x800)
    {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    else
    {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}
} // namespace

std::string MPlatformNativePath(MTextRef path)
{
    std::string out;
    const int32_t n = path.Length();
    out.reserve(size_t(n) + 8);
    for (int32_t i = 0; i < n; ++i)
    {
        uint32_t c = path[i];
        // Pairs are tested before raw bytes, because the low half of a real pair can also lie in
        // 0xDC80 to 0xDCFF. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && path[i + 1] >= 0xDC00 && path[i + 1] < 0xE000)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xDC80 && c < 0xDD00)
        {
            // A raw byte kept from a name that was not UTF-8.
            out.push_back(char(c - 0xDC00));
            continue;
        }
        AppendUTF8(out, c);
    }
    return out;
}

std::string MPlatformFilePath(MTextRef path)
{
    std::string native = MPlatformNativePath(path);
    if (native.find('\0') != std::string::npos)
        native.clear();
    return native;
}

MString MPlatformPathFromNative(const char* bytes, size_t length)
{
    std::vector<char16_t> wide;
    wide.reserve(length + 1);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length)
    {
        const uint32_t b = s[i];
        uint32_t c = 0;
        size_t extra = 0;
        uint32_t min = 0;
        if (b < 0x80)
        {
            wide.push_back(char16_t(b));
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0)
            c = b & 0x1F, extra = 1, min = 0x80;
        else if ((b & 0xF0) == 0xE0)
            c = b & 0x0F, extra = 2, min = 0x800;
        else if ((b & 0xF8) == 0xF0)
            c = b & 0x07, extra = 3, min = 0x10000;
        // A stray continuation byte, or a lead byte of 0xF8 and up, matches no pattern above;
        // extra stays 0 and the byte is refused at once.
        bool valid = extra > 0;
        for (size_t k = 1; valid && k <= extra; ++k)
        {
            if (i + k >= length || (s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (s[i + k] & 0x3F);
        }
        // min is the smallest value that needs this many bytes, so overlong forms are refused: C0
        // AF decodes to 0x2F, below 0x80. Encoded surrogates are refused too, which keeps them
        // from being confused with the units that stand for raw bytes.
        if (valid && (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)))
            valid = false;
        if (!valid)
        {
            // Only the lead byte is consumed and decoding resumes right after it, so a broken
            // sequence cannot swallow a good character that follows. b is at least 0x80 here; 0xE9
            // becomes 0xDCE9.
            wide.push_back(char16_t(0xDC00 + b));
            ++i;
            continue;
        }
        if (c >= 0x10000)
        {
            c -= 0x10000;
            wide.push_back(char16_t(0xD800 + (c >> 10)));
            wide.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        }
        else
            wide.push_back(char16_t(c));
        i += extra + 1;
    }
    return MString::FromUTF16(wide.data(), int32_t(wide.size()));
}

MString MPlatformErrorText(int errorNumber)
{
    if (errorNumber == 0)
        return MString();
    char buffer[256];
    // The GNU form returns the text, which may or may not be the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return MPlatformPathFromNative(text, std::strlen(text));
}
