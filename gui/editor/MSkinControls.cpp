/*
 * Draws and drives the image-based and text controls of the editor's skin: knobs, switches, meters
 * and labels. ReadLook takes the appearance from a definition item, and Bind connects the control
 * to a parameter and optionally a macro. From then on input goes through SetShownValue and
 * painting reads GetShownValue, so the two share one normalised range of 0 to 1. Painting also
 * records the step it drew, which lets a meter skip repaints that would change nothing. A knob can
 * open a text entry, which the control owns and deletes.
 */
#include "gui/editor/MSkinControls.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/images/MImageRegistry.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/text/MTextLayout.h"
#include "gui/controls/values/MParameterBinding.h"
#include "gui/controls/values/MValueGestures.h"
#include "gui/editor/MEditorKeys.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/dialogs/MEntryPanels.h"
#include "gui/elements/dialogs/MValueEntry.h"
#include "modular/macros/MMultiParameter.h"
#include "params/MParameter.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);
} // namespace

MSkinControl::MSkinControl(MControl* parent, const MString& id, Kind kind)
    : MValueControl(parent, id, nullptr, false), m_kind(kind)
{
    SetFlag(FixedSize, true);
    // These kinds let the mouse through to whatever lies beneath. OnEvent tests the flag as well,
    // so a text meant to be clicked needs both a click handler and this flag cleared.
    if (kind == Meter || kind == Text)
        SetFlag(InputTransparent, true);
}

MSkinControl::~MSkinControl()
{
    ReplaceEntry(nullptr);
}

// The single place where ownership of the text entry changes hands; null simply drops the current
// one. The old entry's events are disconnected before it is deleted, so its destruction does not
// call back into this control, by then already pointing at the new entry.
void MSkinControl::ReplaceEntry(MControl* entry)
{
    MControl* old = m_textEntry;
    m_textEntry = entry;
    if (entry)
    {
        entry->destroyEvent.Connect(this, &MSkinControl::OnEntryDestroyed);
        entry->closedEvent.Connect(this, &MSkinControl::OnEntryClosed);
    }
    if (old)
    {
        old->destroyEvent.DisconnectTarget(this);
        old->closedEvent.DisconnectTarget(this);
        delete old;
    }
}

void MSkinControl::OnEntryClosed(MEventPayload* payload)
{
    // A closed entry is done (its text, if any, was taken): its window goes with it rather than
    // staying behind unmapped until the next entry.
    if (payload && payload->sender == m_textEntry)
        ReplaceEntry(nullptr);
}

void MSkinControl::OnEntryDestroyed(MEventPayload* payload)
{
    // The entry can also be destroyed from elsewhere. Forgetting the pointer here prevents a
    // second delete; the sender test keeps an older entry from clearing a newer one.
    if (payload && payload->sender == m_textEntry)
        m_textEntry = nullptr;
}

void MSkinControl::Bind(MMultiParameter* macro, MParameter* target)
{
    m_macro = macro;
    // A meter keeps only the macro and leaves m_parameter unset, so its level is read from the
    // macro and the control is not attached to the parameter.
    if (macro && macro->Mode == MMultiParameter::Meter)
        return; // polled by the editor's timer
    m_parameter = target;
    if (target)
        MParameterBinding::Attach(this, target);
}

void MSkinControl::EnterValueAsText()
{
    MParameter* row = m_parameter;
    if (m_kind != Knob || !row)
        return;
    MString title("Enter new value");
    const MString name = row->GetName(false);
    if (!name.IsEmpty())
    {
        title.Append(MTextRef(" : "));
        title.Append(name);
    }
    // The previous entry stays until the new one is built.
    MEditDialog* entry =
        MOpenMacroValueEntry(this, title, row->GetValueText(), row->GetValueObject(), m_macro);
    entry->textEntered.Connect(this, &MSkinControl::OnTextEntered);
    ReplaceEntry(entry);
    // Remembers the text the entry was opened with. Actualise hands it to FollowEntry together
    // with the parameter's present text, so the entry can keep up with changes made elsewhere
    // while it is open.
    m_entryText = row->GetValueText();
}

void MSkinControl::Actualise()
{
    MValueControl::Actualise();
    if (m_textEntry && m_parameter)
        FollowEntry(m_textEntry, m_entryText, m_parameter->GetValueText());
}

MEditDialog* MOpenMacroValueEntry(MControl* owner, const MString& title, const MString& text,
                                  MTypedValue* value, MMultiParameter* macro)
{
    MEditDialog* entry = MOpenValueEntry(owner, title, text, value);
    // A macro's helper panel is added only if the entry has no extras yet, so a panel chosen by
    // the value itself takes precedence.
    if (!macro || !entry->GetExtrasPanel()->GetChildren().empty())
        return entry;
    switch (macro->GetValueHelper())
    {
    case MMultiParameter::ValueHelper::NoteToFrequencyPanel:
        new MTempoPanel(*entry);
        break;
    case MMultiParameter::ValueHelper::NoteToFrequencyWindow:
        new MNoteToFrequencyWindow(*entry);
        break;
    case MMultiParameter::ValueHelper::None:
        break;
    }
    return entry;
}

void MSkinControl::OnTextEntered(MTextEventPayload* payload)
{
    MParameter* row = m_parameter;
    if (!payload || !row)
        return;
    // Text that does not convert to a finite number is ignored and the old value stays; a finite
    // one outside the range is moved to the nearest end.
    const double x = row->TextToNormalized(payload->text);
    if (!std::isfinite(x))
        return;
    SetShownValue(std::clamp(x, 0.0, 1.0));
}

void MSkinControl::ReadLook(MXMLItem& item, MImageMap& images)
{
    if (m_kind == Text)
    {
        m_fontFamily = MEditorKeys::Text(item, "font", MString("roboto"));
        m_fontHeight = std::max(4, MEditorKeys::Int(item, "fontheight", 24));
        m_fontBold = MEditorKeys::Int(item, "fontbold", 0) != 0;
        m_textColour = MColor::FromWord([&] {
            const uint32_t rgba = MEditorKeys::Colour(MEditorKeys::Text(item, "color"), 0xEEEEEEFF);
            // The definition gives red, green, blue, alpha from the top byte down, while FromWord
            // is passed alpha in the top byte: 0x11223380 becomes 0x80112233.
            return (rgba >> 8 & 0xFFFFFF) | (rgba & 0xFF) << 24;
        }());
        m_natural = MSize{200, int32_t(m_fontHeight * 1.5)};
        return;
    }
    const MString name = MEditorKeys::Text(item, "image");
    m_image = FindImage(images, name);
    if (!m_image)
        throw MException(MString(), MFormatter("Image {0} is not available.").Arg(name));
    // Decoded on a worker while the editor is built and its window made: the strips are
    // most of an editor's opening.
    m_image->DecodeAhead();
    m_vertical = MEditorKeys::Int(item, "vertical", 1) != 0;
    m_fillX = MEditorKeys::Int(item, "autofillerx", 0) != 0;
    const int32_t w = m_image->GetWidth(), h = m_image->GetHeight();
    // Without a "count" the frames are taken to be square. A vertical strip 64 wide and 6400 high
    // gives 100 frames of 64 by 64. The outer max keeps the count at 1 or more, since it is used
    // as a divisor throughout.
    const int32_t square = m_vertical ? (w > 0 ? h / w : 1) : (h > 0 ? w / h : 1);
    m_frames = std::max(1, MEditorKeys::Int(item, "count", std::max(1, square)));
    const MSize frame = m_vertical ? MSize{w, h / m_frames} : MSize{w / m_frames, h};
    // A horizontal "autofillerx" image is one complete meter rather than a strip of separate
    // pictures, so its natural size is the whole image.
    m_natural = m_fillX && !m_vertical ? MSize{w, h} : frame;
}

// Maps 0 to the first frame and 1 to the last, rounding to the nearest between them: with 4 frames
// 0.4 gives 1.2 and so frame 1, and 0.5 gives 1.5 and so frame 2. A value that is not finite shows
// frame 0.
int32_t MSkinControl::FrameFor(double value) const
{
    if (!std::isfinite(value))
        value = 0.0;
    value = std::clamp(value, 0.0, 1.0);
    return std::clamp(int32_t(std::lround(value * (m_frames - 1))), 0, m_frames - 1);
}

double MSkinControl::GetShownValue() const
{
    // A meter's level is set by the audio thread on the macro's own value (an atomic); its
    // host row never follows.
    if (m_macro && m_macro->Mode == MMultiParameter::Meter)
        return m_macro->GetValue();
    return m_parameter ? m_parameter->GetNormalized() : *stateValue;
}

// The common path for drags, wheel, reset, typed text and switches. It clamps here, so callers
// such as KnobWheel may pass a sum outside the range. ExecuteOnChange runs only with a parameter;
// an unbound control just keeps the value in stateValue.
void MSkinControl::SetShownValue(double value)
{
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    if (m_parameter)
    {
        m_parameter->SetNormalized(value);
        ExecuteOnChange();
    }
    else
        *stateValue = value;
    Invalidate();
}

void MSkinControl::PaintContent(MDrawer& drawer)
{
    try
    {
        if (m_kind == Text)
        {
            const double s = scale[0] > 0 ? scale[0] : 1.0;
            // Made again only when the pixel height changes: most steps of a resize keep it.
            const double pixels = std::max(4.0, std::round(m_fontHeight * s));
            if (!m_font || m_fontPixels != pixels)
            {
                m_font = std::make_unique<MFont>();
                MFontRequest request;
                request.family = m_fontFamily;
                request.bold = m_fontBold ? 1 : 0;
                request.allowOtherStyle = 1;
                request.height = -pixels;
                try
                {
                    m_font->Set(request);
                }
                catch (const MException&)
                {
                    // A family this process cannot find (fonts differ between machines and
                    // hosts) must not leave the text unpainted: the system's sans face shows it.
                    request.family = MString("DejaVu Sans");
                    m_font->Set(request);
                }
                // Recorded only once a font has been set. If both families fail, the sizes still
                // differ and the next paint tries again.
                m_fontPixels = pixels;
            }
            const MSize size = GetEffectiveSize();
            drawer.AlignedTextOut(m_font.get(), MRect{0, 0, size.width - 1, size.height - 1}, text,
                                  MTextLayout::Centre | MTextLayout::VerticalCentre | MTextLayout::OneLine,
                                  m_textColour, kAlphaBlend);
            return;
        }
        if (!m_image)
            return;
        const double value = GetShownValue();
        if (m_fillX && !m_vertical)
            PaintSegments(drawer, value);
        else
            PaintStrip(drawer, value);
    }
    catch (const MException&)
    {
        // An image that cannot be decoded paints nothing; the editor stays usable.
    }
}

// Returns whether anything needs repainting. Other kinds, and a meter not painted yet, take the
// base class's route. For a cell meter only the strip between the old and new edge is marked: at
// width 100 with 20 cells, going from 4 to 6 cells marks columns 20 to 29.
bool MSkinControl::InvalidateValue()
{
    if (m_kind != Meter || m_paintedStep < 0 || !m_image)
        return MValueControl::InvalidateValue();
    const double value = GetShownValue();
    const bool cells = m_fillX && !m_vertical;
    const int32_t step = cells ? CellsFor(value) : FrameFor(value);
    if (step == m_paintedStep)
        return false;
    if (!cells)
        return MValueControl::InvalidateValue();
    const MSize size = GetEffectiveSize();
    InvalidateRect(MRect{CellsRight(std::min(step, m_paintedStep)) + 1, 0,
                         CellsRight(std::max(step, m_paintedStep)), size.height - 1});
    return true;
}

void MSkinControl::PaintStrip(MDrawer& drawer, double value)
{
    const MBitmap& bitmap = m_image->GetBitmap();
    const int32_t frame = FrameFor(value);
    m_paintedStep = frame;
    const int32_t fw = m_vertical ? bitmap.GetWidth() : bitmap.GetWidth() / m_frames;
    const int32_t fh = m_vertical ? bitmap.GetHeight() / m_frames : bitmap.GetHeight();
    // Rectangles include their right and bottom edges, hence the -1. Frame 3 of a vertical strip
    // with 64-pixel frames covers rows 192 to 255.
    const MRect source = m_vertical ? MRect{0, frame * fh, fw - 1, frame * fh + fh - 1}
                                    : MRect{frame * fw, 0, frame * fw + fw - 1, fh - 1};
    const MSize size = GetEffectiveSize();
    drawer.StretchBlt(MRect{0, 0, size.width - 1, size.height - 1}, &bitmap, source, 255, kAlphaBlend);
}

// "autofillerx": the whole image is the full meter, shown from the left up to the value in
// whole cells (one per frame of the strip).
void MSkinControl::PaintSegments(MDrawer& drawer, double value)
{
    const MBitmap& bitmap = m_image->GetBitmap();
    const int32_t cells = CellsFor(value);
    // Stored before the early return, so an empty meter counts as painted and InvalidateValue can
    // compare against 0.
    m_paintedStep = cells;
    if (cells <= 0)
        return;
    const MSize size = GetEffectiveSize();
    const int32_t right = CellsRight(cells);
    // The source edge is computed from the image width and the target edge from the control width,
    // so both cut at the same cell. Showing 6 of 20 cells, a 400-pixel image is read up to column
    // 119 and a 100-pixel control filled up to column 29.
    const int32_t sourceRight = int32_t(std::lround(double(cells) * bitmap.GetWidth() / m_frames)) - 1;
    drawer.StretchBlt(MRect{0, 0, right, size.height - 1}, &bitmap,
                      MRect{0, 0, sourceRight, bitmap.GetHeight() - 1}, 255, kAlphaBlend);
}

int32_t MSkinControl::CellsFor(double value) const
{
    if (!std::isfinite(value))
        value = 0.0;
    // Ranges from 0 to m_frames inclusive, one more state than FrameFor, because a cell meter can
    // also show no cell at all.
    return int32_t(std::lround(std::clamp(value, 0.0, 1.0) * m_frames));
}

int32_t MSkinControl::CellsRight(int32_t cells) const
{
    // The last column covered by that many cells; for 0 cells it is -1, so the column after it is
    // 0.
    return int32_t(std::lround(double(cells) * GetEffectiveSize().width / m_frames)) - 1;
}

void MSkinControl::SetFromDrag(int32_t y, bool fine)
{
    const double range = kDragRange * (scale[1] > 0 ? scale[1] : 1.0) * (fine ? 10.0 : 1.0);
    // Always measured from the position and value at the start of the drag, so rounding to steps
    // does not build up between moves. Upward movement raises the value, and a fine drag needs ten
    // times the distance.
    double v = std::clamp(m_dragValue + double(m_dragY - y) / range, 0.0, 1.0);
    const int32_t steps = m_parameter ? m_parameter->GetStepCount() : 0;
    if (steps >= 2)
        v = std::round(v * (steps - 1)) / (steps - 1);
    SetShownValue(v);
}

bool MSkinControl::KnobAsksText(const MInputEvent& event, MPoint)
{
    return MValueGestures::AsksText(event) && m_parameter;
}

void MSkinControl::KnobDragBegin(const MInputEvent& event, MPoint, bool)
{
    m_dragging = true;
    m_dragY = event.y;
    // The start value is read before the gesture opens. BeginGesture here is matched by EndGesture
    // in KnobDragEnd, which every drag must reach.
    m_dragValue = GetShownValue();
    BeginGesture();
    SetMouseCapture();
}

void MSkinControl::KnobDragStep(const MInputEvent& event, MPoint, bool fine)
{
    if (event.state & (MInputEvent::LeftButton | MInputEvent::MiddleButton))
        SetFromDrag(event.y, fine);
}

void MSkinControl::KnobDragEnd(const MInputEvent& event, MPoint)
{
    // A release sets the value where it happened; other ends keep the last.
    if (event.type == MInputEvent::LeftUp || event.type == MInputEvent::MiddleUp)
        SetFromDrag(event.y, m_gesture.IsMiddleDrag() || MValueGestures::IsFine(event));
    m_dragging = false;
    // When the capture has been lost there is none left to release.
    if (event.type != MInputEvent::CaptureLost)
        ReleaseMouseCapture();
    EndGesture();
}

bool MSkinControl::KnobWheel(const MInputEvent& event, MPoint, bool fine)
{
    const int32_t steps = m_parameter ? m_parameter->GetStepCount() : 0;
    // A full notch is a delta of 120. It moves a 5-step parameter by 0.25 and a continuous one by
    // 0.01, or 0.001 when fine; fine has no effect on stepped parameters.
    const double step = steps >= 2 ? 1.0 / (steps - 1) : (fine ? 0.001 : 0.01);
    SetShownValue(GetShownValue() + step * event.delta / 120.0);
    return true;
}

bool MSkinControl::KnobReset(const MInputEvent& event, MPoint)
{
    if (!m_parameter || !MValueGestures::ResetsToDefault(event))
        return false;
    // The macro's own default takes precedence over that of the parameter it is bound to.
    SetShownValue(m_macro ? m_macro->GetDefault() : m_parameter->GetDefaultNormalized());
    return true;
}

int32_t MSkinControl::OnEvent(MInputEvent& event)
{
    // A text takes clicks only when someone listens (the preset name opens the preset panel).
    if (m_kind == Meter || (m_kind == Text && clickEvent.GetHandlerCount() == 0) || Is(InputTransparent))
        return MControl::OnEvent(event);
    if (m_kind == Knob)
    {
        const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
        // The gesture helper decides what the event means and calls back the Knob methods above
        // with the position relative to the control.
        if (m_gesture.OnEvent(event, p, *this))
            return 1;
        // Every left click belongs to the knob.
        if (event.type == MInputEvent::LeftDown || event.type == MInputEvent::LeftUp ||
            event.type == MInputEvent::LeftDoubleClick)
            return 1;
        return MControl::OnEvent(event);
    }
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    case MInputEvent::LeftDoubleClick:
        return 1;
    case MInputEvent::LeftUp:
        // The value changes before the click event is sent, so handlers already see the new state.
        // A trigger goes to 1.0 on every click instead of alternating.
        if (m_kind == Switch)
            SetShownValue(trigger ? 1.0 : (GetShownValue() >= 0.5 ? 0.0 : 1.0));
        {
            MEventPayload payload;
            payload.sender = this;
            // The payload lives on the stack, so handlers must run before this call returns and
            // may not keep its address. OnCommandClick identifies the control by this sender.
            clickEvent.ExecuteImmediately(&payload);
        }
        return 1;
    default:
        break;
    }
    return MControl::OnEvent(event);
}
