#pragma once

// The grid layout (a table of columns and rows with column spans) and the occupy-border layout
// (fixed margins taken from the area, no children).

#include "gui/framework/layout/MLayout.h"

#include <cstddef>
#include <vector>

class MGridLayout : public MLayout
{
public:
    MGridLayout(MControl* owner, int32_t columns);

    void Add(MControl* control) override;
    void RemoveChild(MControl* control) override;
    // The child covers n columns; with advance the cursor skips the covered cells.
    void SetChildSpan(MControl* control, int32_t n, bool advance);
    void NextCell();
    MSize MeasureMinimal() override;
    MRect Arrange(const MRect& rect) override;
    void ReadDescription(MXMLItem& node) override;
    void ReadChildDescription(MControl* control, MXMLItem& node) override;
    int32_t GetRowCount() const { return int32_t(m_cells.size()) / std::max(m_columns, 1); }
    MControl* GetCell(int32_t row, int32_t column) const { return m_cells[size_t(row * m_columns + column)]; }

    int32_t columnSpacing = 0;

    // The column widths for the children's minimal widths (spans widen the columns they cover
    // in proportion to their widths).
    std::vector<int32_t> ColumnWidths(std::vector<int32_t>& ratios) const;

private:
    void AddRow();
    int32_t Span(const MControl* control, int32_t column) const;
    std::vector<int32_t> RowHeights() const;

    int32_t m_columns;
    int32_t m_row = 0;
    int32_t m_column = 0;
    std::vector<MControl*> m_cells;
    std::vector<std::pair<MControl*, int32_t>> m_spans;
};

class MOccupyBorderLayout : public MLayout
{
public:
    MOccupyBorderLayout(MControl* owner, int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Add(MControl* control) override { (void)control; }
    MSize MeasureMinimal() override;
    MRect Arrange(const MRect& rect) override;
    void ReadDescription(MXMLItem& node) override;

    int32_t left, top, right, bottom;
};
