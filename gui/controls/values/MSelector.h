#pragma once

// A small set of choices side by side (or in a grid) with the chosen one highlighted. Bound to
// a list value, the items are the value's item texts and the selection is its item index;
// without a value it is a plain list of captions with a selected index. Selections by the user
// post the change event.

#include "gui/controls/MBindings.h"
#include "gui/controls/values/MValueControl.h"

#include <vector>

class MSelector : public MValueControl
{
public:
    enum SelectorFlag : uint8_t
    {
        Grid = 0x01, // rows of `columns` cells; otherwise one row
    };
    struct Item
    {
        MRect rect{0, 0, -1, -1};
        MCaptionRef caption;
    };
    static constexpr int32_t kType = MControl::TypeSelector;

    MSelector(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue, bool fill = true);

    // The control and caption keys, then one item per "item" sub-item (its text).
    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    uint8_t GetResizable() override;
    void UpdatePosition() override;
    void PaintContent(MDrawer& drawer) override;
    void Actualise() override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    // "selected"; the value itself is not stored.
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;
    void SetValue(MTypedValue* value, bool owns) override;

    void AddItem(const MCaptionRef& caption);
    void ClearItems();
    // One item per item of the value; the selection from the value's position.
    void FillFromValue(MTypedValue* value);
    int32_t GetItemCount() const { return int32_t(m_items.size()); }
    const Item& GetItem(int32_t i) const { return m_items[size_t(i)]; }
    // Assigns the selection by the binding rule; clamped, written into the value, relaid out;
    // notify posts the change event.
    void SetSelected(const MBinding<int32_t>& selection, bool notify);
    int32_t GetSelected() const { return m_selected.Get(); }
    int32_t GetHover() const { return m_hover; }
    // The items' rectangles in the content rectangle.
    void LayoutItems();

    int32_t columns = 1;
    int32_t itemSpacing = 2;
    uint8_t selectorFlags = 0;

private:
    int32_t IndexFromValue() const;
    int32_t ItemAt(MPoint point) const;
    void Store(int32_t index);

    std::vector<Item> m_items;
    MBinding<int32_t> m_selected{0};
    int32_t m_hover = -1;
};
