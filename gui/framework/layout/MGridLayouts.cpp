/*
 * Lays out children in a table of columns and rows, and separately reserves fixed margins around
 * an area. The grid fills cells through a cursor, and measuring and arranging both work from the
 * row records in m_rows and the row-major m_cells. Column widths depend on row heights for plastic
 * children, while rows holding only plastic children get their heights from the finished widths,
 * so rows are measured first, then columns, then the plastic-only rows. Arrange starts from the
 * row records a previous measure left, so a measure has to come first. The margin layout keeps no
 * children and only shrinks the area it is given.
 */
#include "gui/framework/description/MDescriptionSource.h"
#include "gui/framework/layout/MGridLayouts.h"

#include "gui/framework/control/MControl.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <climits>

namespace
{
// Limits only the count read from a description; the constructor merely raises its argument to at
// least 1.
constexpr int32_t kMaxColumns = 1000;

// Sums and products here are formed in 64 bits and saturated on the way back, so an oversized
// layout sticks at the int32_t limits instead of wrapping to a negative size.
int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Leaves target as it was when the key is absent, so callers preload it with the default or the
// current value. The result tells whether the key was present.
bool ReadInt(MXMLItem& node, const char* key, int32_t& target)
{
    const MVariant* value = node.FindValue(MXMLKey(MString::FromCString(key)));
    if (value)
        target = value->ToInt();
    return value != nullptr;
}
} // namespace

// At least one column and one row exist from the start, so the cursor begins on a real cell.
MGridLayout::MGridLayout(MControl* owner, int32_t columns) : MLayout(owner), m_columns(std::max(columns, 1))
{
    AddRow();
}

void MGridLayout::AddRow()
{
    m_rows.push_back(Row{});
    // Keeps m_cells at exactly rows times m_columns entries, which the index row * m_columns +
    // column in GetCell relies on.
    m_cells.resize(m_cells.size() + size_t(m_columns), nullptr);
    m_row = GetRowCount() - 1;
    m_column = 0;
}

void MGridLayout::NextCell()
{
    // After the last cell of a row the cursor may stand one row past the end; that row is created
    // only when it is needed. With 2 columns and one full row the cursor is at row 1, column 0,
    // while GetRowCount() is still 1.
    if (m_row == GetRowCount())
        AddRow();
    if (++m_column >= m_columns)
    {
        m_column = 0;
        ++m_row;
    }
}

void MGridLayout::Add(MControl* child)
{
    if (m_row == GetRowCount())
        AddRow();
    const size_t at = size_t(m_row * m_columns + m_column);
    // Goes through RemoveChild so that the occupant also leaves m_controls; overwriting the cell
    // alone would leave it managed but without a place.
    if (m_cells[at])
        RemoveChild(m_cells[at]);
    MLayout::AddChild(child);
    // Stored only after AddChild: if the child already sits in this grid, AddChild first removes
    // it through RemoveChild, which empties its old cell.
    m_cells[at] = child;
    // Both spans start again at 1 on every Add, so spans have to be set after the child is added,
    // as ReadChildDescription does.
    SetChildSpan(child, 1, false);
    child->vspan = 1;
    if (++m_column >= m_columns)
    {
        m_column = 0;
        ++m_row;
    }
}

void MGridLayout::RemoveChild(MControl* child)
{
    MLayout::RemoveChild(child);
    // The cell is emptied but not closed up, and the cursor stays put, so the other children keep
    // their positions.
    const auto it = std::find(m_cells.begin(), m_cells.end(), child);
    if (it != m_cells.end())
        *it = nullptr;
}

void MGridLayout::SetChildSpan(MControl* child, int32_t n, bool advance)
{
    child->hspan = int16_t(std::clamp(n, 0, int32_t(INT16_MAX)));
    // Add has already moved the cursor past the child's first cell, so a span of 3 skips two more.
    if (advance)
        for (int32_t i = 1; i < n; ++i)
            NextCell();
}

// Cuts the span at the right edge: an hspan of 5 in column 2 of a 4-column grid covers 2 columns.
// An hspan of 0 stays 0.
int32_t MGridLayout::Span(const MControl* child, int32_t column) const
{
    return std::min<int32_t>(child->hspan, m_columns - column);
}

// Empty cells and hidden children are treated alike: neither takes part in sizes, spacing or
// placement.
bool MGridLayout::Counts(const MControl* child) const
{
    return child && child->Is(MControl::Visible);
}

void MGridLayout::Spacings(int32_t& s, int32_t& sc) const
{
    // Emptiness is tested here because Spacing() would still return a positive "space" for a grid
    // without children.
    s = m_controls.empty() ? 0 : Spacing();
    sc = m_controls.empty() ? 0 : Spacing(DefGridLayoutSpace);
}

// Rebuilds every row record. A row counts as plastic-only until a visible non-plastic child with a
// vspan of at most 1 is found, so an empty row is plastic-only too, with height 0. Children
// spanning several rows add to no row's height.
void MGridLayout::MeasureRows(MExtent extent)
{
    for (int32_t r = 0; r < GetRowCount(); ++r)
    {
        Row& row = m_rows[size_t(r)];
        row = Row{0, true};
        for (int32_t c = 0; c < m_columns; ++c)
        {
            const MControl* child = GetCell(r, c);
            if (!Counts(child) || child->vspan > 1)
                continue;
            if (!child->Is(MControl::Plastic))
                row.plasticOnly = false;
            row.height = std::max(row.height, Extent(child, true, extent));
        }
    }
}

// Needs fresh row records from MeasureRows: it reads plasticOnly to choose the rows and height to
// ask plastic children for their widths. any reports whether a child was found in the chosen rows.
std::vector<int32_t> MGridLayout::MeasureColumns(MExtent extent, std::vector<int32_t>& ratios,
                                                 std::vector<bool>& occupied, bool& any)
{
    const int32_t rows = GetRowCount();
    std::vector<int32_t> widths(size_t(m_columns), 0);
    ratios.assign(size_t(m_columns), 0);
    occupied.assign(size_t(m_columns), false);
    int32_t smallest = INT32_MAX, largest = 0;
    any = false;
    for (int32_t c = 0; c < m_columns; ++c)
        for (int32_t r = 0; r < rows; ++r)
        {
            MControl* child = GetCell(r, c);
            // Plastic-only rows have no height of their own yet; PlasticRowHeights derives it from
            // the widths found here, so they must not influence those widths.
            if (m_rows[size_t(r)].plasticOnly || !Counts(child))
                continue;
            const int32_t k = Span(child, c);
            // The smallest and largest span bound the passes over spanning children below.
            smallest = std::min(smallest, k);
            largest = std::max(largest, k);
            occupied[size_t(c)] = true;
            any = true;
            if (k > 1)
                continue;
            if (child->Is(MControl::Plastic))
                widths[size_t(c)] =
                    std::max(widths[size_t(c)], child->PlasticWidthFor(m_rows[size_t(r)].height));
            else
            {
                widths[size_t(c)] = std::max(widths[size_t(c)], Extent(child, false, extent));
                ratios[size_t(c)] = std::max(ratios[size_t(c)], child->layoutRatioX);
            }
        }
    if (!any)
        return widths;
    // Spanning children, narrow spans first: ratio columns grow by their ratios, otherwise the
    // covered columns grow in proportion to their widths (the first takes all when they have
    // none).
    for (int32_t k = std::max(2, smallest); k <= largest; ++k)
        for (int32_t c = 0; c < m_columns; ++c)
            for (int32_t r = 0; r < rows; ++r)
            {
                MControl* child = GetCell(r, c);
                if (m_rows[size_t(r)].plasticOnly || !Counts(child) || Span(child, c) != k)
                    continue;
                const int64_t need = Extent(child, false, extent);
                int64_t sum = 0;
                int32_t firstRatio = -1;
                for (int32_t i = c; i < c + k; ++i)
                {
                    sum += widths[size_t(i)];
                    // The sum stops at the first ratio column, since from there on only the choice
                    // of the ratio branch matters; the widths there are raised through max and
                    // never shrink.
                    if (ratios[size_t(i)] != 0)
                    {
                        firstRatio = i;
                        break;
                    }
                }
                if (firstRatio >= 0)
                {
                    if (sum >= need)
                        continue;
                    // The columns without a ratio keep their widths and the ratio columns share
                    // the rest. For a need of 100 over a fixed column of 40 and ratios 1 and 2,
                    // rest is 60 and the ratio columns become at least 20 and 40.
                    int64_t rest = need, ratioSum = 0;
                    for (int32_t i = c; i < c + k; ++i)
                    {
                        if (ratios[size_t(i)] == 0)
                            rest -= widths[size_t(i)];
                        ratioSum += ratios[size_t(i)];
                    }
                    for (int32_t i = c; i < c + k; ++i)
                        if (ratios[size_t(i)] != 0)
                            widths[size_t(i)] =
                                std::max(widths[size_t(i)], Clamp32(rest * ratios[size_t(i)] / ratioSum));
                    continue;
                }
                int64_t total = 0;
                for (int32_t i = c; i < c + k; ++i)
                    total += widths[size_t(i)];
                if (total >= need)
                    continue;
                int64_t excess = need - total;
                if (total == 0)
                {
                    // Without widths there are no proportions to follow, so the first column takes
                    // the whole need and also the child's ratio, which can turn it into a ratio
                    // column for the wider spans that follow.
                    widths[size_t(c)] = Clamp32(widths[size_t(c)] + excess);
                    ratios[size_t(c)] = std::max(ratios[size_t(c)], child->layoutRatioX);
                    continue;
                }
                // Dividing by what remains leaves no rounding loss. Widths 10 and 30 with a need
                // of 60: the first gets 10 * 20 / 40 = 5, the second 30 * 15 / 30 = 15, giving 15
                // and 45. The check on total avoids dividing by zero when only empty columns are
                // left.
                for (int32_t i = c; i < c + k && total > 0; ++i)
                {
                    const int64_t old = widths[size_t(i)];
                    const int64_t d = old * excess / total;
                    widths[size_t(i)] = Clamp32(old + d);
                    excess -= d;
                    total -= old;
                }
            }
    // Ratio columns keep the proportions of their ratios.
    int64_t ratioTotal = 0;
    for (const int32_t r : ratios)
        ratioTotal += std::max(r, 0);
    // d is the shortest combined length at which every ratio column still gets its width. Widths
    // 30 and 20 with ratios 1 and 2 give max(90, 30) = 90, so the columns become 30 and 60.
    int64_t d = 0;
    for (int32_t c = 0; c < m_columns; ++c)
        if (ratios[size_t(c)] > 0)
            d = std::max(d, int64_t(widths[size_t(c)]) * ratioTotal / ratios[size_t(c)]);
    for (int32_t c = 0; c < m_columns; ++c)
        if (ratios[size_t(c)] > 0)
            widths[size_t(c)] = Clamp32(d * ratios[size_t(c)] / ratioTotal);
    return widths;
}

// Must run after the column widths are known. Rows with a non-plastic child keep the height they
// already have.
void MGridLayout::PlasticRowHeights(const std::vector<int32_t>& widths)
{
    for (int32_t r = 0; r < GetRowCount(); ++r)
    {
        Row& row = m_rows[size_t(r)];
        if (!row.plasticOnly)
            continue;
        row.height = 0;
        for (int32_t c = 0; c < m_columns; ++c)
        {
            MControl* child = GetCell(r, c);
            if (Counts(child) && child->vspan <= 1 && child->Is(MControl::Plastic))
                row.height = std::max(row.height, child->PlasticHeightFor(widths[size_t(c)]));
        }
    }
}

// Overwrites the row records as a side effect, and leaves plastic-only rows without the height
// that PlasticRowHeights would give them.
std::vector<int32_t> MGridLayout::ColumnWidths(std::vector<int32_t>& ratios, MExtent extent)
{
    MeasureRows(extent);
    std::vector<bool> occupied;
    bool any = false;
    return MeasureColumns(extent, ratios, occupied, any);
}

void MGridLayout::Measure(MLayoutMeasure& m, MExtent extent)
{
    MeasureRows(extent);
    std::vector<int32_t> ratios;
    std::vector<bool> occupied;
    bool any = false;
    const std::vector<int32_t> widths = MeasureColumns(extent, ratios, occupied, any);
    // When no row qualified for the column measure, m is left exactly as it came in.
    if (!any)
        return;
    PlasticRowHeights(widths);
    int32_t s, sc;
    Spacings(s, sc);
    int64_t width = 0;
    int32_t occupiedCount = 0;
    for (int32_t c = 0; c < m_columns; ++c)
    {
        width += widths[size_t(c)];
        occupiedCount += occupied[size_t(c)];
    }
    // At least one column is occupied here because any is true, so the number of gaps cannot be
    // negative.
    width += int64_t(occupiedCount - 1) * sc;
    int64_t height = 0;
    int32_t shown = 0;
    for (const Row& row : m_rows)
        if (row.height >= 1)
        {
            height += row.height;
            ++shown;
        }
    // One spacing between shown rows and one after the last: two rows of 20 with s = 4 take 40 + 4
    // + 4 = 48. Rows of height 0 take no spacing.
    height += int64_t(std::max(shown - 1, 0)) * s + s;
    m.used.height = Clamp32(m.used.height + height);
    m.minimal.height = Clamp32(m.minimal.height - height);
    m.dropLeft = m.dropRight = 0;
    // Must be read before the minimal height is raised to 0, since it needs the overshoot. A
    // minimal height of 45 less 48 gives -3, so with s = 4 dropTop is 3.
    m.dropTop = std::max(0, std::min(s, -m.minimal.height));
    m.minimal.height = std::max(0, m.minimal.height);
    m.minimal.width = std::max(m.minimal.width, Clamp32(width));
}

// Recomputes the columns from the children's effective sizes instead of their extents, rebuilds
// the rows, and then places each child. The first two passes still use the row records of the
// earlier measure; they are reset only afterwards.
MRect MGridLayout::Arrange(const MRect& r)
{
    const int32_t rows = GetRowCount();
    int32_t s, sc;
    Spacings(s, sc);
    std::vector<int32_t> fixed(size_t(m_columns), 0), ratios(size_t(m_columns), 0);
    std::vector<bool> occupied(size_t(m_columns), false);
    for (int32_t c = 0; c < m_columns; ++c)
        for (int32_t row = 0; row < rows; ++row)
        {
            MControl* child = GetCell(row, c);
            if (m_rows[size_t(row)].plasticOnly || !Counts(child))
                continue;
            const int32_t k = Span(child, c);
            // A spanning child occupies all columns it covers, so each of them gets its width and
            // spacing in starts.
            for (int32_t i = c; i < c + k; ++i)
                occupied[size_t(i)] = true;
            if (k > 1)
                continue;
            if (child->Is(MControl::Plastic))
                fixed[size_t(c)] =
                    std::max(fixed[size_t(c)], child->PlasticWidthFor(m_rows[size_t(row)].height));
            else if (child->layoutRatioX != 0)
                ratios[size_t(c)] = std::max(ratios[size_t(c)], child->layoutRatioX);
            else
                fixed[size_t(c)] = std::max(fixed[size_t(c)], child->GetEffectiveSize().width +
                                                                  2 * child->effectiveBorder.width);
        }
    // Spanning children widen the columns they cover when those are too narrow.
    for (int32_t c = 0; c < m_columns; ++c)
        for (int32_t row = 0; row < rows; ++row)
        {
            MControl* child = GetCell(row, c);
            if (m_rows[size_t(row)].plasticOnly || !Counts(child))
                continue;
            const int32_t k = Span(child, c);
            if (k < 2)
                continue;
            const int64_t a = child->Is(MControl::Plastic)
                                  ? child->PlasticWidthFor(m_rows[size_t(row)].height)
                                  : child->minimalSize.width;
            int64_t b = 0, ratioSum = 0;
            int32_t cmax = 0;
            for (int32_t i = c; i < c + k; ++i)
            {
                b += fixed[size_t(i)];
                cmax = std::max(cmax, ratios[size_t(i)]);
                ratioSum += ratios[size_t(i)];
            }
            if (child->layoutRatioX < 1 && b < a)
            {
                // Without ratio columns the shortfall is split evenly and the first column takes
                // the remainder: 30 missing pixels over 4 columns give 9, 7, 7 and 7.
                if (cmax < 1)
                {
                    const int64_t q = (a - b) / k;
                    fixed[size_t(c)] = Clamp32(fixed[size_t(c)] + (a - b) - (k - 1) * q);
                    for (int32_t i = c + 1; i < c + k; ++i)
                        fixed[size_t(i)] = Clamp32(fixed[size_t(i)] + q);
                }
                else
                {
                    // For ratio columns, fixed is a floor, not the final width; the column shares
                    // further down cannot fall below it.
                    int64_t rest = a;
                    for (int32_t i = c; i < c + k; ++i)
                        if (ratios[size_t(i)] == 0)
                            rest -= fixed[size_t(i)];
                    for (int32_t i = c; i < c + k; ++i)
                        if (ratios[size_t(i)] != 0)
                            fixed[size_t(i)] =
                                std::max(fixed[size_t(i)], Clamp32(rest * ratios[size_t(i)] / ratioSum));
                }
            }
            else if (child->layoutRatioX >= 1 && child->layoutRatioX > cmax)
                ratios[size_t(c)] = child->layoutRatioX;
        }
    // Rows, and their share of the height with "verticalfill".
    std::vector<int32_t> rowRatios(size_t(rows), 0);
    for (int32_t row = 0; row < rows; ++row)
    {
        Row& record = m_rows[size_t(row)];
        record = Row{0, true};
        for (int32_t c = 0; c < m_columns; ++c)
        {
            MControl* child = GetCell(row, c);
            if (!Counts(child) || child->vspan > 1)
                continue;
            if (!child->Is(MControl::Plastic))
                record.plasticOnly = false;
            rowRatios[size_t(row)] = std::max(rowRatios[size_t(row)], child->layoutRatioY);
            record.height =
                std::max(record.height, child->GetEffectiveSize().height + 2 * child->effectiveBorder.height);
        }
    }
    if (verticalFill)
    {
        // Rows without a ratio keep their height and the others share what is left after the gaps.
        // With a height of 100, a fixed row of 20, ratios 1 and 3 and s = 5, 70 pixels remain and
        // the two rows get 17 and 53. These shares replace the content heights.
        int64_t available = r.Height();
        int32_t counted = 0;
        std::vector<int32_t> shares;
        for (int32_t row = 0; row < rows; ++row)
        {
            if (rowRatios[size_t(row)] == 0)
                available -= m_rows[size_t(row)].height;
            counted += rowRatios[size_t(row)] != 0 || m_rows[size_t(row)].height >= 1;
        }
        available -= int64_t(std::max(counted - 1, 0)) * s;
        const std::vector<int32_t> heights = Distribute(Clamp32(available), rowRatios);
        for (int32_t row = 0; row < rows; ++row)
            if (rowRatios[size_t(row)] != 0)
                m_rows[size_t(row)].height = heights[size_t(row)];
    }
    // Columns: the ratio columns share what the fixed ones and the spacing leave.
    int32_t occupiedCount = 0;
    int64_t share = r.Width();
    int64_t open = 0;
    for (int32_t c = 0; c < m_columns; ++c)
    {
        occupiedCount += occupied[size_t(c)];
        if (ratios[size_t(c)] == 0)
            share -= fixed[size_t(c)];
        open += ratios[size_t(c)];
    }
    if (occupiedCount >= 2)
        share -= int64_t(occupiedCount - 1) * sc;
    // Each ratio column takes its part of what is still left, so rounding ends up in the last one:
    // 100 pixels at ratios 1, 1, 1 become 33, 33 and 34. A column held up by its floor leaves less
    // for those after it.
    std::vector<int32_t> widths = fixed;
    for (int32_t c = 0; c < m_columns; ++c)
    {
        if (ratios[size_t(c)] == 0 || open <= 0)
            continue;
        widths[size_t(c)] = std::max(fixed[size_t(c)], Clamp32(share * ratios[size_t(c)] / open));
        share -= widths[size_t(c)];
        open -= ratios[size_t(c)];
    }
    // The final widths can differ from the measured ones, so plastic-only rows need their heights
    // computed again before anything is placed.
    PlasticRowHeights(widths);
    // One entry more than there are columns, so that starts[c + k] exists for a child ending in
    // the last column. Unoccupied columns add neither width nor spacing.
    std::vector<int64_t> starts(size_t(m_columns) + 1, r.left);
    for (int32_t c = 0; c < m_columns; ++c)
        starts[size_t(c) + 1] = starts[size_t(c)] + (occupied[size_t(c)] ? widths[size_t(c)] + sc : 0);
    int64_t y = r.top;
    for (int32_t row = 0; row < rows; ++row)
    {
        const int32_t h = m_rows[size_t(row)].height;
        // A row without height is passed over without spacing, and children that start in it get
        // no new rectangle.
        if (h <= 0)
            continue;
        for (int32_t c = 0; c < m_columns; ++c)
        {
            MControl* child = GetCell(row, c);
            if (!Counts(child))
                continue;
            // A span of 0 is placed as 1, and a vspan reaching past the last row is cut off there.
            const int32_t k = std::max(Span(child, c), 1);
            const int32_t covered = std::min<int32_t>(std::max<int32_t>(child->vspan, 1), rows - row);
            int64_t height = 0;
            for (int32_t i = row; i < row + covered; ++i)
                height += m_rows[size_t(i)].height;
            height += int64_t(covered - 1) * s;
            // Right and bottom edges are inclusive, and starts includes the spacing after a
            // column. From left 0 with widths 50 and 30 and sc = 4, starts is 0, 54, 88, so the
            // second column runs from 54 to 83.
            child->SetLayoutRect(MRect{Clamp32(starts[size_t(c)]), Clamp32(y),
                                       Clamp32(starts[size_t(c + k)] - sc - 1), Clamp32(y + height - 1)});
        }
        y += h + s;
    }
    // y already includes the spacing after the last placed row, matching the trailing spacing
    // Measure adds.
    return MRect{r.left, Clamp32(y), r.right, r.bottom};
}

// Bit 1 stands for horizontal and bit 2 for vertical growth. One visible child that can grow and
// has a ratio on that axis is enough; vertically the rows stretch only with verticalFill, so it is
// required as well.
uint8_t MGridLayout::GetResizable() const
{
    uint8_t result = 0;
    for (MControl* child : m_cells)
    {
        if (!Counts(child))
            continue;
        const uint8_t own = child->GetResizable();
        if (child->layoutRatioX > 0 && (own & 1))
            result |= 1;
        if (verticalFill && child->layoutRatioY > 0 && (own & 2))
            result |= 2;
    }
    return result;
}

void MGridLayout::ReadDescription(MXMLItem& node)
{
    // Every column costs a cell per row: a count no GUI needs is refused, not allocated.
    MDescriptionSource::CheckInt(node, "columns", INT32_MIN, kMaxColumns);
    MLayout::ReadDescription(node);
    int32_t columns = m_columns;
    if (ReadInt(node, "columns", columns))
    {
        // Read before any child exists: the cells start empty.
        m_columns = std::max(columns, 1);
        // Keeps the cell count in step with the new column count. Any pointer held here would be
        // lost while its child stayed in m_controls.
        m_cells.assign(size_t(m_columns) * m_rows.size(), nullptr);
    }
    int32_t fill = 0;
    if (ReadInt(node, "verticalfill", fill))
        verticalFill = (fill & 1) != 0;
}

// Expects the child to have been added already, with the cursor just behind it. The horizontal
// span moves the cursor over the covered cells, but vspan reserves nothing in the rows below, so a
// later child can still land in a covered cell.
void MGridLayout::ReadChildDescription(MControl* child, MXMLItem& node)
{
    int32_t span = 1;
    if (ReadInt(node, "hspan", span))
    {
        SetChildSpan(child, span, false);
        for (int32_t i = 1; i < span; ++i)
            NextCell();
    }
    int32_t rows = 1;
    if (ReadInt(node, "vspan", rows))
        child->vspan = int16_t(std::clamp(rows, 0, int32_t(INT16_MAX)));
}

// The margins are stored unscaled; Measure and Arrange scale them through the owner each time they
// are used.
MOccupyBorderLayout::MOccupyBorderLayout(MControl* owner, int32_t l, int32_t t, int32_t r, int32_t b)
    : MLayout(owner), left(l), top(t), right(r), bottom(b)
{}

void MOccupyBorderLayout::Measure(MLayoutMeasure& m, MExtent extent)
{
    (void)extent;
    // Add stores no child, so a layout filled only through it has no spacing here.
    const int32_t s = m_controls.empty() ? 0 : Spacing();
    const int32_t hx = m_owner->ScaleX(left + right), hy = m_owner->ScaleY(top + bottom);
    // Horizontally the margins only add to the used width; vertically the remaining area must
    // also be at least as tall as the two margins together.
    m.used.height = Clamp32(int64_t(m.used.height) + hy + s);
    m.minimal.height = std::max(0, Clamp32(int64_t(m.minimal.height) - hy - s));
    // Raised to the margins before they are subtracted, so a narrower minimal width ends at 0.
    m.minimal.width = std::max(m.minimal.width, hx);
    m.used.width = Clamp32(int64_t(m.used.width) + hx + s);
    m.minimal.width = std::max(0, Clamp32(int64_t(m.minimal.width) - hx - s));
    // With margins of 30 in total, a minimal height of 100 becomes 70, while 40 becomes 10 and is
    // raised to 30.
    m.minimal.height = std::max(m.minimal.height, hy);
    m.ClearDrops();
}

// Left and top move first because the opposite edges are held against the moved values. An area
// from 0 to 19 with scaled margins 15 and 10 ends with both edges at 15 instead of turning inside
// out.
MRect MOccupyBorderLayout::Arrange(const MRect& rect)
{
    MRect r = rect;
    r.left += m_owner->ScaleX(left);
    r.top += m_owner->ScaleY(top);
    r.right = std::max(r.right - m_owner->ScaleX(right), r.left);
    r.bottom = std::max(r.bottom - m_owner->ScaleY(bottom), r.top);
    return r;
}

void MOccupyBorderLayout::ReadDescription(MXMLItem& node)
{
    MLayout::ReadDescription(node);
    ReadInt(node, "x1", left);
    ReadInt(node, "y1", top);
    ReadInt(node, "x2", right);
    ReadInt(node, "y2", bottom);
}
