#include "gui/controls/image/MImageXYPad.h"

#include "gui/controls/image/MImageEdit.h"
#include "gui/styles/image/MTextStyle.h"
#include "params/MParameter.h"

MImageXYPad::MImageXYPad(MControl* parent, const MString& id, MTypedValue* x, MTypedValue* y)
    : MXYPad(parent, id, MString(), nullptr, MString(), nullptr, false, false, 4)
{
    controlType = MControl::TypeNoBackground;
    SetFlag(ShowsHover, true);
    // Bound only now that the pad keeps its order: a value control given both values at
    // construction treats them as an interval and swaps them when X lies above Y.
    SetValue(x, false);
    SetTopValue(y, false);
}

void MImageXYPad::SetItemCount(int32_t n)
{
    if (n != 4)
        SetPointCount(n);
}

void MImageXYPad::ReadLook(MXMLItem& item, MImageSource source)
{
    MSize read = size;
    bool circle = (modeFlags & CircleMode) != 0;
    look.Read(item, source, read, circle);
    modeFlags = uint8_t(circle ? modeFlags | CircleMode : modeFlags & ~CircleMode);
    SetSize(read.width, read.height);
    // Input before the first paint already keeps the handle inside.
    look.UpdateHalfExtent(scale.x, scale.y);
}

bool MImageXYPad::PaintLook(MDrawer&)
{
    return true;
}

MRect MImageXYPad::GetPadRect()
{
    return look.InsetPadArea(MXYPad::GetPadRect());
}

int32_t MImageXYPad::ScaleLength(int32_t n)
{
    return MNearest(n * scale.x);
}

void MImageXYPad::PaintContent(MDrawer& drawer)
{
    MImageXYPadLook::State s;
    s.size = GetEffectiveSize();
    s.enabled = IsEnabledInTree();
    s.scaleX = scale.x;
    s.scaleY = scale.y;
    look.PaintBackground(drawer, s);
    look.UpdateHalfExtent(scale.x, scale.y);
    if ((modeFlags & CircleMode) && look.paintLines)
        Paint(drawer, look.lineColor, look.coloredLines != 0, false);
    look.PaintHandle(drawer, s, GetValues());
}

void MImageXYPad::SetParameters(MParameter* x, MParameter* y)
{
    parameterX = x;
    parameterY = y;
    changeEvent.Connect(this, &MImageXYPad::OnChange);
    gestureEvent.Connect(this, &MImageXYPad::OnGesture);
}

void MImageXYPad::OnGesture(MValueEventPayload* payload)
{
    for (MParameter* p : {parameterX, parameterY})
        if (payload->value == GestureBegin)
            MImageEdit::Begin(p);
        else
            MImageEdit::End(p);
}

void MImageXYPad::OnChange(MEventPayload*)
{
    // An edit outside a drag (wheel, keys, the default) gets a gesture of its own.
    const bool single = !IsInGesture();
    for (MParameter* p : {parameterX, parameterY})
    {
        if (!p)
            continue;
        if (single)
            MImageEdit::Begin(p);
        p->Update(true, false, true);
        if (single)
            MImageEdit::End(p);
    }
}
