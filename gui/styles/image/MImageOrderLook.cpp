/*
 * Reads the item list of an order control and paints one item at a time, in one of two ways chosen
 * by whether the normal image set has images. ReadKeys must run before ReadItems and PaintItem,
 * since it loads that set and both branch on it. With images, items are numbered frames of a
 * vertical strip; without, they are captions on coloured rounded boxes. ReadItems returns its
 * entries rather than keeping them, so the caller passes caption, colour and index back through
 * ItemState when painting.
 */
#include "gui/styles/image/MImageOrderLook.h"

#include "core/errors/MException.h"
#include "core/text/MStringArray.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBitmap.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/image/MTextStyle.h"
#include "storage/settings/MXMLItem.h"

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

[[noreturn]] void Unusable()
{
    throw MException(MString(), MString("Unusable number of items for order control."));
}
} // namespace

void MImageOrderLook::ReadKeys(MXMLItem& item, MImageSource source)
{
    const MString v = MStyleKeys::Text(item, "vertical");
    // Tests just the first character: an absent or empty text and one starting with 0 mean false,
    // and other texts such as "1" or "yes" mean true.
    vertical = !v.IsEmpty() && v[0] != u'0';
    const MPoint p = ReadRequiredPoint(item, "size");
    size = MSize{p.x, p.y};
    disabledAlpha = uint8_t(ReadDisabledAlpha(item));
    itemAlpha = MStyleKeys::Int(item, "bgalpha", 160);
    itemAlphaDragged = MStyleKeys::Int(item, "bgalphaselected", 160);
    // The strips are loaded with default adjustments; colour adjustment keys are not read here.
    const MColorizeSettings plain;
    MImageLook::Load(image, item, "image", source, plain);
    MImageLook::Load(imageDisabled, item, "imagedisabled", source, plain);
    if (!MImageLook::HasImages(image))
    {
        text.ReadDescription(item);
        round = MStyleKeys::Int(item, "round", 0);
    }
}

// The cast keeps the low 8 bits, so the hue wraps round: items 0, 1 and 2 get 255, 208 and 161,
// and item 6 gives 485, which becomes 229.
MColor MImageOrderLook::ItemColour(int32_t i)
{
    MColor c = MColor::FromRGBA(0, 0, 0, 255);
    MColor::FromHSV(c, uint8_t((i * 47) ^ 255), 128, 128);
    return c;
}

std::vector<MImageOrderLook::Entry> MImageOrderLook::ReadItems(const MXMLItem& item) const
{
    std::vector<Entry> entries;
    if (MImageLook::HasImages(image))
    {
        // The base decodes at most 12 items: the strip's count gets the same bounds as texts.
        const int32_t n = item.GetRequiredAttribute(MXMLKey(MString("count"))).ToInt();
        if (n < 2 || n > kMaxItems)
            Unusable();
        // The captions are the numbers from 0 to n - 1, and the colour is left at its default
        // because PaintItem uses neither when it draws from the strip.
        for (int32_t i = 0; i < n; ++i)
            entries.push_back(Entry{MString::FromInteger(i, 10, 0, u' '), MColor{}});
        return entries;
    }
    MString all = MStyleKeys::Text(item, "items");
    if (MStyleKeys::Int(item, "spaceisnewline", 0) != 0)
        all.ReplaceAll(u' ', "\n");
    // A ^ becomes a line break in every case, a space only with "spaceisnewline". The semicolon is
    // untouched by both, so "Low^cut;EQ" gives two items, the first on two lines.
    all.ReplaceAll(u'^', "\n");
    MStringArray texts;
    all.Split(u';', texts, MString());
    const int32_t n = texts.GetCount();
    if (n < 2 || n > kMaxItems)
        Unusable();
    MStringArray colours;
    const MString colourText = MStyleKeys::Text(item, "itemcolors");
    if (!colourText.IsEmpty())
        colourText.Split(u';', colours, MString());
    // Colours are given for all items or for none, since the loop below pairs texts and colours by
    // index. With none, ItemColour supplies them.
    if (colours.GetCount() > 0 && colours.GetCount() != n)
        throw MException(MString(), MString("Incorrect number of item colors for order control."));
    for (int32_t i = 0; i < n; ++i)
        entries.push_back(
            Entry{texts[i], colours.GetCount() > 0 ? MColor::FromHex(colours[i]) : ItemColour(i)});
    return entries;
}

void MImageOrderLook::PaintItem(MDrawer& drawer, const ItemState& s)
{
    if (!MImageLook::HasImages(image))
    {
        // Inactive items keep a little under a third of their alpha: 255 becomes (255 * 80 + 80)
        // >> 8 = 80, and 128 becomes 40. The box is scaled by the item's alpha as well, the text
        // is not, so captions stay stronger than their boxes.
        const auto faded = [&](int32_t a) { return s.active ? a : (a * 80 + 80) >> 8; };
        MColor box = s.colour;
        box.a = MScaleAlpha(faded(box.a), s.itemAlpha);
        drawer.FillRoundRectangle(s.rect, round, box, kAlphaBlend);
        text.UpdateFont(s.scaleX, s.scaleY);
        const int32_t dx = MNearest(text.offset.x * s.scaleX), dy = MNearest(text.offset.y * s.scaleY);
        MColor colour = text.color;
        colour.a = uint8_t(faded(colour.a));
        drawer.AlignedTextOut(&text.font,
                              MRect{s.rect.left + dx, s.rect.top + dy, s.rect.right + dx, s.rect.bottom + dy},
                              text.PrepareText(s.caption), text.layout, colour, kAlphaBlend);
        return;
    }
    // An inactive item in an enabled control looks the same as a disabled one. The chosen set
    // cannot be empty here: the normal set was checked above, and Choose takes the disabled one
    // only when it has images.
    const MImageLook::Choice choice =
        MImageLook::Choose(image, imageDisabled, s.enabled && s.active, disabledAlpha);
    MBitmap& variant =
        choice.set->GetForSize(MNearest(MImageLook::BaseSize(*choice.set).width * s.scaleX), true);
    // The frame height comes from the variant's own height, as variants differ in size. A variant
    // 60 high with 4 items has frames of 15, so index 2 takes rows 30 to 44; rows left over by the
    // division stay unused. A strip with fewer rows than items gives 0, and nothing is drawn.
    const int32_t h = variant.GetHeight() / std::max(s.count, 1);
    if (h <= 0 || s.index < 0 || s.index >= s.count)
        return;
    drawer.StretchBlt(s.rect, &variant, MRect{0, s.index * h, variant.GetWidth() - 1, (s.index + 1) * h - 1},
                      choice.factor, kAlphaBlend);
}
