#include "gui/framework/description/MDescriptionSource.h"
#include "gui/framework/layout/MLayout.h"

#include "gui/framework/control/MControl.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace
{
bool Shown(const MControl* c)
{
    return c->Is(MControl::Visible);
}

int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool HasAspect(const MControl* c)
{
    return c->Is(MControl::SaveRatioX) || c->Is(MControl::SaveRatioY);
}

// The most a stretching child's cell may take along an axis: its maximal size while it can grow
// that way, else its minimal size, and the layout border on both sides, which the cell holds.
// (The minimal size is already in pixels and is not scaled again.)
int64_t Cap(MControl* c, bool vertical)
{
    const bool resizable = (c->GetResizable() & (vertical ? 2 : 1)) != 0;
    const int64_t border = 2 * int64_t(vertical ? c->effectiveBorder.height : c->effectiveBorder.width);
    if (resizable)
    {
        const int32_t max = vertical ? c->maximalSize.height : c->maximalSize.width;
        if (max == INT32_MAX)
            return INT64_MAX;
        return (vertical ? c->ScaleY(max) : c->ScaleX(max)) + border;
    }
    return (vertical ? c->minimalSize.height : c->minimalSize.width) + border;
}

int32_t Ratio(const MControl* c, bool vertical)
{
    return vertical ? c->layoutRatioY : c->layoutRatioX;
}

// The part of what is still free that a stretching child takes, as the arrange step gives it.
int64_t Share(MControl* c, bool vertical, int64_t free, int64_t open)
{
    const int64_t share = open > 0 ? Ratio(c, vertical) * free / open : 0;
    return std::min(share, Cap(c, vertical));
}

// A child that takes a share of a run's free length in the arrange step.
bool Stretches(const MControl* c, bool vertical)
{
    return Shown(c) && Ratio(c, vertical) != 0 && !(vertical && c->collapsed);
}

// The length a run's stretching children share. plain: no shown child has an aspect mode. With
// an aspect child the free length keeps only the gaps back (the aspect child leaves the others
// their minimal extents itself); all of them, so the run stays inside its rectangle.
int64_t FreeLength(const std::vector<MControl*>& shown, int32_t s, int64_t length, int64_t fixed, bool& plain)
{
    plain = true;
    int64_t gaps = -s;
    for (const MControl* c : shown)
    {
        plain = plain && !HasAspect(c);
        gaps += s + c->layoutSpace;
    }
    return std::max<int64_t>(0, length - (plain ? fixed - s : gaps));
}

// Children whose share of the free length would reach their cap take the cap first, so that
// what they cannot use goes to every other stretching child of the run, before them as well as
// after them. Each one settled leaves the rest a larger share per ratio, so taking them by cap
// per ratio, smallest first, settles all that can be. placed: the shown children in the order
// they are placed; exclude: a caption part that takes its own width. Takes the settled caps and
// ratios off free and open.
std::vector<char> SettleCapped(const std::vector<MControl*>& placed, bool vertical, const MControl* exclude,
                               int64_t& free, int64_t& open)
{
    std::vector<char> settled(placed.size(), 0);
    std::vector<std::pair<size_t, int64_t>> capped; // index, cap
    for (size_t k = 0; k < placed.size(); ++k)
    {
        MControl* c = placed[k];
        if (c == exclude || Ratio(c, vertical) <= 0 || !Stretches(c, vertical))
            continue;
        const int64_t cap = Cap(c, vertical);
        if (cap != INT64_MAX)
            capped.emplace_back(k, cap);
    }
    const auto ratio = [&](size_t k) { return __int128(Ratio(placed[k], vertical)); };
    std::stable_sort(capped.begin(), capped.end(), [&](const auto& a, const auto& b)
                     { return __int128(a.second) * ratio(b.first) < __int128(b.second) * ratio(a.first); });
    for (const auto& [k, cap] : capped)
    {
        if (open <= 0 || ratio(k) * free < __int128(cap) * open)
            break;
        settled[k] = 1;
        free -= cap;
        open -= Ratio(placed[k], vertical);
    }
    return settled;
}

// The shown children in the order a run places them.
std::vector<MControl*> Placed(const std::vector<MControl*>& children, bool reverse)
{
    std::vector<MControl*> placed;
    for (MControl* c : children)
        if (Shown(c))
            placed.push_back(c);
    if (reverse)
        std::reverse(placed.begin(), placed.end());
    return placed;
}

// A caption part first in a row reaches the row's left edge instead of taking a share.
const MControl* LeadingCaption(const std::vector<MControl*>& placed, bool vertical, bool reverse)
{
    if (vertical || placed.empty())
        return nullptr;
    const MControl* first = reverse ? placed.back() : placed.front();
    return first->Is(MControl::FollowsParentEnabled) ? first : nullptr;
}

// The shortest free length with which the arrange step gives every stretching child at least
// its extent (or all it can take, when it cannot grow that far). Demanding extent x total /
// ratio of each one would ask space for capped children that they never use.
int64_t StretchLength(const std::vector<MControl*>& children, bool vertical, bool reverse,
                      int64_t ratioTotal, MExtent extent, int64_t proportional)
{
    const std::vector<MControl*> placed = Placed(children, reverse);
    const MControl* caption = LeadingCaption(placed, vertical, reverse);
    const auto enough = [&](int64_t length)
    {
        int64_t free = length, open = ratioTotal;
        const std::vector<char> settled = SettleCapped(placed, vertical, caption, free, open);
        for (size_t k = 0; k < placed.size(); ++k)
        {
            MControl* c = placed[k];
            if (!Stretches(c, vertical))
                continue;
            const bool measured = Ratio(c, vertical) > 0 && !c->Is(MControl::Plastic);
            const int64_t cap = Cap(c, vertical);
            if (settled[k])
                continue; // takes its cap, which is all it needs
            // Not reversed, the caption part starts the row at its left edge: one pixel.
            const int64_t w = c == caption && !reverse ? 1 : Share(c, vertical, free, open);
            if (measured && c != caption && w < std::min<int64_t>(MLayout::Extent(c, vertical, extent), cap))
                return false;
            free -= w;
            open -= Ratio(c, vertical);
        }
        return true;
    };
    // The proportional length is enough but for rounding; the shortest one that is enough lies
    // below it (the shares only grow with the length).
    int64_t hi = proportional + int64_t(placed.size());
    if (!enough(hi))
        return proportional;
    int64_t lo = -1;
    while (hi - lo > 1)
    {
        const int64_t mid = lo + (hi - lo) / 2;
        (enough(mid) ? hi : lo) = mid;
    }
    return hi;
}
} // namespace

MLayout::MLayout(MControl* owner) : m_owner(owner)
{}

MLayout::~MLayout()
{
    while (!m_controls.empty())
        MLayout::RemoveChild(m_controls.front());
}

void MLayout::ReadDescription(MXMLItem& node)
{
    // All three checked before any is applied.
    for (const char* key : {"layoutspace", "deflayoutborderx", "deflayoutbordery"})
        MDescriptionSource::CheckInt(node, key, -MDescriptionSource::kMaxCoordinate, MDescriptionSource::kMaxCoordinate);
    MDescriptionSource::ReadInt(node, "layoutspace", space, -MDescriptionSource::kMaxCoordinate, MDescriptionSource::kMaxCoordinate);
    MDescriptionSource::ReadInt(node, "deflayoutborderx", defaultBorderX, -MDescriptionSource::kMaxCoordinate, MDescriptionSource::kMaxCoordinate);
    MDescriptionSource::ReadInt(node, "deflayoutbordery", defaultBorderY, -MDescriptionSource::kMaxCoordinate, MDescriptionSource::kMaxCoordinate);
}

void MLayout::ReadChildDescription(MControl* child, MXMLItem& node)
{
    (void)child;
    (void)node;
}

void MLayout::AddChild(MControl* child)
{
    // A control is managed by one layout at a time: its old one must not keep a pointer to it.
    if (MLayout* old = child->GetParentLayout())
        old->RemoveChild(child);
    child->SetFlag(MControl::Managed, true);
    if (defaultBorderX >= 0)
        child->layoutBorderX = defaultBorderX;
    if (defaultBorderY >= 0)
        child->layoutBorderY = defaultBorderY;
    child->SetParentLayout(this);
    m_controls.push_back(child);
}

void MLayout::RemoveChild(MControl* child)
{
    const auto it = std::find(m_controls.begin(), m_controls.end(), child);
    if (it != m_controls.end())
        m_controls.erase(it);
    child->SetFlag(MControl::Managed, false);
    if (child->GetParentLayout() == this)
        child->SetParentLayout(nullptr);
}

void MLayout::Add(MControl* child)
{
    AddChild(child);
    child->layoutSpace = 0;
}

void MLayout::SetChildSpan(MControl* child, int32_t span, bool advance)
{
    (void)child;
    (void)span;
    (void)advance;
}

MRect MLayout::Arrange(const MRect& rect)
{
    return rect;
}

void MLayout::Measure(MLayoutMeasure& m, MExtent extent)
{
    (void)m;
    (void)extent;
}

void MLayout::MoveControl(MControl* control, int32_t index)
{
    const auto it = std::find(m_controls.begin(), m_controls.end(), control);
    if (it == m_controls.end())
        return;
    m_controls.erase(it);
    index = std::clamp(index, int32_t(0), int32_t(m_controls.size()));
    m_controls.insert(m_controls.begin() + index, control);
}

std::vector<int32_t> MLayout::Distribute(int32_t extra, const std::vector<int32_t>& ratios)
{
    std::vector<int32_t> shares(ratios.size(), 0);
    int64_t open = 0;
    for (const int32_t r : ratios)
        open += std::max(r, 0);
    int64_t free = extra;
    for (size_t i = 0; i < ratios.size(); ++i)
    {
        const int32_t r = std::max(ratios[i], 0);
        if (r == 0 || open <= 0)
            continue;
        const int64_t share = int64_t(r) * free / open;
        shares[i] = int32_t(share);
        free -= share;
        open -= r;
    }
    return shares;
}

int32_t MLayout::Spacing(int32_t metric) const
{
    const int32_t base = m_controls.empty() ? 0 : m_controls.front()->GetStyleMetric(metric);
    return std::max(0, base + space);
}

int32_t MLayout::Spacing() const
{
    return Spacing(DefLayoutSpace);
}

int32_t MLayout::Extent(const MControl* c, bool vertical, MExtent extent)
{
    const int32_t border = 2 * (vertical ? c->effectiveBorder.height : c->effectiveBorder.width);
    const int32_t minimal = vertical ? c->minimalSize.height : c->minimalSize.width;
    const bool plastic = c->Is(MControl::Plastic);
    int32_t e;
    if (extent == MExtent::Minimal)
    {
        if (c->collapsed)
            e = vertical ? c->collapsedSize.height : c->collapsedSize.width;
        else if ((vertical ? c->layoutRatioY : c->layoutRatioX) == 0 && !plastic)
            e = std::max(minimal, vertical ? c->size.height : c->size.width);
        else
            e = minimal;
    }
    else if (!vertical)
        e = plastic ? minimal : std::max(minimal, c->GetEffectiveSize().width);
    else if (plastic)
        e = c->collapsed ? 0 : minimal;
    else
        e = std::max(c->collapsed ? 0 : minimal, c->GetEffectiveSize().height);
    return Clamp32(int64_t(e) + border);
}

MLayout::RunSums MLayout::MeasureRun(bool vertical, int32_t thickness, MExtent extent)
{
    RunSums sums;
    const int32_t s = Spacing();
    for (MControl* c : m_controls)
    {
        if (!Shown(c))
            continue;
        ++sums.visible;
        const int32_t ratio = Ratio(c, vertical);
        if (!c->Is(MControl::Plastic))
        {
            // A collapsed child keeps its collapsed height.
            if (ratio == 0 || (vertical && c->collapsed))
                sums.fixed += Extent(c, vertical, extent);
            else
                sums.ratio += ratio;
        }
        else
        {
            const int32_t length = vertical ? c->PlasticHeightFor(thickness - 2 * c->effectiveBorder.width)
                                            : c->PlasticWidthFor(thickness - 2 * c->effectiveBorder.height);
            (vertical ? c->size.height : c->size.width) = length;
            (ratio != 0 ? sums.plasticWithRatio : sums.plasticWithoutRatio) += length;
            sums.ratio += ratio;
        }
        sums.fixed += s + c->layoutSpace;
    }
    return sums;
}

int32_t MLayout::GetRunLength(bool vertical, int64_t fixed, int64_t ratioTotal, MExtent extent) const
{
    // Without caps the largest stretching child decides how long the shared part must be for
    // every child to get at least its own extent at its ratio.
    int64_t m = 0;
    if (vertical || ratioTotal > 0)
    {
        bool aspect = false;
        for (const MControl* c : m_controls)
            if (Shown(c))
            {
                aspect = aspect || (!vertical && HasAspect(c));
                const int32_t ratio = Ratio(c, vertical);
                if (ratio > 0 && !c->Is(MControl::Plastic) && !(vertical && c->collapsed))
                    m = std::max(m, int64_t(Extent(c, vertical, extent)) * ratioTotal / ratio);
            }
        // A row with an aspect child shares its length another way (see ArrangeRun).
        if (!aspect)
            m = StretchLength(m_controls, vertical, reverse, ratioTotal, extent, m);
    }
    return Clamp32(std::max<int64_t>(0, fixed - Spacing() + m));
}

void MLayout::ArrangeRun(bool vertical, const MRect& r, int64_t fixed, int64_t ratioTotal)
{
    const std::vector<MControl*> placed = Placed(m_controls, reverse);
    if (placed.empty())
        return;
    if (placed.size() == 1)
    {
        placed.front()->SetLayoutRect(r);
        return;
    }
    // In list order: the aspect child leaves the children after it in the list their room.
    std::vector<MControl*> shown = placed;
    if (reverse)
        std::reverse(shown.begin(), shown.end());
    const int32_t s = Spacing();
    bool plain;
    int64_t free = FreeLength(shown, s, vertical ? r.Height() : r.Width(), fixed, plain);
    int64_t open = ratioTotal;
    // In a row, capped children settle first only where every stretching child takes a plain
    // share.
    const std::vector<char> settled =
        plain || vertical
            ? SettleCapped(placed, vertical, LeadingCaption(placed, vertical, reverse), free, open)
            : std::vector<char>(placed.size(), 0);
    const size_t n = shown.size();
    int64_t at = vertical ? (reverse ? r.bottom : r.top) : (reverse ? r.right : r.left);
    for (size_t k = 0; k < n; ++k)
    {
        // List index of the child placed k-th.
        const size_t i = reverse ? n - 1 - k : k;
        MControl* c = shown[i];
        int64_t w;
        bool stretching = true;
        if (!vertical && HasAspect(c) && c->minimalSize.width >= 1 && c->minimalSize.height >= 1)
        {
            // The widest shape of the minimal size's proportions that leaves the children after
            // it their minimal widths.
            int64_t after = 0;
            for (size_t j = i + 1; j < n; ++j)
                after += shown[j]->minimalSize.width;
            const int64_t g = free - after;
            const int64_t fit = std::min(g * c->minimalSize.height,
                                         (r.Height() - 2 * c->effectiveBorder.height) * c->minimalSize.width);
            w = std::max<int64_t>(0, fit / c->minimalSize.height);
        }
        else if (!vertical && i == 0 && c->Is(MControl::FollowsParentEnabled))
        {
            // A caption part first in the row reaches the row's left edge.
            w = at - r.left + 1;
            stretching = c->layoutRatioX != 0;
        }
        else if (settled[k])
        {
            w = Cap(c, vertical);
            stretching = false;
        }
        else if (Stretches(c, vertical))
            w = Share(c, vertical, free, open);
        else
        {
            w = vertical ? int64_t(c->GetEffectiveSize().height) + 2 * c->effectiveBorder.height
                         : int64_t(c->GetEffectiveSize().width) + 2 * c->effectiveBorder.width;
            stretching = false;
        }
        if (stretching)
        {
            free -= w;
            open -= Ratio(c, vertical);
        }
        const int32_t from = Clamp32(reverse ? at - w + 1 : at), to = Clamp32(reverse ? at : at + w - 1);
        c->SetLayoutRect(vertical ? MRect{r.left, from, r.right, to} : MRect{from, r.top, to, r.bottom});
        const int64_t step = w + s + c->layoutSpace;
        at += reverse ? -step : step;
    }
}
