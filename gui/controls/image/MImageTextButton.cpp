/*
 * Paints a two-state button and reports its clicks. OnEvent swallows the press, and the release
 * calls OnClick, which posts the point; the value is not written here, so a listener or a derived
 * class has to act on the click. PaintLook chooses picture, text and colour by the value, or hands
 * over to the knob's painting when offText is empty.
 */
#include "gui/controls/image/MImageTextButton.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/styles/MStyleKeys.h"
#include "params/values/MValue.h"
#include "windowing/framework/MInputEvent.h"

MImageTextButton::MImageTextButton(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue)
    : MImageKnob(parent, id, value, ownsValue)
{
    // A strip without "count" or "height" is read as two frames.
    look.squareFrames = 0;
}

void MImageTextButton::ReadLook(MXMLItem& item, MImageSource source)
{
    MImageKnob::ReadLook(item, source);
    // Runs after the knob's reader, because it needs the loaded strip. A strip 80 pixels high
    // without "height" gives frames of 40; the width stays as read.
    if (MImageLook::HasImages(look.strip))
    {
        look.frameHeight = MStyleKeys::Int(item, "height", MImageLook::BaseSize(look.strip).height / 2);
        SetSize(size.width, look.frameHeight);
    }
}

int32_t MImageTextButton::OnEvent(MInputEvent& event)
{
    // Neither dragging, the wheel nor the keys of the knob: a button.
    if (event.type == MInputEvent::LeftDown)
        return 1;
    if (event.type == MInputEvent::LeftUp)
    {
        OnClick(MPoint{event.x - windowPosition.x, event.y - windowPosition.y});
        return 1;
    }
    return MControl::OnEvent(event);
}

int32_t MImageTextButton::GetCursor(MPoint, MCursorImage**)
{
    return CursorLink;
}

void MImageTextButton::OnClick(MPoint point)
{
    MTwoValueEventPayload payload;
    payload.sender = this;
    payload.value1 = point.x;
    payload.value2 = point.y;
    clickedEvent.Post(nullptr, payload);
}

bool MImageTextButton::PaintLook(MDrawer& drawer)
{
    if (offText.IsEmpty())
        return MImageKnob::PaintLook(drawer);
    const MSize s = GetEffectiveSize();
    const MTypedValue* value = GetValue();
    const double v = value && !pressedState              ? value->GetNormalizedQuantized()
                     : (GetVisualState() & StatePressed) ? 1.0
                                                         : 0.0;
    // The pressed state used in place of a value gives 1.0 or 0.0, so one threshold serves both
    // cases; exactly 0.5 already counts as on.
    const bool on = v >= 0.5;
    const bool enabled = IsEnabledInTree();
    MImageSet& picture = on ? onImage : offImage;
    if (MImageLook::HasImages(picture))
    {
        // Disabled: the knob's disabled strip opaque when it has images, else the state's
        // picture faded.
        const bool disabledStrip = !enabled && MImageLook::HasImages(look.stripDisabled);
        MImageSet& set = disabledStrip ? look.stripDisabled : picture;
        const uint8_t factor = enabled || disabledStrip ? 255 : look.text.disabledAlpha;
        MImageLook::Paint(drawer, set, MRect{0, 0, s.width - 1, s.height - 1}, MPoint{corner, corner},
                          resize * scale.x, s.width, factor);
    }
    // The font has to be brought to the current zoom before the text is drawn with it below.
    look.text.UpdateFont(scale.x, scale.y);
    MColor colour = on ? onColor : look.text.color;
    if (!enabled)
        colour.a = MScaleAlpha(colour.a, look.text.disabledAlpha);
    // An empty onText falls back to offText, so a button may carry one text for both states and
    // still change its colour.
    drawer.AlignedTextOut(&look.text.font, look.text.GetTextRect(s, scale.x, scale.y),
                          on && !onText.IsEmpty() ? onText : offText, look.text.layout, colour,
                          int32_t(MBlendMode::AlphaBlend));
    return false;
}
