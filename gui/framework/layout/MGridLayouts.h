#pragma once

// The grid layout (a table of columns and rows; children cover "hspan" columns and "vspan"
// rows) and the occupy-border layout (fixed margins taken from the area, no children).
//
// Rows are separated by the layout spacing s, columns by sc = max(0, "DefGridLayoutSpace" +
// space); both are 0 in a grid without children. Rows are added lazily as children arrive and
// are never removed; removing a child only empties its cell.

#include "gui/framework/layout/MLayout.h"

#include <algorithm>
#include <cstddef>
#include <vector>

class MGridLayout : public MLayout
{
public:
    MGridLayout(MControl* owner, int32_t columns);

    // Puts the child into the cursor's cell (an occupant leaves) and moves the cursor on.
    void Add(MControl* child) override;
    void RemoveChild(MControl* child) override;
    // The child covers n columns; with advance the cursor skips the covered cells.
    void SetChildSpan(MControl* child, int32_t n, bool advance) override;
    // Leaves the cursor's cell empty.
    void NextCell();
    // Measures like a top strip: the rows' heights with a spacing after each.
    void Measure(MLayoutMeasure& m, MExtent extent) override;
    // Places the rows from the top; returns the area below them (with "verticalfill" the rows
    // with a ratio stretch to fill the rectangle).
    MRect Arrange(const MRect& rect) override;
    uint8_t GetResizable() const override;
    // "columns" (read before any child: the cells start empty) and "verticalfill".
    void ReadDescription(MXMLItem& node) override;
    // "hspan" (the covered cells stay empty) and "vspan".
    void ReadChildDescription(MControl* child, MXMLItem& node) override;

    int32_t GetRowCount() const { return int32_t(m_rows.size()); }
    int32_t GetColumnCount() const { return m_columns; }
    MControl* GetCell(int32_t row, int32_t column) const { return m_cells[size_t(row * m_columns + column)]; }
    // The column widths the measure finds for the children (spans widen the columns they
    // cover; ratio columns keep their proportions); ratios receives the column ratios.
    std::vector<int32_t> ColumnWidths(std::vector<int32_t>& ratios, MExtent extent = MExtent::Minimal);

    bool verticalFill = false;

private:
    struct Row
    {
        int32_t height = 0;
        bool plasticOnly = false;
    };
    void AddRow();
    int32_t Span(const MControl* child, int32_t column) const;
    bool Counts(const MControl* child) const;
    void MeasureRows(MExtent extent);
    std::vector<int32_t> MeasureColumns(MExtent extent, std::vector<int32_t>& ratios,
                                        std::vector<bool>& occupied, bool& any);
    void PlasticRowHeights(const std::vector<int32_t>& widths);
    void Spacings(int32_t& s, int32_t& sc) const;

    int32_t m_columns;
    int32_t m_row = 0;
    int32_t m_column = 0;
    std::vector<Row> m_rows;
    std::vector<MControl*> m_cells;
};

class MOccupyBorderLayout : public MLayout
{
public:
    MOccupyBorderLayout(MControl* owner, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Places nothing: controls of an "occupyborder" element stay free children.
    void Add(MControl* child) override { (void)child; }
    void Measure(MLayoutMeasure& m, MExtent extent) override;
    MRect Arrange(const MRect& rect) override;
    // "x1", "y1", "x2" and "y2" (left, top, right, bottom), each kept when absent.
    void ReadDescription(MXMLItem& node) override;

    int32_t left, top, right, bottom;
};
