// Reading state looks: colourise keys, layout keys, shapes, images and their load-time
// adjustments, with inherited defaults and display scaling.

#include "gui/styles/looks/MStateLook.h"

#include "core/errors/MException.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/raster/MColorizeSettings.h"
#include "graphics/drawing/MStyleShape.h"
#include "gui/styles/MStyle.h"
#include "gui/styles/MStyleKeys.h"
#include "storage/resources/MResourceLibrary.h"
#include "storage/streams/MCompressionStreams.h"

#include <algorithm>
#include <cmath>

// Builds the pictures, shapes and colour settings of a control's states from XML, with defaults
// flowing from the look's node to each state and from the state to its images. MStateLook::Read
// prepares the defaults, MStateImage::Read loads and scales one state, and MLookImage::Read
// decodes and recolours a bitmap. The oversampling of the normal state travels back up and decides
// how the borders are scaled. Finish runs last on a state, because it combines scaled shape
// measures with final bitmap sizes. Copying, rotating and reducing work later on looks already
// read.
const char* const MColorizeKeys::kAlgorithmNames[3] = {"Full brightness", "Linear brightness",
                                                       "Brightness only saturated"};
// The index is the stored value. A text that is not in the list counts as 3, "Automatic".
const char* const MShapeLook::kInversionNames[4] = {"Not inverted", "Inverted", "By the parent", "Automatic"};

namespace
{
// The index is the stored fill mode, so 0 means stretching, which Finish tests for.
const char* const kLayoutNames[5] = {"Stretch", "HPattern", "VPattern", "Pattern", "Disabled"};

MString Prefixed(const MString& prefix, const char* name)
{
    return MStyleConcat(prefix, MString::FromCString(name));
}

MString Digit(const char* name, int32_t n)
{
    return MStyleConcat(MString::FromCString(name), MString::FromInteger(n, 10, 0, u'0'));
}

// A layout name: absent or empty keeps the inherited value, an unknown text gives 0.
uint8_t LayoutMode(const MXMLItem& item, const char* name, uint8_t inherited)
{
    // Empty text is caught here because the keyword lookup would treat it as an unknown name and
    // lose the inherited mode.
    const MVariant* value = MStyleKeys::Find(item, name);
    if (!value || value->ToString().IsEmpty())
        return inherited;
    // The lower bound of 0 comes before the cast, since a negative index would wrap to a large
    // byte.
    return uint8_t(std::max(0, MStyleKeys::Keyword(item, name, kLayoutNames, 5, inherited, 0)));
}

// Absent keys take their value from d, except the oversampling: it describes one particular
// bitmap, so it starts at 1 on each node. It is never below 1, because later code divides by it.
void ReadLayoutKeys(MLayoutKeys& keys, const MXMLItem& item, const MLayoutKeys& d)
{
    static const MLookKey<MLayoutKeys> kKeys[] = {{"minw", &MLayoutKeys::minw},
                                                  {"minh", &MLayoutKeys::minh},
                                                  {"hcorner", &MLayoutKeys::hcorner},
                                                  {"vcorner", &MLayoutKeys::vcorner}};
    MStyleKeys::Read(keys, item, kKeys, &d);
    keys.oversampling = std::max(1, MStyleKeys::Int(item, "Oversampling", 1));
    keys.hfill = LayoutMode(item, "hfill", d.hfill);
    keys.vfill = LayoutMode(item, "vfill", d.vfill);
    keys.fill = LayoutMode(item, "fill", d.fill);
}

// The contrast and brightness step of an image: c' = L (c - 127) / 255 + M with both factors
// truncated, inside the bitmap's clip; alpha stays.
void ChangeContrast(MBitmap& bitmap, double contrast, double brightness)
{
    if (bitmap.IsPaletted() || !bitmap.GetPixels())
        return;
    // The bounds keep the conversion from double within range, and 64 bits hold the product with
    // the channel. For contrast 1.5 and brightness 0.1, l is 382 and m is 25 + 127 = 152. A
    // channel of 100 becomes -40 + 152 = 112, and one of 200 becomes 109 + 152 = 261, held at 255.
    const int64_t l = int64_t(std::trunc(std::clamp(contrast * 255.0, -1e9, 1e9)));
    const int64_t m = int64_t(std::trunc(std::clamp(brightness * 255.0, -1e9, 1e9))) + 127;
    const auto map = [l, m](uint8_t c) { return uint8_t(std::clamp<int64_t>(l * (int32_t(c) - 127) / 255 + m, 0, 255)); };
    // The clip is cut to the bitmap first, so the pixel access below stays within it. Its right
    // and bottom edges are inclusive.
    MRect clip = bitmap.GetClip();
    clip.left = std::max(clip.left, 0);
    clip.top = std::max(clip.top, 0);
    clip.right = std::min(clip.right, bitmap.GetWidth() - 1);
    clip.bottom = std::min(clip.bottom, bitmap.GetHeight() - 1);
    for (int32_t y = clip.top; y <= clip.bottom; ++y)
        for (int32_t x = clip.left; x <= clip.right; ++x)
        {
            MColor& p = bitmap.Pixel(x, y);
            p.r = map(p.r);
            p.g = map(p.g);
            p.b = map(p.b);
        }
}
} // namespace

// --- colourise keys ---

void MColorizeKeys::Read(MColorizeKeys& keys, const MXMLItem& item, const MString& prefix, const MColorizeKeys& d)
{
    for (int32_t n = 0; n < 5; ++n)
    {
        // One strength per main colour of the style, kept in a byte. 0 turns that colour off and
        // 255 applies it fully.
        keys.changeColorToMain[n] =
            uint8_t(MStyleKeys::Int(item, MStyleConcat(prefix, Digit("changecolortomain", n)), d.changeColorToMain[n]));
        keys.changeRectColorToMain[n] = uint8_t(
            MStyleKeys::Int(item, MStyleConcat(prefix, Digit("changerectcolortomain", n)), d.changeRectColorToMain[n]));
    }
    // A negative result, as for an absent key, means that the strength is derived from the largest
    // of colours 0 to 3. Strengths of 0, 128, 64, 0 and 255 give 128, as the fifth does not take
    // part.
    keys.changeColorByColorize = MStyleKeys::Int(item, Prefixed(prefix, "changecolorbycolorize"), -1);
    if (keys.changeColorByColorize < 0)
        keys.changeColorByColorize = *std::max_element(keys.changeColorToMain, keys.changeColorToMain + 4);
    keys.changeRectColorByColorize = MStyleKeys::Int(item, Prefixed(prefix, "changerectcolorbycolorize"), -1);
    if (keys.changeRectColorByColorize < 0)
        keys.changeRectColorByColorize =
            *std::max_element(keys.changeRectColorToMain, keys.changeRectColorToMain + 4);
    keys.loadSaturation = uint8_t(MStyleKeys::Int(item, Prefixed(prefix, "colorizewithsaturation"), d.loadSaturation));
    // Painting follows the loading setting unless the second key flips it. The flip itself is not
    // inherited: an inner node starts again from its loading setting.
    keys.paintSaturation = keys.loadSaturation;
    if (MStyleKeys::Int(item, Prefixed(prefix, "colorizewithsaturation2"), 0) != 0)
        keys.paintSaturation = keys.paintSaturation == 0 ? 1 : 0;
    keys.brightness = uint8_t(MStyleKeys::Int(item, Prefixed(prefix, "colorizewithbrightness"), d.brightness));
    keys.algorithm = MStyleKeys::Keyword(item, Prefixed(prefix, "colorizationalgorithm"), kAlgorithmNames, 3,
                                         d.algorithm, 0);
}

// The saturation choice is a separate argument because the keys hold two of them, one for loading
// and one for painting.
void MColorizeKeys::Tint(MColor& colour, MColor tint, bool saturation, const MColorizeKeys& keys)
{
    MColor::Colorize(colour, tint, saturation, keys.brightness != 0, keys.algorithm);
}

void MColorizeKeys::ColorizeToMainColors(const MColorizeKeys& keys, MColor& colour, const MStyle& style, bool outline)
{
    // The colours are applied one after another, each to the result of the one before, so their
    // order affects the outcome.
    for (int32_t n = 0; n < 5; ++n)
    {
        const int32_t s = outline ? keys.changeRectColorToMain[n] : keys.changeColorToMain[n];
        if (s == 0)
            continue;
        // Works on a copy, so the style's main colour keeps its alpha. The strength scales that
        // alpha: 127 with strength 128 gives 128 * 128 / 256 = 64, and 255 with 255 stays 255.
        MColor tint = style.mainColors[n];
        tint.a = uint8_t(((tint.a + 1) * s) / 256);
        Tint(colour, tint, keys.loadSaturation != 0, keys);
    }
}

// The bitmap counterpart of ColorizeToMainColors, with the same order and the same scaling of
// alpha. The result tells whether any colour had a strength, so that the caller knows if pixels
// were touched.
bool MColorizeKeys::ColorizeBitmapToMainColors(const MColorizeKeys& keys, MBitmap& bitmap, const MStyle& style)
{
    bool ran = false;
    for (int32_t n = 0; n < 5; ++n)
    {
        const int32_t s = keys.changeColorToMain[n];
        if (s == 0)
            continue;
        MColorizeSettings settings;
        settings.enable = true;
        settings.colour = style.mainColors[n];
        settings.colour.a = uint8_t((s * (settings.colour.a + 1)) >> 8);
        settings.colourizeSaturation = keys.loadSaturation != 0;
        settings.colourizeBrightness = keys.brightness != 0;
        settings.algorithm = keys.algorithm;
        bitmap.Colorize(settings);
        ran = true;
    }
    return ran;
}

// --- shapes ---

void MShapeLook::Read(MShapeLook& s, const MXMLItem& item, const MShapeLook& d, const MStyle& style)
{
    static const MLookKey<MShapeLook> kKeys[] = {{"width", &MShapeLook::width},
                                                 {"height", &MShapeLook::height},
                                                 {"minimalsizebycorners", &MShapeLook::minimalSizeByCorners},
                                                 {"cornersize", &MShapeLook::cornerSize},
                                                 {"linewidth", &MShapeLook::lineWidth},
                                                 {"alpha", &MShapeLook::alpha},
                                                 {"rectangleborderx", &MShapeLook::rectangleBorderX},
                                                 {"rectanglebordery", &MShapeLook::rectangleBorderY},
                                                 {"rectangleofsx", &MShapeLook::rectangleOfsX},
                                                 {"rectangleofsy", &MShapeLook::rectangleOfsY},
                                                 {"gradient", &MShapeLook::gradient}};
    MStyleKeys::Read(s, item, kKeys, &d);
    {
        // An absent or empty operation is inherited, while an unrecognised one falls back to blend
        // mode 1.
        const MVariant* op = MStyleKeys::Find(item, "op");
        s.op = !op || op->ToString().IsEmpty()
                   ? d.op
                   : MStyleKeys::Keyword(item, "op", kBlendModeNames, kBlendModeCount, d.op, 1);
    }
    s.color = MStyleKeys::Color(item, "color", d.color);
    s.rectangleColor = MStyleKeys::Color(item, "rectanglecolor", d.rectangleColor);
    if (style.invertColors)
    {
        s.color = MStyle::InvertBrightness(s.color);
        s.rectangleColor = MStyle::InvertBrightness(s.rectangleColor);
    }
    // For these three, an absent key inherits and an unrecognised text gives the last argument,
    // which differs from list to list.
    s.gradientType = MStyleKeys::Keyword(item, "gradienttype", MStyleShape::kGradientTypeNames,
                                         MStyleShape::kGradientTypeCount, d.gradientType, 2);
    s.cornerType = MStyleKeys::Keyword(item, "cornertype", MStyleShape::kCornerTypeNames,
                                       MStyleShape::kCornerTypeCount, d.cornerType, 1);
    s.inversion = MStyleKeys::Keyword(item, "inversion", kInversionNames, 4, d.inversion, 3);
}

// --- images ---

void MLookImage::Read(MLookImage& image, const MXMLItem& item, MStyle& style, const MStateImage& d)
{
    ReadLayoutKeys(image.layout, item, d.layout);
    MColorizeKeys::Read(image.colorize, item, MString(), d.colorize);
    MLayoutKeys& l = image.layout;
    // The two corners must leave at least one pixel between them to stretch. With a corner of 8
    // and a minimal width of 10, the width is raised to 17.
    if (2 * l.hcorner >= l.minw)
        l.minw = 2 * l.hcorner + 1;
    if (2 * l.vcorner >= l.minh)
        l.minh = 2 * l.vcorner + 1;

    const MString id = item.GetRequiredAttribute(MXMLKey(MString("id"))).ToString();
    MBitmap& bitmap = image.bitmap;
    style.LoadBitmap(bitmap, id, false);
    // Decoding comes before every colour change, because it needs the pixels as they were stored.
    // The frame size passed is the bitmap's width, as the frames are square and stacked downwards.
    const int32_t compression = MStyleKeys::Int(item, "knobcompression", 0);
    if (compression == 1)
        bitmap.DecodeFrameDeltas(bitmap.GetWidth());
    else if (compression == 2)
    {
        // In this variant the alpha channel lies apart, zlib-compressed, in a resource named after
        // the image with "alpha" appended.
        MResource* alpha = style.GetDefinition().GetResource(MStyleConcat(id, MString("alpha")));
        MResourceReader reader(*alpha);
        MZlibStream inflate;
        inflate.Attach(&reader.GetStream(), false, 0);
        bitmap.ReadFrameAlpha(bitmap.GetWidth(), inflate);
        inflate.Detach();
    }
    if (style.invertColors)
        bitmap.InvertValue();

    // Collects whether contrast, saturation or tinting wrote any pixels, so the bitmap is marked
    // changed once at the end.
    bool adjusted = false;
    const double contrast = MStyleKeys::Double(item, "changecontrast", 1.0);
    const double brightness = MStyleKeys::Double(item, "changebrightness", 0.0);
    // Neutral settings, contrast 1 and brightness 0, skip the pass over the pixels. The small
    // tolerance absorbs rounding in the parsed numbers.
    if (std::fabs(contrast - 1.0) >= 1e-10 || std::fabs(brightness) >= 1e-10)
    {
        ChangeContrast(bitmap, contrast, brightness);
        adjusted = true;
    }
    const double addSaturation = MStyleKeys::Double(item, "changesaturation", 0.0);
    const double multiplySaturation = MStyleKeys::Double(item, "multiplysaturation", 1.0);
    if (std::fabs(addSaturation) >= 1e-10 || std::fabs(multiplySaturation - 1.0) >= 1e-10)
    {
        // The addend is bounded first so that it fits the conversion to an integer.
        bitmap.AdjustSaturation(int32_t(std::trunc(std::clamp(addSaturation, -1e6, 1e6))), float(multiplySaturation));
        adjusted = true;
    }
    if (MColorizeKeys::ColorizeBitmapToMainColors(image.colorize, bitmap, style))
        adjusted = true;
    if (adjusted)
        bitmap.MarkChanged();
}

// --- states ---

void MStateImage::Clear()
{
    images.clear();
    defined = 0;
}

void MStateImage::CopyFrom(const MStateImage& o)
{
    // Without this test, copying a state onto itself would destroy the images before they are
    // read.
    if (this == &o)
        return;
    colorize = o.colorize;
    layout = o.layout;
    shape = o.shape;
    defined = o.defined;
    firstImageSize = o.firstImageSize;
    // The pointers themselves are copied, so the copy follows the same numbers as its source and
    // depends on their lifetime.
    value = o.value;
    secondValue = o.secondValue;
    arc = o.arc;
    rotation = o.rotation;
    baseAngle = o.baseAngle;
    images.clear();
    for (const auto& image : o.images)
    {
        // Each image gets a bitmap of its own. The cached copies and sliced pieces are not taken
        // over and start empty.
        auto copy = std::make_unique<MLookImage>();
        copy->colorize = image->colorize;
        copy->layout = image->layout;
        copy->bitmap.Assign(image->bitmap);
        copy->bitmap.SetOversampling(image->bitmap.GetOversampling());
        images.push_back(std::move(copy));
    }
}

// Loads one state. Scale mode 1 resizes every image, 0 only those with an oversampling of 2 or
// more, and -1 none. Returns the oversampling of the last resized image, or 1 if there was none.
int32_t MStateImage::Read(MStateImage& state, const MXMLItem& item, MStyle& style, const MStateImage& d,
                          int32_t scaleMode)
{
    // The state's own keys come before its images, because the state is passed to them as their
    // source of defaults.
    MShapeLook::Read(state.shape, item, d.shape, style);
    ReadLayoutKeys(state.layout, item, d.layout);
    MColorizeKeys::Read(state.colorize, item, MString(), d.colorize);
    state.images.clear();
    int32_t result = 1;
    for (MXMLItem* sub = item.GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        if (CompareNoCase(sub->GetName(), MString("image")) != 0)
            continue;
        auto image = std::make_unique<MLookImage>();
        MLookImage::Read(*image, *sub, style, state);
        const int32_t e = image->layout.oversampling;
        if (scaleMode == 1 || (scaleMode == 0 && e >= 2))
        {
            MBitmap& b = image->bitmap;
            // Removes the oversampling and applies the display scale in one resampling. With
            // oversampling 2 and a scale of 1.5, a width of 64 goes to 32 and then 48, and a
            // corner of 8 goes to 4 and then 6.
            b.Resize(MSize{style.ScaleX(b.GetWidth() / e), style.ScaleY(b.GetHeight() / e)}, 2);
            image->layout.hcorner = style.ScaleX(image->layout.hcorner / e);
            image->layout.vcorner = style.ScaleY(image->layout.vcorner / e);
            result = e;
            // Drawn at its pixel size from now on; the layout keeps the oversampling read.
            image->bitmap.SetOversampling(1);
        }
        else
            image->bitmap.SetOversampling(uint8_t(std::clamp(e, 1, 255)));
        state.images.push_back(std::move(image));
    }
    // The shape follows the images: in mode 0 it stays in style units unless an oversampled image
    // was resized. This must precede Finish, which brings in bitmap sizes that are already in
    // pixels.
    if (scaleMode != 0 || result > 1)
    {
        MShapeLook& s = state.shape;
        s.width = style.ScaleX(s.width);
        s.rectangleBorderX = style.ScaleX(s.rectangleBorderX);
        s.rectangleOfsX = style.ScaleX(s.rectangleOfsX);
        s.lineWidth = style.ScaleX(s.lineWidth);
        s.cornerSize = style.ScaleX(s.cornerSize);
        s.height = style.ScaleY(s.height);
        s.rectangleBorderY = style.ScaleY(s.rectangleBorderY);
        s.rectangleOfsY = style.ScaleY(s.rectangleOfsY);
    }
    Finish(state, style);
    return result;
}

// Settles the size and colours of a state whose images are loaded. It must run once per read,
// since a second run would tint the shape colours again.
void MStateImage::Finish(MStateImage& state, MStyle& style)
{
    if (!state.images.empty())
    {
        const MBitmap& first = state.images.front()->bitmap;
        const MBitmap& last = state.images.back()->bitmap;
        // The first image gives the recorded image size, while the last one sets the least size of
        // the shape. A shape width of 20 with a last image 48 wide becomes 48.
        state.firstImageSize = MSize{first.GetWidth(), first.GetHeight()};
        state.shape.width = std::max(state.shape.width, last.GetWidth());
        state.shape.height = std::max(state.shape.height, last.GetHeight());
    }
    // A state counts as defined even without images, because a shape alone can be painted.
    state.defined = 1;
    MColorizeKeys::ColorizeToMainColors(state.colorize, state.shape.color, style, false);
    MColorizeKeys::ColorizeToMainColors(state.colorize, state.shape.rectangleColor, style, true);
    // Here the largest minimal sizes of the images replace the shape size computed above, even
    // when they are smaller.
    if (!state.images.empty() && state.shape.minimalSizeByCorners)
    {
        int32_t w = 0, h = 0;
        for (const auto& image : state.images)
        {
            w = std::max(w, image->layout.minw);
            h = std::max(h, image->layout.minh);
        }
        state.shape.width = w;
        state.shape.height = h;
    }
    const double scale = style.GetScale();
    // Only a lone picture stretched as a whole, without corners or patterns, gets the texture
    // flag, and only when the scale is clearly away from 1. The other flags are preserved.
    if (state.images.size() == 1 && !(scale > 0.8 && scale < 1.2))
    {
        MLookImage& image = *state.images.front();
        if (image.layout.fill == 0 && image.layout.hcorner == 0 && image.layout.vcorner == 0)
            image.bitmap.SetFlags(uint8_t(image.bitmap.GetFlags() | MImage::FlagTexture));
    }
}

// The size of one frame in units without oversampling, or zero without images. A bound image is a
// strip of square frames, so its height is taken as its width: 64 by 6400 with oversampling 2
// gives 32 by 32.
MSize MStateImage::GetImageSize() const
{
    if (images.empty())
        return MSize{};
    const MBitmap& b = images.front()->bitmap;
    // Asks the bitmap and not the layout, because a resized bitmap is down to 1 while the layout
    // still holds the factor that was read.
    const int32_t o = std::max(1, int32_t(b.GetOversampling()));
    const int32_t w = b.GetWidth();
    const int32_t h = value ? w : b.GetHeight();
    return MSize{w / o, h / o};
}

// The shape of a bound state is square too, for the same reason as its image.
MSize MStateImage::GetShapeSize() const
{
    return MSize{shape.width, value ? shape.width : shape.height};
}

// Brings oversampled images down to plain size together with the measures that belong to them. The
// layout's factor becomes 1, so a second call changes nothing.
void MStateImage::ReduceOversampledImages()
{
    bool first = true;
    for (auto& image : images)
    {
        const int32_t o = image->layout.oversampling;
        if (o > 1)
        {
            MBitmap& b = image->bitmap;
            b.Resize(MSize{b.GetWidth() / o, b.GetHeight() / o}, 1);
            b.SetOversampling(1);
            image->layout.hcorner /= o;
            image->layout.vcorner /= o;
            image->layout.minw /= o;
            image->layout.minh /= o;
            image->layout.oversampling = 1;
            // The recorded size belongs to the first image alone, so reducing a later one must not
            // touch it.
            if (first)
                firstImageSize = MSize{firstImageSize.width / o, firstImageSize.height / o};
        }
        first = false;
    }
}

// --- state looks ---

void MStateLook::Reset()
{
    for (MStateImage& state : states)
        state.Clear();
    borderX = borderY = contentOffsetX = contentOffsetY = defLayoutBorderX = defLayoutBorderY = 0;
    invertClicked = 0;
}

void MStateLook::Read(MStateLook& look, MXMLItem& node, MStyle& style, int32_t scaleMode)
{
    static const char* const kStateNames[kStateCount] = {"normal", "focused", "hl", "focusedhl",
                                                         "clicked", "clickedhl", "disabled"};
    static const char* const kAlphaNames[kStateCount] = {"normalalpha",    "Focusedalpha",    "HLalpha",
                                                         "FocusedHLalpha", "Clickedalpha",    "ClickedHLalpha",
                                                         "Disabledalpha"};
    // t carries the defaults for all states: the built-in values first, then whatever the look's
    // own node overrides. base keeps the built-in values apart, so that t is not its own source
    // while it is filled.
    MStateImage t;
    t.colorize.loadSaturation = t.colorize.paintSaturation = 1;
    t.colorize.brightness = 1;
    MStateImage base = t;
    ReadLayoutKeys(t.layout, node, base.layout);
    MColorizeKeys::Read(t.colorize, node, MString(), base.colorize);
    MShapeLook::Read(t.shape, node, base.shape, style);

    // The normal state is read first and its return value kept, since it alone decides how the
    // borders below are scaled.
    const int32_t b = MStateImage::Read(look.states[Normal], MStyleKeys::SubItem(node, "normal"), style, t, scaleMode);
    look.alphas[Normal] = uint8_t(MStyleKeys::Int(node, kAlphaNames[Normal], 255));
    for (int32_t i = 1; i < kStateCount; ++i)
    {
        if (MXMLItem* sub = node.FindSubItem(MString::FromCString(kStateNames[i])))
            MStateImage::Read(look.states[i], *sub, style, t, scaleMode);
        else
            look.states[i].Clear();
        look.alphas[i] = uint8_t(MStyleKeys::Int(node, kAlphaNames[i], 255));
    }
    static const MLookKey<MStateLook> kKeys[] = {{"borderx", &MStateLook::borderX, 2},
                                                 {"bordery", &MStateLook::borderY, 2},
                                                 {"contentoffsetx", &MStateLook::contentOffsetX},
                                                 {"contentoffsety", &MStateLook::contentOffsetY},
                                                 {"deflayoutborderx", &MStateLook::defLayoutBorderX},
                                                 {"deflayoutbordery", &MStateLook::defLayoutBorderY},
                                                 {"invertclicked", &MStateLook::invertClicked}};
    MStyleKeys::Read(look, node, kKeys);
    // With an oversampled normal image these distances were given in its pixels. A border of 4
    // with a factor of 2 and a scale of 1.5 becomes 6 and then 3. Otherwise they stay as read.
    if (b >= 2)
    {
        look.borderX = style.ScaleX(look.borderX) / b;
        look.borderY = style.ScaleY(look.borderY) / b;
        look.contentOffsetX = style.ScaleX(look.contentOffsetX) / b;
        look.contentOffsetY = style.ScaleY(look.contentOffsetY) / b;
    }
    // The layout borders are in style units in both cases, so they are scaled without a division.
    look.defLayoutBorderX = style.ScaleX(look.defLayoutBorderX);
    look.defLayoutBorderY = style.ScaleY(look.defLayoutBorderY);
}

// Takes the factor from the layout, which keeps it after resizing. The bitmap would answer 1 by
// then, and the captions of a frame would be scaled as if the body had never been oversampled.
int32_t MStateLook::GetNormalOversampling() const
{
    const MStateImage& normal = states[Normal];
    return normal.images.empty() ? 1 : std::max(1, normal.images.front()->layout.oversampling);
}

// Copies pictures and numbers so that the two looks can be changed independently, apart from value
// pointers, which both then share.
void MStateLook::CopyFrom(const MStateLook& other)
{
    if (this == &other)
        return;
    for (int32_t i = 0; i < kStateCount; ++i)
    {
        states[i].CopyFrom(other.states[i]);
        alphas[i] = other.alphas[i];
    }
    borderX = other.borderX;
    borderY = other.borderY;
    contentOffsetX = other.contentOffsetX;
    contentOffsetY = other.contentOffsetY;
    defLayoutBorderX = other.defLayoutBorderX;
    defLayoutBorderY = other.defLayoutBorderY;
    invertClicked = other.invertClicked;
}

// Turns the look a quarter clockwise by rotating the pixels and exchanging horizontal and vertical
// measures. A second call restores the measures but leaves the pictures upside down, so call it
// once after reading.
void MStateLook::Rotate()
{
    for (MStateImage& state : states)
    {
        for (auto& image : state.images)
        {
            image->bitmap.RotateClockwise();
            std::swap(image->layout.minw, image->layout.minh);
            std::swap(image->layout.hcorner, image->layout.vcorner);
            // The cached pieces were made from the bitmap before it was turned, so they are
            // dropped.
            image->copies.clear();
            image->sliced.clear();
        }
        std::swap(state.layout.minw, state.layout.minh);
        std::swap(state.layout.hfill, state.layout.vfill);
        std::swap(state.shape.width, state.shape.height);
        std::swap(state.shape.rectangleBorderX, state.shape.rectangleBorderY);
        std::swap(state.shape.rectangleOfsX, state.shape.rectangleOfsY);
        // Taken again from the turned bitmap, whose width and height have changed places.
        if (!state.images.empty())
            state.firstImageSize = MSize{state.images.front()->bitmap.GetWidth(),
                                         state.images.front()->bitmap.GetHeight()};
    }
    std::swap(borderX, borderY);
    std::swap(contentOffsetX, contentOffsetY);
    std::swap(defLayoutBorderX, defLayoutBorderY);
}
