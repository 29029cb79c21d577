/*
 * Holds the shared steps behind the image-based looks: Load fills an MImageSet while a control
 * item is read, Choose picks the set and alpha factor for the enabled state, and Paint draws one
 * variant of that set as a nine-slice picture. Nothing is kept between calls, so callers own the
 * sets and pass them in each time. Geometry such as corners is given in pixels of the last
 * variant, which BaseSize reports, and Paint converts it to the variant it really draws.
 */
#include "gui/styles/image/MImageLook.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBitmap.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/image/MTextStyle.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <new>

namespace MImageLook
{
bool Has(const MXMLItem& item, const char* key)
{
    return MStyleKeys::Find(item, key) != nullptr;
}

void FillBackground(MDrawer& drawer, MSize size, MColor colour, uint8_t factor)
{
    colour.a = MScaleAlpha(colour.a, factor);
    if (colour.a)
        drawer.FillRectangle(MRect{0, 0, size.width - 1, size.height - 1}, colour,
                             int32_t(MBlendMode::AlphaBlend));
}
MColorizeSettings ReadColorize(MXMLItem& item)
{
    MColorizeSettings settings;
    settings.Read(MStoreContext{0, &item});
    return settings;
}

void Load(MImageSet& set, const MXMLItem& item, const char* key, MImageSource source,
          const MColorizeSettings& adjustment)
{
    // A look read again reloads its images instead of adding them to the old variants.
    if (set.GetCount() > 0)
    {
        set.~MImageSet();
        new (&set) MImageSet();
    }
    set.Load(MStyleKeys::Text(item, key), source, adjustment, MString());
}

MSize BaseSize(const MImageSet& set)
{
    if (set.GetCount() == 0)
        return MSize{};
    const MImageEntry* last = set.GetVariant(set.GetCount() - 1);
    return MSize{last->GetWidth(), last->GetHeight()};
}

bool HasImages(const MImageSet& set)
{
    return set.GetCount() > 0;
}

Choice Choose(MImageSet& normal, MImageSet& disabled, bool enabled, uint8_t disabledAlpha)
{
    if (enabled)
        return Choice{&normal, 255};
    if (disabled.GetCount() > 0)
        return Choice{&disabled, 255};
    return Choice{&normal, disabledAlpha};
}

NineSlice Paint(MDrawer& drawer, MImageSet& set, MRect dest, MPoint corner, double zoom, int32_t visibleWidth,
                uint8_t alpha)
{
    // An empty set or a variant without area returns this default, drawn false and scale 1, so a
    // caller must test drawn before it relies on the scale.
    NineSlice out;
    if (set.GetCount() == 0)
        return out;
    const MSize base = BaseSize(set);
    // Only corner.x decides here; a corner with just a y part still goes by visibleWidth. With a
    // base 200 wide and zoom 0.5, the zoomed way asks for a variant 100 wide.
    MBitmap& variant = corner.x != 0 ? set.GetForSize(MNearest(base.width * zoom), false)
                                     : set.GetForSize(visibleWidth, true);
    const int32_t vw = variant.GetWidth(), vh = variant.GetHeight();
    if (vw <= 0 || vh <= 0)
        return out;
    // Sides below 2 count as 1, so a broken base size never divides by zero.
    const int32_t bw = std::max(1, base.width), bh = std::max(1, base.height);
    // The product is formed in 64 bits so that a large corner cannot overflow. A corner of 10 on a
    // base 200 wide becomes 5 on a variant 100 wide.
    const MPoint scaledCorner{int32_t(int64_t(corner.x) * vw / bw), int32_t(int64_t(corner.y) * vh / bh)};
    const uint8_t stretch = uint8_t(MBitmapLayout::Stretch);
    // The zoom passed on is relative to the variant, not the base: at zoom 0.5 a variant half as
    // wide as the base is drawn at 1.0. The line after the call turns the drawer's answer back,
    // 1.0 * 100 / 200 = 0.5, so callers can scale base pixels with it.
    const double used = drawer.PaintNineSlice(
        dest, &variant, MRect{0, 0, vw - 1, vh - 1}, scaledCorner, stretch, stretch, stretch, alpha,
        int32_t(MBlendMode::AlphaBlend), zoom * double(bw) / double(vw));
    out.scale = used * double(vw) / double(bw);
    out.drawn = true;
    return out;
}
} // namespace MImageLook
