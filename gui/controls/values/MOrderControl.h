#pragma once

// Up to 12 coloured items side by side (or stacked) whose order the user changes by dragging;
// a double click toggles an item's on/off switch parameter. The order is kept as one number,
// the index of the permutation (factorial number system, first position least significant),
// in a value object of its own, so it is saved, automated and restored as a parameter value.
//
// The index reaches 12! - 1 = 479001599, beyond the 2^24 integers a 32-bit float holds
// exactly: the order value is read and written as a double and must not be interpolated (a
// ramp between two orders is no order). The item count is limited to the 12 entries of the
// order record: SetItemCount clamps, AddItem refuses a 13th item with an MException.

#include "gui/controls/values/MValueControl.h"
#include "modular/macros/MMacroOrderControl.h"

#include <atomic>
#include <memory>
#include <vector>

class MMultiParameter;
class MParameter;

struct MOrderState
{
    static constexpr int32_t kMaxItems = 12;
    static constexpr double kIndexScale = 479001599.0; // 12! - 1
    int32_t count = 0;
    int64_t index = 0;
    int32_t order[kMaxItems] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    MCriticalSection* lock = nullptr;

    // order[] from the index; digits beyond count positions are ignored.
    void Decode();
    // The index from order[].
    void Encode();
    // Moves the entry at from to to (the ones between shift by one) and encodes.
    void Move(int32_t from, int32_t to);
};

struct MOrderItem
{
    MRect rect{0, 0, -1, -1};
    MCaptionRef caption{MString(), 24};
    MColor colour = MColor::FromWord(0xFFFFFFFFu);
};

class MOrderControl : public MValueControl, public MMacroOrderControl
{
public:
    enum OrderFlag : uint8_t
    {
        Vertical = 0x01,
        OutlineSelected = 0x02,
    };
    static constexpr int32_t kType = MControl::TypeDisplay;

    // The order value is not owned and may be null (the order is then kept here only).
    MOrderControl(MControl* parent, const MString& id, MTypedValue* orderValue);
    ~MOrderControl() override;

    MSize GetContentSize() override;
    uint8_t GetResizable() override { return (orderFlags & Vertical) ? 2 : 1; }
    void UpdatePosition() override;
    void PaintContent(MDrawer& drawer) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    virtual bool IsItemOn(int32_t position);
    virtual bool SetItemOn(int32_t position, bool on);
    virtual void PaintItem(MDrawer& drawer, int32_t position, MOrderItem& item, const MRect& rect,
                           bool selected);

    // Clamped to 0..12; the order becomes the identity.
    void SetItemCount(int32_t count) override;
    // Throws "Too many items in the order control." beyond 12 items.
    MOrderItem& AddItem(const MCaptionRef& caption, MColor colour);
    // An item of a macro's "Info" text: its colour text is a module category's name or hex
    // digits; without one the item's hue gives the colour.
    void AddItem(const MMacroOrderItem& item) override;
    // The next item's switch (null: always on); its changes mark the control for a repaint,
    // which the editor's timer picks up (TakeLinkedChange), as they may come from any thread.
    void AddLinkedValue(MParameter* value) override;
    void SetHelp(const MString& help) override { MControl::SetHelp(help); }
    // True once after a linked value changed.
    bool TakeLinkedChange() { return m_linkedChanged.exchange(false, std::memory_order_acq_rel); }
    // Linked changes of every order control so far: the editor's timer looks for the one
    // marked only when this moved.
    static uint32_t CountLinkedChanges() { return s_linkedChanges.load(std::memory_order_acquire); }
    int32_t GetItemCount() const { return int32_t(m_items.size()); }
    MOrderItem& GetItem(int32_t i) { return *m_items[size_t(i)]; }
    // The order from the order value: index trunc(v (12! - 1) + 0.5).
    void UpdateFromValue() override;
    // The position of an index as the order value stores it.
    static double PositionOfIndex(int64_t index);
    static int64_t IndexOfPosition(double position);
    void MoveItem(int32_t from, int32_t to);
    MOrderState& GetState() { return m_state; }

    int32_t GetSelected() const { return *m_selection; }
    // Writes a position (clamped to the items); notify posts the change event.
    void SetSelected(int32_t position, bool notify);
    // Binds the selection to an outside position (null: the control's own again).
    void BindSelection(int32_t* target, bool notify);

    // switches[i] switches item i (not owned).
    std::vector<MParameter*> switches;
    // Macro parameters whose controls follow a switch change (not owned).
    std::vector<MMultiParameter*> macros;
    MBareEvent orderChangedEvent;
    uint8_t orderFlags = OutlineSelected;
    int32_t itemGap = 2;
    uint8_t backgroundAlpha = 160, selectedBackgroundAlpha = 160;
    bool selectionChanged = true;

protected:
    // The position whose rectangle holds the point along the main direction, or -1.
    int32_t PositionAt(MPoint point);
    void LayOutItems(const MRect& inner);

private:
    void SelectionWritten(bool notify);
    void OnLinkedValueChanged(MEventPayload*)
    {
        m_linkedChanged.store(true, std::memory_order_release);
        s_linkedChanges.fetch_add(1, std::memory_order_acq_rel);
    }
    void WriteOrderValue();
    void PostChange();

    std::vector<std::unique_ptr<MOrderItem>> m_items;
    int32_t m_ownSelection = 0;
    int32_t* m_selection = &m_ownSelection;
    MTypedValue* m_orderValue;
    MOrderState m_state;
    int32_t m_dragOffset = 0;
    int32_t m_dragEdge = -1;
    std::atomic<bool> m_linkedChanged{false};
    static inline std::atomic<uint32_t> s_linkedChanges{0};
};
