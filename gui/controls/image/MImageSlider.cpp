/*
 * Paints a slider and locates its handle from the bound value, while dragging itself is left to
 * the base class. ReadLook settles the size and the drag direction.
 */
#include "gui/controls/image/MImageSlider.h"

#include "params/values/MValue.h"

MImageSlider::MImageSlider(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue)
    : MDragValueControl(parent, id, value, ownsValue)
{
    controlType = MControl::TypeNoBackground;
    SetFlag(ShowsHover, true);
    dragState |= HalfSpeed;
}

void MImageSlider::ReadLook(MXMLItem& item, MImageSource source)
{
    MSize read = size;
    bool horizontal = false;
    look.Read(item, source, read, horizontal);
    SetSize(read.width, read.height);
    // Only the direction bit changes, so HalfSpeed from the constructor survives the reading.
    dragState = uint8_t(horizontal ? dragState | HorizontalDrag : dragState & ~HorizontalDrag);
}

MRectF MImageSlider::GetHandleRect()
{
    const MTypedValue* value = GetValue();
    // Takes the same quantised value, size and zoom as PaintLook, so the rectangle matches the
    // painted handle; no value counts as 0.
    return look.GetHandleRect(value ? value->GetNormalizedQuantized() : 0.0, GetEffectiveSize(), scale.x,
                              scale.y);
}

bool MImageSlider::PaintLook(MDrawer& drawer)
{
    MImageSliderLook::State s;
    s.size = GetEffectiveSize();
    const MTypedValue* value = GetValue();
    s.hasValue = value != nullptr;
    if (value)
    {
        s.value = value->GetNormalizedQuantized();
        s.centre = value->GetCentreNormalized();
    }
    s.enabled = IsEnabledInTree();
    s.visible = IsVisibleInTree();
    s.scaleX = scale.x;
    s.scaleY = scale.y;
    look.Paint(drawer, s);
    return false;
}
