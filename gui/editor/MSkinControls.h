#pragma once

// The image-based controls of the product's editor as the builder makes them when no richer
// image control is registered: a strip of frames (knob positions, switch states, meter
// segments) drawn for the value, scaled by the editor's placement scale. One class, one kind
// per use:
//   Knob    vertical drag, wheel, stepped macros snap; the gestures of every knob, through
//           the one knob handler (MKnobGesture): Ctrl or the middle button fine, Shift+click
//           or double click the value as text, Ctrl+right click the default
//   Switch  a click flips between the first and last frame (a trigger fires)
// A knob or switch of a macro is bound to the macro's parameter (MParameterBinding, as the
// image controls are): the binding tells the host and undo of each edit and repaints the
// control when the parameter changes elsewhere. A meter reads its macro's level, which the
// editor's timer polls.
//   Button  a click raises clickEvent; the frame shows `state`
//   Meter   mouse-transparent; with "autofillerx" the strip's frames are segments lit in turn
//   Text    a text drawn in the item's font and colour (the preset name)

#include "core/events/MEvent.h"
#include "graphics/raster/MColor.h"
#include "graphics/text/MFont.h"
#include "gui/controls/values/MKnobGesture.h"
#include "gui/controls/values/MValueControl.h"

#include <cstdint>
#include <memory>

class MEditDialog;
class MImageEntry;
class MMultiParameter;
class MTypedValue;
class MParameter;
class MXMLItem;
template <class T> class MStringHashMap;
class MRegistryObject;

// The value entry of every knob that shows a macro (the strip knob here, the image knobs through
// the editor's services): the entry of the row's value, and where that value brings no panel of
// its own, the panel the macro's display text asks for (MMultiParameter::GetValueHelper): a
// macro's row holds a plain 0..1 value whose text ("250 ms") says more.
MEditDialog* MOpenMacroValueEntry(MControl* owner, const MString& title, const MString& text,
                                  MTypedValue* value, MMultiParameter* macro);

class MSkinControl : public MValueControl, private MKnobGesture::Target
{
public:
    enum Kind : uint8_t
    {
        Knob,
        Switch,
        Button,
        Meter,
        Text,
    };
    // Pixels of vertical drag for the whole range at placement scale 1 (200 at the editor's natural size).
    static constexpr int32_t kDragRange = 400;

    MSkinControl(MControl* parent, const MString& id, Kind kind);

    // The look keys: "image" (a registered image; required for every kind but Text), "count"
    // (frames; default: square frames), "vertical" (default 1), "autofillerx"; for Text
    // "font", "fontheight", "fontbold", "color". Throws "Image {0} is not available." for an
    // image that is not registered.
    void ReadLook(MXMLItem& item, MStringHashMap<MRegistryObject>& images);
    // The size of one frame in reference pixels (the strip's width with "autofillerx").
    MSize GetNaturalSize() const { return m_natural; }

    Kind GetKind() const { return m_kind; }
    int32_t GetFrameCount() const { return m_frames; }
    // The frame shown for the value (0..1).
    int32_t FrameFor(double value) const;
    // The value shown: the meter's level, the bound parameter's value, else `state`.
    double GetShownValue() const;
    // Binds a knob, switch or meter to its macro: a knob or switch edits the parameter (the
    // macro's host row, or its own value) through a binding; a meter shows the macro's level.
    void Bind(MMultiParameter* macro, MParameter* target);
    MParameter* GetParameter() const { return m_parameter; }

    void PaintContent(MDrawer& drawer) override;
    // A meter repaints only when its picture changes: the cells between the old and the new
    // level with "autofillerx", the control when the frame changes otherwise.
    bool InvalidateValue() override;
    int32_t OnEvent(MInputEvent& event) override;
    ~MSkinControl() override;

    // The value entry of a bound knob ("Enter new value : " and the parameter's name, its
    // text); the confirmed text is one edit of the parameter. Nothing unbound.
    void EnterValueAsText();
    MControl* GetTextEntry() const { return m_textEntry; }
    // The open entry follows the parameter moved meanwhile.
    void Actualise() override;

    double state = 0.0;           // unbound controls (command switches)
    double* stateValue = &state;  // where an unbound control keeps its value (a lock's shared flag)
    double scale[2] = {1.0, 1.0}; // the placement scale the editor writes
    bool trigger = false;         // a trigger switch fires instead of flipping
    MString text;
    MBareEvent clickEvent;

private:
    void PaintStrip(MDrawer& drawer, double value);
    void PaintSegments(MDrawer& drawer, double value);
    // Lit cells of a meter with "autofillerx" for the value, and the last column they cover.
    int32_t CellsFor(double value) const;
    int32_t CellsRight(int32_t cells) const;
    void SetFromDrag(int32_t y, bool fine);
    // A whole edit of the shown value: the bound parameter's (the binding tells the host), else
    // the state.
    void SetShownValue(double value);
    // A knob's mouse gestures, through the one knob handler: the drag sets the value from the
    // press by the distance moved (kDragRange per range, ten times that fine).
    bool KnobDragging() const override { return m_dragging; }
    bool KnobAsksText(const MInputEvent& event, MPoint p) override;
    bool KnobHasText() const override { return true; }
    void KnobDragBegin(const MInputEvent& event, MPoint p, bool fine) override;
    void KnobDragStep(const MInputEvent& event, MPoint p, bool fine) override;
    void KnobDragEnd(const MInputEvent& event, MPoint p) override;
    void KnobEnterText(MPoint) override { EnterValueAsText(); }
    bool KnobWheel(const MInputEvent& event, MPoint p, bool fine) override;
    bool KnobReset(const MInputEvent& event, MPoint p) override;
    void OnTextEntered(MTextEventPayload* payload);
    void OnEntryDestroyed(MEventPayload* payload);
    void OnEntryClosed(MEventPayload* payload);
    void ReplaceEntry(MControl* entry);

    Kind m_kind;
    MImageEntry* m_image = nullptr;
    int32_t m_frames = 1;
    bool m_vertical = true;
    bool m_fillX = false;
    MSize m_natural;
    int32_t m_paintedStep = -1; // the cells or frame the last paint showed; -1 before it
    MColor m_textColour = MColor::FromRGBA(238, 238, 238, 255);
    double m_fontHeight = 24.0;
    bool m_fontBold = false;
    MString m_fontFamily;
    std::unique_ptr<MFont> m_font;
    double m_fontPixels = 0.0; // the pixel height m_font was made at
    // The drag in progress.
    int32_t m_dragY = 0;
    double m_dragValue = 0.0;
    bool m_dragging = false;
    MKnobGesture m_gesture;
    MControl* m_textEntry = nullptr; // owned; a top-level window that may also go first
    MString m_entryText;             // what it was given to show
    MMultiParameter* m_macro = nullptr;
    MParameter* m_parameter = nullptr;
};
