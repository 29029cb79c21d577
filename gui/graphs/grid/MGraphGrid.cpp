// The grid layout: which marks of a grid get labels for the visible part of the axis, where the
// labels lie and which marks become unlabelled lines.

#include "gui/graphs/grid/MGraphGrid.h"

#include "graphics/drawing/MDrawer.h"

#include <algorithm>
#include <cmath>

MGraphGridMark::MGraphGridMark(double markValue, const MString& text, int8_t markLevel)
    : caption(text, 24), value(markValue), level(markLevel)
{
}

MGraphGrid::MGraphGrid() = default;

MGraphGrid::MGraphGrid(double minimum, double maximum, int32_t major, const MString& unit)
{
    SetLinearMarks(minimum, maximum, major, unit);
}

MGraphGrid::~MGraphGrid() = default;

// The old marks leave with the parameter, which is destroyed after the guard, so freeing them does
// not prolong the time the lock is held.
void MGraphGrid::ReplaceMarks(std::vector<std::unique_ptr<MGraphGridMark>> marks)
{
    MLockGuard guard(m_lock);
    m_marks.swap(marks);
}

void MGraphGrid::ClearMarks()
{
    ReplaceMarks({});
}

// Appends at the end with level 0. Paint takes the first and last elements as the ends of the
// axis, so marks should be added in ascending order of position.
void MGraphGrid::AddMark(double position, const MString& caption)
{
    auto mark = std::make_unique<MGraphGridMark>(position, caption, int8_t(0));
    MLockGuard guard(m_lock);
    m_marks.push_back(std::move(mark));
}

int32_t MGraphGrid::GetMarkCount()
{
    MLockGuard guard(m_lock);
    return int32_t(m_marks.size());
}

std::vector<MGraphGrid::MarkInfo> MGraphGrid::GetMarks()
{
    MLockGuard guard(m_lock);
    std::vector<MarkInfo> out;
    out.reserve(m_marks.size());
    for (const auto& mark : m_marks)
        out.push_back(MarkInfo{mark->value, mark->level, mark->caption.GetText()});
    return out;
}

namespace
{
struct Placed
{
    double pixel;
    int32_t start, end;
};
} // namespace

// Works in passes: measure the marks of the shown levels, place the two end marks, fit the inner
// marks level by level, then convert the results to screen coordinates. The lock is held
// throughout because the passes keep pointers to the marks and write to them. Entries are appended
// to the layout, so the caller clears it before reuse; with no marks it stays untouched.
bool MGraphGrid::Paint(MDrawer& drawer, const MRect& axisRect, int32_t orientation, MGraphGridLayout& layout,
                       const MGraphGridPaintOptions& options, double viewMin, double viewMax, int32_t fontIndex)
{
    MLockGuard guard(m_lock);
    const int32_t count = int32_t(m_marks.size());
    if (count == 0)
        return false;
    const bool horizontal = orientation == 1;

    double offset = 0.0, scale = 1.0;
    bool zoomed = false;
    int32_t detail = 0;
    if (!(std::fabs(viewMin) < 1e-10 && std::fabs(viewMax - 1.0) < 1e-10))
    {
        // A view from 0.25 to 0.5 has a span of 0.25, a scale of 4 and detail 2: a mark at 0.375
        // moves to view 0.5, and levels 0 to 2 may get labels.
        const double span = viewMax - viewMin;
        offset = -viewMin;
        scale = 1.0 / span;
        zoomed = true;
        detail = span > 0.5 ? 0 : span > 0.25 ? 1 : span > 0.1 ? 2 : 3;
    }

    for (auto& mark : m_marks)
    {
        if (mark->level > detail)
            continue;
        if (!options.showLabels)
        {
            mark->size = 0;
            continue;
        }
        // The content may be shared with labels of an earlier layout, so the caption gets its own
        // copy before its font changes. A font index of -1 keeps the captions' own fonts.
        if (fontIndex != -1 && mark->caption.Get() && mark->caption.Get()->m_fontIndex != fontIndex)
            mark->caption.MakePrivate().m_fontIndex = fontIndex;
        MCaption* caption = mark->caption.Get();
        if (!caption)
        {
            mark->size = 0;
            continue;
        }
        // Measuring text is the costly part of a paint; a caption measured with the same font
        // keeps its size (builders make new marks, so a new text is always measured).
        const void* font = caption->m_flags == MCaption::FlagText ? drawer.GetFont(caption->m_fontIndex) : nullptr;
        // A caption that is not plain text has a null font here and is measured again on each
        // paint.
        if (font && mark->measuredWith == font && mark->measuredAcross == horizontal)
            continue;
        int32_t w = 0, h = 0;
        caption->GetSize(mark->caption, drawer, w, h);
        mark->size = horizontal ? w : h;
        mark->measuredWith = font;
        mark->measuredAcross = horizontal;
    }

    const int32_t lo = horizontal ? axisRect.left : 0;
    const int32_t hi = horizontal ? axisRect.right : axisRect.bottom - axisRect.top;
    // Vertical axes are first laid out upwards from 0 and flipped at the end. On a horizontal axis
    // from 100 to 500, view 0.5 gives pixel 300.
    auto position = [&](MGraphGridMark& mark)
    {
        mark.view = (mark.value + offset) * scale;
        mark.pixel = mark.view * (hi - lo) + lo;
        return int32_t(mark.pixel);
    };
    auto visible = [&](int32_t start, int32_t end) { return start <= hi && end >= lo; };

    // Placed labels sorted by pixel; the copies go to the layout in the same order.
    std::vector<Placed> placed;
    // Runs parallel to placed: both vectors take each insertion at the same index, so the same
    // position means the same mark.
    std::vector<MGraphGridMark*> placedMarks;
    auto place = [&](MGraphGridMark& mark, int32_t start, int32_t end)
    {
        mark.rect = MRect{start, 0, end, 0};
        const size_t at = size_t(std::lower_bound(placed.begin(), placed.end(), mark.pixel - 1e-10,
                                                  [](const Placed& p, double x) { return p.pixel < x; }) -
                                 placed.begin());
        placed.insert(placed.begin() + ptrdiff_t(at), Placed{mark.pixel, start, end});
        placedMarks.insert(placedMarks.begin() + ptrdiff_t(at), &mark);
    };
    std::vector<double> lineValues;
    int32_t visibleCount = 0;

    {
        // The first label starts at its mark and the last one ends at its mark, so in the full
        // view neither sticks out past its own end. They go in first and regardless of level,
        // which makes inner labels give way to them.
        MGraphGridMark& first = *m_marks[0];
        const int32_t p = position(first);
        place(first, p, p + first.size - 1);
        visibleCount += visible(p, p + first.size - 1) ? 1 : 0;
    }
    if (count >= 2)
    {
        MGraphGridMark& last = *m_marks[size_t(count - 1)];
        const int32_t p = position(last);
        place(last, p - last.size + 1, p);
        visibleCount += visible(p - last.size + 1, p) ? 1 : 0;
    }
    if (count >= 3)
    {
        for (int32_t level = 0; level <= detail; ++level)
            for (int32_t i = 1; i < count - 1; ++i)
            {
                MGraphGridMark& mark = *m_marks[size_t(i)];
                if (mark.level != level)
                    continue;
                const int32_t p = position(mark);
                // A label of 31 pixels around pixel 300 covers 285 to 315. With a gap of 4, a left
                // neighbour may end at 281 at the latest.
                const int32_t start = p - mark.size / 2, end = start + mark.size - 1;
                if (!visible(start, end))
                    continue;
                // Counted before the fit test, so labels that end up as lines also count towards
                // the result.
                ++visibleCount;
                // Neighbours among the labels placed so far: coarser levels always win, and
                // within a level the lower index.
                const size_t right = size_t(std::lower_bound(placed.begin(), placed.end(), mark.pixel,
                                                             [](const Placed& q, double x) { return q.pixel < x; }) -
                                            placed.begin());
                // Only the nearest placed label on each side is tested, which relies on placed
                // being sorted.
                bool fits = true;
                if (right > 0 && start < placed[right - 1].end + options.gap)
                    fits = false;
                if (right < placed.size() && end > placed[right].start - options.gap)
                    fits = false;
                if (fits)
                    place(mark, start, end);
                else if (!(zoomed && (mark.view < 0.0 || mark.view >= 1.0)))
                    lineValues.push_back(mark.value);
            }
        // The level just finer than the labelled ones appears as lines only. The zoomed range is
        // half open, so a mark exactly at its upper edge gets no line.
        for (int32_t i = 1; i < count - 1; ++i)
        {
            MGraphGridMark& mark = *m_marks[size_t(i)];
            if (mark.level != detail + 1)
                continue;
            position(mark);
            if (zoomed && (mark.view < 0.0 || mark.view >= 1.0))
                continue;
            lineValues.push_back(mark.value);
        }
    }

    // The rectangles so far hold the extent along the axis in left and right. For a vertical axis
    // with its bottom at 200, an extent of 40 to 50 becomes rows 150 to 160, and pixel 45 becomes
    // 155. The order stays that of ascending value, so vertical pixels run from high to low.
    for (MGraphGridMark* mark : placedMarks)
    {
        if (horizontal)
        {
            mark->rect.top = axisRect.top;
            mark->rect.bottom = axisRect.bottom;
        }
        else
        {
            const int32_t start = mark->rect.left, end = mark->rect.right;
            mark->pixel = axisRect.bottom - mark->pixel;
            mark->rect = MRect{axisRect.left, axisRect.bottom - end, axisRect.right, axisRect.bottom - start};
        }
        MGraphGridLabel label;
        label.caption = mark->caption;
        label.pixel = mark->pixel;
        label.value = mark->value;
        label.view = mark->view;
        label.size = mark->size;
        label.rect = mark->rect;
        layout.labels.push_back(std::move(label));
    }
    for (double v : lineValues)
    {
        const double pixel = horizontal ? (v + offset) * scale * (hi - lo) + lo
                                        : axisRect.bottom - (v + offset) * scale * (axisRect.bottom - axisRect.top);
        layout.lines.emplace_back(pixel, v);
    }
    return viewMax - viewMin >= 0.2 || visibleCount >= 4;
}

// --- the level-meter scales ---

MLevelMeterScales::MLevelMeterScales() = default;
MLevelMeterScales::~MLevelMeterScales() = default;

// Null also for a valid type whose scale has not been painted yet, since Paint is what creates it.
MGraphGrid* MLevelMeterScales::GetGrid(int32_t type) const
{
    return type >= 1 && type <= 9 ? m_grids[type - 1].get() : nullptr;
}

bool MLevelMeterScales::Paint(MDrawer& drawer, const MRect& axisRect, int32_t orientation, MGraphGridLayout& layout,
                              const MGraphGridPaintOptions& options, double viewMin, double viewMax,
                              int32_t fontIndex)
{
    const int32_t type = scaleType;
    if (type < 1 || type > 9)
        return false;
    std::unique_ptr<MGraphGrid>& grid = m_grids[type - 1];
    if (!grid)
    {
        switch (type)
        {
        case 1:
            grid = std::make_unique<MGraphGrid>();
            grid->SetPercentMarks(0, 100, 20);
            break;
        case 2:
            grid = std::make_unique<MGraphGrid>();
            grid->SetPercentMarks(-100, 100, 20);
            break;
        case 3:
            grid = MGraphGrid::ConstructLevelAxis(0);
            break;
        // A major step below 10 puts a mark on each whole number: multiples of 6 get level 0 and
        // the numbers between them level 1, which the full view draws as lines.
        case 4:
            grid = std::make_unique<MGraphGrid>(-48.0, 48.0, 6, MString("dB"));
            break;
        case 5:
            grid = std::make_unique<MGraphGrid>(-80.0, 0.0, 10, MString("dB"));
            break;
        case 6:
            grid = std::make_unique<MGraphGrid>(-40.0, 0.0, 10, MString("dB"));
            break;
        case 7:
            grid = std::make_unique<MGraphGrid>(-18.0, 9.0, 3, MString("LU"));
            break;
        case 8:
            grid = std::make_unique<MGraphGrid>(-36.0, 18.0, 6, MString("LU"));
            break;
        // The range check above leaves only type 9 for this branch.
        default:
            grid = std::make_unique<MGraphGrid>(-54.0, 27.0, 9, MString("LU"));
            break;
        }
    }
    return grid->Paint(drawer, axisRect, orientation, layout, options, viewMin, viewMax, fontIndex);
}
