#pragma once

// The common base of controls that show a vertical run of rows (list boxes, menus, trees): the
// vertical scroll bar along the right edge, the row height, the per-row check box geometry and
// the selection events. It keeps no items and paints nothing; subclasses do.

#include "core/events/MEvent.h"
#include "gui/framework/control/MControl.h"

class MScrollBar;

class MListControl : public MControl
{
public:
    enum ListFlag : uint8_t
    {
        ItemChecks = 0x01,
        ItemHeightInPixels = 0x02,
    };

    MListControl(MControl* parent, const MString& id);
    ~MListControl() override;

    void ReadDescription(MXMLItem& node) override;
    // The row height of tree-like lists: the described height (scaled unless in pixels), at
    // least the font's line height and the style's tree row height.
    void UpdateItemHeight();

    MScrollBar* GetScrollBar() const { return m_scrollBar; }
    int32_t GetItemHeight() const { return itemHeight; }
    bool HasItemChecks() const { return (listFlags & ItemChecks) != 0; }
    void SetItemChecks(bool on) { listFlags = on ? listFlags | ItemChecks : listFlags & ~ItemChecks; }
    // The check box of a row rectangle.
    MRect CheckBoxRect(const MRect& row) const;
    // The line height of the control's font, 0 without a style.
    int32_t FontLineHeight();

    MBareEvent onSelectionChanged;
    MBareEvent onSecondEvent;
    MBareEvent onActivate;

    int32_t itemHeight = 0;
    uint8_t listFlags = 0;
    int32_t checkBoxSize = 0;
    int32_t checkBoxMargin = 4;
    int32_t minVisibleRows = 2;
    int32_t describedItemHeight = 0;

protected:
    MScrollBar* m_scrollBar = nullptr;
};
