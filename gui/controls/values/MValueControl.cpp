/*
 * Binds a caption control to one or two typed values and keeps caption, value bar, stored state
 * and owned windows in step with them. Actualise is the central refresh: it invalidates, rebuilds
 * the caption through UpdateCaption and updates an open text entry, while measuring and painting
 * call UpdateCaption themselves with the change event deferred. UpdateCaption also puts an
 * interval's ends in order, so it can edit the values and run handlers. Ownership of the values
 * lives in valueFlags, and the menu list and text entry go through ReplaceOwned, which pairs
 * deletion with the destroy event.
 */
#include "gui/controls/values/MValueControl.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"
#include "gui/controls/caption/MDefaultValueMenu.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/progress/MProgressBar.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "gui/framework/services/MGUIServices.h"
#include "gui/styles/MTexturedStyle.h"
#include "params/MParameter.h"
#include "params/values/MIntegerValues.h"
#include "params/values/MValue.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
MCaptionRef EmptyValueCaption()
{
    return MCaptionRef(MString(), 24);
}

// The upper bound is applied last, so it wins if the bounds cross. With five steps, 7 becomes 4
// and -1 becomes 0.
int32_t ClampIndex(int32_t i, int32_t lo, int32_t hi)
{
    return std::min(std::max(i, lo), hi);
}
} // namespace

MValueControl::MValueControl(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue,
                             MTypedValue* topValue, bool ownsTopValue)
    : MCaptionControl(parent, id, EmptyValueCaption()), m_value(value), m_topValue(topValue)
{
    if (ownsValue)
        valueFlags |= OwnsValue;
    if (ownsTopValue)
        valueFlags |= OwnsTopValue;
    // Without a main value there is no text to build, so the base keeps the empty caption it was
    // given, even if a top value exists.
    if (!value)
        return;
    try
    {
        InvalidateRect(clientRect);
        UpdateCaption(false);
    }
    catch (...)
    {
        // The values stay with the caller when construction fails.
        m_value = m_topValue = nullptr;
        throw;
    }
}

MValueControl::~MValueControl()
{
    // Listeners get the end of an open gesture while the values still exist.
    if (m_inGesture)
        EndGesture();
    if (valueFlags & OwnsValue)
        delete m_value;
    if (valueFlags & OwnsTopValue)
        delete m_topValue;
    // Cleared before the windows are deleted, so nothing that runs during their destruction finds
    // a deleted value.
    m_value = m_topValue = nullptr;
    // Both windows are children of the GUI root; this control is their one owner.
    ReplaceOwned(m_textEntry, static_cast<MControl*>(nullptr));
    ReplaceOwned(m_choiceList, static_cast<MPopupMenuList*>(nullptr));
}

// --- binding ---

void MValueControl::SetValue(MTypedValue* value, bool owns)
{
    // Setting the same pointer again keeps the object and changes only who owns it; without the
    // comparison the value being installed would be deleted.
    if (value != m_value && (valueFlags & OwnsValue))
        delete m_value;
    m_value = value;
    valueFlags = uint8_t(owns ? valueFlags | OwnsValue : valueFlags & ~OwnsValue);
    Actualise();
}

void MValueControl::SetTopValue(MTypedValue* value, bool owns)
{
    if (value != m_topValue && (valueFlags & OwnsTopValue))
        delete m_topValue;
    m_topValue = value;
    valueFlags = uint8_t(owns ? valueFlags | OwnsTopValue : valueFlags & ~OwnsTopValue);
    Actualise();
}

void MValueControl::ReadDescription(MXMLItem& node)
{
    MCaptionControl::ReadDescription(node);
    const MControlTypeRegistry& registry = MControlTypeRegistry::Get();
    if (MXMLItem* item = node.FindSubItem(MTextRef("value")))
    {
        // The old value is released and unbound before the new one is created, so the control
        // holds no stale pointer if creation throws.
        SetValue(nullptr, false);
        SetValue(registry.CreateValue(*item), true);
    }
    if (MXMLItem* item = node.FindSubItem(MTextRef("maxvalue")))
    {
        SetTopValue(nullptr, false);
        SetTopValue(registry.CreateValue(*item), true);
    }
    Actualise();
}

MCaptionRef MValueControl::GetLabel()
{
    return EmptyValueCaption();
}

MString MValueControl::GetLabelText(bool)
{
    // The buddy's text wins when it is not empty; an empty one falls back to the control's own
    // label.
    if (MControl* buddy = GetBuddy())
    {
        MString text;
        if (auto* captioned = dynamic_cast<MCaptionControl*>(buddy))
            text = captioned->GetCaption(nullptr, MSize{0, 0}).GetText();
        else
            text = buddy->GetCaption();
        if (!text.IsEmpty())
            return text;
    }
    return GetLabel().GetText();
}

// --- caption and refresh ---

void MValueControl::Actualise()
{
    Invalidate();
    UpdateCaption(false);
    // Only an entry opened for the main value is followed. A bound parameter's text takes
    // precedence over the value's own, matching what the entry was opened to show.
    if (m_textEntry && m_entryOfValue && m_value)
        FollowEntry(m_textEntry, m_entryText,
                    textParameter ? textParameter->GetValueText() : m_value->GetText());
}

void MValueControl::FollowEntry(MControl* entry, MString& shown, const MString& now)
{
    // The value moved under an open entry: the entry follows it.
    if (now == shown)
        return;
    // The service receives both the former and the new text, so shown may be overwritten only
    // after the call.
    GetServices().FollowValueEntry(entry, shown, now);
    shown = now;
}

void MValueControl::UpdateCaptionFromValue()
{
    UpdateCaption(false);
}

// Rebuilds the caption from the values and, for an interval, first swaps ends that lie in the
// wrong order. deferChange decides whether the resulting change event is posted or executed on the
// spot; callers that are measuring or painting pass true.
void MValueControl::UpdateCaption(bool deferChange)
{
    // The change event of a swap may run handlers that refresh this control again.
    if (m_updatingCaption)
        return;
    m_updatingCaption = true;
    // Clears the flag on each way out, the early returns and exceptions included; a flag left set
    // would freeze the caption for good.
    struct Clear
    {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{m_updatingCaption};

    if (!m_value)
    {
        SetCaptionRef(EmptyValueCaption());
        return;
    }
    MCaptionRef caption;
    if (m_topValue)
    {
        const double bottom = m_value->GetNormalized(), top = m_topValue->GetNormalized();
        // Swaps positions, not objects: bottom 0.8 and top 0.3 become 0.3 and 0.8 while both
        // pointers and their owners stay. KeepOrder leaves crossed ends alone.
        if (bottom > top && !(valueFlags & KeepOrder))
        {
            m_value->SetNormalized(top);
            m_topValue->SetNormalized(bottom);
            if (deferChange)
                changeEvent.Post(nullptr, MEventPayload{nullptr, this});
            else
                ExecuteOnChange();
            if (!m_value || !m_topValue)
                return; // a handler unbound the values
        }
        MString text = m_value->GetText();
        text.Append(MTextRef(" .. "));
        text.Append(m_topValue->GetText());
        caption = GetCaptionRef();
        // Caption references can be shared, so the text is changed on a private copy and other
        // holders keep theirs.
        MCaption& c = caption.MakePrivate();
        c.SetText(text);
        c.m_textCallback = nullptr;
    }
    else
        caption = MCaptionRef(m_value->GetText(), 24);

    MCaption& c = caption.MakePrivate();
    if (valueTextColouring)
    {
        MStyle* style = dynamic_cast<MStyle*>(GetStyleInstance());
        // A missing style or an index outside the metric table reads as 0.
        const auto metric = [style](int32_t index) {
            return style && index >= 0 && index < MStyle::kMetricCount ? style->GetMetric(index) : 0;
        };
        // Clamped before the narrowing cast, which would otherwise wrap: 300 would become 44.
        const uint8_t alpha = valueTextAlphaMetric >= 0
                                  ? uint8_t(std::clamp(metric(valueTextAlphaMetric), 0, 255))
                                  : valueTextAlpha;
        c.m_textAlpha = alpha;
        c.m_imageAlpha = alpha;
        if (valueTextColouriseMetric >= 0 && style)
        {
            const uint8_t state = GetVisualState();
            MColor a = style->GetColor(1, this, state);
            MColor b = style->GetValueControlColor(this, state, valueBarTint, valueBarAlpha);
            // Scales the tint's alpha by the metric. The + 1 lets a full alpha pass the metric
            // through unchanged: 256 * 128 >> 8 is 128, and a metric of 255 keeps 255.
            b.a = uint8_t(((int32_t(b.a) + 1) * metric(valueTextColouriseMetric)) >> 8);
            // Full weight copies the colour, because the blend below would fall one short: 255 *
            // 255 >> 8 is 254.
            if (b.a == 255)
            {
                a.r = b.r;
                a.g = b.g;
                a.b = b.b;
            }
            else if (b.a != 0)
            {
                // Mixes the tint into the text colour by weight. For a red of 200, a tint of 100
                // and w = 128, (200 * 127 + 100 * 128) >> 8 gives 149. A weight of 0 skips this
                // and keeps the style's colour.
                const int32_t w = b.a;
                a.r = uint8_t((a.r * (255 - w) + b.r * w) >> 8);
                a.g = uint8_t((a.g * (255 - w) + b.g * w) >> 8);
                a.b = uint8_t((a.b * (255 - w) + b.b * w) >> 8);
            }
            c.m_textColourIndex = -1;
            c.m_explicitColour = a;
        }
    }
    c.m_textLayoutFlags = 25;
    SetCaptionRef(caption);
}

void MValueControl::ExecuteOnChange()
{
    // The payload lives on the stack, which works because the event is executed before this method
    // returns.
    MEventPayload payload{nullptr, this};
    changeEvent.ExecuteImmediately(&payload);
}

void MValueControl::Refresh(bool changed)
{
    // The caption is renewed before the event, so handlers see the new text; the event is sent
    // even when nothing changed.
    if (changed)
        Actualise();
    ExecuteOnChange();
}

void MValueControl::RelayoutAfterChange()
{
    MControl* win = GetWindowControl();
    // Before the first layout there is nothing to redo.
    if (!win || !win->Is(LaidOut))
        return;
    // A control that is its own window lays itself out at once; any other visible one only marks
    // its layout invalid.
    if (win == this)
        UpdateLayout();
    else if (Is(Visible))
    {
        Invalidate();
        InvalidateLayout();
    }
}

MSize MValueControl::GetContentSize()
{
    // The base measures the caption, so it has to hold the current text first; a swap found here
    // only posts its event.
    UpdateCaption(true);
    return MCaptionControl::GetContentSize();
}

void MValueControl::UpdatePosition()
{
    MControl::UpdatePosition();
    Invalidate();
    UpdateCaption(true);
}

bool MValueControl::PaintLook(MDrawer& drawer)
{
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    if (!style)
        return MCaptionControl::PaintLook(drawer);
    // The style's knob and slider looks show what the control hands them.
    MTexturedStyle::KnobValue v;
    if (m_value)
    {
        v.hasSource = true;
        v.value = m_value->GetNormalized();
        v.arcOrigin = m_value->GetCentreNormalized();
        v.label = GetLabel().GetText();
        // A knob may choose to hide its value text; a control that is not a knob always hands it
        // over.
        auto* knob = dynamic_cast<MKnob*>(this);
        if (!knob || (knob->knobFlags & MKnob::ShowValue))
            v.text = GetCaptionRef().GetText();
    }
    return style->PaintValueLook(this, drawer, v);
}

void MValueControl::PaintContent(MDrawer& drawer)
{
    UpdateCaption(true);
    if (m_value && valueBarAlpha != 0)
    {
        double position = m_value->GetNormalized();
        const int32_t n = m_value->GetStepCount();
        // The bar stops at whole steps. With 5 steps, 0.6 becomes nearbyint(2.4) / 4 = 0.5; fewer
        // than two steps would divide by zero or less and keep the raw position.
        if (n >= 2)
            position = std::nearbyint(position * (n - 1)) / (n - 1);
        const MRect bar = GetValueBarRect(GetPaintContentRect(), m_value->GetCentreNormalized(), position,
                                          (valueFlags & Horizontal) != 0);
        if (MStyle* style = dynamic_cast<MStyle*>(GetStyleInstance()))
            drawer.FillRectangle(
                bar, style->GetValueControlColor(this, GetVisualState(), valueBarTint, valueBarAlpha),
                int32_t(MBlendMode::AlphaBlend));
    }
    // Value texts never turn upper case.
    const bool upper = Is(UpperCase);
    SetFlag(UpperCase, false);
    // Puts the flag back even if painting the caption throws.
    struct Restore
    {
        MValueControl* control;
        bool upper;
        ~Restore() { control->SetFlag(UpperCase, upper); }
    } restore{this, upper};
    MCaptionControl::PaintContent(drawer);
}

void MValueControl::PaintValueTextIn(MDrawer& drawer, const MRect& rect)
{
    UpdateCaption(true);
    MCaptionRef caption = GetCaptionRef();
    MCaption* c = caption.Get();
    if (!c || rect.IsEmpty())
        return;
    const bool upper = Is(UpperCase);
    SetFlag(UpperCase, false);
    c->Paint(caption, drawer, rect, nullptr, captionAlpha);
    SetFlag(UpperCase, upper);
}

// Spans origin to position in either direction by sorting the two ends. In a content of 0..100,
// origin 0.5 and position 0.8 give 50..80 across; upright, measured from the bottom edge, they
// give 20..50. Equal positions still leave a bar one pixel thick, as the edges are inclusive.
MRect MValueControl::GetValueBarRect(const MRect& content, double origin, double position, bool horizontal)
{
    // nearbyint rounds half to even in the default rounding mode.
    const auto along = [](double x, int32_t lo, int32_t hi, bool fromHigh) {
        const double v = fromHigh ? hi - std::nearbyint(x * (hi - lo)) : lo + std::nearbyint(x * (hi - lo));
        // Clamped while still a double, since converting an out-of-range double to int32_t is
        // undefined; NaN and infinities land on the low edge.
        return int32_t(std::clamp(std::isfinite(v) ? v : double(lo), double(lo), double(hi)));
    };
    MRect bar = content;
    if (horizontal)
    {
        const int32_t a = along(origin, content.left, content.right, false);
        const int32_t b = along(position, content.left, content.right, false);
        bar.left = std::min(a, b);
        bar.right = std::max(a, b);
    }
    else
    {
        const int32_t a = along(origin, content.top, content.bottom, true);
        const int32_t b = along(position, content.top, content.bottom, true);
        bar.top = std::min(a, b);
        bar.bottom = std::max(a, b);
    }
    return bar;
}

// --- window state ---

namespace
{
// Saving and loading share the value's Store method, and the Save flag alone sets the direction.
void StoreValue(MTypedValue& value, MXMLItem& item, bool saving)
{
    MStoreContext context;
    context.Flags = saving ? MStoreContext::Save : 0;
    context.Item = &item;
    value.Store(context);
}

// Stores the value into the named sub-item; a sub-item left empty is removed again.
bool SaveInto(MTypedValue* value, MXMLItem& node, const char* name)
{
    if (!value)
        return false;
    MXMLItem* item = node.GetOrAddSubItem(MString::FromCString(name));
    StoreValue(*value, *item, true);
    if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0)
        node.UnlinkSubItem(item, false);
    return true;
}
} // namespace

bool MValueControl::SaveState(MXMLItem& node)
{
    const bool base = MControl::SaveState(node);
    // The saves are separate statements, so the final or cannot short-circuit and skip the top
    // value.
    const bool a = SaveInto(m_value, node, "Value");
    const bool b = SaveInto(m_topValue, node, "MaxValue");
    return a || b || base;
}

void MValueControl::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    // A "selected" index takes the place of the stored values: when it is present, neither "Value"
    // nor "MaxValue" is read.
    if (const MVariant* selected = node.FindValue(MXMLKey(MString("selected"))))
    {
        if (m_value)
        {
            const int32_t n = m_value->GetStepCount();
            if (n > 0)
                m_value->SetStep(ClampIndex(selected->ToInt(), 0, n - 1));
        }
    }
    else
    {
        if (m_value)
        {
            MXMLItem* item = node.FindSubItem(MTextRef("Value"));
            // Without a "Value" sub-item the main value reads from the node itself.
            StoreValue(*m_value, item ? *item : node, false);
        }
        // The top value does not fall back to the node, which may hold the main value's data. A
        // missing item is added empty and read instead, so loading can extend the node.
        if (m_topValue)
            StoreValue(*m_topValue, *node.GetOrAddSubItem(MString("MaxValue")), false);
    }
    // The refresh comes first, so listeners to stateLoadedEvent find caption and interval order
    // already settled.
    Actualise();
    MEventPayload payload{nullptr, this};
    stateLoadedEvent.ExecuteImmediately(&payload);
}

void MValueControl::LoadDefaultState()
{
    MControl::LoadDefaultState();
    if (m_value)
        m_value->Reset();
    if (m_topValue)
        m_topValue->Reset();
    // Runs whether or not a reset changed anything, unlike in ResetValues.
    Actualise();
    MEventPayload payload{nullptr, this};
    stateLoadedEvent.ExecuteImmediately(&payload);
}

// --- context menu ---

bool MValueControl::ShowContextMenu()
{
    return MDefaultValueMenu::Show(this, [this] { ResetValues(); });
}

// --- gestures ---

void MValueControl::BeginGesture()
{
    if (m_inGesture)
        return;
    // Set before the event, so a handler sees IsInGesture true and a nested BeginGesture sends no
    // second begin.
    m_inGesture = true;
    MValueEventPayload payload;
    payload.sender = this;
    payload.value = GestureBegin;
    gestureEvent.ExecuteImmediately(&payload);
}

void MValueControl::EndGesture()
{
    if (!m_inGesture)
        return;
    // Cleared before the event, so a handler that calls EndGesture again does not send a second
    // end.
    m_inGesture = false;
    MValueEventPayload payload;
    payload.sender = this;
    payload.value = GestureEnd;
    gestureEvent.ExecuteImmediately(&payload);
}

// --- owned windows ---

template <class T> void MValueControl::ReplaceOwned(T*& slot, T* next)
{
    T* old = slot;
    // The slot already holds its new content while the old window is being deleted, so code run by
    // that deletion never finds the dying window there.
    slot = next;
    if (next)
        next->destroyEvent.Connect(this, &MValueControl::OnOwnedWindowDestroyed);
    if (old)
    {
        // Disconnected before the delete: OnOwnedWindowDestroyed is meant for windows deleted by
        // someone else.
        old->destroyEvent.DisconnectTarget(this);
        delete old;
    }
}

// The template body is defined in a source file, so these instantiations provide the code for
// users in other translation units. A further window type needs its own line here.
template void MValueControl::ReplaceOwned<MControl>(MControl*&, MControl*);
template void MValueControl::ReplaceOwned<MPopupMenuList>(MPopupMenuList*&, MPopupMenuList*);

void MValueControl::OnOwnedWindowDestroyed(MEventPayload* payload)
{
    if (!payload)
        return;
    // Forgets the pointer without deleting, as the window is already being destroyed; a kept
    // pointer would be deleted a second time by the destructor.
    if (payload->sender == m_choiceList)
        m_choiceList = nullptr;
    if (payload->sender == m_textEntry)
        m_textEntry = nullptr;
}

void MValueControl::OnTextEntryClosed(MEventPayload* payload)
{
    // A closed entry is done (its text, if any, was taken): its window goes with it rather than
    // staying behind unmapped until the next entry.
    if (payload && payload->sender == m_textEntry)
    {
        // Unhooked first, so that deleting the entry cannot call back into this handler.
        m_textEntry->closedEvent.DisconnectTarget(this);
        ReplaceOwned(m_textEntry, static_cast<MControl*>(nullptr));
    }
}

bool MValueControl::ResetValues()
{
    bool changed = m_value && m_value->Reset();
    // The reset stands left of the or, so the top value is reset even when the main one has
    // already changed.
    changed = (m_topValue && m_topValue->Reset()) || changed;
    ExecuteOnChange();
    if (changed)
        Actualise();
    return changed;
}

int32_t MValueControl::OnEvent(MInputEvent& event)
{
    if (event.type == kMenuClosedEvent && m_choiceList && event.source == m_choiceList)
    {
        // The choice is read while the list is still shown, before Hide.
        const int64_t chosen = m_choiceList->GetChosenValue();
        m_choiceList->Hide();
        // A close with any other code, or with a choice outside the int32_t range or below zero,
        // hides the list and edits nothing.
        if (event.code == 1 && chosen >= 0 && chosen <= INT32_MAX)
            ChooseItem(int32_t(chosen));
        return 1;
    }
    return MCaptionControl::OnEvent(event);
}
