#include "gui/framework/layout/MGridLayouts.h"

#include "gui/framework/control/MControl.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

MGridLayout::MGridLayout(MControl* owner, int32_t columns)
    : MLayout(owner, Fill, false), m_columns(std::max(columns, 1))
{
    AddRow();
}

void MGridLayout::AddRow()
{
    m_cells.resize(m_cells.size() + size_t(m_columns), nullptr);
    m_row = GetRowCount() - 1;
    m_column = 0;
}

void MGridLayout::NextCell()
{
    if (m_row == GetRowCount())
        AddRow();
    if (++m_column >= m_columns)
    {
        m_column = 0;
        ++m_row;
    }
}

void MGridLayout::Add(MControl* control)
{
    if (m_row == GetRowCount())
        AddRow();
    MControl*& cell = m_cells[size_t(m_row * m_columns + m_column)];
    if (cell)
        RemoveChild(cell);
    MLayout::Add(control);
    m_cells[size_t(m_row * m_columns + m_column)] = control;
    SetChildSpan(control, 1, false);
    if (++m_column >= m_columns)
    {
        m_column = 0;
        ++m_row;
    }
}

void MGridLayout::RemoveChild(MControl* control)
{
    MLayout::RemoveChild(control);
    const auto it = std::find(m_cells.begin(), m_cells.end(), control);
    if (it != m_cells.end())
        *it = nullptr;
    m_spans.erase(std::remove_if(m_spans.begin(), m_spans.end(), [&](const auto& s) { return s.first == control; }),
                  m_spans.end());
}

void MGridLayout::SetChildSpan(MControl* control, int32_t n, bool advance)
{
    bool found = false;
    for (auto& s : m_spans)
        if (s.first == control)
        {
            s.second = n;
            found = true;
        }
    if (!found)
        m_spans.emplace_back(control, n);
    if (advance)
        for (int32_t i = 1; i < n; ++i)
            NextCell();
}

int32_t MGridLayout::Span(const MControl* control, int32_t column) const
{
    int32_t n = 1;
    for (const auto& s : m_spans)
        if (s.first == control)
            n = s.second;
    return std::max(1, std::min(n, m_columns - column));
}

std::vector<int32_t> MGridLayout::ColumnWidths(std::vector<int32_t>& ratios) const
{
    std::vector<int32_t> widths(size_t(m_columns), 0);
    ratios.assign(size_t(m_columns), 0);
    const int32_t rows = GetRowCount();
    int32_t widest = 1;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < m_columns; ++c)
            if (const MControl* child = GetCell(r, c); child && child->Is(MControl::Visible))
            {
                const int32_t k = Span(child, c);
                widest = std::max(widest, k);
                if (k == 1)
                {
                    widths[c] = std::max(widths[c], child->minimalSize.width + 2 * border);
                    ratios[c] = std::max(ratios[c], child->layoutRatioX);
                }
            }
    // Spanning children, narrow spans first: widen the covered columns in proportion to their
    // widths (equally when they have none) until the child fits.
    for (int32_t k = 2; k <= widest; ++k)
        for (int32_t c = 0; c < m_columns; ++c)
            for (int32_t r = 0; r < rows; ++r)
            {
                const MControl* child = GetCell(r, c);
                if (!child || !child->Is(MControl::Visible) || Span(child, c) != k)
                    continue;
                const int32_t need = child->minimalSize.width + 2 * border - (k - 1) * columnSpacing;
                int64_t sum = 0;
                for (int32_t i = c; i < c + k; ++i)
                    sum += widths[i];
                if (sum >= need)
                    continue;
                if (sum == 0)
                {
                    const int32_t q = need / k;
                    for (int32_t i = c; i < c + k; ++i)
                        widths[i] = q;
                    widths[c] += need - q * k;
                    continue;
                }
                for (int32_t i = c; i < c + k; ++i)
                    widths[i] = int32_t(int64_t(widths[i]) * need / sum);
            }
    return widths;
}

std::vector<int32_t> MGridLayout::RowHeights() const
{
    const int32_t rows = GetRowCount();
    std::vector<int32_t> heights(size_t(rows), 0);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < m_columns; ++c)
            if (const MControl* child = GetCell(r, c); child && child->Is(MControl::Visible))
            {
                const int32_t h = child->IsCollapsed() ? child->collapsedSize.height : child->minimalSize.height;
                heights[r] = std::max(heights[r], h + 2 * border);
            }
    return heights;
}

MSize MGridLayout::MeasureMinimal()
{
    std::vector<int32_t> ratios;
    const std::vector<int32_t> widths = ColumnWidths(ratios);
    int64_t width = 0;
    int32_t occupied = 0;
    for (const int32_t w : widths)
        if (w > 0)
        {
            width += w;
            ++occupied;
        }
    width += int64_t(std::max(occupied - 1, 0)) * columnSpacing;
    int64_t height = 0;
    int32_t shownRows = 0;
    for (const int32_t h : RowHeights())
        if (h > 0)
        {
            height += h;
            ++shownRows;
        }
    height += int64_t(std::max(shownRows - 1, 0)) * spacing;
    return MSize{int32_t(std::min<int64_t>(width, INT32_MAX)), int32_t(std::min<int64_t>(height, INT32_MAX))};
}

MRect MGridLayout::Arrange(const MRect& rect)
{
    std::vector<int32_t> ratios;
    std::vector<int32_t> widths = ColumnWidths(ratios);
    int32_t occupied = 0;
    int32_t fixed = 0;
    for (size_t c = 0; c < widths.size(); ++c)
    {
        occupied += widths[c] > 0 || ratios[c] > 0;
        if (ratios[c] == 0)
            fixed += widths[c];
    }
    // Columns with a ratio share what the fixed columns and the spacing leave.
    int64_t free = rect.Width() - int64_t(std::max(occupied - 1, 0)) * columnSpacing - fixed;
    int64_t open = 0;
    for (const int32_t r : ratios)
        open += r;
    for (size_t c = 0; c < widths.size(); ++c)
    {
        if (ratios[c] <= 0 || open <= 0)
            continue;
        const int64_t share = std::max<int64_t>(free * ratios[c] / open, 0);
        widths[c] = std::max<int32_t>(int32_t(share), widths[c]);
        free -= widths[c];
        open -= ratios[c];
    }
    std::vector<int32_t> starts(widths.size() + 1, rect.left);
    for (size_t c = 0; c < widths.size(); ++c)
        starts[c + 1] = starts[c] + widths[c] + (widths[c] > 0 ? columnSpacing : 0);
    const std::vector<int32_t> heights = RowHeights();
    int32_t y = rect.top;
    for (int32_t r = 0; r < GetRowCount(); ++r)
    {
        if (heights[r] <= 0)
            continue;
        for (int32_t c = 0; c < m_columns; ++c)
        {
            MControl* child = GetCell(r, c);
            if (!child || !child->Is(MControl::Visible))
                continue;
            const int32_t k = Span(child, c);
            const MRect cell{starts[c] + border, y + border, starts[c + k] - columnSpacing - 1 - border,
                             y + heights[r] - 1 - border};
            child->SetLayoutRect(cell);
        }
        y += heights[r] + spacing;
    }
    return MRect{rect.left, y, rect.right, rect.bottom};
}

MOccupyBorderLayout::MOccupyBorderLayout(MControl* owner, int32_t l, int32_t t, int32_t r, int32_t b)
    : MLayout(owner, Fill, false), left(l), top(t), right(r), bottom(b)
{
}

MSize MOccupyBorderLayout::MeasureMinimal()
{
    return MSize{left + right, top + bottom};
}

MRect MOccupyBorderLayout::Arrange(const MRect& rect)
{
    MRect r = rect;
    r.left += left;
    r.top += top;
    r.right = std::max(r.right - right, r.left);
    r.bottom = std::max(r.bottom - bottom, r.top);
    return r;
}

namespace
{
bool ReadInt(MXMLItem& node, const char* key, int32_t& target)
{
    const MVariant* value = node.FindValue(MXMLKey(MString::FromCString(key)));
    if (value)
        target = value->ToInt();
    return value != nullptr;
}
} // namespace

void MGridLayout::ReadDescription(MXMLItem& node)
{
    MLayout::ReadDescription(node);
    int32_t columns = m_columns;
    if (ReadInt(node, "columns", columns))
    {
        // Read before any child exists: the cells start empty.
        m_columns = std::max(columns, 1);
        m_cells.assign(size_t(m_columns), nullptr);
        m_row = m_column = 0;
    }
}

void MGridLayout::ReadChildDescription(MControl* control, MXMLItem& node)
{
    int32_t span = 1;
    if (ReadInt(node, "hspan", span))
    {
        SetChildSpan(control, span, false);
        for (int32_t i = 1; i < span; ++i)
            NextCell();
    }
}

void MOccupyBorderLayout::ReadDescription(MXMLItem& node)
{
    MLayout::ReadDescription(node);
    ReadInt(node, "x1", left);
    ReadInt(node, "y1", top);
    ReadInt(node, "x2", right);
    ReadInt(node, "y2", bottom);
}
