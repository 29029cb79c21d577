/*
 * Ties the reordering done by the base order control to edit gestures of a parameter. OnEvent lets
 * the base work first, then opens an edit on a consumed press and closes it when the drag ends;
 * order changes in between reach the parameter through OnOrderChanged. m_editing keeps Begin and
 * End paired, so the parameter field must not be exchanged during a drag.
 */
#include "gui/controls/image/MImageOrderControl.h"

#include "gui/controls/image/MImageEdit.h"
#include "params/MParameter.h"
#include "windowing/framework/MInputEvent.h"

MImageOrderControl::MImageOrderControl(MControl* parent, const MString& id, MTypedValue* value,
                                       MParameter* target)
    : MOrderControl(parent, id, value), parameter(target)
{
    controlType = MControl::TypeNoBackground;
    orderChangedEvent.Connect(this, &MImageOrderControl::OnOrderChanged);
}

MImageOrderControl::~MImageOrderControl()
{
    // A control destroyed in mid-drag still closes its edit, or the Begin would stay without its
    // End.
    EndEdit();
}

void MImageOrderControl::ReadLook(MXMLItem& item, MImageSource source)
{
    look.ReadKeys(item, source);
    orderFlags = uint8_t(look.vertical ? orderFlags | Vertical : orderFlags & ~Vertical);
    SetSize(look.size.width, look.size.height);
    backgroundAlpha = uint8_t(look.itemAlpha);
    selectedBackgroundAlpha = uint8_t(look.itemAlphaDragged);
    // Strip frames are laid edge to edge; only the drawn boxes keep a gap.
    if (MImageLook::HasImages(look.image))
        itemGap = 0;
    if (GetItemCount() > 0)
        return;
    const std::vector<MImageOrderLook::Entry> entries = look.ReadItems(item);
    for (const MImageOrderLook::Entry& e : entries)
        AddItem(MCaptionRef(e.text, 24), e.colour);
    SetItemCount(int32_t(entries.size()));
    UpdateFromValue();
}

bool MImageOrderControl::PaintLook(MDrawer&)
{
    if (!MImageLook::HasImages(look.image))
        look.text.UpdateFont(scale.x, scale.y);
    return true;
}

void MImageOrderControl::PaintItem(MDrawer& drawer, int32_t position, MOrderItem& item, const MRect& rect,
                                   bool selected)
{
    MImageOrderLook::ItemState s;
    s.rect = rect;
    // position is the place in the control, index the item shown there: with the order 2, 0, 1,
    // place 0 paints item 2. A position outside the array falls back to index 0.
    s.index = position >= 0 && position < MOrderState::kMaxItems ? GetState().order[position] : 0;
    s.count = GetItemCount();
    s.caption = item.caption.GetText();
    s.colour = item.colour;
    s.active = IsItemOn(position);
    s.itemAlpha = selected ? selectedBackgroundAlpha : backgroundAlpha;
    s.enabled = IsEnabledInTree();
    s.scaleX = scale.x;
    s.scaleY = scale.y;
    look.PaintItem(drawer, s);
}

int32_t MImageOrderControl::OnEvent(MInputEvent& event)
{
    // The base goes first so that a change of order it makes on the release is still sent inside
    // the open edit.
    const int32_t result = MOrderControl::OnEvent(event);
    switch (event.type)
    {
    case MInputEvent::LeftDown:
        // A press on an item starts the drag that may reorder: one gesture for the host.
        if (result && parameter && !m_editing)
        {
            m_editing = true;
            MImageEdit::Begin(parameter);
        }
        break;
    case MInputEvent::LeftUp:
    case MInputEvent::CaptureLost:
    case MInputEvent::FocusLost:
        EndEdit();
        break;
    default:
        break;
    }
    return result;
}

void MImageOrderControl::OnOrderChanged(MEventPayload*)
{
    // The base wrote the order into the parameter's value: apply and send it.
    if (parameter)
        parameter->Update(true, false, true);
}

void MImageOrderControl::EndEdit()
{
    if (!m_editing)
        return;
    m_editing = false;
    MImageEdit::End(parameter);
}
