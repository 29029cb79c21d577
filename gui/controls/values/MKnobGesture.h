#pragma once

// The one mouse-gesture handler of every knob kind (the drag value controls, the trackers, the
// XY pads and the editor's image-strip knobs). It decides which gesture an event is, the same
// on every kind (MValueGestures says what the modifiers mean), and keeps the parts of a drag
// that every kind shares; the control says what each gesture does to its value:
//   left press            a drag begins, or, where the press asks for the text entry (Shift,
//                         a text area), nothing until the release opens the entry
//   middle press          a fine drag begins
//   move while dragging   a drag step, fine with Ctrl or in a middle-button drag
//   left or middle release, focus lost, pointer left, capture lost   the drag ends
//   left double click     the drag ends; the text entry, where the kind has one, else a press
//   wheel                 a wheel step (fine with Ctrl; the kind may leave modified wheels)
//   Ctrl + right release  back to the default value
// A control handles what only it has (Alt taps, click menus, keys, right-button drags of a top
// value) before it hands an event here; an event the handler leaves (0) goes on to the
// control's base.

#include "graphics/raster/MRect.h"

#include <cstdint>

struct MInputEvent;

class MKnobGesture
{
public:
    // What a knob kind does for each gesture. p is in the control's coordinates.
    class Target
    {
    public:
        virtual bool KnobDragging() const = 0;
        // Whether a left press or release at p asks for the text entry.
        virtual bool KnobAsksText(const MInputEvent& event, MPoint p) = 0;
        // Whether a double click opens the text entry (else it presses).
        virtual bool KnobHasText() const = 0;
        virtual void KnobDragBegin(const MInputEvent& event, MPoint p, bool fine) = 0;
        virtual void KnobDragStep(const MInputEvent& event, MPoint p, bool fine) = 0;
        // event: the release or the event that ended the drag.
        virtual void KnobDragEnd(const MInputEvent& event, MPoint p) = 0;
        virtual void KnobEnterText(MPoint p) = 0;
        // False: not taken.
        virtual bool KnobWheel(const MInputEvent& event, MPoint p, bool fine) = 0;
        // A Ctrl + right release; false: not taken.
        virtual bool KnobReset(const MInputEvent& event, MPoint p) = 0;

    protected:
        ~Target() = default;
    };

    // 1: the gesture was taken; 0: the event goes on.
    int32_t OnEvent(MInputEvent& event, MPoint p, Target& target);
    // Ends a running drag (its gesture too).
    void EndDrag(const MInputEvent& event, MPoint p, Target& target);
    bool IsMiddleDrag() const { return m_middle; }

private:
    void Press(MInputEvent& event, MPoint p, Target& target);
    bool m_textPending = false; // a press asked for the text entry: the release opens it
    bool m_middle = false;      // the running drag is a middle-button one
};
