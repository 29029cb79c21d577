/*
 * Holds one caption behind a lock, measures it for the layout and paints it inside the look's
 * borders. Setters may run on other threads, so measuring and painting hold the lock for as long
 * as they use the caption. GetCaption is the virtual point where a subclass can supply a different
 * caption for both. Sideways text is rendered late, at the next measure or paint, because it needs
 * a drawer's font; the resulting mask then replaces the caption.
 */
#include "gui/controls/caption/MCaptionControl.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/text/MFont.h"
#include "gui/controls/lists/MMeasureDrawer.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>

MCaptionControl::MCaptionControl(MControl* parent, const MString& id, const MCaptionRef& caption)
    : MControl(parent, id), guiThread(std::this_thread::get_id()), m_caption(caption)
{
    m_repaintEvent.Connect(this, &MCaptionControl::OnRepaintPosted);
}

MCaptionControl::~MCaptionControl()
{
    // A repaint posted by another thread may still be queued, and it must not reach a destroyed
    // control.
    m_repaintEvent.CancelPending();
}

void MCaptionControl::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    MLockGuard guard(m_lock);
    // The caption object may be shared with other holders of the reference, so the description is
    // read into a private copy.
    MakeCaptionPrivate_Locked().ReadDescription(node);
}

MCaption& MCaptionControl::MakeCaptionPrivate_Locked()
{
    return m_caption.MakePrivate();
}

MCaptionRef MCaptionControl::GetCaption(MDrawer* drawer, MSize available)
{
    (void)drawer;
    (void)available;
    MLockGuard guard(m_lock);
    return m_caption;
}

MCaptionRef MCaptionControl::GetCaptionRef()
{
    MLockGuard guard(m_lock);
    return m_caption;
}

void MCaptionControl::SetCaptionRef(const MCaptionRef& caption)
{
    MLockGuard guard(m_lock);
    m_caption = caption;
    OnCaptionChanged(m_caption);
}

void MCaptionControl::SetCaption(const MCaptionRef& caption)
{
    MLockGuard guard(m_lock);
    m_caption = caption;
    // The hook runs with the lock held, so an override should stay short and must not wait for a
    // thread that needs this caption.
    OnCaptionChanged(m_caption);
    // The window's dirty areas belong to the GUI thread: another thread asks it to repaint.
    if (std::this_thread::get_id() == guiThread)
        Invalidate();
    else
        m_repaintEvent.Post(nullptr, MEventPayload{nullptr, this});
}

void MCaptionControl::OnRepaintPosted(MEventPayload* payload)
{
    (void)payload;
    Invalidate();
}

void MCaptionControl::SetVerticalText(const MString& text, uint8_t direction)
{
    MLockGuard guard(m_lock);
    m_verticalText = text;
    m_verticalImage.reset();
    m_verticalDirection = direction;
}

void MCaptionControl::CenterCaption()
{
    layoutRatioX = 100;
    layoutPlacement = 0;
    MLockGuard guard(m_lock);
    MakeCaptionPrivate_Locked().m_textLayoutFlags = 1 | 8 | 16;
}

void MCaptionControl::UpdateStyle()
{
    MLockGuard guard(m_lock);
    m_verticalImage.reset();
}

void MCaptionControl::RenderVerticalText_Locked(MDrawer& drawer)
{
    // Nothing is rendered without a text or while a mask with a real area exists; dropping the
    // mask is what forces a new rendering.
    if (m_verticalText.IsEmpty() || (m_verticalImage && m_verticalImage->GetWidth() > 0 &&
                                     m_verticalImage->GetHeight() > 0))
        return;
    MFont* font = drawer.GetFont(GetFontIndex());
    if (!font)
        return;
    auto image = std::make_unique<MAlphaMask>();
    font->RenderToAlphaMask(m_verticalText, *image, m_verticalDirection == 1);
    // The caption refers to the mask while m_verticalImage owns it. Moving the unique_ptr leaves
    // the mask at its address, and the caption is switched before the assignment frees the
    // previous mask.
    m_caption = MCaptionRef::FromMask(image.get(), 0, 0);
    m_verticalImage = std::move(image);
}

MSize MCaptionControl::GetContentSize()
{
    MSize result = MControl::GetContentSize();
    if (!(sizeFlags & (SizeWidth | SizeHeight)))
        return result;
    MMeasureDrawer drawer(this);
    MLockGuard guard(m_lock);
    // Rendering comes first because it may replace the caption fetched next. GetCaption takes the
    // same lock again, so the lock must allow re-entry by its own thread.
    RenderVerticalText_Locked(drawer);
    MCaptionRef caption = GetCaption(nullptr, MSize{});
    MCaption* c = caption.Get();
    if (!c)
        return result;
    int32_t width = 0, height = 0;
    c->GetSize(caption, drawer, width, height);
    if (Is(Plastic))
        height = c->GetNaturalHeight(caption, drawer);
    // Each axis is replaced on its own: with only SizeWidth set, the base class's height stays.
    if (sizeFlags & SizeWidth)
        result.width = width;
    if (sizeFlags & SizeHeight)
        result.height = height;
    return result;
}

int32_t MCaptionControl::ComputePlasticSize(int32_t axis, int32_t length)
{
    MMeasureDrawer drawer(this);
    MLockGuard guard(m_lock);
    MCaptionRef caption = GetCaption(nullptr, MSize{});
    MCaption* c = caption.Get();
    if (!c)
        return 0;
    // Axis 0 asks for the height at the given length, the other axis for the width; without a
    // caption the answer is 0.
    return axis == 0 ? c->GetHeight(caption, drawer, length) : c->GetWidth(caption, drawer, length);
}

bool MCaptionControl::PaintLook(MDrawer& drawer)
{
    if (controlType > 1)
        return MControl::PaintLook(drawer);
    if (!backgroundHighlight)
        return true;
    const MColor fill = HighlightContrast(drawer.GetColor(1));
    const MSize paint = GetEffectiveSize();
    drawer.FillRectangle(MRect{0, 0, paint.width - 1, paint.height - 1}, fill, int32_t(MBlendMode::AlphaBlend));
    return true;
}

MColor MCaptionControl::HighlightContrast(MColor c)
{
    // Dark colours go to full brightness with their hue kept; bright ones go to black.
    const int32_t m = std::max({int32_t(c.r), int32_t(c.g), int32_t(c.b)});
    // Black has no hue to scale, and the division below needs a maximum above zero.
    if (m == 0)
        return MColor::FromRGBA(255, 255, 255, c.a);
    // The largest channel becomes 255 and the others keep their proportion: (100, 50, 0) gives
    // (255, 127, 0). From a maximum of 128 on, the result is black.
    if (m < 128)
        return MColor::FromRGBA(uint8_t(c.r * 255 / m), uint8_t(c.g * 255 / m), uint8_t(c.b * 255 / m), c.a);
    return MColor::FromRGBA(0, 0, 0, c.a);
}

MRect MCaptionControl::GetPaintContentRect()
{
    const MSize paint = GetEffectiveSize();
    MRect content{0, 0, paint.width - 1, paint.height - 1}, client = content;
    // The style shrinks the content by its borders; without a style the whole control counts. The
    // client rectangle is needed for the call only.
    if (MStyleBase* style = GetStyleInstance())
        style->GetContentRect(this, content, client);
    return content;
}

void MCaptionControl::PaintContent(MDrawer& drawer)
{
    const MRect clip = drawer.GetClipRect();
    const MRect area = MIntersectRect(GetPaintContentRect(), clip);
    if (area.IsEmpty())
        return;
    drawer.SetClipRect(area);
    // Puts the caller's clip back on each way out, an exception included.
    struct Restore
    {
        MDrawer& drawer;
        MRect clip;
        ~Restore() { drawer.SetClipRect(clip); }
    } restore{drawer, clip};
    MLockGuard guard(m_lock);
    RenderVerticalText_Locked(drawer);
    // The caption is laid out in the full content rectangle, not the clipped area, so a partial
    // repaint does not shift it.
    const MRect content = GetPaintContentRect();
    MCaptionRef caption = GetCaption(&drawer, MSize{int32_t(content.Width()), int32_t(content.Height())});
    if (MCaption* c = caption.Get())
        c->Paint(caption, drawer, content, nullptr, captionAlpha);
}

bool MCaptionControl::ContainsVisible(MPoint point) const
{
    // The 64-bit subtraction cannot overflow for extreme coordinates. The edges are inclusive, and
    // an empty visible part contains no point.
    const int64_t x = int64_t(point.x) - windowPosition.x, y = int64_t(point.y) - windowPosition.y;
    const MRect& v = visibleRect;
    return !v.IsEmpty() && x >= v.left && x <= v.right && y >= v.top && y <= v.bottom;
}
