/*
 * Places child controls in a grid and lets the user drag the dividers between its columns and
 * rows. The sizes of columns and rows are the shared state: SetCell seeds them from layout ratios,
 * LoadState and DragTo change them, and UpdatePosition has Share fit them to the space at hand and
 * keeps the result as the start for the next pass. UpdateMinimums must run before Share, which
 * reads the minimums it collects. ColumnStart and RowStart turn the sizes into pixels for layout,
 * painting and hit-testing alike, so these agree on where a divider lies.
 */
#include "gui/controls/splitter/MSplitter.h"

#include "core/text/MFormatter.h"
#include "gui/styles/MStyle.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
MXMLKey IndexedKey(const char* pattern, int32_t index)
{
    MFormatter f(MString::FromCString(pattern));
    f.Arg(index);
    return MXMLKey(f.GetResult());
}
} // namespace

MSplitter::MSplitter(MControl* parent, const MString& id, bool background) : MControl(parent, id)
{
    SetFlag(TabStop, false);
    controlType = background ? TypePanel : 1;
}

// The style's bar is scaled, but the margin is added unscaled on both sides: a bar that scales to
// 6 pixels takes up 10 with the default margin of 2.
int32_t MSplitter::ColumnDivider()
{
    return ScaleX(GetStyleMetric(MStyle::VSplitterSize)) + 2 * dividerMargin;
}

int32_t MSplitter::RowDivider()
{
    return ScaleY(GetStyleMetric(MStyle::HSplitterSize)) + 2 * dividerMargin;
}

// Negative counts become 0. Entries inside the new bounds keep their sizes and controls; cells
// that are cut off just drop their pointer, and the controls are not deleted here.
void MSplitter::SetGrid(int32_t columns, int32_t rows)
{
    columns = std::max(0, columns);
    rows = std::max(0, rows);
    m_cells.resize(size_t(rows));
    for (auto& row : m_cells)
        row.resize(size_t(columns));
    m_columns.resize(size_t(columns));
    m_rows.resize(size_t(rows));
    MControl* win = GetWindowControl();
    if (win->Is(LaidOut))
        win->InvalidateLayout();
}

// A position outside the grid is ignored, and null empties the cell but leaves the sizes alone.
// The first control with a positive ratio sets the starting size of its column or row. A ratio of
// 0 leaves the size unset, so the next control there can still supply one.
void MSplitter::SetCell(int32_t column, int32_t row, MControl* control)
{
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount())
        return;
    m_cells[size_t(row)][size_t(column)].control = control;
    if (!control)
        return;
    if (!m_columns[size_t(column)].IsSet())
    {
        m_columns[size_t(column)].size = control->layoutRatioX;
        m_columns[size_t(column)].changed = true;
    }
    if (!m_rows[size_t(row)].IsSet())
    {
        m_rows[size_t(row)].size = control->layoutRatioY;
        m_rows[size_t(row)].changed = true;
    }
}

void MSplitter::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    if (const MVariant* v = node.FindValue(MXMLKey(MString("background"))))
        controlType = v->ToBool() ? TypeControl : 1;
    const MVariant* c = node.FindValue(MXMLKey(MString("columns")));
    const MVariant* r = node.FindValue(MXMLKey(MString("rows")));
    SetGrid(c ? c->ToInt() : 1, r ? r->ToInt() : 1);
    size_t next = 0;
    const auto& children = GetChildren();
    // Children fill the grid row by row: with 2 columns, the third child goes to column 0 of row
    // 1. Children beyond the last cell get none.
    for (int32_t row = 0; row < GetRowCount(); ++row)
        for (int32_t column = 0; column < GetColumnCount() && next < children.size(); ++column)
            SetCell(column, row, children[next++]);
}

// Starts again from 1 on each pass, so that a minimum can also shrink. A column takes the largest
// need among its cells plus 1: a control 50 wide with a border of 4 needs 58, so the column's
// minimum is at least 59.
void MSplitter::UpdateMinimums()
{
    for (auto& s : m_columns)
        s.minimum = 1;
    for (auto& s : m_rows)
        s.minimum = 1;
    for (int32_t row = 0; row < GetRowCount(); ++row)
        for (int32_t column = 0; column < GetColumnCount(); ++column)
        {
            Cell& cell = m_cells[size_t(row)][size_t(column)];
            cell.minimal = MSize{1, 1};
            if (MControl* control = cell.control)
                cell.minimal = MSize{control->minimalSize.width + 2 * control->layoutBorderX,
                                     control->minimalSize.height + 2 * control->layoutBorderY};
            m_columns[size_t(column)].minimum = std::max(m_columns[size_t(column)].minimum, 1 + cell.minimal.width);
            m_rows[size_t(row)].minimum = std::max(m_rows[size_t(row)].minimum, 1 + cell.minimal.height);
        }
}

MSize MSplitter::GetContentSize()
{
    UpdateMinimums();
    // Summed in 64 bits and capped, so that large minimums cannot wrap to a negative size.
    int64_t width = int64_t(std::max(0, GetColumnCount() - 1)) * ColumnDivider();
    int64_t height = int64_t(std::max(0, GetRowCount() - 1)) * RowDivider();
    for (const Size& s : m_columns)
        width += s.minimum;
    for (const Size& s : m_rows)
        height += s.minimum;
    return MSize{int32_t(std::min<int64_t>(width, 0x7fffffff)), int32_t(std::min<int64_t>(height, 0x7fffffff))};
}

// Bit 1 stands for width, bit 2 for height. One visible control with a positive ratio is enough to
// set a bit.
uint8_t MSplitter::GetResizable()
{
    uint8_t result = 0;
    for (const auto& row : m_cells)
        for (const Cell& cell : row)
            if (cell.control && cell.control->Is(Visible))
            {
                if (cell.control->layoutRatioX > 0)
                    result |= 1;
                if (cell.control->layoutRatioY > 0)
                    result |= 2;
            }
    return result;
}

// The caller has already taken the dividers off available. Sizes act as proportions: without
// additive, stretching entries of 100 and 300 in a space of 200 become 50 and 150. Entries that do
// not stretch drop to their minimum first.
void MSplitter::Share(std::vector<Size>& sizes, int32_t available, bool additive)
{
    if (sizes.empty())
        return;
    double fixed = 0.0, stretching = 0.0;
    int32_t stretchers = 0;
    for (Size& s : sizes)
    {
        s.size = std::max(s.size, double(s.minimum));
        s.changed = true;
        if (!s.stretches)
        {
            s.size = s.minimum;
            fixed += s.size;
        }
        else
        {
            stretching += s.size;
            ++stretchers;
        }
    }
    const double left = std::max(0.0, double(available) - fixed);
    if (stretchers > 0)
    {
        if (additive)
        {
            // Each stretching entry gets the same extra and none shrinks: with 60 pixels over, two
            // entries grow by 30 each.
            const double each = std::max(0.0, (left - stretching) / stretchers);
            for (Size& s : sizes)
                if (s.stretches)
                    s.size += each;
        }
        else if (std::fabs(stretching - left) > 1e-9)
            for (Size& s : sizes)
                if (s.stretches)
                    s.size = std::max(1.0, std::min(left, std::max(1.0, s.size * left / stretching)));
    }
    else
    {
        // With nothing to stretch, the length is split evenly in whole pixels and the remainder
        // moves to the end: 100 over three entries gives 33, 33 and 34.
        double rest = available;
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            sizes[i].size = std::floor(rest / double(sizes.size() - i));
            rest -= sizes[i].size;
        }
    }
    // Entries below their minimum take what stretching entries have above theirs.
    double deficit = 0.0, surplus = 0.0;
    for (const Size& s : sizes)
    {
        if (s.size < s.minimum)
            deficit += s.minimum - s.size;
        else if (s.stretches)
            surplus += s.size - s.minimum;
    }
    // If the surplus cannot cover the deficit, the sizes stay as they are, some of them below
    // their minimum.
    if (deficit <= 0.0 || surplus < deficit)
        return;
    for (Size& s : sizes)
        if (s.size < s.minimum)
            s.size = s.minimum;
    // The surplus is taken from the first entries onwards, not in proportion. For 50 and 150 with
    // minimums of 80 and 10 the deficit is 30, and the result is 80 and 120, still 200 in sum.
    for (Size& s : sizes)
    {
        if (deficit <= 0.0)
            break;
        if (s.stretches && s.size > s.minimum)
        {
            const double take = std::min(deficit, s.size - s.minimum);
            s.size -= take;
            deficit -= take;
        }
    }
}

// Each size is cut to whole pixels before it is added, as in UpdatePosition, PaintContent and
// HitTest. Rounding differently in one of them would part a cell from its divider.
int32_t MSplitter::ColumnStart(int32_t column)
{
    int64_t x = contentRect.left;
    for (int32_t j = 0; j < column; ++j)
        x += int64_t(m_columns[size_t(j)].size) + ColumnDivider();
    return int32_t(x);
}

int32_t MSplitter::RowStart(int32_t row)
{
    int64_t y = contentRect.top;
    for (int32_t j = 0; j < row; ++j)
        y += int64_t(m_rows[size_t(j)].size) + RowDivider();
    return int32_t(y);
}

void MSplitter::UpdatePosition()
{
    MControl::UpdatePosition();
    UpdateMinimums();
    const int32_t width = contentRect.right - contentRect.left + 1;
    const int32_t height = contentRect.bottom - contentRect.top + 1;
    Share(m_columns, width - std::max(0, GetColumnCount() - 1) * ColumnDivider(), additiveSharing);
    Share(m_rows, height - std::max(0, GetRowCount() - 1) * RowDivider(), additiveSharing);
    for (int32_t row = 0; row < GetRowCount(); ++row)
        for (int32_t column = 0; column < GetColumnCount(); ++column)
            if (MControl* control = m_cells[size_t(row)][size_t(column)].control)
            {
                const int32_t x = ColumnStart(column), y = RowStart(row);
                control->SetLayoutRect(MRect{x, y, x + int32_t(m_columns[size_t(column)].size) - 1,
                                             y + int32_t(m_rows[size_t(row)].size) - 1});
                control->UpdatePosition();
            }
}

void MSplitter::PaintContent(MDrawer& drawer)
{
    auto* textured = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    if (!textured)
        return;
    const int32_t vw = ScaleX(GetStyleMetric(MStyle::VSplitterSize));
    const int32_t hw = ScaleY(GetStyleMetric(MStyle::HSplitterSize));
    for (int32_t j = 0; j + 1 < GetColumnCount(); ++j)
    {
        const int32_t x = ColumnStart(j) + int32_t(m_columns[size_t(j)].size) + dividerMargin;
        textured->PaintSplitter(this, drawer, MRect{x, contentRect.top, x + vw - 1, contentRect.bottom}, 2,
                                j == m_dragColumn);
    }
    for (int32_t j = 0; j + 1 < GetRowCount(); ++j)
    {
        const int32_t y = RowStart(j) + int32_t(m_rows[size_t(j)].size) + dividerMargin;
        textured->PaintSplitter(this, drawer, MRect{contentRect.left, y, contentRect.right, y + hw - 1}, 1,
                                j == m_dragRow);
    }
}

// The strip runs from the end of one column to the start of the next, margins included. At a
// crossing both indices are set, so one drag moves a column and a row together.
void MSplitter::HitTest(MPoint p, int32_t& column, int32_t& row)
{
    column = row = -1;
    for (int32_t j = 0; j + 1 < GetColumnCount(); ++j)
    {
        const int32_t start = ColumnStart(j) + int32_t(m_columns[size_t(j)].size);
        if (p.x >= start && p.x < ColumnStart(j + 1))
            column = j;
    }
    for (int32_t j = 0; j + 1 < GetRowCount(); ++j)
    {
        const int32_t start = RowStart(j) + int32_t(m_rows[size_t(j)].size);
        if (p.y >= start && p.y < RowStart(j + 1))
            row = j;
    }
}

// offset is the wanted length of the entry before the divider. Only the two neighbours change and
// their sum stays the same: with 100 and 200, a minimum of 80 for the second and an offset of 250,
// they become 220 and 80. The first entry's minimum is applied last, so it wins if both cannot be
// met.
void MSplitter::DragTo(std::vector<Size>& sizes, int32_t index, int32_t offset)
{
    Size& a = sizes[size_t(index)];
    Size& b = sizes[size_t(index) + 1];
    const double joint = a.size + b.size;
    double wanted = std::min(double(offset), joint - b.minimum);
    wanted = std::max(wanted, double(a.minimum));
    a.size = wanted;
    b.size = joint - wanted;
    a.changed = b.changed = true;
}

int32_t MSplitter::OnEvent(MInputEvent& event)
{
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    {
        if (p.x < contentRect.left || p.x > contentRect.right || p.y < contentRect.top || p.y > contentRect.bottom)
            return MControl::OnEvent(event);
        int32_t column, row;
        HitTest(p, column, row);
        if (column >= 0 || row >= 0)
        {
            m_dragColumn = column;
            m_dragRow = row;
            // Remembers how far past the column's end the press was, so that the divider does not
            // jump to the pointer on the first move.
            m_grab = MPoint{column >= 0 ? p.x - (ColumnStart(column) + int32_t(m_columns[size_t(column)].size)) : 0,
                            row >= 0 ? p.y - (RowStart(row) + int32_t(m_rows[size_t(row)].size)) : 0};
            Invalidate();
        }
        return 1;
    }
    case MInputEvent::Move:
        if ((m_dragColumn >= 0 || m_dragRow >= 0) && (event.state & MInputEvent::LeftButton))
        {
            if (m_dragColumn >= 0)
                DragTo(m_columns, m_dragColumn, p.x - m_grab.x - ColumnStart(m_dragColumn));
            if (m_dragRow >= 0)
                DragTo(m_rows, m_dragRow, p.y - m_grab.y - RowStart(m_dragRow));
            // So far only the sizes have changed; the children move when UpdatePosition runs
            // again.
            GetWindowControl()->InvalidateLayout();
            Invalidate();
            return 1;
        }
        return MControl::OnEvent(event);
    case MInputEvent::LeftUp:
        if (m_dragColumn >= 0 || m_dragRow >= 0)
        {
            m_dragColumn = m_dragRow = -1;
            Invalidate();
            return 1;
        }
        return MControl::OnEvent(event);
    default:
        return MControl::OnEvent(event);
    }
}

int32_t MSplitter::GetCursor(MPoint point, MCursorImage** image)
{
    // During a drag the stored indices decide, so the cursor keeps its shape when the pointer
    // leaves the strip.
    int32_t column = m_dragColumn, row = m_dragRow;
    if (column < 0 && row < 0)
        HitTest(MPoint{point.x - windowPosition.x, point.y - windowPosition.y}, column, row);
    if (column >= 0 && row >= 0)
        return CursorSize;
    if (column >= 0)
        return CursorArrowLR;
    if (row >= 0)
        return CursorArrowUD;
    return MControl::GetCursor(point, image);
}

// LoadState has to use the same key patterns, row{0} and columns{0}, or the stored sizes are not
// found.
bool MSplitter::SaveState(MXMLItem& node)
{
    MControl::SaveState(node);
    for (int32_t i = 0; i < GetRowCount(); ++i)
        node.SetAttributeDouble(IndexedKey("row{0}", i), m_rows[size_t(i)].size);
    for (int32_t i = 0; i < GetColumnCount(); ++i)
        node.SetAttributeDouble(IndexedKey("columns{0}", i), m_columns[size_t(i)].size);
    return true;
}

// Reads as many entries as the grid has, so the grid must be set up first; a missing value keeps
// the current size. Loaded sizes need not fit the present window, as the next Share scales them.
void MSplitter::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    auto read = [&](std::vector<Size>& sizes, const char* pattern) {
        for (int32_t i = 0; i < int32_t(sizes.size()); ++i)
            if (const MVariant* v = node.FindValue(IndexedKey(pattern, i)))
            {
                const double size = v->ToDouble();
                // A stored size is a proportion as much as a length; nothing else is usable.
                if (std::isfinite(size) && size >= 0.0)
                    sizes[size_t(i)].size = size;
                sizes[size_t(i)].changed = true;
            }
    };
    read(m_rows, "row{0}");
    read(m_columns, "columns{0}");
}
