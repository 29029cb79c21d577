/*
 * Keeps a view, given by a start and a length, inside a full range of doubles and lets the user
 * scroll and zoom it. The zoom methods change start and length first and leave the limits to
 * UpdateScrollBar, which clamps the view, maps it to the bar's integer units and sets the buttons'
 * enabled states. In the other direction, a change of the bar is mapped back to the start and
 * passed on through the zoomer's own change event. The lock stops zooming by the user but not
 * scrolling.
 */
#include "gui/controls/scrolling/MZoomer.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
const MVariant* Key(const MXMLItem& node, const char* name)
{
    return node.FindValue(MXMLKey(MString::FromCString(name)));
}
// So small that adding it to a length of ordinary size changes nothing; the button tests below
// then act as plain comparisons.
constexpr double kTiny = 2.3e-308;
// Stays well within int32_t, so a position plus a page cannot overflow the bar's fields.
constexpr int64_t kBarUnits = int64_t(1) << 30;
} // namespace

// Makes no bar or buttons yet: the orientation is known only in ReadDescription, which builds
// them. Until then the other methods have to cope without a bar.
MZoomer::MZoomer(MControl* parent, const MString& id) : MControl(parent, id)
{
    controlType = TypeEmpty;
    SetFlag(TabStop, false);
}

MZoomer::MZoomer(MControl* parent, const MString& id, int32_t orientation, double fullMin, double fullMax,
                 uint8_t buttons, double minLength)
    : MControl(parent, id), fullMinimum(fullMin), fullMaximum(fullMax), minimumLength(minLength), start(fullMin),
      length(fullMax - fullMin)
{
    controlType = TypeEmpty;
    SetFlag(TabStop, false);
    Build(orientation == 1, buttons);
}

void MZoomer::Build(bool horizontal, uint8_t buttons)
{
    m_scrollBar = new MScrollBar(this, MString("ScrollBar"), horizontal ? 1 : 0, 0, 100, 0, 10);
    SetClientControl(m_scrollBar);
    m_scrollBar->SetFlag(UseParentHelp, true);
    m_scrollBar->changeEvent.Connect(this, &MZoomer::OnScrollBarChanged);
    if (buttons & ZoomDefaultButton)
        m_zoomDefault = AddButton(horizontal, "ZoomDefault", MKeywords::IconIndex("zoomdefault"), &MZoomer::OnZoomDefaultClicked, false);
    if (buttons & ZoomOutButton)
        m_zoomOut = AddButton(horizontal, "ZoomOut", MKeywords::IconIndex("zoomout"), &MZoomer::OnZoomOutClicked, false);
    if (buttons & ZoomInButton)
        m_zoomIn = AddButton(horizontal, "ZoomIn", MKeywords::IconIndex("zoomin"), &MZoomer::OnZoomInClicked, false);
    if (buttons & ZoomLockButton)
        m_zoomLock = AddButton(horizontal, "ZoomLock", MKeywords::IconIndex("lock"), &MZoomer::OnZoomLockClicked, true);
    // Comes last, because it sets the enabled states of the buttons made above.
    UpdateScrollBar(false);
}

MButton* MZoomer::AddButton(bool horizontal, const char* id, int32_t icon,
                            void (MZoomer::*handler)(MPointEventPayload*), bool lockButton)
{
    MCaptionRef caption = MCaptionRef::FromIcon(icon, 0);
    if (horizontal)
        caption.MakePrivate().SetBorder(4, caption.Get()->m_borderY);
    else
        caption.MakePrivate().SetBorder(caption.Get()->m_borderX, 4);
    auto* button = new MButton(this, MString::FromCString(id), caption);
    button->controlType = MButton::kTypeNoBackground;
    button->SetFlag(TabStop, false);
    button->SetFlag(UseParentHelp, true);
    button->layoutPlacement = 0;
    button->onClick.Connect(this, handler);
    if (lockButton)
    {
        button->buttonFlags |= MButton::Switchable;
        // The button switches the zoomer's own lock value, so there is no second state to keep
        // equal and the click handler has nothing to store.
        button->switched.Assign(MBoolBinding::Outside(lock.Place()));
        // A locked zoomer shows its lock in red (standard colour 2).
        MCaptionRef red = caption;
        MCaption& c = red.MakePrivate();
        c.m_textColourIndex = 2;
        c.m_maskColourIndex = 2;
        button->SetSwitchedCaption(red);
    }
    MSideLayout::AddTo(this, horizontal ? MSideLayout::Right : MSideLayout::Bottom)->Add(button);
    return button;
}

MButton* MZoomer::GetButton(uint8_t bit) const
{
    switch (bit)
    {
    case ZoomInButton:
        return m_zoomIn;
    case ZoomOutButton:
        return m_zoomOut;
    case ZoomDefaultButton:
        return m_zoomDefault;
    case ZoomLockButton:
        return m_zoomLock;
    default:
        return nullptr;
    }
}

void MZoomer::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    const MVariant* vertical = Key(node, "vertical");
    // As with the scroll bar, a missing key means vertical.
    const bool horizontal = vertical && !vertical->ToBool();
    auto read = [&](const char* name, double& field)
    {
        if (const MVariant* v = Key(node, name))
            field = v->ToDouble();
    };
    read("mmin", fullMinimum);
    read("mmax", fullMaximum);
    read("minpagesize", minimumLength);
    if (const MVariant* v = Key(node, "pagesize"))
        length.Set(v->ToDouble());
    if (const MVariant* v = Key(node, "position"))
        start.Set(v->ToDouble());
    // The children are built once; a later description changes the range and the view, but not the
    // orientation or the buttons.
    if (!m_scrollBar)
        Build(horizontal, ZoomDefaultButton | ZoomOutButton | ZoomInButton | ZoomLockButton);
    else
        UpdateScrollBar(false);
}

void MZoomer::UpdateScrollBar(bool notify)
{
    const double R = fullMaximum - fullMinimum;
    const double N = double(kUnits);
    // The minimum is applied last and wins over a shorter full range. The view's values stand
    // first in min and max so that a NaN passes through and is caught by the test below.
    double l = std::max(std::min(length.Get(), R), minimumLength);
    // Uses the length just clamped: in 0..100 a view of length 20 at 90 moves back to 80.
    double s = std::max(std::min(start.Get(), fullMaximum - l), fullMinimum);
    // Non-finite views (a NaN from an owner) fall back to the whole range.
    if (!std::isfinite(l) || !std::isfinite(s))
    {
        l = std::max(R, minimumLength);
        s = fullMinimum;
    }
    length.Set(l);
    start.Set(s);
    // Bar units per unit of the range; an empty range must not be divided by.
    const double u = std::fabs(R) >= 1e-10 ? N / R : N;
    if (m_scrollBar)
    {
        // In a range of 0..100, a view from 25 with length 50 becomes a page of half the bar's
        // units at a position of one quarter. The page is at least 1, however far the view is
        // zoomed in.
        const double pageValue = std::floor(std::max(l * u, 1.0) + 0.5);
        // The value is limited before the cast as well, since converting a double that int64_t
        // cannot hold is undefined.
        const int64_t page = std::clamp<int64_t>(std::isfinite(pageValue) ? int64_t(std::min(pageValue, 4e18)) : 1,
                                                 1, kBarUnits);
        const double posValue = std::trunc((s - fullMinimum) * u);
        const int64_t position = std::clamp<int64_t>(std::isfinite(posValue) ? int64_t(std::clamp(posValue, -4e18, 4e18)) : 0,
                                                     0, std::max<int64_t>(kBarUnits - page, 0));
        // SetRaw raises no event, so this cannot come back through OnScrollBarChanged. It does not
        // repaint either, hence the Invalidate below.
        m_scrollBar->SetRaw(0, kUnits, int32_t(position), int32_t(page));
        m_scrollBar->Enable(page < kBarUnits);
        m_scrollBar->Invalidate();
    }
    const bool locked = IsLocked();
    // Zooming in ends at the minimum length, zooming out at the full range.
    if (m_zoomIn)
        m_zoomIn->Enable(l > minimumLength + kTiny && !locked);
    if (m_zoomOut)
        m_zoomOut->Enable(l < R - kTiny && !locked);
    if (m_zoomDefault)
        m_zoomDefault->Enable(l < R - kTiny && !locked);
    if (notify)
        Notify();
}

void MZoomer::Notify()
{
    MEventPayload payload{nullptr, this};
    changeEvent.ExecuteImmediately(&payload);
}

// Works on a locked zoomer too: the lock is not asked here. The view may lie outside the new range
// and is clamped.
void MZoomer::SetView(double fullMin, double fullMax, double s, double l, bool notify)
{
    fullMinimum = fullMin;
    fullMaximum = fullMax;
    start.Set(s);
    length.Set(l);
    UpdateScrollBar(notify);
}

void MZoomer::SetLocked(const MBoolBinding& binding, bool notify)
{
    if (lock.Assign(binding))
        UpdateScrollBar(notify);
    if (m_zoomLock)
    {
        m_zoomLock->buttonFlags |= MButton::Switchable;
        // The button was bound to the lock's former place and has to follow the new one.
        if (m_zoomLock->switched.Assign(MBoolBinding::Outside(lock.Place())))
            m_zoomLock->Invalidate();
    }
}

void MZoomer::ZoomIn(double x, bool notify, bool force)
{
    if (IsLocked() && !force)
        return;
    // In this mode the handler does the zooming; the view is not changed or clamped here, and
    // notify has no effect.
    if (zoomerFlags & ZoomByEvent)
    {
        MEventPayload payload{nullptr, this};
        onZoomIn.ExecuteImmediately(&payload);
        return;
    }
    // Keeps x at the same relative place in the view. With a factor of 0.5, view 0..100 and x =
    // 20, the start becomes 10 and the length 50, so x is still one fifth of the way in.
    start.Set((start.Get() - x) * zoomFactor + x);
    length.Set(length.Get() * zoomFactor);
    UpdateScrollBar(notify);
}

void MZoomer::ZoomOut(double x, bool notify, bool force)
{
    if (IsLocked() && !force)
        return;
    if (zoomerFlags & ZoomByEvent)
    {
        MEventPayload payload{nullptr, this};
        onZoomOut.ExecuteImmediately(&payload);
        return;
    }
    length.Set(length.Get() / zoomFactor);
    // The inverse of ZoomIn: start 10, length 50 and x = 20 go back to 0 and 100. Near an end of
    // the range the clamp may shift the view, and x then does not keep its place.
    start.Set((start.Get() - x) / zoomFactor + x);
    UpdateScrollBar(notify);
}

// Tests no lock and clamps nothing; ZoomInCentre and ZoomOutCentre do both around it.
void MZoomer::ZoomCentre(bool in)
{
    const double f = zoomFactor;
    if (zoomerFlags & ZoomByEvent)
    {
        // Taken before the event, since the handler changes the length. If it turns 0..100 into
        // length 50, the start becomes 0 + 50 * 0.5 = 25, replacing any start the handler set.
        const double s = start.Get(), l = length.Get();
        MEventPayload payload{nullptr, this};
        (in ? onZoomIn : onZoomOut).ExecuteImmediately(&payload);
        start.Set(s + (l - length.Get()) * 0.5);
        return;
    }
    if (in)
    {
        // The start needs the old length, so it comes first: with a factor of 0.5, 0..100 becomes
        // start 25, length 50.
        start.Set(start.Get() + (0.5 - 0.5 * f) * length.Get());
        length.Set(length.Get() * f);
    }
    else
    {
        // Here the order is reversed, as the start is worked out from the new length: 50 becomes
        // 100, and 25 - 100 * 0.5 * 0.5 gives 0 again.
        length.Set(length.Get() / f);
        start.Set(start.Get() - length.Get() * 0.5 * (1.0 - f));
    }
}

void MZoomer::ZoomInCentre(bool notify, bool force)
{
    if (IsLocked() && !force)
        return;
    ZoomCentre(true);
    UpdateScrollBar(notify);
}

void MZoomer::ZoomOutCentre(bool notify, bool force)
{
    if (IsLocked() && !force)
        return;
    ZoomCentre(false);
    UpdateScrollBar(notify);
}

// A negative n moves towards the end of the range, a positive one towards its beginning, one line
// step of the bar at a time.
void MZoomer::ScrollBy(int32_t n, bool notify)
{
    if (!m_scrollBar)
        return;
    const int32_t step = m_scrollBar->GetStep();
    // Widened before the negation, because -INT32_MIN does not fit into 32 bits; the cap bounds
    // the loop.
    const int32_t count = n < 0 ? -int64_t(n) > 1000000 ? 1000000 : -n : n > 1000000 ? 1000000 : n;
    for (int32_t i = 0; i < count; ++i)
    {
        const int64_t target = int64_t(m_scrollBar->GetPosition()) + (n < 0 ? step : -step);
        // False means the bar is at its end, and further steps would change nothing.
        if (!m_scrollBar->SetPosition(int32_t(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX)), notify))
            break;
    }
}

void MZoomer::OnScrollBarChanged(MEventPayload* payload)
{
    (void)payload;
    const double R = fullMaximum - fullMinimum;
    // Only the start is taken from the bar. The length keeps its exact value instead of picking up
    // the page's rounding with each scroll.
    start.Set(double(m_scrollBar->GetPosition()) / double(kUnits) * R + fullMinimum);
    UpdateScrollBar(true);
}

void MZoomer::OnZoomInClicked(MPointEventPayload* payload)
{
    (void)payload;
    ZoomInCentre(true, false);
}

void MZoomer::OnZoomOutClicked(MPointEventPayload* payload)
{
    (void)payload;
    ZoomOutCentre(true, false);
}

void MZoomer::OnZoomDefaultClicked(MPointEventPayload* payload)
{
    (void)payload;
    // This handler sets the view directly, so it has to ask the lock itself.
    if (IsLocked())
        return;
    length.Set(fullMaximum - fullMinimum);
    start.Set(fullMinimum);
    UpdateScrollBar(true);
}

void MZoomer::OnZoomLockClicked(MPointEventPayload* payload)
{
    (void)payload;
    // The lock value has already been switched through the button's binding; only the enabled
    // states of the zoom buttons need to follow.
    UpdateScrollBar(false);
}

bool MZoomer::GetHelp(MXMLItem& node)
{
    MControl::GetHelp(node);
    MControl::SetHelpKind(node, "Zoomer",
                          "Zoomer provides a simple way to zoom and move in an enlargeable view. ");
    static const char* const kItems[] = {
        "<control><img icon=zoomin> Plus button</control> zooms-in.",
        "<control><img icon=zoomout> Minus button</control> zooms-out.",
        ("<control><img icon=zoomdefault> Zoom default button</control> zooms to the default ratio, which "
         "typically means full zoom-out."),
        "<control><img icon=lock> Lock button</control> locks the zoom ratio."};
    for (const char* item : kItems)
        MControl::AddHelpItem(node, item);
    return true;
}

// The lock and the minimum length are not stored, so loading a state leaves both as they are.
bool MZoomer::SaveState(MXMLItem& node)
{
    node.SetAttributeDouble(MXMLKey(MString("mmin")), fullMinimum);
    node.SetAttributeDouble(MXMLKey(MString("mmax")), fullMaximum);
    node.SetAttributeDouble(MXMLKey(MString("pos")), start.Get());
    node.SetAttributeDouble(MXMLKey(MString("pagesize")), length.Get());
    return true;
}

void MZoomer::LoadState(MXMLItem& node)
{
    auto read = [&](const char* name, double current)
    {
        const MVariant* v = Key(node, name);
        const double value = v ? v->ToDouble() : current;
        // A stored NaN or infinity is ignored in favour of the current value.
        return std::isfinite(value) ? value : current;
    };
    const double l = read("pagesize", length.Get()), s = read("pos", start.Get());
    fullMaximum = read("mmax", fullMaximum);
    fullMinimum = read("mmin", fullMinimum);
    length.Set(l);
    start.Set(s);
    // Called once range and view are both in place, so the loaded view is clamped against the
    // loaded range. Owners get no event.
    UpdateScrollBar(false);
}
