// Readers of the composite looks, the frame painter and the tracker family's layout and painter.

#include "gui/styles/looks/MControlLooks.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/framework/control/MControl.h"
#include "gui/styles/MStyle.h"
#include "gui/styles/MStyleKeys.h"

#include <algorithm>
#include <cmath>

namespace
{
// Turns the style's XML nodes into looks whose sizes suit the display scale, then paints window
// frames and trackers from them. A composite Read hands the child nodes to MStateLook::Read with a
// scale mode, reads its own keys, and then scales or binds what the state looks could not settle
// alone. The order matters: the frame body is read before its captions, and knob images are bound
// to their value before they are measured. For trackers, DoLayout computes the geometry and Paint
// consumes it in the same call. Rectangles here have inclusive right and bottom edges, so
// neighbouring parts meet with a + 1 or - 1.
const char* const kFontNames[8] = {"normal", "bold", "italic", "small", "large1", "large2", "large3", "large4"};

MXMLItem& Sub(MXMLItem& node, const char* name)
{
    return MStyleKeys::SubItem(node, name);
}

MXMLItem* Find(MXMLItem& node, const char* name)
{
    return node.FindSubItem(MString::FromCString(name));
}

// Attaches a look to live numbers by storing the two pointers in every state, defined or not. The
// owner of the doubles must stay at the same address while the look is in use. The base angle is
// copied, so a later change to it needs another Bind.
void Bind(MStateLook& look, const double* value, const double* second, bool arc, bool rotation, double baseAngle)
{
    for (MStateImage& state : look.states)
    {
        state.value = value;
        state.secondValue = second;
        state.arc = arc ? 1 : 0;
        state.rotation = rotation ? 1 : 0;
        state.baseAngle = baseAngle;
    }
}

// The first normal image's minw and the normal shape width of a value button: at least 60.
void WidenValueButton(MStateLook& look, const MStyle& style)
{
    // The 60 is in style units, so the larger of it and the read width is taken first and scaled
    // afterwards. At a scale of 1.5 a shape width of 40 becomes 60 and then 90. The result is
    // written back in place, so this must run once per read.
    MStateImage& normal = look.states[MStateLook::Normal];
    if (!normal.images.empty())
        normal.images.front()->layout.minw = style.ScaleX(std::max(normal.images.front()->layout.minw, 60));
    normal.shape.width = style.ScaleX(std::max(normal.shape.width, 60));
}

// Intersects two inclusive rectangles. When they do not meet, an edge crosses its opposite, for
// instance left 20 with right 9, and the callers test for that with IsEmpty.
MRect Clip(MRect a, MRect b)
{
    return MRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}
} // namespace

// Gives the index of the keyword in kFontNames, so "bold" is 1 and "large1" is 4. The fallback
// stands for an absent key, while an unrecognised text gives 0, the normal font.
int32_t MReadFontKeyword(const MXMLItem& item, const char* name, int32_t fallback)
{
    return MStyleKeys::Keyword(item, name, kFontNames, 8, fallback, 0);
}

// --- frame and caption looks ---

void MCaptionLook::Read(MCaptionLook& c, MXMLItem& node, MStyle& style, int32_t a)
{
    // A caption follows its body: with an oversampled body its images are resized in every case
    // (mode 1), otherwise only the oversampled ones are (mode 0).
    MStateLook::Read(c.look, node, style, a >= 2 ? 1 : 0);
    static const MLookKey<MCaptionLook> kKeys[] = {
        {"captiontextcolorbw", &MCaptionLook::captionTextColorBW, 1},
        {"captionheight", &MCaptionLook::captionHeight},
        {"topborder", &MCaptionLook::topBorder},
        {"contenttopborder", &MCaptionLook::contentTopBorder},
        {"contentbottomborder", &MCaptionLook::contentBottomBorder},
        {"contentleftborder", &MCaptionLook::contentLeftBorder},
        {"contentrightborder", &MCaptionLook::contentRightBorder},
        {"captiontextoffset", &MCaptionLook::captionTextOffset},
        {"backgroundundercaption", &MCaptionLook::backgroundUnderCaption},
        {"painthighcaption", &MCaptionLook::paintHighCaption, 1},
        {"centertext", &MCaptionLook::centerText, 1}};
    MStyleKeys::Read(c, node, kKeys);
    c.captionFont = MReadFontKeyword(node, "captionfont", 0);
    // The image height defaults to the caption height, so the keys above must be read first. The
    // value as read is kept apart because the member is scaled below, while the caption height
    // still needs the difference in style units.
    const int32_t imageHeightRead = MStyleKeys::Int(node, "captionimageheight", c.captionHeight);
    c.captionImageHeight = imageHeightRead;
    if (a >= 2)
    {
        // These numbers were given in the oversampled pixels of the body, so they are scaled and
        // then divided by its factor. With a factor of 2 and a scale of 1.5, a caption height of
        // 48 becomes 72 and then 36.
        c.captionHeight = style.ScaleY(c.captionHeight) / a;
        c.topBorder = style.ScaleY(c.topBorder) / a;
        c.captionImageHeight = style.ScaleY(c.captionImageHeight) / a;
        c.contentTopBorder = style.ScaleY(c.contentTopBorder) / a;
        c.contentBottomBorder = style.ScaleY(c.contentBottomBorder) / a;
        c.contentLeftBorder = style.ScaleX(c.contentLeftBorder) / a;
        c.contentRightBorder = style.ScaleX(c.contentRightBorder) / a;
    }
    else
    {
        // Only the parts of the borders outside the caption image's own rectangle border scale.
        const MShapeLook& shape = c.look.states[MStateLook::Normal].shape;
        if (MStyleKeys::Int(node, "resizeleftborder", 1) != 0)
        {
            // The fixed part on the left is the rectangle border moved by its offset. With border
            // 3, offset 1, a content border of 10 and a scale of 2, l is 4 and the result is 4 +
            // 12 = 16. A content border smaller than l is left as read.
            const int32_t l = shape.rectangleBorderX + shape.rectangleOfsX;
            if (c.contentLeftBorder - l >= 0)
                c.contentLeftBorder = l + style.ScaleX(c.contentLeftBorder - l);
        }
        if (MStyleKeys::Int(node, "resizerightborder", 1) != 0)
        {
            // The offset shifts the rectangle to the right, so it is subtracted on this side where
            // it was added on the left.
            const int32_t r = shape.rectangleBorderX - shape.rectangleOfsX;
            if (c.contentRightBorder - r >= 0)
                c.contentRightBorder = r + style.ScaleX(c.contentRightBorder - r);
        }
        // The content borders keep their size and only the height between them scales. This has to
        // come before the top and bottom borders are resized, because it needs them as read. With
        // borders summing to 8, an image height of 24 and a scale of 2, the image becomes 8 + 32 =
        // 40.
        const int32_t inside = c.contentTopBorder + c.contentBottomBorder;
        if (c.captionImageHeight - inside >= 0)
            c.captionImageHeight = inside + style.ScaleY(c.captionImageHeight - inside);
        // The caption is the scaled image plus the scaled surplus that the caption had over it.
        // Continuing the example, a caption height of 30 gives 40 + 12 = 52. A caption lower than
        // its image gets no surplus, so it ends up as high as the image.
        c.captionHeight = c.captionImageHeight + style.ScaleY(std::max(c.captionHeight - imageHeightRead, 0));
        // Unlike the side borders, the top and bottom borders scale only on request, as their keys
        // default to 0.
        if (MStyleKeys::Int(node, "resizetopborder", 0) != 0)
        {
            const int32_t t = shape.rectangleBorderY + shape.rectangleOfsY;
            if (c.contentTopBorder - t >= 0)
                c.contentTopBorder = t + style.ScaleY(c.contentTopBorder - t);
        }
        if (MStyleKeys::Int(node, "resizebottomborder", 0) != 0)
            c.contentBottomBorder = style.ScaleY(c.contentBottomBorder);
        c.topBorder = style.ScaleY(c.topBorder);
    }
}

// Clears the state looks only. The captions' own numbers keep their old values until the next Read
// overwrites them.
void MFrameLook::Reset()
{
    body.Reset();
    for (MCaptionLook& caption : captions)
        caption.look.Reset();
}

void MFrameLook::Read(MFrameLook& look, MXMLItem& node, MStyle& style)
{
    // The body goes first because the oversampling of its normal image decides how all three
    // captions are scaled.
    MStateLook::Read(look.body, Sub(node, "image"), style, 0);
    const int32_t a = look.body.GetNormalOversampling();
    MCaptionLook::Read(look.captions[0], Sub(node, "smallcaption"), style, a);
    MCaptionLook::Read(look.captions[1], Sub(node, "normalcaption"), style, a);
    MCaptionLook::Read(look.captions[2], Sub(node, "largecaption"), style, a);
}

void MFrameLook::Paint(MControl* control, MDrawer& drawer, MStyle& style, MRect r, uint8_t state)
{
    (void)style;
    // A control without a caption of type 1 to 3 gets the body over its whole rectangle.
    MCaptionLook* caption = GetCaption(control->GetCaptionType());
    if (!caption)
    {
        body.Paint(control, drawer, r, state, true);
        return;
    }
    // The strip's last row is h - 1 and the body starts at row h. With r.top at 0 and an image
    // height of 24 they take rows 0 to 23 and 24 onwards, with no overlap.
    const int32_t h = caption->captionImageHeight;
    const MRect strip{r.left, r.top, r.right, h - 1};
    // Here the caption brings its own background, so body and caption are painted side by side
    // instead of one over the other. A collapsed control shows the strip alone.
    if (caption->backgroundUnderCaption)
    {
        caption->look.Paint(control, drawer, strip, state, true);
        if (!control->IsCollapsed())
            body.Paint(control, drawer, MRect{r.left, h, r.right, r.bottom}, state, true);
        return;
    }
    // Otherwise the body fills the whole rectangle and the caption is laid over it, which lets the
    // body show through translucent caption pixels.
    body.Paint(control, drawer, r, state, true);
    MClipGuard clip(drawer, strip, true);
    if (clip.IsEmpty())
        return;
    // A high caption is laid out over a fixed 257 rows while the clip shows just the strip. Its
    // image is therefore stretched the same way whatever the caption height is, instead of being
    // squeezed into the strip.
    caption->look.Paint(control, drawer,
                        MRect{r.left, r.top, r.right, caption->paintHighCaption ? r.top + 256 : h - 1}, state, true);
}

// --- knob looks ---

void MKnobLook::Reset()
{
    for (MStateLook* look : {&image, &imageCenter, &selector, &imageArc, &imageBackground, &valueButton})
        look->Reset();
}

// Reads a knob look and ties its images to the value and arcOrigin members of the same object. The
// look must not be moved or copied bytewise afterwards, since the states would go on pointing at
// the old object.
void MKnobLook::Read(MKnobLook& k, MXMLItem& node, MStyle& style, bool rotator)
{
    k.hasCenterImage = 0;
    // Mode -1 leaves the bitmaps at their stored size, because the resampling further down depends
    // on enableMultiImage, which is not known yet. The shape measures are scaled all the same. An
    // absent node leaves the look as it was, so Reset should precede a second Read.
    if (MXMLItem* item = Find(node, "image"))
        MStateLook::Read(k.image, *item, style, -1);
    // The flag is set only when the key asks for a centre image and its node exists, so later code
    // can test the flag alone.
    if (MStyleKeys::Int(node, "hascenterimage", 0) != 0)
        if (MXMLItem* item = Find(node, "imagecenter"))
        {
            k.hasCenterImage = 1;
            MStateLook::Read(k.imageCenter, *item, style, -1);
        }
    if (MXMLItem* item = Find(node, "selector"))
        MStateLook::Read(k.selector, *item, style, -1);
    static const MLookKey<MKnobLook> kKeys[] = {{"enabled", &MKnobLook::enabled},
                                                {"hasarc", &MKnobLook::hasArc},
                                                {"hasbackground", &MKnobLook::hasBackground},
                                                {"baseangle", &MKnobLook::baseAngle, 0.785398163397448309616},
                                                {"selectorratio", &MKnobLook::selectorRatio, 0.5},
                                                {"enablevaluebutton", &MKnobLook::enableValueButton},
                                                {"enablepointer", &MKnobLook::enablePointer},
                                                {"enablemultiimage", &MKnobLook::enableMultiImage},
                                                {"centertext", &MKnobLook::centerText, 1},
                                                {"uppercasename", &MKnobLook::upperCaseName, 1},
                                                {"valuebuttonoffsetx", &MKnobLook::valueButtonOffsetX},
                                                {"valuebuttonoffsety", &MKnobLook::valueButtonOffsetY},
                                                {"valuealpha", &MKnobLook::valueAlpha, 255},
                                                {"valuelightness", &MKnobLook::valueLightness}};
    MStyleKeys::Read(k, node, kKeys);
    if (k.hasArc)
        MStateLook::Read(k.imageArc, Sub(node, "imagearc"), style, 1);
    if (k.hasBackground)
        MStateLook::Read(k.imageBackground, Sub(node, "imagebackground"), style, 1);
    const bool rotation = MStyleKeys::Int(node, "enablerotation", 0) != 0;

    k.value = k.arcOrigin = 0.0;
    // baseAngle is copied into the states, so the keys must have been read by now. The arc follows
    // the value but never rotates. The selector, the background and the value button stay unbound.
    Bind(k.image, &k.value, &k.arcOrigin, false, rotation, k.baseAngle);
    if (k.hasCenterImage)
        Bind(k.imageCenter, &k.value, &k.arcOrigin, false, rotation, k.baseAngle);
    if (k.hasArc)
        Bind(k.imageArc, &k.value, &k.arcOrigin, true, false, k.baseAngle);

    // Must follow the binding, since a bound image is measured as one square frame instead of the
    // whole strip of frames.
    k.frameSize = k.image.GetNormalSize();
    // Scaling 100 gives the display scale in percent, which is easy to compare with the unscaled
    // case.
    const int32_t hundred = style.ScaleX(100);
    for (MStateLook* look : {&k.image, &k.imageCenter})
    {
        if (look == &k.imageCenter && !k.hasCenterImage)
            continue;
        MStateImage& normal = look->states[MStateLook::Normal];
        // With multiple images the oversampled pixels are kept for enlarged displays and reduced
        // to plain size at 100 percent or below.
        if (k.enableMultiImage && hundred <= 100)
            normal.ReduceOversampledImages();
        else if (!k.enableMultiImage && hundred != 100)
            for (auto& image : normal.images)
            {
                // A single resampling brings the bitmap to display pixels. A width of 128 with
                // oversampling 2 is 64 in style units and 96 at 150 percent. The bitmap's
                // oversampling then becomes 1, or its size would be divided again when it is
                // measured.
                const int32_t o = std::max(1, image->layout.oversampling);
                MBitmap& b = image->bitmap;
                b.Resize(MSize{style.ScaleX(b.GetWidth() / o), style.ScaleY(b.GetHeight() / o)}, 1);
                b.SetOversampling(1);
            }
    }
    // A rotator's label defaults to "large1" and a knob's to "bold".
    k.fontLabel = MReadFontKeyword(node, "fontlabel", rotator ? 4 : 1);
    k.fontUnits = MReadFontKeyword(node, "fontunits", 0);
    // The two texts start from the same defaults as a state look. The prefix goes before each key
    // name, as in "labelcolorizewithsaturation", so both sets can sit on one node.
    MColorizeKeys defaults;
    defaults.loadSaturation = defaults.paintSaturation = 1;
    defaults.brightness = 1;
    MColorizeKeys::Read(k.label, node, MString("label"), defaults);
    MColorizeKeys::Read(k.units, node, MString("units"), defaults);
    if (k.enableValueButton)
    {
        MStateLook::Read(k.valueButton, Sub(node, "valuebutton"), style, 0);
        WidenValueButton(k.valueButton, style);
    }
}

// --- selector looks ---

void MSelectorLook::Reset()
{
    for (MStateLook* look : {&image, &selector, &valueButton, &pointer})
        look->Reset();
}

// The vertical flag is not read here and Reset leaves it alone, so its setter stays responsible
// for it.
void MSelectorLook::Read(MSelectorLook& s, MXMLItem& node, MStyle& style)
{
    MStateLook::Read(s.image, Sub(node, "image"), style, 0);
    MStateLook::Read(s.selector, Sub(node, "selector"), style, 0);
    static const MLookKey<MSelectorLook> kKeys[] = {{"selectoroverlay", &MSelectorLook::selectorOverlay},
                                                    {"bordersize", &MSelectorLook::borderSize},
                                                    {"valuebordersize", &MSelectorLook::valueBorderSize},
                                                    {"enablevaluebutton", &MSelectorLook::enableValueButton},
                                                    {"enablepointer", &MSelectorLook::enablePointer}};
    MStyleKeys::Read(s, node, kKeys);
    if (s.enableValueButton)
    {
        MStateLook::Read(s.valueButton, Sub(node, "valuebutton"), style, 0);
        WidenValueButton(s.valueButton, style);
    }
    // The pointer and its resize flags are read only when the pointer is enabled. Otherwise they
    // keep their earlier values, which the layout ignores.
    if (s.enablePointer)
    {
        s.resizePointerX = MStyleKeys::Int(node, "resizepointerx", 1);
        s.resizePointerY = MStyleKeys::Int(node, "resizepointery", 1);
        MStateLook::Read(s.pointer, Sub(node, "pointer"), style, 0);
    }
}

MSelectorLook::Layout MSelectorLook::DoLayout(const MStyle& style, MRect t, bool showsValueButton,
                                              int32_t textWidth) const
{
    // An empty value button rectangle in the result means that none is shown. Paint relies on that
    // instead of repeating the conditions.
    Layout out;
    if (showsValueButton && enableValueButton)
    {
        const MSize v = valueButton.states[MStateLook::Normal].GetShapeSize();
        if (vertical)
        {
            // The button takes the bottom of the control and the track ends one row above it. With
            // a bottom of 199 and a height of 20 the button covers 180 to 199 and the track stops
            // at 179.
            const int32_t h = std::max(style.ScaleY(16), v.height);
            out.valueButton = MRect{t.left, t.bottom - h + 1, t.right, t.bottom};
            t.bottom = out.valueButton.top - 1;
        }
        else if (v.width * 1.3 <= double(t.Width()))
        {
            // The button grows with the text up to the control width divided by 1.3. For a control
            // 130 wide, a look 60 wide and a text of 110, it gets 100 and the track keeps 30. A
            // control narrower than 1.3 times the look's width shows no button.
            const int32_t w = std::max(v.width, std::min(textWidth, int32_t(double(t.Width()) / 1.3)));
            out.valueButton = MRect{t.right - w + 1, t.top, t.right, t.bottom};
            t.right = out.valueButton.left - 1;
        }
    }
    if (vertical)
    {
        t.top += borderSize;
        t.bottom -= borderSize;
        // A vertical track counts upwards, so value 0 lies at the bottom and p is greater than q.
        out.p = t.bottom;
        out.q = t.top;
    }
    else
    {
        t.left += borderSize;
        t.right -= borderSize;
        out.p = t.left;
        out.q = t.right;
    }
    MSize ps{};
    if (enablePointer)
    {
        ps = pointer.states[MStateLook::Normal].GetShapeSize();
        const int32_t h = t.Height(), w = t.Width();
        // The pointer is only ever enlarged to the track's thickness, never shrunk, and the test
        // for a positive height guards the division. A pointer of 10 by 20 in a track 40 high
        // becomes (11 * 40 - 1) / 20 = 21 wide and 40 high when both directions may grow.
        if (!vertical && resizePointerY && ps.height < h && ps.height > 0)
        {
            if (resizePointerX)
                ps.width = ((ps.width + 1) * h - 1) / ps.height;
            ps.height = h;
        }
        else if (vertical && resizePointerX && ps.width < w && ps.width > 0)
        {
            if (resizePointerY)
                ps.height = (w * (ps.height + 1) - 1) / ps.width;
            ps.width = w;
        }
    }
    out.pointer = ps;
    if (vertical)
    {
        // Half a pointer is taken off at both ends so that it stays within the track at the
        // extreme values. A horizontal track from 0 to 199 with a pointer 20 wide and no value
        // border gives p = 10 and q = 189.
        out.p -= ps.height / 2 + valueBorderSize;
        out.q += ps.height / 2 + valueBorderSize;
    }
    else
    {
        out.p += ps.width / 2 + valueBorderSize;
        out.q -= ps.width / 2 + valueBorderSize;
    }
    out.track = t;
    return out;
}

// Paints the value button, the track, the filled range and the pointers in that order. Either
// value may be kNone, which leaves that side of the range at the end of the track and paints no
// pointer for it.
bool MSelectorLook::Paint(MControl* control, MDrawer& drawer, const MStyle& style, double v, double s,
                          MRect rect, uint8_t state, bool showsValueButton, int32_t textWidth)
{
    const Layout l = DoLayout(style, rect, showsValueButton, textWidth);
    if (!l.valueButton.IsEmpty())
        valueButton.Paint(control, drawer, l.valueButton, state, true);
    MRect t = l.track;
    // Maps 0 to 1 onto the axis in either direction, since q - p is negative for a vertical track.
    // With p = 10 and q = 189 the value 0.5 gives 10 + 89 = 99.
    const auto pos = [&l](double x) { return l.p + int32_t(std::trunc((l.q - l.p - 1) * x)); };
    MRect range = t;
    if (vertical)
    {
        range.top = v == kNone ? t.top : pos(v);
        range.bottom = s == kNone ? t.bottom : pos(s);
    }
    else
    {
        range.left = s == kNone ? t.left : pos(s);
        range.right = v == kNone ? t.right : pos(v);
    }
    if (enablePointer && !resizePointerY)
    {
        // The track is reduced to the image's own thickness and centred. An image 10 high in a
        // track 40 high covers 15 to 24. The positions along the axis are already computed and do
        // not change.
        const MSize n = image.GetNormalSize();
        if (vertical && n.width > 0)
        {
            const int32_t left = t.left + (t.Width() - n.width) / 2;
            t.left = left;
            t.right = left + n.width - 1;
        }
        else if (!vertical && n.height > 0)
        {
            const int32_t top = t.top + (t.Height() - n.height) / 2;
            t.top = top;
            t.bottom = top + n.height - 1;
        }
    }
    const MRect saved = drawer.GetClipRect();
    // Paints the look over the whole track and lets the clip cut out the part. The image keeps its
    // stretching and corners in place while the value moves. The earlier clip is restored before
    // the next part is painted.
    const auto painted = [&](MStateLook& look, MRect part) {
        const MRect clip = Clip(part, saved);
        if (clip.IsEmpty())
            return;
        drawer.SetClipRect(clip);
        look.Paint(control, drawer, t, state, true);
        drawer.SetClipRect(saved);
    };
    MRect r = range;
    if (vertical)
    {
        r.left = t.left;
        r.right = t.right;
    }
    else
    {
        r.top = t.top;
        r.bottom = t.bottom;
    }
    // An overlaid selector goes on top of the complete track image. Otherwise the image is painted
    // only outside the range, so that a translucent selector does not mix with it.
    if (selectorOverlay)
        image.Paint(control, drawer, t, state, true);
    else if (vertical)
    {
        painted(image, MRect{t.left, t.top, t.right, r.top - 1});
        painted(image, MRect{t.left, r.bottom + 1, t.right, t.bottom});
    }
    else
    {
        painted(image, MRect{t.left, t.top, r.left - 1, t.bottom});
        painted(image, MRect{r.right + 1, t.top, t.right, t.bottom});
    }
    painted(selector, r);
    if (control && control->controlType == MControl::TypeProgressBar)
        return true;
    if (!enablePointer)
        return true;
    // The content is painted here so that it lies above the track but below the pointers. The
    // false at the end tells the caller not to paint it again.
    control->PaintContent(drawer);
    const auto paintPointer = [&](double x) {
        const int32_t c = pos(x);
        MRect p;
        if (vertical)
            p = MRect{t.left + int32_t((t.Width() - l.pointer.width) / 2), c - l.pointer.height / 2, 0, 0};
        else
            p = MRect{c - l.pointer.width / 2, t.top + int32_t((t.Height() - l.pointer.height) / 2), 0, 0};
        p.right = p.left + l.pointer.width - 1;
        p.bottom = p.top + l.pointer.height - 1;
        // State 0 selects the disabled picture and drops bits such as hover. Without a disabled
        // picture the state is passed on unchanged.
        uint8_t st = state;
        if (!(state & MControl::StateEnabled) && pointer.states[MStateLook::Disabled].defined)
            st = 0;
        pointer.Paint(control, drawer, p, st, true);
    };
    if (v != kNone)
        paintPointer(v);
    if (s != kNone)
        paintPointer(s);
    return false;
}

// --- the others ---

void MButtonLook::Read(MButtonLook& b, MXMLItem& node, MStyle& style)
{
    MStateLook::Read(b.image, Sub(node, "image"), style, 0);
    // The content shift is kept in the units of the style, with no scaling here.
    b.contentMoveX = MStyleKeys::Int(node, "contentmovex", 0);
    b.contentMoveY = MStyleKeys::Int(node, "contentmovey", 0);
}

void MCheckLook::Reset()
{
    for (MStateLook* look : {&image, &on, &off, &grayed})
        look->Reset();
}

void MCheckLook::Read(MCheckLook& c, MXMLItem& node, MStyle& style)
{
    MStateLook::Read(c.image, Sub(node, "image"), style, 0);
    // The marks are always resized to the display scale (mode 1), while the box behind them is
    // resized only if its image is oversampled (mode 0).
    MStateLook::Read(c.on, Sub(node, "on"), style, 1);
    MStateLook::Read(c.off, Sub(node, "off"), style, 1);
    MStateLook::Read(c.grayed, Sub(node, "grayed"), style, 1);
    c.contentSpace = MStyleKeys::Int(node, "contentspace", 2);
}

void MScrollBarLook::Reset()
{
    for (MStateLook* look : {&image, &locator, &imageDark, &locatorDark})
        look->Reset();
}

void MScrollBarLook::Read(MScrollBarLook& s, MXMLItem& node, MStyle& style)
{
    MStateLook::Read(s.image, Sub(node, "image"), style, 1);
    MStateLook::Read(s.locator, Sub(node, "locator"), style, 1);
    if (MXMLItem* dark = Find(node, "imagedark"))
        MStateLook::Read(s.imageDark, *dark, style, 1);
    else
        s.imageDark.CopyFrom(s.image);
    if (MXMLItem* dark = Find(node, "locatordark"))
        MStateLook::Read(s.locatorDark, *dark, style, 1);
    else
        s.locatorDark.CopyFrom(s.locator);
    const int32_t a = MStyleKeys::Int(node, "arrowsize", 16);
    s.arrowSize = MSize{style.ScaleX(a), style.ScaleY(a)};
    const MStateImage& normal = s.locator.states[MStateLook::Normal];
    const MSize first = normal.images.empty() ? MSize{} : normal.firstImageSize;
    s.minLocatorSize = MSize{style.ScaleX(std::max(first.width, 16)), style.ScaleY(std::max(first.height, 16))};
    s.barThickness = style.ScaleX(MStyleKeys::Int(node, "scrollbarsize", 12));
}

void MListLook::Reset()
{
    for (MStateLook* look : {&image, &item, &selectedItem})
        look->Reset();
}

void MListLook::Read(MListLook& l, MXMLItem& node, MStyle& style)
{
    MStateLook::Read(l.image, Sub(node, "image"), style, 0);
    MStateLook::Read(l.item, Sub(node, "item"), style, 0);
    MStateLook::Read(l.selectedItem, Sub(node, "selecteditem"), style, 0);
}
