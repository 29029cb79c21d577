/*
 * Turns mouse events into calls on a Target, which holds the value and says whether a drag is
 * running. Between events only two flags are kept here: a press that waits for its release to open
 * the text entry, and a middle-button drag. A new press ends the running drag first, so drags do
 * not nest.
 */
#include "gui/controls/values/MKnobGesture.h"

#include "gui/controls/values/MValueGestures.h"
#include "windowing/framework/MInputEvent.h"

void MKnobGesture::EndDrag(const MInputEvent& event, MPoint p, Target& target)
{
    if (target.KnobDragging())
        target.KnobDragEnd(event, p);
    // Cleared even when no drag runs, so that the next left drag is not taken for a middle one and
    // made fine.
    m_middle = false;
}

void MKnobGesture::Press(MInputEvent& event, MPoint p, Target& target)
{
    EndDrag(event, p, target);
    m_textPending = target.KnobAsksText(event, p);
    if (!m_textPending)
        target.KnobDragBegin(event, p, MValueGestures::IsFine(event));
}

int32_t MKnobGesture::OnEvent(MInputEvent& event, MPoint p, Target& target)
{
    switch (event.type)
    {
    case MInputEvent::LeftDown:
        Press(event, p, target);
        return 1;
    case MInputEvent::MiddleDown:
        EndDrag(event, p, target);
        m_textPending = false;
        target.KnobDragBegin(event, p, true);
        // Has to follow EndDrag, which clears the flag.
        m_middle = true;
        return 1;
    case MInputEvent::Move:
        if (!target.KnobDragging())
            return 0;
        target.KnobDragStep(event, p, m_middle || MValueGestures::IsFine(event));
        return 1;
    case MInputEvent::LeftUp:
    case MInputEvent::MiddleUp:
        if (target.KnobDragging())
        {
            EndDrag(event, p, target);
            return 1;
        }
        // A press that asked for text began no drag, so its release gets past the test above and
        // opens the entry here.
        if (event.type == MInputEvent::LeftUp && m_textPending)
        {
            m_textPending = false;
            target.KnobEnterText(p);
            return 1;
        }
        return 0;
    case MInputEvent::LeftDoubleClick:
        if (!target.KnobHasText())
        {
            Press(event, p, target);
            return 1;
        }
        EndDrag(event, p, target);
        m_textPending = false;
        target.KnobEnterText(p);
        return 1;
    case MInputEvent::RightDown:
    case MInputEvent::RightDoubleClick:
        EndDrag(event, p, target);
        // A right press also cancels a waiting text entry.
        m_textPending = false;
        return 0;
    case MInputEvent::RightUp:
        EndDrag(event, p, target);
        return MValueGestures::IsFine(event) && target.KnobReset(event, p) ? 1 : 0;
    case MInputEvent::Wheel:
        return target.KnobWheel(event, p, MValueGestures::IsFine(event)) ? 1 : 0;
    case MInputEvent::FocusLost:
    case MInputEvent::CaptureLost:
        EndDrag(event, p, target);
        m_textPending = false;
        return 0;
    default:
        return 0;
    }
}
