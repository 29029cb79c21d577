/*
 * Keeps a scroll position within an integer range and turns mouse, wheel and key input into new
 * positions. Input ends in SetPosition, which clamps, repaints and raises the change event only
 * when the position really moved. Painting computes the locator's pixels from the range, and the
 * mouse code tests against those same pixels, so hits match what was last painted. Range changes
 * go through ApplyRange, which also decides whether the bar is enabled; SetRaw bypasses all of
 * this.
 */
#include "gui/controls/scrolling/MScrollBar.h"

#include "gui/styles/MTexturedStyle.h"
#include "gui/styles/looks/MControlLooks.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Saturates at the ends of int32_t, so a step near the limits stops there instead of wrapping to
// the other end.
int32_t Clamp64(int64_t v)
{
    return int32_t(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
const MVariant* Key(const MXMLItem& node, const char* name)
{
    return node.FindValue(MXMLKey(MString::FromCString(name)));
}
} // namespace

int32_t MScrollBar::Add(int32_t a, int32_t b)
{
    // One operand is widened before the sum; adding in 32 bits could overflow before Clamp64 sees
    // the result.
    return Clamp64(int64_t(a) + b);
}

int32_t MScrollBar::Sub(int32_t a, int32_t b)
{
    return Clamp64(int64_t(a) - b);
}

MScrollBar::MScrollBar(MControl* parent, const MString& id, int32_t orientation, int32_t minimum,
                       int32_t maximum, int32_t position, int32_t page)
    : MControl(parent, id), m_position(position), m_page(page), m_minimum(minimum), m_maximum(maximum)
{
    SetFlag(TabStop, false);
    SetFlag(ShowsHover, true);
    SetFlag(UseParentHelp, true);
    layoutPlacement = 0;
    SetOrientation(orientation == 1);
    // Clamp reads the page and both limits, so it can run only after the initialiser list has set
    // them.
    m_position = Clamp(position);
}

void MScrollBar::SetOrientation(bool horizontal)
{
    controlType = horizontal ? kHorizontal : kVertical;
    layoutRatioX = horizontal ? 100 : 0;
    layoutRatioY = horizontal ? 0 : 100;
}

// The position is the first visible unit and the page counts from it. With 0..100 and a page of 10
// the last position is 91, showing 91..100, so 95 becomes 91.
int32_t MScrollBar::Clamp(int32_t position) const
{
    if (position < m_minimum)
        position = m_minimum;
    if (int64_t(position) + m_page - 1 > m_maximum)
        position = LastPosition();
    return position;
}

void MScrollBar::SetRaw(int32_t minimum, int32_t maximum, int32_t position, int32_t page)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_position = position;
    m_page = page;
}

void MScrollBar::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    const MVariant* vertical = Key(node, "vertical");
    // Only an explicit false makes the bar horizontal; without the key it becomes vertical.
    SetOrientation(vertical && !vertical->ToBool());
    if (const MVariant* v = Key(node, "mmin"))
        m_minimum = v->ToInt();
    if (const MVariant* v = Key(node, "mmax"))
        m_maximum = v->ToInt();
    if (const MVariant* v = Key(node, "pagesize"))
        m_page = v->ToInt();
    if (const MVariant* v = Key(node, "position"))
        m_position = v->ToInt();
}

void MScrollBar::ApplyRange(int32_t minimum, int32_t maximum, int32_t position, int32_t page)
{
    m_minimum = minimum;
    m_maximum = maximum;
    // Needs 64 bits: the full int32_t range has 2^32 units.
    const int64_t span = int64_t(maximum) - minimum + 1;
    // The page is settled before the position, whose upper limit depends on it. For 0..100 a page
    // of 200 is cut to 101, which leaves 0 as the one position.
    m_page = int32_t(std::max<int64_t>(std::min<int64_t>(page, span), 1));
    m_position =
        Clamp64(std::max<int64_t>(std::min<int64_t>(position, int64_t(maximum) - m_page + 1), minimum));
    Enable(int64_t(maximum) >= int64_t(minimum) + m_page);
    Invalidate();
}

// With notify set the event is raised even if the position stays the same, unlike in SetPosition.
void MScrollBar::SetRange(int32_t minimum, int32_t maximum, int32_t position, int32_t page, bool notify)
{
    ApplyRange(minimum, maximum, position, page);
    if (notify)
    {
        MEventPayload payload{nullptr, this};
        changeEvent.ExecuteImmediately(&payload);
    }
}

void MScrollBar::Clear(bool notify)
{
    SetRange(0, 100, 0, 100, notify);
    // Has to follow SetRange: with 0..100 and a page of 100, ApplyRange finds 100 >= 0 + 100 and
    // would leave the bar enabled.
    Enable(false);
}

bool MScrollBar::SetPosition(int32_t position, bool notify)
{
    position = Clamp(position);
    // The early return keeps listeners quiet at the ends of the range and tells ScrollBy in the
    // zoomer to stop.
    if (position == m_position)
        return false;
    m_position = position;
    Invalidate();
    if (notify)
    {
        MEventPayload payload{nullptr, this};
        changeEvent.ExecuteImmediately(&payload);
    }
    return true;
}

// Scrolls as little as possible. With page 10 at position 20, units 35 to 37 (end 38) give 38 - 10
// = 28, while units 5 to 7 give 5. A stretch as long as the page or longer is aligned to its first
// unit.
void MScrollBar::EnsureVisible(int32_t first, int32_t end, bool notify)
{
    if (first >= m_position && int64_t(end) <= int64_t(m_position) + m_page)
        return;
    int32_t target;
    if (m_position > first || int64_t(m_page) <= int64_t(end) - first)
        target = first;
    else
        target = Sub(end, m_page);
    SetPosition(target, notify);
}

void MScrollBar::Wheel(int32_t delta)
{
    if (delta == 0)
        return;
    const double step = GetStep();
    // With a page of 64 the step is 4: a delta of 180 moves 1.5 * 4 = 6 units, a delta of 30 still
    // moves 4.
    const double x = std::abs(delta) >= 120 ? double(delta) / 120.0 * step : (delta > 0 ? step : -step);
    const int64_t move = int64_t(std::nearbyint(x));
    // On a vertical bar a positive delta goes towards the minimum, on a horizontal one towards the
    // maximum.
    SetPosition(Clamp64(IsHorizontal() ? int64_t(m_position) + move : int64_t(m_position) - move), true);
}

void MScrollBar::UpdateLocator(int32_t a, int32_t m)
{
    const MSize size = GetCurrentSize();
    const int32_t L = IsHorizontal() ? size.width : size.height;
    // T is the offset of the track's last pixel. For L = 121 and a = 10 it is 100; range 0..99,
    // page 25 and position 50 then give the fractions 0.5 and 0.75, so pixels 60 to 85.
    const double T = double(L) - 2.0 * a - 1.0;
    double s = 0.0, e = 1.0;
    if (int64_t(m_maximum) - m_minimum >= 0)
    {
        const double k = 1.0 / (double(m_maximum) - m_minimum + 1.0);
        // Limits set through SetRaw are not clamped, so the fractions may leave 0..1 and are cut
        // here.
        auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
        s = unit((double(m_position) - m_minimum) * k);
        e = unit((double(m_position) + m_page - m_minimum) * k);
    }
    s *= T;
    e *= T;
    // A locator that is too short grows equally on both sides, and what sticks out at one end is
    // added at the other. With T = 100 and m = 11, 0..2 becomes -4..6 and then 0..10.
    if (e - s + 1.0 < m)
    {
        const double d = (m - (e - s + 1.0)) / 2.0;
        s -= d;
        double e2 = e + d;
        if (s < 0)
            e2 += -s;
        double s2 = std::max(s, 0.0);
        if (e2 > T)
            s2 -= e2 - T;
        e = std::min(e2, T);
        s = std::max(s2, 0.0);
    }
    m_locatorStart = Clamp64(int64_t(std::nearbyint(a + s)));
    m_locatorEnd = Clamp64(int64_t(std::nearbyint(a + e)));
}

void MScrollBar::HandleMouse(int32_t a, const MInputEvent& event)
{
    const MSize size = GetCurrentSize();
    const bool horizontal = IsHorizontal();
    const int32_t L = horizontal ? size.width : size.height;
    const int64_t raw =
        horizontal ? int64_t(event.x) - windowPosition.x : int64_t(event.y) - windowPosition.y;
    // Pointer positions beyond the bar count as its ends, so a drag goes on when the pointer
    // leaves it.
    const int32_t g = int32_t(std::clamp<int64_t>(raw, 0, std::max(L - 1, 0)));
    const bool press = event.type == MInputEvent::LeftDown;
    // While dragging, the arrow and page areas are skipped; otherwise crossing them would drop the
    // locator.
    bool onLocator = m_dragging != 0;
    if (!onLocator)
    {
        if (g < a)
        {
            if (press)
                SetPosition(Sub(m_position, GetStep()), true);
            return;
        }
        if (g > L - a)
        {
            if (press)
                SetPosition(Add(m_position, GetStep()), true);
            return;
        }
        if (g >= m_locatorStart && g <= m_locatorEnd)
            onLocator = true;
        else
        {
            m_grabOffset = -1;
            if (press)
                SetPosition(g < m_locatorStart ? Sub(m_position, m_page) : Add(m_position, m_page), true);
            return;
        }
    }
    if (press)
    {
        // Remembers where the locator was gripped, so it does not jump to the pointer on the first
        // move.
        m_grabOffset = g - m_locatorStart;
        m_dragging = 1;
    }
    else if (event.type == MInputEvent::LeftUp)
    {
        m_grabOffset = -1;
        m_dragging = 0;
    }
    else if (event.type == MInputEvent::Move && m_grabOffset >= 0)
    {
        // A bar no longer than its two arrows has no track to drag along.
        const int64_t track = int64_t(L) - 2 * int64_t(a);
        if (track <= 0)
            return;
        // Converts pixels to units: with a = 10, a track of 100 pixels, 200 units and a grab
        // offset of 5, g = 65 gives 50 * 200 / 100 = 100.
        const double units =
            (double(g) - a - m_grabOffset) * (double(m_maximum) - m_minimum + 1.0) / double(track);
        const double target = std::trunc(units) + m_minimum;
        // Limited before the cast, because converting a double outside int64_t is undefined;
        // SetPosition then applies the real range.
        SetPosition(Clamp64(int64_t(std::clamp(target, -4e18, 4e18))), true);
    }
}

int32_t MScrollBar::ArrowLength()
{
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    // With length 0 no pixel counts as an arrow, and the whole bar acts as track.
    if (!style)
        return 0;
    MTexturedStyle::Looks& looks = style->GetLooks();
    return IsHorizontal() ? looks.hscrollbar.arrowSize.width : looks.vscrollbar.arrowSize.height;
}

int32_t MScrollBar::OnEvent(MInputEvent& event)
{
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    case MInputEvent::LeftUp:
        // Moves reach HandleMouse only between a press and its release; other moves go to the base
        // class.
        m_captured = event.type == MInputEvent::LeftDown;
        HandleMouse(ArrowLength(), event);
        return 1;
    case MInputEvent::Move:
        if (!m_captured)
            break;
        HandleMouse(ArrowLength(), event);
        return 1;
    case MInputEvent::Wheel:
        Wheel(event.delta);
        return 1;
    case MInputEvent::KeyDown:
        switch (event.key)
        {
        case MVirtualKey::Prior:
            PageUp(true);
            return 1;
        case MVirtualKey::Next:
            PageDown(true);
            return 1;
        case MVirtualKey::End:
            ScrollToEnd(true);
            return 1;
        case MVirtualKey::Home:
            ScrollToStart(true);
            return 1;
        case MVirtualKey::Left:
        case MVirtualKey::Down:
            SetPosition(Add(m_position, GetStep()), true);
            return 1;
        case MVirtualKey::Up:
        case MVirtualKey::Right:
            SetPosition(Sub(m_position, GetStep()), true);
            return 1;
        default:
            break;
        }
        break;
    case MInputEvent::KeyUp:
        if (event.key >= MVirtualKey::Prior && event.key <= MVirtualKey::Down)
            return 1;
        break;
    default:
        break;
    }
    return MControl::OnEvent(event);
}

int32_t MScrollBar::GetCursor(MPoint point, MCursorImage**)
{
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    if (!style)
        return CursorArrow;
    return style->GetScrollBarCursor(this, point, IsDragging(), m_locatorStart, m_locatorEnd);
}

bool MScrollBar::PaintLook(MDrawer& drawer)
{
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    if (!style)
        return MControl::PaintLook(drawer);
    // The style picks the light or dark pair for the parent; the bar hands it the locator.
    int32_t arrow = 0, minimum = 0;
    style->GetLocatorSizes(IsHorizontal(), arrow, minimum);
    // Must come before the style paints, and also refreshes the pixels that HandleMouse and
    // GetCursor use.
    UpdateLocator(arrow, minimum);
    return style->PaintScrollBarLook(this, drawer, m_locatorStart, m_locatorEnd);
}

bool MScrollBar::SaveState(MXMLItem& node)
{
    node.SetAttributeInt(MXMLKey(MString("mmin")), m_minimum);
    node.SetAttributeInt(MXMLKey(MString("mmax")), m_maximum);
    // The state stores the position under "pos", while ReadDescription reads "position".
    node.SetAttributeInt(MXMLKey(MString("pos")), m_position);
    node.SetAttributeInt(MXMLKey(MString("pagesize")), m_page);
    return true;
}

void MScrollBar::LoadState(MXMLItem& node)
{
    auto read = [&](const char* name, int32_t current) {
        const MVariant* v = Key(node, name);
        return v ? v->ToInt() : current;
    };
    const int32_t page = read("pagesize", m_page), position = read("pos", m_position);
    const int32_t maximum = read("mmax", m_maximum), minimum = read("mmin", m_minimum);
    // Applied together once all four are read, so the position is clamped against the new limits
    // and not the old ones. No event is raised.
    ApplyRange(minimum, maximum, position, page);
}
