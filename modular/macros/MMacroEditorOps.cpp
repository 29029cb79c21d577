/*
 * Holds stateless calculations for a macro's editor controls. The numeric functions convert
 * between a normalized value and a step or bank index, with BankSelectionValue as the counterpart
 * of BankDisplayIndex. ParseOrderInfo splits a text at semicolons into items and uses the small
 * scanners above it for the "#" and "*" marks.
 */
#include "modular/macros/MMacroEditorOps.h"

#include "core/text/MStringArray.h"

#include <algorithm>
#include <cmath>

double MMacroEditorOps::QuantizedPosition(double position, double min, double max, int32_t steps)
{
    if (max == min || !std::isfinite(position))
        return 0;
    // With 5 steps a position of 0.6 becomes 2.4, rounds to 2 and gives 0.5.
    if (steps >= 3)
        position = std::nearbyint(position * (steps - 1)) / (steps - 1);
    return position;
}

int32_t MMacroEditorOps::BankDisplayIndex(bool banksMode, int32_t bankCount, bool cyclic, double value,
                                          int32_t displayItems, double quantized)
{
    if (banksMode)
    {
        if (bankCount <= 0 || !std::isfinite(value))
            return 0;
        // Cyclic mode has one more interval, which leads from the last bank back to the first.
        // With 4 banks a value of 1 gives 4 and wraps to 0; without cyclic mode it gives 3.
        const double span = bankCount - (cyclic ? 0 : 1);
        // The clamp keeps the rounding within int64 for huge values, and the double modulo below
        // brings a negative index back into 0..bankCount-1.
        const int64_t index = std::llround(std::clamp(span * value, -1e9, 1e9));
        return int32_t(((index % bankCount) + bankCount) % bankCount);
    }
    if (displayItems <= 1 || !std::isfinite(quantized))
        return 0;
    return int32_t(std::llround((displayItems - 1) * std::clamp(quantized, 0.0, 1.0)));
}

double MMacroEditorOps::BankSelectionValue(bool banksMode, int32_t bankCount, bool cyclic, int32_t a,
                                           int32_t displayItems, double min, double max)
{
    const int32_t divisor = banksMode ? bankCount - (cyclic ? 0 : 1) : displayItems - 1;
    const double value = divisor > 0 ? double(a) / divisor : 0.0;
    // Should min exceed max, this nesting gives min, where std::clamp would be undefined.
    return std::max(min, std::min(max, value));
}

namespace
{
// The number after "*" at position at: an optional "-" and decimal digits; 0 when none.
int32_t ReadReference(const MString& text, int32_t at)
{
    bool negative = false;
    if (at < text.Length() && text[at] == u'-')
    {
        negative = true;
        ++at;
    }
    int64_t n = 0;
    for (; at < text.Length() && text[at] >= u'0' && text[at] <= u'9' && n < 1000000000; ++at)
        n = n * 10 + (text[at] - u'0');
    return int32_t(negative ? -n : n);
}

int32_t FindChar(const MString& text, char16_t c, int32_t from)
{
    for (int32_t i = from; i < text.Length(); ++i)
        if (text[i] == c)
            return i;
    return -1;
}
} // namespace

bool MMacroEditorOps::ParseOrderInfo(const MString& info, std::vector<MMacroOrderItem>& items, MString& help)
{
    items.clear();
    help = MString();
    if (info.IsEmpty())
        return false;
    const int32_t lt = FindChar(info, u'<', 0);
    const MString list = lt >= 0 ? info.Mid(0, lt) : info;
    if (lt >= 0)
        help = info.Mid(lt, info.Length() - lt);
    MStringArray parts;
    list.Split(u';', parts, MString());
    bool references = false;
    for (int32_t index = 0; index < parts.GetCount(); ++index)
    {
        MString item = parts[index];
        item.TrimLeft();
        item.TrimRight();
        MMacroOrderItem out;
        const int32_t hash = FindChar(item, u'#', 0), star = FindChar(item, u'*', 0);
        if (hash >= 0)
        {
            // The colour text ends at a "*" that follows the "#", or else at the item's end:
            // "Drive#Filter*3" gives caption "Drive", colour "Filter" and reference 3.
            const int32_t end = star > hash ? star : item.Length();
            out.colour = item.Mid(hash + 1, end - hash - 1);
        }
        // Index 1 gives 47 xor 255 = 208; index 6 gives 282 xor 255 = 485, which the modulo brings
        // to 229.
        out.hue = ((std::max(index, 0) * 47) ^ 255) % 256;
        // The first item decides for the whole list. If it has a "*", later items without one are
        // linked with reference 0; if it has none, a "*" in a later item only ends the caption.
        if (index == 0)
            references = star >= 0;
        if (references)
        {
            out.linked = true;
            out.reference = star >= 0 ? ReadReference(item, star + 1) : 0;
        }
        int32_t cut = item.Length();
        if (hash >= 0)
            cut = std::min(cut, hash);
        if (star >= 0)
            cut = std::min(cut, star);
        out.caption = item.Mid(0, cut);
        items.push_back(out);
    }
    return true;
}
