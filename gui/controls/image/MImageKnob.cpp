/*
 * Shows a value through the skin's knob look and lets the base class handle dragging. PaintLook
 * and InvalidateValue both build their state in LookState, so the area painted and the area
 * compared later follow the same rules. Knobs can be chained by Follow: repaints run forward along
 * the chain, and a knob also counts as dragged while the one before it is.
 */
#include "gui/controls/image/MImageKnob.h"

#include "gui/controls/values/MParameterBinding.h"
#include "params/MParameter.h"
#include "params/values/MValue.h"

MImageKnob::MImageKnob(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue)
    : MDragValueControl(parent, id, value, ownsValue)
{
    controlType = MControl::TypeNoBackground;
    SetFlag(ShowsHover, true);
}

void MImageKnob::Invalidate()
{
    // A chain of followers repaints once even if someone links it into a ring.
    if (m_invalidating)
        return;
    m_invalidating = true;
    MDragValueControl::Invalidate();
    if (nextControl)
        nextControl->Invalidate();
    m_invalidating = false;
}

void MImageKnob::EndDrag(const MInputEvent* event)
{
    // Units shown only while dragging vanish from this knob and its follower.
    if (IsDragging())
        GetWindowControl()->Invalidate();
    // Comes last because the check above needs the drag to be still running.
    MDragValueControl::EndDrag(event);
}

void MImageKnob::ReadLook(MXMLItem& item, MImageSource source)
{
    MSize read = size;
    bool horizontal = false;
    try
    {
        look.Read(item, source, read, horizontal);
    }
    catch (...)
    {
        // Whatever size was read before the failure is still applied; the error then goes on to
        // the caller.
        SetSize(read.width, read.height);
        throw;
    }
    SetSize(read.width, read.height);
    // Sets or clears this one bit and leaves the other drag flags alone.
    dragState = uint8_t(horizontal ? dragState | HorizontalDrag : dragState & ~HorizontalDrag);
}

void MImageKnob::SetParameter(MParameter* p)
{
    parameter = p;
    if (p)
        MParameterBinding::Attach(this, p);
}

MCaptionRef MImageKnob::GetLabel()
{
    if (!parameter)
        return MDragValueControl::GetLabel();
    return MCaptionRef(parameter->GetName(false), 24);
}

// Links both ways: nextControl passes repaints on, previousControl lets LookState see the other
// knob's drag.
void MImageKnob::Follow(MImageKnob* previous)
{
    previousControl = previous;
    if (previous)
        previous->nextControl = this;
}

MImageKnobLook::State MImageKnob::LookState()
{
    MImageKnobLook::State s;
    s.size = GetEffectiveSize();
    const MTypedValue* value = GetValue();
    if (value && !pressedState)
    {
        s.value = value->GetNormalizedQuantized();
        s.centre = value->GetCentreNormalized();
    }
    else
    {
        // With pressedState set, or with no value, the look shows only pressed or not: a value at
        // 0.3 is drawn as 1.0 or 0.0.
        s.value = (GetVisualState() & StatePressed) ? 1.0 : 0.0;
        s.centre = value ? value->GetCentreNormalized() : 0.0;
    }
    s.enabled = IsEnabledInTree();
    s.visible = IsVisibleInTree();
    s.dragging = IsDragging() || (previousControl && previousControl->IsDragging());
    if (look.unitsInside)
        s.unitsText = parameter ? parameter->GetValueText() : value ? value->ValueToText() : MString();
    s.scaleX = scale.x;
    s.scaleY = scale.y;
    return s;
}

bool MImageKnob::PaintLook(MDrawer& drawer)
{
    const MImageKnobLook::State s = LookState();
    if (look.ShowsValueOnlyByFiller())
    {
        // Remembers the filler area as now painted, for InvalidateValue to compare with; no filler
        // is kept as an empty rectangle.
        if (!look.FillerArea(s.value, s.size, s.scaleX, s.scaleY, m_paintedFiller))
            m_paintedFiller = MRect{};
        m_fillerPainted = true;
    }
    return look.Paint(drawer, s);
}

bool MImageKnob::InvalidateValue()
{
    // The partial repaint needs a filler painted before, a look in which nothing else shows the
    // value, and no follower, since a follower has to be repainted as well.
    if (!m_fillerPainted || !look.ShowsValueOnlyByFiller() || nextControl)
        return MDragValueControl::InvalidateValue();
    const MImageKnobLook::State s = LookState();
    MRect shown;
    if (!look.FillerArea(s.value, s.size, s.scaleX, s.scaleY, shown))
        shown = MRect{};
    // Compares with what was last painted, not with the last value, so several changes between two
    // paints still add up correctly. If the filler area does not change, nothing is repainted and
    // false is returned.
    const MRect changed = MImageKnobLook::FillerChange(m_paintedFiller, shown);
    if (changed.IsEmpty())
        return false;
    InvalidateRect(changed);
    return true;
}
