/*
 * Saves and loads a layer's coloured frequency areas together with its row and transparency
 * settings. One StoreLoad path serves both directions, with the context deciding whether values
 * are written to or read from the item tree. The layer takes its lock, gives each area its own
 * sub-item, and then handles its own settings; each area in turn keeps its edges in nested
 * sub-items and its colour as hex text.
 */
#include "dsp/spectral/MFrequencyAreaLayer.h"

#include "dsp/store/MStoreAttributes.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

namespace
{
int32_t HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

// An edge is a real value kept in its own sub-item under "value"; stored edges outside the
// frequency range are pulled into it.
void StoreLoadEdge(const MStoreContext& context, const char* itemName, double& edge)
{
    MStoreContext sub{context.Flags, context.Item->GetOrAddSubItem(MString::FromCString(itemName))};
    StoreLoadReal(sub, "value", edge, MFrequencyArea::kInitial);
    edge = std::clamp(edge, MFrequencyArea::kMinimum, MFrequencyArea::kMaximum);
}
} // namespace

MString MAreaColor::ToHex(bool upperCase) const
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    char text[9];
    // Bytes are written in the order FromHex reads them: red 255, green 128, blue 0 and alpha 64
    // give FF800040 in upper case.
    const uint8_t bytes[4] = {red, green, blue, alpha};
    for (int32_t i = 0; i < 4; ++i)
    {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    text[8] = 0;
    return MString::FromCString(text);
}

MAreaColor MAreaColor::FromHex(const MString& text)
{
    uint32_t value = 0;
    int32_t digits = 0;
    for (int32_t i = 0; i < text.Length(); ++i)
    {
        const char16_t ch = text[i];
        // The range test comes before the narrowing to char, which could otherwise turn a wide
        // character into a digit: U+0130 would become '0'.
        const int32_t d = ch < 128 ? HexDigit(char(ch)) : -1;
        // Reading stops at the first character that is not a hex digit, or after eight digits, and
        // keeps what came before.
        if (d < 0 || digits == 8)
            break;
        value = value << 4 | uint32_t(d);
        ++digits;
    }
    MAreaColor color;
    if (digits == 8)
    {
        color.red = uint8_t(value >> 24);
        color.green = uint8_t(value >> 16);
        color.blue = uint8_t(value >> 8);
        color.alpha = uint8_t(value);
    }
    else
    {
        // Without exactly eight digits the value is read as red, green and blue from the right,
        // and alpha keeps its default. FF8000 gives 255, 128 and 0.
        color.red = uint8_t(value >> 16);
        color.green = uint8_t(value >> 8);
        color.blue = uint8_t(value);
    }
    return color;
}

void MFrequencyArea::StoreLoad(const MStoreContext& context)
{
    StoreLoadEdge(context, "Min", minimum);
    StoreLoadEdge(context, "Max", maximum);
    MXMLItem* item = context.Item;
    if (context.IsSaving())
    {
        item->SetAttributeText(Key("Color"), color.ToHex());
        item->SetAttributeInt(Key("Enabled"), enabled);
    }
    else
    {
        const MXMLAttribute* c = item->FindAttribute(Key("Color"));
        color = MAreaColor::FromHex(c ? c->value.ToString() : MString());
        const MXMLAttribute* e = item->FindAttribute(Key("Enabled"));
        // An area stored without this attribute loads as enabled.
        enabled = int8_t(e ? e->value.ToInt() : 1);
    }
    StoreLoadIntegerAlways(context, "Row", row);
    StoreLoadIntegerAlways(context, "Height", height);
    // Unlike the colour and the enabled flag, a missing name leaves the current one in place.
    if (context.IsSaving())
        item->SetAttributeText(Key("Name"), MString(name));
    else if (const MXMLAttribute* n = item->FindAttribute(Key("Name")))
        name = MString24(n->value.ToString());
}

// Takes no lock itself, so the caller must hold it, as StoreLoad does.
void MFrequencyAreaLayer::StoreLoadAreas(const MStoreContext& context, const char* itemName, bool rebuild)
{
    const MString wanted = MString::FromCString(itemName);
    if (context.IsSaving())
    {
        // All areas share one item name, so each needs a new sub-item; loading finds them by that
        // name and keeps their order.
        for (const auto& area : areas)
            area->StoreLoad(MStoreContext{context.Flags, context.Item->AddSubItem(wanted)});
        return;
    }
    // Every area is read before the list is touched, so a failing load leaves it as it was.
    std::vector<std::unique_ptr<MFrequencyArea>> loaded;
    for (MXMLItem* sub = context.Item->GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        if (!(sub->GetName() == wanted))
            continue;
        auto area = std::make_unique<MFrequencyArea>();
        area->StoreLoad(MStoreContext{context.Flags, sub});
        loaded.push_back(std::move(area));
    }
    // Without rebuild the loaded areas are appended to those already present.
    if (rebuild)
        areas.clear();
    for (auto& area : loaded)
        areas.push_back(std::move(area));
}

void MFrequencyAreaLayer::StoreLoad(const MStoreContext& context)
{
    // Held to the end, so other holders of this lock never see new areas beside old settings.
    MLockGuard guard(lock);
    StoreLoadAreas(context, "Item", true);
    StoreLoadInteger(context, "RowHeight", RowHeight, 20);
    StoreLoadSwitch(context, "FromTop", FromTop, false);
    StoreLoadSwitch(context, "InvertRows", InvertRows, false);
    StoreLoadSwitch(context, "MaximizeRows", MaximizeRows, false);
    StoreLoadReal(context, "Alpha", Alpha, 0.5);
    StoreLoadReal(context, "BorderAlpha", BorderAlpha, 1.0);
}
