/*
 * Works out column widths and heights for table rows and their cells and paints both with frames
 * and vertical alignment. ComputeColumnWidths settles the cells that have a width of their own and
 * returns their sum; Layout, Measure and Paint then give the percent cells their part of what
 * remains, so it has to run first. The widths live in m_assignedWidth of the cells and are
 * overwritten by each of these passes, whereas the heights used for alignment come from the last
 * Layout. Rectangles include their right and bottom edges, so an end is start plus size minus 1.
 */
#include "graphics/richtext/MRichTextTable.h"

#include "graphics/drawing/MDrawer.h"

#include <algorithm>
#include <climits>

namespace
{
// Autosize beats a percent width: such a cell is measured by its content and takes no part of the
// remaining width. ComputeColumnWidths keeps the same precedence by testing autosize first.
bool IsPercent(const MRichTextCell& cell)
{
    return cell.m_width.kind == MRichTextSize::Percent && !cell.m_autosize;
}

// Padding, border and border alpha, read alike by rows and cells; false for another name.
template <class Element> bool ReadFrameAttribute(Element& element, const MRichTextAttribute& attribute)
{
    if (MRichTextNameIs(attribute.name, "padding"))
        element.m_padding = int16_t(MRichTextParseInt(attribute.value));
    else if (MRichTextNameIs(attribute.name, "border"))
        element.m_border = int16_t(MRichTextParseInt(attribute.value));
    else if (MRichTextNameIs(attribute.name, "borderalpha"))
        element.m_borderAlpha = uint8_t(MRichTextParseHex(attribute.value));
    else
        return false;
    return true;
}
} // namespace

// ---- cell ----

void MRichTextCell::ReadAttributes(const MRichTextAttributes& attributes)
{
    for (const MRichTextAttribute& attribute : attributes)
    {
        // Both readers return true for a name they took, so the tests below see only the rest.
        // Unknown names are ignored, and of a repeated attribute the last one wins.
        if (ReadFrameAttribute(*this, attribute) || ReadBackgroundAttribute(attribute))
            continue;
        if (MRichTextNameIs(attribute.name, "width"))
            m_width = MRichTextSize::Parse(attribute.value);
        else if (MRichTextNameIs(attribute.name, "valign"))
            m_valign = MRichTextParseAlign(attribute.value, true);
        else if (MRichTextNameIs(attribute.name, "autosize"))
            m_autosize = uint8_t(MRichTextParseInt(attribute.value));
    }
}

// Padding plus border of one side; the callers double it for both.
int32_t MRichTextCell::Inset(const MRichTextContext& context) const
{
    return MRichTextClamp(int64_t(context.drawer->ScaleX(m_padding)) + context.drawer->ScaleX(m_border));
}

int32_t MRichTextCell::Layout(const MRichTextContext& context, int32_t width, int32_t maxHeight)
{
    const int64_t inset = 2 * int64_t(Inset(context));
    const int64_t inner = int64_t(maxHeight) - inset;
    const int32_t used = MRichTextBase::Layout(context, MRichTextClamp(width - inset), MRichTextClamp(inner));
    // The cell never gets higher than maxHeight: with maxHeight 50, an inset of 5 per side and
    // children of 60, inner is 40 and the height 50.
    m_height = MRichTextClamp(inset + std::min<int64_t>(inner, used));
    return m_height;
}

int32_t MRichTextCell::Measure(const MRichTextContext& context, int32_t width, int32_t& usedWidth)
{
    const int64_t inset = 2 * int64_t(Inset(context));
    const int32_t height = MRichTextBase::Measure(context, MRichTextClamp(width - inset), usedWidth);
    // The caller gets the outer width, with the insets of both sides included.
    usedWidth = MRichTextClamp(inset + usedWidth);
    return MRichTextClamp(inset + height);
}

int32_t MRichTextCell::GetMinWidth(const MRichTextContext& context)
{
    int64_t widest = MRichTextBase::GetMinWidth(context);
    // A percent width adds nothing here, as it means something only within a row; GetMinWidth of
    // the row converts it.
    if (m_width.kind == MRichTextSize::Metric)
        widest = std::max<int64_t>(widest, context.drawer->GetMetric(m_width.metric));
    else if (m_width.kind == MRichTextSize::Pixels)
        widest = std::max<int64_t>(widest, context.drawer->ScaleX(m_width.value));
    return MRichTextClamp(widest + 2 * int64_t(Inset(context)));
}

int32_t MRichTextCell::GetLineHeight(const MRichTextContext& context)
{
    return MRichTextClamp(int64_t(MRichTextBase::GetLineHeight(context)) + 2 * int64_t(Inset(context)));
}

uint32_t MRichTextCell::Paint(const MRichTextContext& context, MRect rect, uint32_t state)
{
    const uint32_t inner =
        PaintBackground(context, rect, state, context.drawer->ScaleX(m_border), m_borderAlpha);
    const int64_t inset = Inset(context);
    const MRect content{MRichTextClamp(rect.left + inset), MRichTextClamp(rect.top + inset),
                        MRichTextClamp(rect.right - inset), MRichTextClamp(rect.bottom - inset)};
    // Height of the children less 1, the distance from their first to their last pixel line. With
    // rect 0 to 99, inset 5 and m_height 40, t is 29: bottom alignment starts at 94 - 29 = 65,
    // centring at (0 + 99 - 29 + 1) / 2 = 35, with 35 lines free on either side.
    const int64_t t = int64_t(m_height) - 2 * inset - 1;
    int64_t y = content.top;
    // The lower bound keeps children that are taller than the room starting at the content's top,
    // so they run over at the bottom only.
    if (m_valign == 2)
        y = std::max<int64_t>(content.top, content.bottom - t);
    else if (m_valign == 1)
    {
        const int64_t g = (int64_t(rect.top) + rect.bottom - t + 1) / 2;
        y = content.top < g ? g : content.top;
    }
    PaintChildren(context, content, MRichTextClamp(y), inner);
    return inner;
}

// ---- row ----

void MRichTextRow::ReadAttributes(const MRichTextAttributes& attributes)
{
    for (const MRichTextAttribute& attribute : attributes)
    {
        // Unlike a cell, a row does not read "invert", "fillalpha" or "fill"; those names are
        // passed over.
        if (ReadFrameAttribute(*this, attribute))
            continue;
        if (MRichTextNameIs(attribute.name, "height"))
            m_heightSize = MRichTextSize::Parse(attribute.value);
        else if (MRichTextNameIs(attribute.name, "cellspaces"))
            m_cellSpaces = int16_t(MRichTextParseInt(attribute.value));
    }
}

int64_t MRichTextRow::Inset(const MRichTextContext& context) const
{
    return int64_t(context.drawer->ScaleX(m_padding)) + context.drawer->ScaleX(m_border);
}

int64_t MRichTextRow::Spaces() const
{
    // One gap fewer than cells. The size is unsigned, so an empty row has to be caught before 1 is
    // subtracted.
    return m_children.empty() ? 0 : int64_t(m_children.size() - 1) * m_cellSpaces;
}

// A percent height depends on the maximal height, which Measure and GetLineHeight do not get, so
// it counts as not fixed.
bool MRichTextRow::HasFixedHeight() const
{
    return m_heightSize.IsPresent() && m_heightSize.kind != MRichTextSize::Percent;
}

// Meant for rows where HasFixedHeight holds; a percent value would be scaled as if it were pixels.
int32_t MRichTextRow::FixedHeight(const MRichTextContext& context) const
{
    return m_heightSize.kind == MRichTextSize::Metric ? context.drawer->GetMetric(m_heightSize.metric)
                                                      : context.drawer->ScaleY(m_heightSize.value);
}

// Assigns the width of each cell that does not depend on the row and returns the sum of those.
// Percent cells are left out of the sum and get their m_assignedWidth from the caller, who knows
// the width available.
int64_t MRichTextRow::ComputeColumnWidths(const MRichTextContext& context)
{
    int64_t fixed = 0, percent = 0;
    int32_t open = 0;
    for (int32_t i = 0; i < GetCellCount(); ++i)
    {
        MRichTextCell& cell = *GetCell(i);
        const int64_t frame = 2 * int64_t(cell.Inset(context));
        if (cell.m_autosize)
        {
            int32_t used = 0;
            // The greatest width keeps lines from wrapping for lack of room, so used reflects the
            // longest line.
            cell.Measure(context, INT32_MAX, used);
            cell.m_assignedWidth = MRichTextClamp(used + frame);
        }
        else if (cell.m_width.kind == MRichTextSize::Metric)
            cell.m_assignedWidth = MRichTextClamp(context.drawer->GetMetric(cell.m_width.metric) + frame);
        else if (cell.m_width.kind == MRichTextSize::Pixels)
            cell.m_assignedWidth = MRichTextClamp(context.drawer->ScaleX(cell.m_width.value) + frame);
        else
        {
            // A percent of 0 marks a cell that named no share; it is counted as open and served
            // below.
            percent += cell.m_width.value;
            open += cell.m_width.value == 0;
            continue;
        }
        fixed += cell.m_assignedWidth;
    }
    int64_t rest = 100 - percent;
    for (int32_t i = 0; i < GetCellCount() && open > 0; ++i)
    {
        MRichTextCell& cell = *GetCell(i);
        if (cell.m_autosize || cell.m_width.kind != MRichTextSize::Percent || cell.m_width.value != 0)
            continue;
        // Dividing what is left by the cells still open spreads the rounding: 70 percent over
        // three cells gives 23, 23 and 24, which adds up to 70 again.
        const int64_t share = rest / open;
        // The share is stored in the cell itself, so later calls find it as a given percent and
        // arrive at the same split.
        cell.m_width.value = MRichTextClamp(share);
        rest -= share;
        --open;
    }
    return fixed;
}

int32_t MRichTextRow::Layout(const MRichTextContext& context, int32_t width, int32_t maxHeight)
{
    const int64_t inset = Inset(context);
    const int64_t fixed = ComputeColumnWidths(context);
    // What the percent cells divide among themselves: a width of 300 with two gaps of 10, an inset
    // of 5 and 80 fixed leaves 190, of which a 50 percent cell gets 95.
    const int64_t available = int64_t(width) - Spaces() - 2 * inset - fixed;
    int64_t tallest = 0;
    for (int32_t i = 0; i < GetCellCount(); ++i)
    {
        MRichTextCell& cell = *GetCell(i);
        if (IsPercent(cell))
            cell.m_assignedWidth = MRichTextClamp(available * cell.m_width.value / 100);
        tallest = std::max<int64_t>(
            tallest, cell.Layout(context, cell.m_assignedWidth, MRichTextClamp(maxHeight - 2 * inset)));
    }
    int64_t height = 2 * inset + tallest;
    if (m_heightSize.IsPresent())
    {
        int64_t wanted;
        if (m_heightSize.kind == MRichTextSize::Metric)
            wanted = std::min<int64_t>(maxHeight, context.drawer->GetMetric(m_heightSize.metric));
        else if (m_heightSize.kind == MRichTextSize::Percent)
            wanted = int64_t(m_heightSize.value) * maxHeight / 100;
        else
            wanted = std::min<int64_t>(maxHeight, context.drawer->ScaleY(m_heightSize.value));
        // The wanted height is a minimum, so cells are not cut to it: 50 percent of 200 makes a
        // row of 40 100 high, but one of 120 stays 120.
        height = std::max(height, wanted);
    }
    m_height = MRichTextClamp(height);
    return m_height;
}

int32_t MRichTextRow::Measure(const MRichTextContext& context, int32_t width, int32_t& usedWidth)
{
    // With a fixed height the cells are not measured at the given width; the minimal width stands
    // in for the used one.
    if (HasFixedHeight())
    {
        usedWidth = GetMinWidth(context);
        return FixedHeight(context);
    }
    const int64_t inset = Inset(context);
    const int64_t extra = Spaces() + 2 * inset;
    const int64_t fixed = ComputeColumnWidths(context);
    int64_t used = extra, need = 0, tallest = 0;
    for (int32_t i = 0; i < GetCellCount(); ++i)
    {
        MRichTextCell& cell = *GetCell(i);
        const bool percent = IsPercent(cell);
        if (percent)
            cell.m_assignedWidth =
                MRichTextClamp((int64_t(width) - extra - fixed) * cell.m_width.value / 100);
        int32_t cellUsed = 0;
        tallest = std::max<int64_t>(tallest, cell.Measure(context, cell.m_assignedWidth, cellUsed));
        // For a percent cell, the total whose share holds its content, rounded up: 50 pixels at 30
        // percent need (30 + 5000 - 1) / 30 = 167. One total serves all percent cells, so the
        // largest counts, not the sum. The test for v > 0 also avoids a division by zero.
        const int64_t v = cell.m_width.value;
        if (!percent)
            used += cell.m_assignedWidth;
        else if (v > 0)
            need = std::max(need, (v + 100 * int64_t(cellUsed) - 1) / v);
    }
    usedWidth = MRichTextClamp(used + need);
    return MRichTextClamp(tallest + 2 * inset);
}

int32_t MRichTextRow::GetMinWidth(const MRichTextContext& context)
{
    const int64_t fixed = ComputeColumnWidths(context);
    int64_t need = 0;
    for (int32_t i = 0; i < GetCellCount(); ++i)
    {
        MRichTextCell& cell = *GetCell(i);
        // Same conversion as in Measure, but from the minimal width of the cell. Cells with a
        // width of their own are already in fixed, autosize cells with their measured width.
        const int64_t v = cell.m_width.value;
        if (IsPercent(cell) && v > 0)
            need = std::max(need, (100 * int64_t(cell.GetMinWidth(context)) + v - 1) / v);
    }
    return MRichTextClamp(fixed + need + 2 * Inset(context) + Spaces());
}

int32_t MRichTextRow::GetLineHeight(const MRichTextContext& context)
{
    if (HasFixedHeight())
        return FixedHeight(context);
    int64_t tallest = 0;
    for (int32_t i = 0; i < GetCellCount(); ++i)
        tallest = std::max<int64_t>(tallest, GetCell(i)->GetLineHeight(context));
    return MRichTextClamp(tallest + 2 * Inset(context));
}

uint32_t MRichTextRow::Paint(const MRichTextContext& context, MRect rect, uint32_t state)
{
    const uint32_t inner =
        PaintBackground(context, rect, state, context.drawer->ScaleX(m_border), m_borderAlpha);
    const int64_t inset = Inset(context);
    const MRect r{MRichTextClamp(rect.left + inset), MRichTextClamp(rect.top + inset),
                  MRichTextClamp(rect.right - inset), MRichTextClamp(rect.bottom - inset)};
    // Worked out again because a Measure since the last Layout may have left widths that belong to
    // another row width.
    const int64_t fixed = ComputeColumnWidths(context);
    int64_t x = r.left;
    for (int32_t i = 0; i < GetCellCount(); ++i)
    {
        MRichTextCell& cell = *GetCell(i);
        // The cell spaces are not deducted here, unlike in the layout.
        if (IsPercent(cell))
            cell.m_assignedWidth = MRichTextClamp(cell.m_width.value * (r.Width() - fixed) / 100);
        // x is kept in 64 bits, so very wide cells cannot wrap it around; once it passes the
        // 32-bit range the cast below would fail and the remaining cells are dropped.
        if (x > INT32_MAX)
            break;
        // Each cell gets the full inner height of the row, whatever its own height; the cell then
        // aligns its children within it.
        cell.Paint(context, MRect{int32_t(x), r.top, MRichTextClamp(x + cell.m_assignedWidth - 1), r.bottom},
                   inner);
        x += int64_t(cell.m_assignedWidth) + m_cellSpaces;
    }
    return inner;
}
