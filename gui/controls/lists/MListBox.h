#pragma once

// Rows of an item source in one or more columns, with a current row shared through an integer
// binding, optional multi-selection (Shift extends from the anchor, Ctrl toggles), per-row check
// boxes, reordering by dragging and the start of a drag and drop. Item i sits in column i mod C
// and row i / C; the scroll bar's position is the pixel offset of the first visible line.
// Operations on indexes out of range, or without a source, do nothing.

#include "gui/controls/MBindings.h"
#include "gui/controls/lists/MListControl.h"

class MCaptionRef;
class MDrawer;
class MListItemInterface;
class MListItemSource;
class MMenuItemStore;
class MListItemStore;

struct MListItemEventPayload : MEventPayload
{
    int64_t value = 0;
    MListItemInterface* item = nullptr;
};
using MListItemEvent = MEventOf<MListItemEventPayload>;

bool MPointInRect(const MRect& rect, MPoint p);

class MListBox : public MListControl
{
public:
    enum ListBoxFlag : uint8_t
    {
        OwnsSource = 0x01,
        MultiSelect = 0x02,
        SelectCurrentWhenNone = 0x04,
        SelectOnMove = 0x08,
        ItemsMovable = 0x10,
        DragItems = 0x20,
        ComputeColumnCount = 0x40,
        SkipDisabled = 0x80,
    };

    MListBox(MControl* parent, const MString& id);
    ~MListBox() override;

    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    void UpdatePosition() override;
    void PaintContent(MDrawer& drawer) override;
    void Actualise() override;
    bool GetHelp(MXMLItem& node) override;
    int32_t OnEvent(MInputEvent& event) override;
    void DragFinished(MControl* target, const MString& payload, MPoint point, bool accepted) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;

    virtual int32_t GetItemAtPoint(MPoint point);
    virtual MRect GetItemRect(int32_t index);
    virtual void PaintItemCaption(MDrawer& drawer, MCaptionRef& caption, const MRect& rect, uint8_t state,
                                  int32_t index);
    virtual void PaintItem(MDrawer& drawer, const MRect& rect, int32_t index);
    virtual void OnItemClick(MInputEvent& event, int32_t index);
    virtual bool OnItemLeftDown(int32_t) { return false; }
    virtual bool OnItemDoubleClick(int32_t) { return false; }
    virtual bool OnItemRightDown(int32_t) { return false; }
    virtual bool OnDeleteKey() { return false; }

    // --- the source ---
    // owns: the list deletes it (and a source it owned before).
    void SetItemSource(MListItemSource* source, bool owns);
    MListItemSource* GetItemSource() const { return m_source; }
    int32_t GetCount() const;
    // Null outside the list.
    MListItemInterface* GetItem(int32_t index) const;
    // Appends a disabled line after the items of a menu store; nothing on an empty list.
    void AddSeparator();

    // --- selection and checks ---
    int32_t GetSelectedIndex() const { return m_current.Get(); }
    MIntBinding& CurrentBinding() { return m_current; }
    int32_t GetAnchor() const { return m_anchor; }
    void SetSelectedIndex(const MIntBinding& binding, bool notify);
    void SelectItem(int32_t index, bool notify);
    void SetItemSelected(int32_t index, bool selected, bool notify);
    void SelectAll(bool selected, bool notify);
    bool AreAllSelected() const;
    uint8_t GetItemState(int32_t index) const;
    void SetItemCheck(int32_t index, uint8_t state, bool notify);
    void CheckSelected(uint8_t state, bool notify);
    void ToggleCheck(int32_t index, bool notify);
    int32_t FindItemByText(const MString& text) const;
    bool IsMultiSelect() const { return (listBoxFlags & MultiSelect) != 0; }

    // --- geometry ---
    void InvalidateItem(int32_t index);
    void EnsureRowVisible(int32_t index);
    void UpdateListItemHeight();
    int32_t GetColumnCount() const { return columnCount; }
    int32_t GetColumnWidth() const { return columnWidth; }
    int32_t GetPendingRevealRow() const { return m_pendingRevealRow; }
    bool IsReordering() const { return m_moveOrigin >= 0; }

    MListItemEvent onItemCheckChanged;
    MTwoValueEvent onItemMoving;
    MTwoValueEvent onItemMoved;

    uint8_t listBoxFlags = OwnsSource | SelectCurrentWhenNone;
    // A list whose commands act on the chosen row keeps "no row current" (-1) until the user
    // or the program chooses one; other lists make the first row current.
    bool keepsNoCurrent = false;
    // With ComputeColumnCount: the widest row's width as its owner measured it once for the
    // current rows (MWidestCaption); -1 measures every row's caption at each Actualise.
    int32_t widestRowWidth = -1;
    uint8_t paintFlags = 0;
    MString dragText;
    int32_t columnCount = 1;
    int32_t columnWidth = 10;
    // Set while a row is painted with paint flag bit 0: the row is the current one.
    bool paintingCurrentRow = false;

protected:
    void OnScrolled(MEventPayload* payload);
    // "selected": an index in range other than the current one becomes current, no event.
    void ApplyDescribedSelection(MXMLItem& node);
    bool InClient(MPoint p) const;
    void ClickMulti(MInputEvent& event, int32_t index);
    void MoveSelected(int32_t target);
    void EndReorder();
    void PostSelectionChanged();
    int32_t OnKeyDown(MInputEvent& event);
    void GoTo(MInputEvent& event, int64_t index);
    MPoint LocalPoint(const MInputEvent& event) const;

    MListItemSource* m_source = nullptr;
    MIntBinding m_current{0};
    int32_t m_anchor = 0;
    bool m_pressed = false;
    bool m_doubleClicked = false;
    int32_t m_moveOrigin = -1;
    int32_t m_moveCurrent = -1;
    int32_t m_pendingReveal = -1;
    int32_t m_pendingRevealRow = -1;
};

// The "listbox" element: a list box that owns a store of text items read from the description.
class MListBoxElement : public MListBox
{
public:
    MListBoxElement(MControl* parent, const MString& id);
    void ReadDescription(MXMLItem& node) override;
    MListItemStore& GetStore();
};
