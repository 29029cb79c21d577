/*
 * Shows a set of tabs with optional pages and keeps the selected page visible. Tabs are addressed
 * by position, which TabIndex turns into an index in m_tabs through the optional m_order, so
 * dragging reorders only that list. MeasureTabs fills each tab's extent, and GetTabRect builds on
 * it the rectangles used for painting, hit-testing and scrolling, so measuring must come first.
 * Clicks, arrow keys and the menu lead to Select, which stores the selection and calls Actualise
 * to swap pages, scroll and refresh the buttons. A page popped out into its own window is left
 * alone by Actualise until PutBack returns it.
 */
#include "gui/controls/tabs/MTabSet.h"

#include "core/errors/MException.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MRepeaterButton.h"
#include "gui/controls/lists/MMeasureDrawer.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/styles/MStyle.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>

namespace
{
constexpr uint8_t kDimmedAlpha = 80;

MCaptionRef IconCaption(const char* icon)
{
    return MCaptionRef::FromIcon(MKeywords::IconIndex(icon), 0);
}

} // namespace

// fitAll sets the starting mode, which ReadDescription may override. The arrow buttons are
// therefore created in either mode, and UpdateButtons shows them only while the tabs scroll.
MTabSet::MTabSet(MControl* parent, const MString& id, bool fitAll) : MControl(parent, id)
{
    controlType = kTypeTabSet;
    tabFlags = uint8_t(ShowEnableSwitches | (fitAll ? FitAll : 0));
    SetFlag(TabStop, true);
    m_left = new MRepeaterButton(this, MString("Left"), IconCaption("lefttriangle"));
    m_right = new MRepeaterButton(this, MString("Right"), IconCaption("righttriangle"));
    for (MRepeaterButton* b : {m_left, m_right})
        b->SetFlag(TabStop, false);
    m_left->onClick.Connect(this, &MTabSet::OnLeftClick);
    m_right->onClick.Connect(this, &MTabSet::OnRightClick);
    MSideLayout::AddTo(this, MSideLayout::Left)->Add(m_left);
    MSideLayout::AddTo(this, MSideLayout::Right)->Add(m_right);
}

// The menu goes first, while the members that its OnMenuClosed handler uses still exist.
MTabSet::~MTabSet()
{
    m_menu.reset();
}

// Returns popped-out pages before the tab set goes away; PutBack ignores tabs that are not out.
void MTabSet::PrepareForDestroy()
{
    if (tabFlags & PopOutAllowed)
        for (int32_t i = 0; i < GetTabCount(); ++i)
            PutBack(i);
}

// With an order of {2, 0, 1}, position 0 stands for m_tabs[2]. Positions past the end of a shorter
// order stand for themselves, and positions outside the tabs give -1.
int32_t MTabSet::TabIndex(int32_t position) const
{
    if (position < 0 || position >= GetTabCount())
        return -1;
    if (m_order && position < int32_t(m_order->size()))
        return (*m_order)[size_t(position)];
    return position;
}

MTabSetTab* MTabSet::GetTabAt(int32_t position) const
{
    const int32_t index = TabIndex(position);
    return index >= 0 && index < GetTabCount() ? m_tabs[size_t(index)].get() : nullptr;
}

// Only the first tab's page starts visible. The returned pointer stays valid when more tabs are
// added, because m_tabs holds them by unique_ptr and growing it moves just the pointers.
MTabSetTab* MTabSet::AddTab(const MCaptionRef& caption, MControl* page)
{
    auto tab = std::make_unique<MTabSetTab>();
    tab->caption = caption;
    tab->dimmedCaption = caption;
    tab->dimmedCaption.MakePrivate();
    tab->page = page;
    if (page)
        page->SetVisible(m_tabs.empty());
    m_tabs.push_back(std::move(tab));
    SetFlag(MinimalSizeValid, false);
    return m_tabs.back().get();
}

void MTabSet::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    if (const MVariant* v = node.FindValue(MXMLKey(MString("fitallbuttons"))))
        tabFlags = v->ToBool() ? tabFlags | FitAll : tabFlags & ~FitAll;
    MXMLItem* items = node.GetOrAddSubItem(MString("items"));
    for (MXMLItem* item = items->GetFirstSubItem(); item; item = item->GetNext())
    {
        if (!(item->GetName() == "item"))
            continue;
        MCaptionRef caption;
        caption.ReadDescription(*item);
        AddTab(caption, nullptr);
    }
}

// --- geometry ---

void MTabSet::Metrics(int32_t& p1, int32_t& p2, int32_t& v)
{
    // p1 and p2 are the sizes of a tab's two ends, v is how far neighbouring tabs overlap.
    p1 = ScaleX(GetStyleMetric(MStyle::TabSetLeftSize));
    p2 = ScaleX(GetStyleMetric(MStyle::TabSetRightSize));
    v = ScaleX(GetStyleMetric(MStyle::TabSetOverlapSize));
}

// Reads extent, so MeasureTabs must have run since the caption last changed. The gap of 8 and the
// container's width must match what PaintContent takes off the caption's rectangle.
int32_t MTabSet::TabWidth(const MTabSetTab& tab)
{
    int32_t p1, p2, v;
    Metrics(p1, p2, v);
    int32_t w = p1 + tab.extent + p2;
    if (tab.container)
        w += ScaleX(8) + tab.container->minimalSize.width;
    return w;
}

// Vertical counts only together with FitAll; extent then holds the caption's height instead of its
// width.
void MTabSet::MeasureTabs()
{
    MMeasureDrawer drawer(this);
    const bool vertical = (tabFlags & Vertical) && (tabFlags & FitAll);
    for (auto& tab : m_tabs)
    {
        MCaption* c = tab->caption.Get();
        int32_t w = 0, h = 0;
        if (c)
            c->GetSize(tab->caption, drawer, w, h);
        tab->extent = vertical ? h : w;
    }
}

// There are four layouts: stacked, equal widths, natural widths stretched to fill, and natural
// widths shifted by m_scroll. An invalid position gives an empty rectangle, which contains no
// point; TabAt relies on that when the selection is out of range.
MRect MTabSet::GetTabRect(int32_t n)
{
    const int32_t count = GetTabCount();
    if (n < 0 || n >= count)
        return MRect{0, 0, -1, -1};
    int32_t p1, p2, v;
    Metrics(p1, p2, v);
    const MRect c = contentRect;
    if ((tabFlags & FitAll) && (tabFlags & Vertical))
    {
        // Each edge is computed from the total, not summed from rounded heights, so the tabs meet
        // exactly: with a top of 0, 100 pixels for three tabs give 0-32, 33-65 and 66-99.
        const int64_t height = c.bottom - c.top + 1;
        return MRect{c.left, int32_t(c.top + height * n / count), c.right,
                     int32_t(c.top + (n + 1) * height / count) - 1};
    }
    if ((tabFlags & FitAll) && (tabFlags & EqualWidths))
    {
        // The captions share w evenly, while each further tab adds a fixed step for its ends less
        // the overlap. For content from 0 to 299, p1 = p2 = 10, v = 5 and three tabs, step is 15
        // and w is 249, so the tabs span 0-103, 98-201 and 196-299.
        const int64_t step = p1 + p2 - v;
        const int64_t w = int64_t(c.right) - c.left - (p1 + p2) - int64_t(count - 1) * step;
        return MRect{int32_t(c.left + w * n / count + n * step), c.top,
                     int32_t(c.left + (n + 1) * w / count + p1 + p2 + n * step), c.bottom};
    }
    if (tabFlags & FitAll)
    {
        int64_t natural = 0;
        for (int32_t i = 0; i < count; ++i)
            natural += TabWidth(*GetTabAt(i)) - (i + 1 < count ? v : 0);
        // Each share is taken from what is still left, so no pixel is lost: 10 over three tabs
        // gives 3, 3 and 4. If the natural widths need more than there is, spare is 0 and the row
        // runs past the right edge.
        int64_t spare = std::max<int64_t>(0, int64_t(c.right) - c.left + 1 - natural);
        int64_t left = c.left;
        for (int32_t i = 0; i < count; ++i)
        {
            const int64_t share = spare / (count - i);
            spare -= share;
            const int64_t width = TabWidth(*GetTabAt(i)) + share;
            if (i == n)
                return MRect{int32_t(left), c.top, int32_t(left + width - 1), c.bottom};
            left += width - v;
        }
    }
    int64_t left = int64_t(c.left) - m_scroll;
    for (int32_t i = 0; i < n; ++i)
        left += TabWidth(*GetTabAt(i)) - v;
    return MRect{int32_t(left), c.top, int32_t(left + TabWidth(*GetTabAt(n)) - 1), c.bottom};
}

int32_t MTabSet::TabAt(MPoint p)
{
    // The selected tab lies on top of its neighbours.
    const int32_t selected = GetSelected();
    if (MRectContainsPoint(GetTabRect(selected), p))
        return selected;
    for (int32_t i = 0; i < GetTabCount(); ++i)
        if (MRectContainsPoint(GetTabRect(i), p))
            return i;
    return -1;
}

void MTabSet::ScrollToTab(int32_t n)
{
    if (tabFlags & FitAll)
        return;
    const int32_t old = m_scroll;
    if (GetTabCount() <= 1)
        m_scroll = 0;
    else
    {
        const MRect c = contentRect;
        const MRect last = GetTabRect(GetTabCount() - 1);
        // The last tab may end short of the right edge, for instance after the control has grown,
        // and that gap is closed first. The wanted tab's rectangle is read afterwards because it
        // depends on m_scroll.
        if (last.right < c.right)
            m_scroll = std::max(0, m_scroll - (c.right - last.right));
        const MRect tab = GetTabRect(std::clamp(n, 0, GetTabCount() - 1));
        if (tab.left < c.left)
            m_scroll -= c.left - tab.left;
        else if (tab.right > c.right)
        {
            // A tab that fits is brought in by its right edge: with content from 0 to 199, a tab
            // at 150-259 adds 60 to m_scroll and ends up at 90-199. A wider tab is aligned by its
            // left edge, so that its start shows.
            if (tab.Width() < c.right - c.left + 1)
                m_scroll += tab.right - c.right;
            else
                m_scroll += tab.left - c.left;
        }
        m_scroll = std::max(0, m_scroll);
    }
    if (m_scroll != old)
    {
        Invalidate();
        UpdateButtons();
    }
}

// Goes to the tab before the one at the left edge; 1, 0 and -1 (no tab there) lead to the first.
void MTabSet::OnLeftClick(MEventPayload*)
{
    const int32_t at = TabAt(MPoint{contentRect.left, contentRect.top});
    ScrollToTab(at <= 1 ? 0 : at - 1);
}

// If no tab reaches the right edge, TabAt gives -1 and the last tab becomes the target.
void MTabSet::OnRightClick(MEventPayload*)
{
    const int32_t at = TabAt(MPoint{contentRect.right, contentRect.bottom});
    ScrollToTab(std::min(at < 0 ? GetTabCount() - 1 : at + 1, GetTabCount() - 1));
}

// Besides the arrows, this creates the enable buttons on first need and places each tab's
// container, so it has to run again whenever scrolling or layout moves the tabs.
void MTabSet::UpdateButtons()
{
    const bool scrolls = !(tabFlags & FitAll) && GetTabCount() > 0;
    m_left->SetVisible(scrolls);
    m_right->SetVisible(scrolls);
    if (scrolls)
    {
        int32_t p1, p2, v;
        Metrics(p1, p2, v);
        // The probe points lie in from the edges by p2 and p1, so that a tab with no more than its
        // end in view does not count.
        const int32_t first = TabAt(MPoint{contentRect.left + p2, contentRect.top});
        const int32_t last = TabAt(MPoint{contentRect.right - p1, contentRect.bottom});
        m_left->Enable(first > 0);
        m_right->Enable(last >= 0 && last < GetTabCount() - 1);
    }
    for (int32_t i = 0; i < GetTabCount(); ++i)
    {
        MTabSetTab* tab = GetTabAt(i);
        if (!tab->enableFlag || !(tabFlags & ShowEnableSwitches))
        {
            if (tab->enableButton)
                tab->enableButton->SetVisible(false);
        }
        else
        {
            if (!tab->enableButton)
            {
                tab->enableButton = new MButton(this, MString("Enable"), IconCaption("enable"));
                tab->enableButton->buttonFlags |= MButton::Switchable;
                // The button works on the tab's own flag, not on a copy, so the flag must live as
                // long as the tab refers to it.
                tab->enableButton->switched.Assign(MBoolBinding::Outside(tab->enableFlag));
                tab->enableButton->onClick.Connect(this, &MTabSet::OnEnableClicked);
                AddTabControl(tab, tab->enableButton, false);
            }
            tab->enableButton->highlightAlpha = *tab->enableFlag ? 255 : 60;
            tab->enableButton->SetVisible(true);
        }
        if (tab->container)
        {
            int32_t p1, p2, v;
            Metrics(p1, p2, v);
            const MRect r = GetTabRect(i);
            const int32_t w = tab->container->minimalSize.width;
            // The container sits before p2 at the tab's right end, in the room TabWidth reserved
            // for it.
            tab->container->position = MPoint{r.right - p2 - w, r.top};
            tab->container->size = MSize{w + 1, r.bottom - r.top + 1};
        }
    }
}

// The container and its side layout are created on first use, and later controls join that same
// layout. withSpacer puts a gap before each control but the first. A control with another parent
// is moved into the container.
void MTabSet::AddTabControl(MTabSetTab* tab, MControl* control, bool withSpacer)
{
    if (!tab->container)
    {
        tab->container = new MControl(this, MString("TabContainer"));
        tab->container->controlType = MControl::TypeNoBackground;
        tab->container->AddLayout(std::make_unique<MSideLayout>(tab->container, MSideLayout::Left));
    }
    MLayout* layout = tab->container->GetLayouts().front().get();
    if (withSpacer && !tab->containerControls.empty())
    {
        auto* spacer = new MControl(tab->container, MString());
        spacer->SetFixedSize(6, 6);
        layout->Add(spacer);
    }
    if (control->GetParent() != tab->container)
        control->SetParent(tab->container);
    control->controlType = MControl::TypeNoBackground;
    layout->Add(control);
    tab->containerControls.push_back(control);
}

// Finds the tab by the sender and reports its position. The flag is not flipped here because the
// button is bound to it; ToggleEnable, which works without the button, flips it itself.
void MTabSet::OnEnableClicked(MEventPayload* payload)
{
    for (int32_t i = 0; i < GetTabCount(); ++i)
        if (GetTabAt(i)->enableButton == payload->sender)
        {
            MValueEventPayload p;
            p.sender = this;
            p.value = i;
            onTabEnableChanged.Post(nullptr, p);
            UpdateButtons();
        }
}

// --- measuring and layout ---

MSize MTabSet::GetContentSize()
{
    // Also refreshes the extents that GetTabRect reads later; the loop below measures again
    // because it needs both width and height.
    MeasureTabs();
    const int32_t count = GetTabCount();
    if (count == 0)
        return MSize{};
    int32_t p1, p2, v;
    Metrics(p1, p2, v);
    MMeasureDrawer drawer(this);
    int64_t sum = 0;
    int32_t widest = 0, tallest = 0;
    for (auto& tab : m_tabs)
    {
        MCaption* c = tab->caption.Get();
        int32_t w = 0, h = 0;
        if (c)
            c->GetSize(tab->caption, drawer, w, h);
        int32_t extent = w;
        if (tab->container)
        {
            extent += ScaleX(8) + tab->container->minimalSize.width;
            h = std::max(h, tab->container->minimalSize.height);
        }
        sum += p1 + p2 + extent;
        widest = std::max(widest, extent);
        tallest = std::max(tallest, h);
    }
    if (tabFlags & Vertical)
    {
        const int32_t height = !(tabFlags & FitAll) ? tallest
                               : (tabFlags & EqualWidths) ? tallest * count
                                                          : int32_t(std::min<int64_t>(sum, 0x7fffffff));
        return MSize{p1 + p2 + widest, height};
    }
    // A scrolled set asks for just its widest tab. With p1 = p2 = 10, v = 5 and captions of 40, 60
    // and 50 that is 80; equal widths need 3 * 80 - 2 * 5 = 230, natural widths 210 - 10 = 200.
    int64_t width = p1 + p2 + widest;
    if ((tabFlags & FitAll) && (tabFlags & EqualWidths))
        width = int64_t(p1 + p2 + widest) * count - int64_t(count - 1) * v;
    else if (tabFlags & FitAll)
        width = sum - int64_t(count - 1) * v;
    return MSize{int32_t(std::min<int64_t>(width, 0x7fffffff)), tallest};
}

uint8_t MTabSet::GetResizable()
{
    return (tabFlags & FitAll) ? 0 : 3;
}

void MTabSet::UpdatePosition()
{
    // Enable buttons are shown before their containers are measured, so that they count in the
    // minimal size; UpdateButtons hides the unwanted ones again below. Extents must be fresh
    // before Actualise, which scrolls by them. Pages are marked last, hidden ones included, so
    // that they too get a new layout.
    for (auto& tab : m_tabs)
    {
        if (tab->enableButton)
            tab->enableButton->SetVisible(true);
        if (tab->container)
            tab->container->UpdateMinimalSize();
    }
    MControl::UpdatePosition();
    MeasureTabs();
    Actualise();
    UpdateButtons();
    for (auto& tab : m_tabs)
        if (tab->page)
            tab->page->SetFlag(LayoutPending, true);
}

// m_actualiseDepth makes a nested call return at once. Popped-out pages are skipped, since they
// stay visible in their own windows. The other pages are hidden before the selected one is shown,
// so that two do not occupy the same place.
void MTabSet::Actualise()
{
    if (m_actualiseDepth > 0)
        return;
    ++m_actualiseDepth;
    try
    {
        const int32_t selected = GetSelected();
        for (int32_t i = 0; i < GetTabCount(); ++i)
        {
            MTabSetTab* tab = GetTabAt(i);
            if (tab->page && !tab->poppedOut && i != selected)
                tab->page->SetVisible(false);
        }
        if (MTabSetTab* tab = GetTabAt(selected); tab && tab->page && !tab->poppedOut)
            tab->page->SetVisible(true);
        ScrollToTab(selected);
        UpdateButtons();
    }
    catch (const MException&)
    {
    }
    // Reached after an MException too; a depth left above 0 would make later calls return without
    // doing anything.
    --m_actualiseDepth;
}

// --- selection ---

void MTabSet::Select(int32_t position, bool notify)
{
    Select(MIntBinding::Value(position), notify);
}

// An outside binding is kept as a link to the caller's variable, a plain value is stored clamped.
// A popped-out tab is not selected: its window is activated and the selection stays as it was.
// Without tabs the binding is not taken over at all.
void MTabSet::Select(const MIntBinding& binding, bool notify)
{
    const int32_t count = GetTabCount();
    if (count == 0)
        return;
    const int32_t position = std::clamp(binding.Get(), 0, count - 1);
    if (MTabSetTab* tab = GetTabAt(position); tab && tab->poppedOut && tab->page)
    {
        tab->page->GetWindowControl()->ActivateWindow();
        if (tabFlags & RecomputeWindowSize)
            tab->page->GetWindowControl()->RecomputeMinimalSize(false);
        return;
    }
    MIntBinding wanted = binding.IsOutside() ? binding : MIntBinding::Value(position);
    if (!m_selection.Assign(wanted))
        return;
    if (m_selection.Get() != position && !m_selection.IsOutside())
        m_selection.Set(position);
    MControl* win = GetWindowControl();
    const bool laidOut = win->Is(LaidOut);
    // While LaidOut is cleared, code that asks for a layout only in a laid-out window, as
    // MSplitter::SetGrid does, stays quiet during the page swap. The flag then gets its old value
    // back, and one layout is requested for the whole change.
    win->SetFlag(LaidOut, false);
    Actualise();
    win->SetFlag(LaidOut, laidOut);
    if (laidOut)
    {
        if (win->Is(SizeFollowsMinimal) || (tabFlags & RecomputeWindowSize))
            win->RecomputeMinimalSize(false);
        win->InvalidateLayout();
    }
    Invalidate();
    if (notify)
    {
        MEventPayload payload;
        payload.sender = this;
        changeEvent.Post(nullptr, payload);
    }
}

// --- pop-out ---

bool MTabSet::PopOut(int32_t position)
{
    MTabSetTab* tab = GetTabAt(position);
    if (!(tabFlags & PopOutAllowed) || !tab || !tab->page)
        return false;
    if (tab->poppedOut)
    {
        tab->page->GetWindowControl()->ActivateWindow();
        return true;
    }
    // The page must be detached first, because only then does its GetWindowControl give the new
    // window, whose closing has to lead to PutBack. poppedOut is set before Actualise, which would
    // otherwise hide a page that is not selected.
    tab->popOut.Detach(tab->page, GetWindowControl(), tab->caption.GetText());
    tab->poppedOut = true;
    tab->page->GetWindowControl()->closedEvent.Connect(this, &MTabSet::OnPopOutClosed);
    Actualise();
    return true;
}

// The closed window is matched with the one that holds a popped-out page. After PutBack, Actualise
// shows or hides the returned page according to the selection.
void MTabSet::OnPopOutClosed(MEventPayload* payload)
{
    for (int32_t i = 0; i < GetTabCount(); ++i)
    {
        MTabSetTab* tab = GetTabAt(i);
        if (tab->poppedOut && tab->page && payload->sender == static_cast<MControl*>(tab->page->GetWindowControl()))
            PutBack(i);
    }
}

void MTabSet::PutBack(int32_t position)
{
    MTabSetTab* tab = GetTabAt(position);
    if (!tab || !tab->poppedOut)
        return;
    tab->popOut.Restore();
    tab->poppedOut = false;
    Actualise();
}

// --- input ---

void MTabSet::ToggleEnable(int32_t position)
{
    // The caller must make sure that the tab has an enableFlag, as OnEvent does. Two events go
    // out: the tab set's carries the position, the tab's own just the sender.
    MTabSetTab* tab = GetTabAt(position);
    *tab->enableFlag = !*tab->enableFlag;
    MValueEventPayload p;
    p.sender = this;
    p.value = position;
    onTabEnableChanged.Post(nullptr, p);
    MEventPayload own;
    own.sender = this;
    tab->enableChanged.Post(nullptr, own);
    UpdateButtons();
    GetWindowControl()->InvalidateLayout();
    Invalidate();
}

int32_t MTabSet::PreviewEvent(MControl* child, MInputEvent& event)
{
    // The selected page's shortcuts work while the keyboard is with the tabs.
    MTabSetTab* tab = GetTabAt(GetSelected());
    if (tab && tab->page && (event.type == MInputEvent::KeyDown || event.type == MInputEvent::KeyUp))
    {
        MKeyEventPayload payload;
        payload.sender = tab->page;
        payload.key = event.key;
        payload.modifiers = event.type == MInputEvent::KeyDown ? uint8_t(event.state & ~0x07) : event.state;
        payload.data1 = event.x;
        payload.data2 = event.y;
        // A key press runs a matching shortcut; a release only asks whether one matches, so that
        // it is consumed without running the shortcut twice.
        if (event.type == MInputEvent::KeyDown ? tab->page->shortcutEvent.Post(nullptr, payload)
                                               : tab->page->shortcutEvent.AnyMatches(payload, true))
            return 1;
    }
    return MControl::PreviewEvent(child, event);
}

int32_t MTabSet::OnEvent(MInputEvent& event)
{
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    switch (event.type)
    {
    case MInputEvent::LeftDoubleClick:
    case MInputEvent::LeftDown:
    {
        const int32_t at = TabAt(p);
        if (at < 0)
            return MControl::OnEvent(event);
        MTabSetTab* tab = GetTabAt(at);
        // The checks run from special to plain: a double click toggles a tab that has an
        // enableFlag, Ctrl moves a page out or back, and other presses select. Only selecting sets
        // m_dragSource, so the first two do not start a drag.
        if (event.type == MInputEvent::LeftDoubleClick && tab->enableFlag)
        {
            ToggleEnable(at);
            return 1;
        }
        if ((event.state & MInputEvent::Ctrl) && tab->page)
        {
            if (tab->poppedOut)
                PutBack(at);
            else
                PopOut(at);
            return 1;
        }
        Select(at, true);
        m_dragSource = at;
        if (m_hovered != at)
        {
            m_hovered = at;
            Invalidate();
        }
        return 1;
    }
    case MInputEvent::Move:
    {
        const int32_t at = TabAt(p);
        if (at != m_hovered)
        {
            m_hovered = at;
            Invalidate();
        }
        // Tabs can be dragged only when m_order exists. Taking the entry out and putting it in
        // again shifts the tabs between: {0, 1, 2} dragged from position 0 to 2 becomes {1, 2, 0}.
        if (m_dragSource >= 0 && m_order && at >= 0 && at != m_dragSource && Is(LeftPressed))
        {
            const int32_t entry = (*m_order)[size_t(m_dragSource)];
            m_order->erase(m_order->begin() + m_dragSource);
            m_order->insert(m_order->begin() + at, entry);
            Invalidate();
            MTwoValueEventPayload moved;
            moved.sender = this;
            moved.value1 = m_dragSource;
            moved.value2 = at;
            onTabMoved.ExecuteImmediately(&moved);
            // The selection is a position, so it has to follow the moved tab; m_dragSource follows
            // too, so that the drag can go on from there.
            m_dragSource = at;
            Select(at, true);
        }
        return MControl::OnEvent(event);
    }
    case MInputEvent::LeftUp:
    case MInputEvent::FocusLost:
        m_dragSource = -1;
        return MControl::OnEvent(event);
    case MInputEvent::RightDown:
        return 1;
    case MInputEvent::RightUp:
        // Off the tabs, TabAt gives -1 and PopOut returns false, so the base class gets the event.
        // A scrolled set opens the menu instead, which also lists tabs out of view.
        if (tabFlags & FitAll)
            return PopOut(TabAt(p)) ? 1 : MControl::OnEvent(event);
        ShowContextMenu();
        return 1;
    case MInputEvent::KeyDown:
        if (event.key == MVirtualKey::Left || event.key == MVirtualKey::Right)
        {
            const int32_t next = GetSelected() + (event.key == MVirtualKey::Left ? -1 : 1);
            if (next >= 0 && next < GetTabCount())
                Select(next, true);
            // Consumed even at either end of the row, so the arrow keys do not go on to the base
            // class.
            return 1;
        }
        return MControl::OnEvent(event);
    case MInputEvent::KeyUp:
        if (event.key == MVirtualKey::Left || event.key == MVirtualKey::Right)
            return 1;
        return MControl::OnEvent(event);
    default:
        return MControl::OnEvent(event);
    }
}

// The move cursor is kept for the selected tab, and only where m_order allows dragging.
int32_t MTabSet::GetCursor(MPoint point, MCursorImage** image)
{
    const int32_t at = TabAt(MPoint{point.x - windowPosition.x, point.y - windowPosition.y});
    if (at >= 0 && at != GetSelected())
        return CursorLink;
    if (at >= 0 && m_order)
        return CursorMove;
    return MControl::GetCursor(point, image);
}

void MTabSet::ShowContextMenu()
{
    // Each item's value is the tab's position. The menu is kept after it closes, because
    // OnMenuClosed still reads the chosen value; the next menu or the destructor releases it.
    m_menu = std::make_unique<MPopupMenuList>(this, MString("MTabSetContextMenu"));
    for (int32_t i = 0; i < GetTabCount(); ++i)
        m_menu->AddItem(new MListItem(GetTabAt(i)->caption.GetText(), -1, i));
    m_menu->closedEvent.Connect(this, &MTabSet::OnMenuClosed);
    m_menu->Show();
}

void MTabSet::OnMenuClosed(MEventPayload*)
{
    if (m_menu && m_menu->GetChosenValue() >= 0)
        Select(int32_t(m_menu->GetChosenValue()), true);
}

// --- painting ---

void MTabSet::PaintContent(MDrawer& drawer)
{
    const int32_t count = GetTabCount();
    if (count == 0)
        return;
    const MRect saved = drawer.GetClipRect();
    const MSize full = GetEffectiveSize();
    const bool vertical = (tabFlags & Vertical) && (tabFlags & FitAll);
    // Clipping to the content works along the row of tabs only: scrolled tabs are cut off at its
    // ends, yet they use the control's full height, or its full width when stacked.
    const MRect range = vertical ? MRect{0, contentRect.top, full.width - 1, contentRect.bottom}
                                 : MRect{contentRect.left, 0, contentRect.right, full.height - 1};
    const MRect clip = MIntersectRect(saved, range);
    if (clip.IsEmpty())
        return;
    drawer.SetClipRect(clip);
    // The highlight is taken off the control as a whole and given to the hovered tab alone.
    const uint8_t state = uint8_t(GetVisualState() & ~StateHighlighted);
    auto* textured = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    int32_t p1, p2, v;
    Metrics(p1, p2, v);
    if (controlType != kTypeTabSet || !textured)
    {
        MColor shade = drawer.GetColor(1);
        // Fades the shade strongly: an alpha of 255 becomes (7650 + 30) / 256 = 30.
        shade.a = uint8_t((shade.a * 30 + 30) / 256);
        drawer.FillRectangle(clip, shade, int32_t(MBlendMode::AlphaBlend));
    }
    const int32_t selected = GetSelected();
    auto paint = [&](int32_t i) {
        MRect r = GetTabRect(i);
        if (vertical)
            r.left = 0, r.right = full.width - 1;
        else
            r.top = 0, r.bottom = full.height - 1;
        if (controlType == kTypeTabSet && textured)
            textured->PaintTab(this, drawer, r, i == selected);
        else if (i == selected)
            drawer.FillRectangle(r, drawer.GetColor(1), int32_t(MBlendMode::AlphaBlend));
        MTabSetTab* tab = GetTabAt(i);
        int32_t right = r.right - p2;
        if (tab->container)
            right -= ScaleX(8) + tab->container->minimalSize.width;
        PaintTabCaption(drawer, i, MRect{r.left + p1, r.top, right, r.bottom},
                        uint8_t(state | (i == m_hovered ? StateHighlighted : 0)));
    };
    // The selected tab is painted last because it overlaps its neighbours, and TabAt tests it
    // first for the same reason. The clamp covers a selection bound to an outside variable that is
    // out of range.
    for (int32_t i = 0; i < count; ++i)
        if (i != selected)
            paint(i);
    paint(std::clamp(selected, 0, count - 1));
    drawer.SetClipRect(saved);
}

void MTabSet::PaintTabCaption(MDrawer& drawer, int32_t position, const MRect& rect, uint8_t state)
{
    MTabSetTab* tab = GetTabAt(position);
    // A tab without an enableFlag counts as enabled.
    const bool dimmed = tab->enableFlag && !*tab->enableFlag;
    MCaptionRef& caption = dimmed ? tab->dimmedCaption : tab->caption;
    MCaption* c = caption.Get();
    if (!c)
        return;
    const uint8_t saved = drawer.GetState();
    drawer.SetState(state);
    c->Paint(caption, drawer, rect, nullptr, dimmed ? kDimmedAlpha : 255);
    drawer.SetState(saved);
}

// --- state and help ---

bool MTabSet::SaveState(MXMLItem& node)
{
    MControl::SaveState(node);
    // Without tabs, max keeps the upper bound at 0; std::clamp needs a lower bound no greater than
    // the upper one.
    node.SetAttributeInt(MXMLKey(MString("selected")), std::clamp(GetSelected(), 0, std::max(0, GetTabCount() - 1)));
    return true;
}

// The number is a position, so with m_order it picks whichever tab stands there now. Without a
// stored value the current position is selected again; in both cases no changeEvent is posted.
void MTabSet::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    const MVariant* v = node.FindValue(MXMLKey(MString("selected")));
    Select(v ? v->ToInt() : GetSelected(), false);
}

bool MTabSet::GetHelp(MXMLItem& node)
{
    MControl::GetHelp(node);
    MControl::SetHelpKind(node, "Tab-set",
                          "Tab-set is typically used wherever there is too much to edit, but not "
                          "enough space to display it all. It can be also used to switch between "
                          "possible alternatives.");
    // These lines describe the gestures handled in OnEvent, so a change there has to be repeated
    // here.
    static const char* const kLines[] = {
        "<control>Left mouse button</control> selects a tab.",
        "<control>Ctrl + Left mouse button or Right mouse button</control> displays the whole tab in a pop-up window "
        "(this is not used for all sets of tabs). This comes handy when you want to have multiple tabs visible at "
        "the same time.",
        "<control>Left and Right arrows</control> select the neighbouring tab.",
        "Click on one of the buttons on the border to scroll the control and show tabs that are currently invisible.",
    };
    for (const char* line : kLines)
        MControl::AddHelpItem(node, line);
    return true;
}
