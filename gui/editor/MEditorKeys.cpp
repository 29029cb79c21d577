/*
 * Reads an item's attributes by narrow key and turns the resulting texts into names or colours; a
 * key is built and looked up again on each call.
 */
#include "gui/editor/MEditorKeys.h"

#include "storage/settings/MXMLItem.h"

namespace MEditorKeys
{
MString Text(const MXMLItem& item, const char* key, const MString& fallback)
{
    const MVariant* value = item.FindValue(MXMLKey(MString::FromCString(key)));
    return value ? value->ToString() : fallback;
}

int32_t Int(const MXMLItem& item, const char* key, int32_t fallback)
{
    const MVariant* value = item.FindValue(MXMLKey(MString::FromCString(key)));
    return value ? value->ToInt() : fallback;
}

bool Has(const MXMLItem& item, const char* key)
{
    return item.FindValue(MXMLKey(MString::FromCString(key))) != nullptr;
}

bool Same(const MString& a, const char* b)
{
    // The comparison runs over a's length only, so the length test keeps "tab" from matching
    // "tabset".
    const MString other = MString::FromCString(b);
    return a.Length() == other.Length() && a.CompareNoCase(0, other, 0, a.Length()) == 0;
}

uint32_t Colour(const MString& text, uint32_t fallbackRGBA)
{
    if (text.Length() != 6 && text.Length() != 8)
        return fallbackRGBA;
    uint32_t value = 0;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return fallbackRGBA;
        // Eight digits at four bits each fill the value exactly, so no digit is shifted out.
        value = value << 4 | digit;
    }
    // Six digits still lack alpha: "FF8000" gives 0xFF8000 and becomes 0xFF8000FF.
    return text.Length() == 6 ? value << 8 | 0xFF : value;
}
} // namespace MEditorKeys
