/*
 * Shows a row or column of items that the user selects, switches on and off and reorders by
 * dragging. The order is an array of item numbers by position; Decode and Encode convert between
 * it and a single index, which the bound value holds as a normalized position. Painting reads the
 * value, decodes it and lays out the item rectangles, which hit tests then use. A drag goes the
 * other way: move, encode, write the value, raise the event. Items keep their numbers when they
 * move, so rectangles and switches are looked up through the order.
 */
#include "gui/controls/values/MOrderControl.h"

#include "core/errors/MException.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"
#include "gui/controls/lists/MMeasureDrawer.h"
#include "modular/host/MModuleType.h"
#include "modular/macros/MMacroEditorOps.h"
#include "modular/macros/MMultiParameter.h"
#include "params/MParameter.h"
#include "params/values/MValue.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>
#include <cmath>

namespace
{
// Holds the lock for its scope. A null lock is allowed and makes it do nothing.
struct StateLock
{
    explicit StateLock(MCriticalSection* lock) : m_lock(lock)
    {
        if (m_lock)
            m_lock->Enter();
    }
    ~StateLock()
    {
        if (m_lock)
            m_lock->Leave();
    }
    MCriticalSection* m_lock;
};

// The unplaced items 0 .. n - 1 of a count (clamped to the record); returns n.
int32_t Unplaced(int32_t count, int32_t* list)
{
    // The list must have room for kMaxItems entries, since the count is clamped to that and not to
    // the caller's array.
    const int32_t n = std::clamp(count, int32_t(0), MOrderState::kMaxItems);
    for (int32_t i = 0; i < n; ++i)
        list[i] = i;
    return n;
}

// Takes entry k out of the first left entries of the list.
void TakeOut(int32_t* list, int32_t& left, int32_t k)
{
    // Needs 0 <= k < left. The remaining entries keep their ascending order, which Decode and
    // Encode both count on to give k the same meaning.
    std::copy(list + k + 1, list + left, list + k);
    --left;
}
} // namespace

// --- the order record ---

void MOrderState::Decode()
{
    StateLock guard(lock);
    int32_t list[kMaxItems];
    const int32_t n = Unplaced(count, list);
    if (n == 0)
        return;
    // A negative index counts as 0. One past the last order wraps round, because the final
    // quotient is dropped: with 3 items, index 6 gives the same order as 0.
    int64_t rest = index < 0 ? 0 : index;
    int32_t left = n;
    // The index is a number with mixed bases, lowest digit first: base n for position 0, then n -
    // 1 and so on. Each digit picks one of the items still unplaced. With n = 3 and index 4: 4 % 3
    // = 1 picks item 1 and leaves {0, 2}; 4 / 3 = 1 and 1 % 2 = 1 picks item 2; item 0 is left, so
    // the order is {1, 2, 0}.
    for (int32_t p = 0; p < n - 1; ++p)
    {
        const int32_t r = n - p;
        const int32_t k = int32_t(rest % r);
        order[p] = list[k];
        TakeOut(list, left, k);
        rest /= r;
    }
    order[n - 1] = list[0];
}

void MOrderState::Encode()
{
    StateLock guard(lock);
    int32_t list[kMaxItems];
    const int32_t n = Unplaced(count, list);
    if (n == 0)
        return;
    int32_t digits[kMaxItems] = {};
    int32_t left = n;
    for (int32_t p = 0; p < n; ++p)
    {
        const int32_t* at = std::find(list, list + left, order[p]);
        // An entry that is out of range or a repeat is not in the list; it counts as digit 0 and
        // uses up the first unplaced item. The order array itself is not corrected.
        const int32_t k = at == list + left ? 0 : int32_t(at - list);
        digits[p] = k;
        if (left > 0)
            TakeOut(list, left, k);
    }
    int64_t value = 0;
    // Puts the digits together from the highest down, the reverse of Decode. The last digit is
    // left out as it can only be 0. For {1, 2, 0} the digits are 1, 1, 0: first 0 * 2 + 1 = 1,
    // then 1 * 3 + 1 = 4.
    for (int32_t p = n - 2; p >= 0; --p)
        value = value * (n - p) + digits[p];
    index = value;
}

void MOrderState::Move(int32_t from, int32_t to)
{
    {
        StateLock guard(lock);
        const int32_t n = std::clamp(count, int32_t(0), kMaxItems);
        if (from < 0 || to < 0 || from >= n || to >= n || from == to)
            return;
        const int32_t moved = order[from];
        // The items between the two places shift by one to close the gap. Moving 0 to 2 turns {0,
        // 1, 2, 3} into {1, 2, 0, 3}. The other direction copies backward, since the ranges
        // overlap and a forward copy would overwrite entries not yet read.
        if (from < to)
            std::copy(order + from + 1, order + to + 1, order + from);
        else
            std::copy_backward(order + to, order + from, order + from + 1);
        order[to] = moved;
    }
    // Keeps the index in step with the array. Encode takes the lock itself, so the block above has
    // already released it.
    Encode();
}

// --- the control ---

MOrderControl::MOrderControl(MControl* parent, const MString& id, MTypedValue* orderValue)
    : MValueControl(parent, id, nullptr, false), m_orderValue(orderValue)
{
    controlType = kType;
    SetFlag(ShowsHover, true);
}

MOrderControl::~MOrderControl() = default;

void MOrderControl::SetItemCount(int32_t count)
{
    // Decode enters the same lock again while it is held here, so the lock has to be one that a
    // thread can enter twice. Index 0 decodes to the plain order 0, 1, 2 and so on.
    StateLock guard(m_state.lock);
    m_state.count = std::clamp(count, int32_t(0), MOrderState::kMaxItems);
    m_state.index = 0;
    m_state.Decode();
}

MOrderItem& MOrderControl::AddItem(const MCaptionRef& caption, MColor colour)
{
    // The order record has places for kMaxItems only. Adding an item does not change the record's
    // count; SetItemCount does that.
    if (m_items.size() >= size_t(MOrderState::kMaxItems))
        throw MException(MString(), MString("Too many items in the order control."), 0);
    auto item = std::make_unique<MOrderItem>();
    item->caption = caption;
    item->caption.MakePrivate().m_imagePosition = 0;
    item->colour = colour;
    m_items.push_back(std::move(item));
    return *m_items.back();
}

void MOrderControl::AddItem(const MMacroOrderItem& item)
{
    MColor colour = MColor::FromRGBA(0, 0, 0, 255);
    MModuleColor category;
    // An empty colour text means the hue is used. Otherwise a module category name is tried first,
    // and only a text that is no category is read as hex.
    if (item.colour.IsEmpty())
        MColor::FromHSV(colour, uint8_t(item.hue), 128, 128);
    else if (MModuleType::FindCategoryColor(item.colour, category))
        colour = MColor{category.blue, category.green, category.red, category.alpha};
    else
        colour = MColor::FromHex(item.colour);
    AddItem(MCaptionRef(item.caption, 24), colour);
}

void MOrderControl::AddLinkedValue(MParameter* value)
{
    // The place in the list is the item's number, not its position. A null entry is stored too, so
    // that later values still match their items.
    switches.push_back(value);
    if (value)
        value->changeEvent().ConnectOnce(this, &MOrderControl::OnLinkedValueChanged);
}

double MOrderControl::PositionOfIndex(int64_t index)
{
    return std::clamp(double(index) * (1.0 / MOrderState::kIndexScale), 0.0, 1.0);
}

int64_t MOrderControl::IndexOfPosition(double position)
{
    // Written as a negated test so that NaN also gives 0.
    if (!(position > 0))
        return 0;
    // Adding 0.5 rounds to the nearest index, so a position that comes back slightly low from the
    // value does not fall to the index before.
    return int64_t(std::min(position, 1.0) * MOrderState::kIndexScale + 0.5);
}

void MOrderControl::UpdateFromValue()
{
    if (!m_orderValue)
        return;
    m_state.index = IndexOfPosition(m_orderValue->GetNormalized());
    m_state.Decode();
}

void MOrderControl::WriteOrderValue()
{
    if (m_orderValue)
        m_orderValue->SetNormalized(PositionOfIndex(m_state.index));
}

void MOrderControl::MoveItem(int32_t from, int32_t to)
{
    m_state.Move(from, to);
}

void MOrderControl::SelectionWritten(bool notify)
{
    selectionChanged = true;
    RelayoutAfterChange();
    if (notify)
        PostChange();
}

void MOrderControl::PostChange()
{
    changeEvent.Post(nullptr, MEventPayload{nullptr, this});
}

void MOrderControl::SetSelected(int32_t position, bool notify)
{
    const int32_t n = GetItemCount();
    // An empty control keeps selection 0, so 0 does not prove that there is an item.
    position = n == 0 ? 0 : std::clamp(position, int32_t(0), n - 1);
    if (position == *m_selection)
        return;
    *m_selection = position;
    SelectionWritten(notify);
}

void MOrderControl::BindSelection(int32_t* target, bool notify)
{
    // Null goes back to the control's own variable. A bound target is read and written through the
    // pointer from now on, so it must stay alive until another is bound.
    int32_t* next = target ? target : &m_ownSelection;
    if (next == m_selection)
        return;
    m_selection = next;
    const int32_t n = GetItemCount();
    *m_selection = n == 0 ? 0 : std::clamp(*m_selection, int32_t(0), n - 1);
    SelectionWritten(notify);
}

bool MOrderControl::IsItemOn(int32_t position)
{
    if (position < 0 || position >= MOrderState::kMaxItems)
        return false;
    // The switch belongs to the item, so it travels along when the order changes. An item without
    // a linked value counts as on.
    const int32_t item = m_state.order[position];
    if (item < 0 || size_t(item) >= switches.size())
        return true;
    MParameter* p = switches[size_t(item)];
    return !p || p->GetNormalized() >= 0.5;
}

bool MOrderControl::SetItemOn(int32_t position, bool on)
{
    if (position < 0 || position >= MOrderState::kMaxItems)
        return false;
    const int32_t item = m_state.order[position];
    if (item < 0 || size_t(item) >= switches.size())
        return false;
    // True makes the caller report a change, false means nothing was switched. A null entry also
    // returns true.
    MParameter* p = switches[size_t(item)];
    if (!p)
        return true;
    if ((p->GetNormalized() >= 0.5) == on)
        return false;
    p->SetNormalized(on ? 1.0 : 0.0);
    p->Update(false, false, true);
    // The macro controls are refreshed only after the parameter has its new value.
    for (MMultiParameter* macro : macros)
        if (macro)
            macro->UpdateControls();
    return true;
}

// --- layout and painting ---

MSize MOrderControl::GetContentSize()
{
    MStyleBase* style = GetStyleInstance();
    const auto sx = [style](int32_t n) { return style ? style->ScaleX(n) : n; };
    const auto sy = [style](int32_t n) { return style ? style->ScaleY(n) : n; };
    MMeasureDrawer drawer(this);
    int32_t w = 0, h = 0;
    for (auto& item : m_items)
        if (MCaption* c = item->caption.Get())
        {
            int32_t iw = 0, ih = 0;
            c->GetSize(item->caption, drawer, iw, ih);
            w = std::max(w, iw);
            h = std::max(h, ih);
        }
    const int32_t n = GetItemCount();
    if (n == 0)
        return MSize{};
    if (orderFlags & Vertical)
    {
        // Every item gets the size of the largest one. In a row without scaling, 3 items of 50 x
        // 16 need 3 * (50 + 12) + 2 * 8 = 202 by 16 + 12 + 8 = 36.
        const int32_t p = 3 * sy(4), g = sy(8);
        return MSize{w + 3 * sx(4) + sx(8), n * (h + p) + (n - 1) * g};
    }
    const int32_t p = 3 * sx(4), g = sx(8);
    return MSize{n * (w + p) + (n - 1) * g, h + 3 * sy(4) + sy(8)};
}

void MOrderControl::UpdatePosition()
{
    MControl::UpdatePosition();
    Actualise();
}

void MOrderControl::LayOutItems(const MRect& inner)
{
    const int32_t n = std::min(GetItemCount(), MOrderState::kMaxItems);
    if (n <= 0)
        return;
    MStyleBase* style = GetStyleInstance();
    const bool vertical = (orderFlags & Vertical) != 0;
    const int32_t gap = style ? (vertical ? style->ScaleY(itemGap) : style->ScaleX(itemGap)) : itemGap;
    const int32_t length = vertical ? inner.Height() : inner.Width();
    int32_t rest = length - (n - 1) * gap;
    int32_t at = vertical ? inner.top : inner.left;
    for (int32_t p = 0; p < n; ++p)
    {
        // Dividing what is left by the items still to come spreads the rounding, so the items fill
        // the length exactly: 97 over 3 items gives 32, 32 and 33.
        const int32_t t = rest / (n - p);
        rest -= t;
        const int32_t item = m_state.order[p];
        if (item >= 0 && item < GetItemCount())
            m_items[size_t(item)]->rect = vertical ? MRect{inner.left, at, inner.right, at + t - 1}
                                                   : MRect{at, inner.top, at + t - 1, inner.bottom};
        at += t + gap;
    }
}

int32_t MOrderControl::PositionAt(MPoint point)
{
    const MRect inner = GetPaintContentRect();
    if (point.x < inner.left || point.x > inner.right || point.y < inner.top || point.y > inner.bottom)
        return -1;
    const bool vertical = (orderFlags & Vertical) != 0;
    const int32_t n = std::min(GetItemCount(), MOrderState::kMaxItems);
    for (int32_t p = 0; p < n; ++p)
    {
        const int32_t item = m_state.order[p];
        if (item < 0 || item >= GetItemCount())
            continue;
        const MRect& r = m_items[size_t(item)]->rect;
        // Only the coordinate along the row or column is compared; the other was checked against
        // the content above. A point in a gap hits no item and gives -1.
        const int32_t v = vertical ? point.y : point.x;
        if (v >= (vertical ? r.top : r.left) && v <= (vertical ? r.bottom : r.right))
            return p;
    }
    return -1;
}

void MOrderControl::PaintContent(MDrawer& drawer)
{
    if (m_items.empty())
        return;
    // The value may have changed since the last paint, so the order is decoded before the layout
    // that depends on it.
    UpdateFromValue();
    const MRect inner = GetPaintContentRect();
    LayOutItems(inner);
    const int32_t n = std::min(GetItemCount(), MOrderState::kMaxItems);
    const int32_t selected = GetSelected();
    for (int32_t p = 0; p < n; ++p)
    {
        const int32_t item = m_state.order[p];
        // The selected item is left for last, so that it lies over the others while it is dragged.
        if (p != selected && item >= 0 && item < GetItemCount())
            PaintItem(drawer, p, *m_items[size_t(item)], m_items[size_t(item)]->rect, false);
    }
    if (selected < 0 || selected >= n)
        return;
    const int32_t item = m_state.order[selected];
    if (item < 0 || item >= GetItemCount())
        return;
    MRect r = m_items[size_t(item)]->rect;
    if (m_dragEdge >= 0)
    {
        // The dragged item follows the pointer, kept inside the content.
        const bool vertical = (orderFlags & Vertical) != 0;
        const int32_t size = vertical ? r.Height() : r.Width();
        const int32_t lo = vertical ? inner.top : inner.left, hi = vertical ? inner.bottom : inner.right;
        const int32_t edge = std::max(lo, std::min(m_dragEdge, hi - size + 1));
        if (vertical)
            r = MRect{r.left, edge, r.right, edge + size - 1};
        else
            r = MRect{edge, r.top, edge + size - 1, r.bottom};
    }
    PaintItem(drawer, selected, *m_items[size_t(item)], r, true);
}

void MOrderControl::PaintItem(MDrawer& drawer, int32_t position, MOrderItem& item, const MRect& rect,
                              bool selected)
{
    const bool on = IsItemOn(position);
    MColor c = item.colour;
    // A grey item colour stands for no colour of its own and is replaced by the style's.
    if (c.r == c.g && c.g == c.b)
        if (MStyleBase* style = GetStyleInstance())
            c = style->GetColor(1, this, GetVisualState());
    // An item that is off keeps about a third of its alpha: 255 becomes (255 * 80 + 80) / 256 =
    // 80. The fill then scales this by the background alpha, and a full 255 yields exactly that
    // alpha.
    const int32_t a = on ? c.a : (c.a * 80 + 80) / 256;
    const int32_t b = selected ? selectedBackgroundAlpha : backgroundAlpha;
    MColor fill = c;
    fill.a = uint8_t(((a + 1) * b) / 256);
    drawer.FillRectangle(rect, fill, int32_t(MBlendMode::AlphaBlend));
    if (selected && (orderFlags & OutlineSelected))
    {
        uint8_t h, s, v;
        MColor::ToHSV(c, h, s, v);
        MColor outline = c;
        // Dark colours get a lighter outline and light ones a darker one. Splitting at 128 keeps
        // the result within a byte: 127 gives 187, 128 gives 68.
        MColor::FromHSV(outline, h, s, uint8_t(v < 128 ? v + 60 : v - 60));
        outline.a = c.a;
        drawer.Rectangle(rect, outline, int32_t(MBlendMode::AlphaBlend));
    }
    MCaption& caption = item.caption.MakePrivate();
    caption.m_textAlpha = on ? 255 : 80;
    caption.m_imageAlpha = on ? 255 : 80;
    caption.Paint(item.caption, drawer, rect, nullptr, 255);
}

// --- input ---

int32_t MOrderControl::OnEvent(MInputEvent& event)
{
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    const bool vertical = (orderFlags & Vertical) != 0;
    // The position must come from PositionAt, which returns only positions with an existing item,
    // as the item is looked up here without a check.
    const auto press = [&](int32_t position) {
        SetSelected(position, true);
        if (m_dragEdge < 0)
        {
            const int32_t item = m_state.order[position];
            const MRect& r = m_items[size_t(item)]->rect;
            m_dragEdge = vertical ? r.top : r.left;
            // Remembers where the item was gripped, so it does not jump to the pointer. An item
            // starting at 40 and pressed at 50 has offset -10; with the pointer at 70 its edge is
            // 60.
            m_dragOffset = m_dragEdge - (vertical ? p.y : p.x);
        }
    };
    switch (event.type)
    {
    case MInputEvent::LeftDown: {
        const int32_t at = PositionAt(p);
        if (at < 0)
            break;
        press(at);
        return 1;
    }
    case MInputEvent::Move:
        if (m_dragEdge >= 0 && Is(LeftPressed))
        {
            m_dragEdge = (vertical ? p.y : p.x) + m_dragOffset;
            const int32_t at = PositionAt(p);
            const int32_t from = GetSelected();
            if (at >= 0 && at != from)
            {
                // The selection follows the moved item to its new position, so the drag goes on
                // with the same item.
                MoveItem(from, at);
                *m_selection = at;
                selectionChanged = true;
                // Has to be done before the next paint, which decodes the order from the value
                // again and would otherwise undo the move.
                WriteOrderValue();
                MEventPayload payload{nullptr, this};
                orderChangedEvent.ExecuteImmediately(&payload);
            }
            Invalidate();
            return 1;
        }
        break;
    case MInputEvent::LeftUp:
        m_dragEdge = -1;
        m_dragOffset = 0;
        Invalidate();
        break;
    case MInputEvent::LeftDoubleClick: {
        const int32_t at = PositionAt(p);
        if (at < 0)
            break;
        // A double click on an item without a linked value switches nothing and acts as a press.
        if (SetItemOn(at, !IsItemOn(at)))
        {
            m_dragEdge = -1;
            m_dragOffset = 0;
            PostChange();
            Invalidate();
        }
        else
            press(at);
        return 1;
    }
    case MInputEvent::KeyDown:
    case MInputEvent::KeyUp: {
        int32_t next = 0;
        if (!SelectionKey(event, GetSelected(), std::min(GetItemCount(), MOrderState::kMaxItems), next))
            break;
        // A key that SelectionKey takes is consumed even if the selection stays the same.
        if (next != GetSelected())
            SetSelected(next, true);
        return 1;
    }
    default:
        break;
    }
    return MValueControl::OnEvent(event);
}

int32_t MOrderControl::GetCursor(MPoint, MCursorImage**)
{
    return CursorArrow;
}
