#pragma once

// A grid of cells, columns by rows, with draggable dividers between neighbouring columns and
// rows. Each cell holds at most one of the splitter's children, which it places. Column widths
// and row heights are real numbers that share the space in proportion, respect the cells'
// minimal sizes and are kept in the window state.

#include "gui/framework/control/MControl.h"

#include <vector>

class MSplitter : public MControl
{
public:
    struct Size
    {
        double size = 0.0; // pixels; at most 1e-10: not set yet
        bool changed = true;
        int32_t minimum = 1;
        bool stretches = true;
        bool IsSet() const { return size > 1e-10; }
    };
    struct Cell
    {
        MSize minimal{1, 1};
        MControl* control = nullptr;
    };

    MSplitter(MControl* parent, const MString& id, bool background);

    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    uint8_t GetResizable() override;
    void UpdatePosition() override;
    void PaintContent(MDrawer& drawer) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;

    void SetGrid(int32_t columns, int32_t rows);
    void SetCell(int32_t column, int32_t row, MControl* control);
    int32_t GetColumnCount() const { return int32_t(m_columns.size()); }
    int32_t GetRowCount() const { return int32_t(m_rows.size()); }
    Size& ColumnSize(int32_t column) { return m_columns[size_t(column)]; }
    Size& RowSize(int32_t row) { return m_rows[size_t(row)]; }
    int32_t ColumnDivider();
    int32_t RowDivider();
    // Shares a length out over entries (the rules of the layout pass; exposed for tests).
    static void Share(std::vector<Size>& sizes, int32_t available, bool additive);

    int32_t dividerMargin = 2;
    bool additiveSharing = false;

private:
    void UpdateMinimums();
    // The divider under a point of the control: column and row index (-1: none).
    void HitTest(MPoint p, int32_t& column, int32_t& row);
    int32_t ColumnStart(int32_t column);
    int32_t RowStart(int32_t row);
    void DragTo(std::vector<Size>& sizes, int32_t index, int32_t offset);

    std::vector<std::vector<Cell>> m_cells; // [row][column]
    std::vector<Size> m_rows;
    std::vector<Size> m_columns;
    int32_t m_dragColumn = -1;
    int32_t m_dragRow = -1;
    MPoint m_grab;
};
