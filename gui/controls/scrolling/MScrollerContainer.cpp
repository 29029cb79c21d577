/*
 * Shows a part of a larger content panel and moves that panel by the positions of two scroll bars.
 * A bar's change event asks for a new layout, and UpdatePosition then sets the bars' ranges from
 * the content's minimal size and shifts the panel by their positions. The bars hold the scroll
 * state; the panel's offset is derived from them each time. The scrolling text builds on this with
 * one wrapped text as content and can choose a starting size from the text's area.
 */
#include "gui/controls/scrolling/MScrollerContainer.h"

#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/lists/MMeasureDrawer.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/layout/MCornerLayout.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/styles/MStyle.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>
#include <cmath>

MScrollerContainer::MScrollerContainer(MControl* parent, const MString& id, uint8_t directionBits, int32_t type)
    : MControl(parent, id), directions(directionBits)
{
    controlType = type;
    SetFlag(TabStop, false);
    auto corner = std::make_unique<MCornerLayout>(this);
    m_hbar = new MScrollBar(this, MString("hscrollbar"), 1, 0, 100, 0, 10);
    m_vbar = new MScrollBar(this, MString("vscrollbar"), 2, 0, 100, 0, 10);
    corner->Place(m_hbar, MCornerLayout::BottomEdge);
    corner->Place(m_vbar, MCornerLayout::RightEdge);
    layoutSpace = GetStyleMetric(MStyle::ScrollerLayoutSpace);
    AddLayout(std::move(corner));
    m_hbar->changeEvent.Connect(this, &MScrollerContainer::OnScrollBarChanged);
    m_vbar->changeEvent.Connect(this, &MScrollerContainer::OnScrollBarChanged);
    // The panel is not placed in the corner layout like the bars; UpdatePosition decides how it is
    // positioned.
    m_content = new MPanel(this, MString("ScrollerContainer"), false);
}

void MScrollerContainer::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    if (const MVariant* v = node.FindValue(MXMLKey(MString("hscrollbar"))))
        m_hbar->SetVisible(v->ToBool());
    if (const MVariant* v = node.FindValue(MXMLKey(MString("vscrollbar"))))
        m_vbar->SetVisible(v->ToBool());
}

MSize MScrollerContainer::GetContentSize()
{
    MSize size;
    if (!Scrolls(Horizontally))
        size.width = m_content->minimalSize.width;
    if (!Scrolls(Vertically))
        size.height = m_content->minimalSize.height;
    return size;
}

void MScrollerContainer::Actualise()
{
    // The minimal size must be fresh before the layout, which compares it with the available room.
    m_content->UpdateMinimalSize();
    Relayout();
}

void MScrollerContainer::OnScrollBarChanged(MEventPayload*)
{
    Relayout();
    Invalidate();
    if (GetWindowControl()->IsNative())
        GetWindowControl()->RepaintNow();
}

void MScrollerContainer::UpdatePosition()
{
    const bool h = Scrolls(Horizontally), v = Scrolls(Vertically);
    if (m_hbar->Is(Visible) != h)
        m_hbar->SetVisible(h);
    if (m_vbar->Is(Visible) != v)
        m_vbar->SetVisible(v);
    const bool scrolling = (containerFlags & ScrollingOn) != 0;
    // While scrolling, the base layout must not fit the panel into the client area; it is placed
    // by hand at the end. Without scrolling it is an ordinary client control.
    SetClientControl(scrolling ? nullptr : m_content);
    {
        MControl* win = GetWindowControl();
        const bool laidOut = win->Is(LaidOut);
        win->SetFlag(LaidOut, false);
        // Puts the window's flag back to its former value at the end of the block, even if the
        // measuring throws.
        struct Restore
        {
            MControl* win;
            bool laidOut;
            ~Restore() { win->SetFlag(LaidOut, laidOut); }
        } restore{win, laidOut};
        m_content->UpdateMinimalSize();
    }
    MControl::UpdatePosition();
    if (!scrolling)
    {
        m_content->positionOffset = MPoint{};
        return;
    }
    // Both edges belong to the rectangle, hence the added 1. The client rectangle is read after
    // the base call above.
    const int32_t w = clientRect.right - clientRect.left + 1, hgt = clientRect.bottom - clientRect.top + 1;
    const MSize minimal = m_content->minimalSize;
    MSize panel{w, hgt};
    MPoint offset;
    if (m_hbar->Is(Visible))
    {
        const int32_t m = std::max(minimal.width, w);
        // The bar's own position is handed back, so it survives a new layout and is only cut when
        // the range shrinks. Notify stays false: the event would lead to OnScrollBarChanged and
        // start another layout from within this one.
        if (w < minimal.width)
            m_hbar->SetRange(0, m, m_hbar->GetPosition(), w, false);
        else
            m_hbar->Clear(false);
        // Read after SetRange or Clear, which may have changed it. Content 500 wide in a place of
        // 200 with the bar at 120 gets the offset -120 and keeps its full width of 500; after
        // Clear the offset is 0.
        offset.x = -m_hbar->GetPosition();
        panel.width = m;
    }
    if (m_vbar->Is(Visible))
    {
        const int32_t m = std::max(minimal.height, hgt);
        if (hgt < minimal.height)
            m_vbar->SetRange(0, m, m_vbar->GetPosition(), hgt, false);
        else
            m_vbar->Clear(false);
        offset.y = -m_vbar->GetPosition();
        panel.height = m;
    }
    m_content->positionOffset = offset;
    m_content->position = MPoint{};
    m_content->size = panel;
    m_content->UpdatePosition();
}

int32_t MScrollerContainer::OnEvent(MInputEvent& event)
{
    if (event.type == MInputEvent::Wheel &&
        ((containerFlags & WheelWithoutModifier) ||
         (event.state & (MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift))))
    {
        // The vertical bar goes first and takes each wheel event it gets, even at the end of its
        // range; the horizontal bar gets the wheel only when the vertical direction does not
        // scroll.
        if (Scrolls(Vertically) && m_vbar->OnEvent(event))
            return 1;
        if (!Scrolls(Vertically) && (directions & Horizontally) && m_hbar->OnEvent(event))
            return 1;
    }
    return MControl::OnEvent(event);
}

// --- the scrolling text ---

MScrollingText::MScrollingText(MControl* parent, const MString& id, const MCaptionRef& text, bool fit)
    : MScrollerContainer(parent, id, Vertically, TypePanel)
{
    containerFlags |= WheelWithoutModifier;
    AddLayout(std::make_unique<MOccupyBorderLayout>(this, 10, 10, 10, 10));
    MCaptionRef caption = text;
    // Changed on a private caption, so the caller's caption keeps its own flags.
    caption.MakePrivate().m_textLayoutFlags &= uint8_t(~16);
    m_text = new MStatic(GetContent(), MString("static"), caption, false);
    m_text->layoutRatioX = m_text->layoutRatioY = 100;
    m_text->minimalClientSize.width = 200;
    m_text->SetFlag(Plastic, true);
    GetContent()->SetClientControl(m_text);
    if (!fit)
        return;
    MWindowSystem* system = MControlSystem();
    // Without a window system a work area of 1920 by 1040 is assumed.
    MRect work = system ? system->GetWorkAreaAt(nullptr) : MRect{0, 0, 1919, 1039};
    const MSize fitted = FitSize(work);
    MStyleBase* style = GetStyleInstance();
    const double scale = style ? style->GetScale() : 1.0;
    // FitSize measures in pixels, while minimal sizes are kept unscaled: 600 pixels at scale 1.5
    // are stored as 400.
    const MSize client{int32_t(std::lround(fitted.width / scale)), int32_t(std::lround(fitted.height / scale))};
    m_text->minimalClientSize = client;
    minimalClientSize = client;
}

MSize MScrollingText::FitSize(const MRect& work)
{
    const int32_t g = (work.right - work.left + 1) / 2, k = (work.bottom - work.top + 1) / 2;
    MCaptionRef caption = m_text->GetCaptionRef();
    MCaption* c = caption.Get();
    if (!c)
        return MSize{};
    MMeasureDrawer drawer(m_text);
    int32_t f = 0, i = 0;
    c->GetSize(caption, drawer, f, i);
    // A text wider than half the work area is measured again, wrapped at that width. If it is then
    // still higher than half the area, the full half is returned and the rest has to be scrolled.
    if (f > g)
    {
        const int32_t l = c->GetHeight(caption, drawer, g);
        i = std::min(l, k);
        if (l > k)
            return MSize{g, k};
        f = g;
    }
    // Gives the text's area the proportions g : k. With g = 800, k = 400 and a text of 400 by 50
    // the width is sqrt(800 * 50 * 400 / 400) = 200, and 200 by 100 covers the same area.
    const int32_t b = int32_t(std::floor(std::sqrt(double(g) * i * f / std::max(1, k))));
    const int32_t w = std::max(1, std::min(g, b));
    // The height is measured anew, because wrapping at the new width seldom fills the computed
    // area exactly.
    return MSize{w, c->GetHeight(caption, drawer, w)};
}
