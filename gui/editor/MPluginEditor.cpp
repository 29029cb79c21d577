// The editor window: placement of the built controls, aspect-keeping resize, the background
// painting and the timer that keeps the controls in step with the plug-in.

#include "gui/editor/MPluginEditor.h"
#include "gui/framework/services/MGUIServices.h"

#include "core/errors/MException.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"
#include "gui/controls/values/MOrderControl.h"
#include "gui/controls/values/MValueControl.h"
#include "gui/editor/MEditorAnalysis.h"
#include "gui/editor/MEditorControlView.h"
#include "gui/editor/MEditorKeys.h"
#include "gui/editor/MSkinControls.h"
#include "gui/editor/dialogs/MPresetPanel.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/graphs/bars/MBarIndicator.h"
#include "modular/macros/MMultiParameter.h"
#include "platform/MPlatformClock.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MPluginDefinition.h"

#include <algorithm>
#include <cmath>

namespace
{
// About thirty ticks a second. Each tick runs Refresh, so whatever only polling sees is shown with
// at most roughly this delay.
constexpr int32_t kTimerPeriodMs = 33;
// No block for this long: the host stopped processing.
constexpr int64_t kMeterIdleMs = 300;
// The time a full-scale level of 1.0 takes to reach zero: a tick of 33 ms lowers a meter by 33 /
// 700, about 0.047.
constexpr double kMeterFallMs = 700.0;

// Rounds to the nearest whole number, halves to the even neighbour in the default rounding mode:
// 2.5 gives 2 and 3.5 gives 4.
int32_t Round(double v)
{
    return int32_t(std::lrint(v));
}

// An editor without a plug-in counts as resizable; with one, the option bit decides, read anew at
// each call.
bool EditorResizable(MAudioPlugin* plugin)
{
    return !plugin || (plugin->options.load() & MAudioPlugin::OptEditorResizable) != 0;
}
} // namespace

// Makes an empty window: the controls come later, from BuildGUI. Ticks before that find empty
// lists and do little. A null image map means the global registry's.
MPluginEditor::MPluginEditor(MControl* parent, const MString& id, MAudioPlugin* plugin,
                             std::vector<MEditorMacro> macros, MImageMap* images)
    : MPluginWindow(parent, id, plugin), m_macros(std::move(macros)),
      m_images(images ? images : &MResourceRegistry::Get().images)
{
    SetCaptionType(0);
    nextGUIEvent.Connect(this, &MPluginEditor::OnNextGUI);
    m_timer.timerEvent.Connect(this, &MPluginEditor::OnTimer);
    m_timer.Start(kTimerPeriodMs);
}

void MPluginEditor::ReportError(const MString& text)
{
    GetServices().ShowError(this, text);
}

MPluginEditor::~MPluginEditor()
{
    // The timer stops first, so that no tick can run Refresh over controls that are being taken
    // down.
    m_timer.Stop();
    m_presetPanel.reset();
    ClearGUI();
}

// Takes the editor apart in a fixed order: the macros let go of their editor objects while these
// still exist, then the lists of plain pointers are emptied, then the children are deleted, and
// last goes what the editor owns on their behalf. A new list of control pointers must be cleared
// here too, or Refresh would follow dangling pointers.
void MPluginEditor::ClearGUI()
{
    for (const MEditorMacro& macro : m_macros)
        if (macro.multi)
            macro.multi->ClearEditorObjects();
    placements.clear();
    m_hideOnBypass.clear();
    m_commands.clear();
    m_presetDisplay = nullptr;
    m_shownPresetBank = -1; // a display built again shows its text at the next tick
    m_analyzers.clear();
    m_tuners.clear();
    m_titleSwitches.clear();
    DeleteChildren(0); // the analysis displays leave their slots as they go
    // Each entry owns the source made for its bar, so the entries go only after DeleteChildren has
    // removed the bars.
    m_meters.clear();
    m_meterControls.clear();
    m_views.clear();
}

// The result is always finite and above zero, with 1.0 standing in for a missing window system or
// an unusable value; UpdatePosition relies on this when it divides by it.
double MPluginEditor::GetDisplayScale()
{
    MWindowSystem* system = MControlSystem();
    if (!system)
        return 1.0;
    const double scale = IsNative() ? system->GetDPIScale(this) : system->GetBaseScale();
    return scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

// The last variant of the background is the reference that all layout rectangles are measured in.
// Without a background the size is {0, 0}, which callers must test before dividing.
MSize MPluginEditor::GetReferenceSize() const
{
    if (background.GetCount() == 0)
        return MSize{0, 0};
    const MImageEntry* reference = background.GetVariant(background.GetCount() - 1);
    return MSize{reference->GetWidth(), reference->GetHeight()};
}

MBarIndicator* MPluginEditor::FindMeter(const MString& target) const
{
    for (const Meter& meter : m_meters)
        if (meter.bar->GetId().Equals(target))
            return meter.bar;
    return nullptr;
}

// Looks at direct children only, and the first one with the id wins.
MControl* MPluginEditor::FindControl(const MString& target) const
{
    for (MControl* child : GetChildren())
        if (child->GetId().Equals(target))
            return child;
    return nullptr;
}

MParameter* MPluginEditor::ParameterAt(MPoint point) const
{
    // Walks backwards because later placements lie on top. A control that is hidden or has no host
    // row is passed over, so a row beneath it can still be found. The right and bottom edges are
    // exclusive: a control at x 10 with width 20 covers 10 to 29.
    for (auto p = placements.rbegin(); p != placements.rend(); ++p)
    {
        const MControl* c = p->control;
        const MSize size = c->GetEffectiveSize();
        if (p->parameter && c->Is(MControl::Visible) && point.x >= c->position.x && point.y >= c->position.y &&
            point.x < c->position.x + size.width && point.y < c->position.y + size.height)
            return p->parameter;
    }
    return nullptr;
}

void MPluginEditor::UpdatePosition()
{
    const double scale = GetDisplayScale();
    MSize current = GetEffectiveSize();
    if (m_plugin)
    {
        // The size is stored free of the display scale, so it carries over to another display:
        // 1200 pixels at scale 1.5 are stored as 800. m_storedWritten keeps the same pair, which
        // lets ApplyStoredSize tell a loaded state from the editor's own writing.
        m_plugin->storedEditorWidth = Round(current.width / scale);
        m_plugin->storedEditorHeight = Round(current.height / scale);
        m_storedWritten = MSize{m_plugin->storedEditorWidth, m_plugin->storedEditorHeight};
    }
    const MSize reference = GetReferenceSize();
    if (!EditorResizable(m_plugin) && reference.width > 0)
    {
        // A fixed editor is forced back to its natural size whatever the host gave it. While
        // baseScale is still zero the product is zero, and the size is left alone.
        const int32_t w = Round(reference.width * baseScale[0]), h = Round(reference.height * baseScale[1]);
        if (w > 0 && h > 0 && (current.width != w || current.height != h || !Is(FixedSize)))
        {
            size = MSize{w, h};
            SetFlag(FixedSize, true);
            minimalSize = size;
        }
        current = GetEffectiveSize();
    }
    imageRect = MRect{0, 0, current.width - 1, current.height - 1};
    // One scale, taken from the width alone, serves both axes: a 1600 pixel reference in an 800
    // pixel window gives 0.5.
    const double s = reference.width > 0 ? double(imageRect.right - imageRect.left + 1) / reference.width : 1.0;
    placementScale[0] = placementScale[1] = s;
    // The controls go to their places first, so the framework's pass below arranges them there.
    for (const Placement& p : placements)
    {
        p.control->position = MPoint{Round(p.rect.left * s), Round(p.rect.top * s)};
        // The rectangles are inclusive, hence the + 1: left 100 and right 199 at scale 0.5 give
        // position 50 and width 50.
        const MSize placed{Round((p.rect.right - p.rect.left + 1) * s), Round((p.rect.bottom - p.rect.top + 1) * s)};
        p.control->size = placed;
        p.control->minimalSize = placed;
        if (p.scaleTarget)
            p.scaleTarget[0] = p.scaleTarget[1] = s;
    }
    MControl::UpdatePosition();
}

// Keeps the longer side of the reference and derives the other. With a 1600 by 1280 reference, a
// proposal of 1000 by 900 becomes 1000 by 800. The product is made in 64 bits so that large sizes
// do not overflow, and the division rounds down.
MSize MPluginEditor::ConstrainSize(MSize proposed)
{
    const MSize r = GetReferenceSize();
    if (r.width <= 0 || r.height <= 0)
        return proposed;
    if (r.width < r.height)
        return MSize{int32_t(int64_t(r.width) * proposed.height / r.height), proposed.height};
    return MSize{proposed.width, int32_t(int64_t(r.height) * proposed.width / r.width)};
}

MSize MPluginEditor::GetMinimumSize() const
{
    const MSize r = GetReferenceSize();
    return MSize{Round(r.width * baseScale[0] * 0.5), Round(r.height * baseScale[1] * 0.5)};
}

MSize MPluginEditor::GetZoomSize(int32_t percent)
{
    // 0.005 joins the percent (1 / 100) with the half-size rule (1 / 2). At 150 % and scale 1 the
    // factor is 0.75, so 1600 by 1280 gives 1200 by 960.
    const double f = percent * GetDisplayScale() * 0.005;
    const MSize base = GetReferenceSize();
    return MSize{Round(base.width * f), Round(base.height * f)};
}

MSize MPluginEditor::SnapToZoomStep(MSize proposed)
{
    const MSize r = GetReferenceSize();
    if (r.width <= 0 || r.height <= 0)
        return proposed;
    // The side ConstrainSize keeps: the width of a landscape image, else the height.
    const bool byWidth = r.width >= r.height;
    const int32_t wanted = byWidth ? proposed.width : proposed.height;
    MSize best = GetZoomSize(kZoomPercents[0]);
    for (int32_t percent : kZoomPercents)
    {
        const MSize step = GetZoomSize(percent);
        const int32_t a = byWidth ? step.width : step.height, b = byWidth ? best.width : best.height;
        // The strict comparison keeps the earlier, smaller step on a tie. A 1600 pixel wide
        // reference at scale 1 has steps of 400, 600, 800, 1200 and 1600; a proposed 1000 lies
        // midway between 800 and 1200 and becomes 800.
        if (std::abs(int64_t(a) - wanted) < std::abs(int64_t(b) - wanted))
            best = step;
    }
    return best;
}

void MPluginEditor::ResizeWindow(MSize pixels)
{
    // A zero or negative side is raised to one pixel before it reaches the window.
    pixels.width = std::max(1, pixels.width);
    pixels.height = std::max(1, pixels.height);
    if (!IsNative())
    {
        SetSize(pixels.width, pixels.height);
        UpdateLayout();
        return;
    }
    // A native window's bounds are set here: a window's own size change only re-lays it, and
    // the host learns of the size only from the bounds (OnResize).
    size = pixels;
    ApplyNativeGeometry();
    UpdateLayout();
}

MSize MPluginEditor::FitToRoom(MSize wanted)
{
    MSize work = GetWorkAreaSize();
    MWindows* windows = MWindows::Instance.load();
    MWindowSystem* system = windows ? windows->windowSystem : nullptr;
    const MSize frame = system ? system->GetHostFrame(this) : MSize{0, 0};
    // The frame is taken off only when it leaves room in both directions; otherwise the whole work
    // area counts.
    if (frame.width < work.width && frame.height < work.height)
        work = MSize{work.width - frame.width, work.height - frame.height};
    if (work.width > 0 && work.height > 0 && wanted.width > 0 && wanted.height > 0 &&
        (wanted.width > work.width || wanted.height > work.height))
    {
        // The tighter side sets one factor for both, and a size that already fits is never
        // enlarged. With 1900 by 1000 of room, 2000 by 1600 gives min(0.95, 0.625) and becomes
        // 1250 by 1000.
        const double fit = std::min(double(work.width) / wanted.width, double(work.height) / wanted.height);
        wanted = MSize{std::max(1, int32_t(wanted.width * fit)), std::max(1, int32_t(wanted.height * fit))};
    }
    return wanted;
}

// {0, 0} means there is nothing to apply: no plug-in, a fixed editor or a stored side below 1.
MSize MPluginEditor::StoredSizeInPixels()
{
    if (!m_plugin || !EditorResizable(m_plugin) || m_plugin->storedEditorWidth < 1 ||
        m_plugin->storedEditorHeight < 1)
        return MSize{0, 0};
    const MSize wanted = FitToRoom(MSize{m_plugin->storedEditorWidth, m_plugin->storedEditorHeight});
    const double scale = GetDisplayScale();
    MSize chosen = ConstrainSize(MSize{Round(wanted.width * scale), Round(wanted.height * scale)});
    // A state from elsewhere may hold any size: below the minimum the editor cannot be used.
    const MSize minimum = GetMinimumSize();
    // One side below the minimum replaces both, so the result keeps the aspect of the reference.
    // This step comes last and therefore has the final word.
    if (chosen.width < minimum.width || chosen.height < minimum.height)
        chosen = minimum;
    return chosen;
}

void MPluginEditor::ApplyStoredSize()
{
    // Equal pairs mean that the layout pass wrote the stored size itself. This is the usual case
    // on a tick and ends here, before anything is computed.
    if (!m_plugin || (m_plugin->storedEditorWidth == m_storedWritten.width &&
                      m_plugin->storedEditorHeight == m_storedWritten.height))
        return;
    const MSize chosen = StoredSizeInPixels();
    if (chosen.width <= 0)
        return;
    const MSize current = GetEffectiveSize();
    if (chosen.width != current.width || chosen.height != current.height)
        ResizeWindow(chosen);
}

void MPluginEditor::PaintContent(MDrawer& drawer)
{
    const MSize size = GetEffectiveSize();
    const MRect all{0, 0, size.width - 1, size.height - 1};
    const int32_t copy = int32_t(MBlendMode::Copy);
    if (background.GetCount() == 0)
    {
        drawer.FillRectangle(all, MColor::FromRGBA(0, 0, 0, 255), copy);
        return;
    }
    try
    {
        const MRect d = imageRect;
        bool filled = false;
        // The colour goes under the image only when no strip is to be stretched and the image
        // leaves part of the window bare.
        if (bottomColor.a != 0 && bottomStretch == 0 && (d.Width() < size.width || d.Height() < size.height))
        {
            drawer.FillRectangle(all, bottomColor, copy);
            filled = true;
        }
        MBitmap& variant = background.GetForSize(d.Width(), false);
        if (variant.GetWidth() <= 0 || variant.GetHeight() <= 0)
            return;
        const MSize reference = GetReferenceSize();
        int32_t stretched = 0;
        // bottomStretch counts rows of the reference image, so it is converted to the chosen
        // variant: 100 rows of a 1280 high reference are 50 rows of a 640 high one. At least one
        // row remains to stretch.
        if (bottomStretch > 0 && reference.height > 0)
            stretched = std::max(1, variant.GetHeight() * bottomStretch / reference.height);
        const MRect source{0, 0, variant.GetWidth() - 1, variant.GetHeight() - 1};
        // A plain stretch is enough when the colour is already down or there is neither strip nor
        // colour. Otherwise PaintWidthFitted gets the strip and the colour along with the image.
        if (filled || (stretched == 0 && bottomColor.a == 0))
            drawer.StretchBlt(d, &variant, source, 255, copy);
        else
            drawer.PaintWidthFitted(d, &variant, stretched, bottomColor, 255, copy);
    }
    catch (const MException&)
    {
        // An image that cannot be delivered leaves a black window instead of letting the exception
        // out of the paint call.
        drawer.FillRectangle(all, MColor::FromRGBA(0, 0, 0, 255), copy);
    }
}

int32_t MPluginEditor::OnEvent(MInputEvent& event)
{
    if (event.type == MInputEvent::RightUp)
    {
        OnSettingsMenu();
        return 1;
    }
    return MPluginWindow::OnEvent(event);
}

void MPluginEditor::OnTimer(MEventPayload*)
{
    Refresh();
}

void MPluginEditor::FallIdleMeters()
{
    // A host that stopped processing (a stopped transport) leaves the last levels on the
    // meter macros: after a while without a block the timer lets them fall, a full scale in
    // kMeterFallMs, as a meter does in silence.
    const int64_t now = MPlatformMilliseconds();
    // The clamp covers the first tick, where the last time is still 0, and a clock that steps
    // back. No single tick accounts for more than a second.
    const int64_t elapsed = std::clamp<int64_t>(now - m_lastMeterTick, 0, 1000);
    // Noted even when the host is processing, so the first fall after a pause covers one tick and
    // not the whole time since the last fall.
    m_lastMeterTick = now;
    if (!m_plugin || now - m_plugin->lastBlockTime.load(std::memory_order_relaxed) < kMeterIdleMs)
        return;
    const double fall = double(elapsed) / kMeterFallMs;
    const auto lower = [fall](MMultiParameter* multi) {
        if (multi->Mode != MMultiParameter::Meter)
            return; // a control shown as a meter: its value is the user's
        const double level = multi->GetValue();
        if (level > 0.0)
            multi->SetValue(std::max(0.0, level - fall));
    };
    for (MeterControl& meter : m_meterControls)
        lower(meter.multi);
    // A macro that also has an entry in m_meterControls was lowered above and would fall a second
    // time in this tick.
    for (Meter& meter : m_meters)
        if (std::none_of(m_meterControls.begin(), m_meterControls.end(),
                         [&](const MeterControl& c) { return c.multi == meter.multi; }))
            lower(meter.multi);
}

// The order of steps matters: title switches come before the bypass check because they force it to
// run again, and idle meters fall before the meters are compared, so the new level shows in the
// same tick.
bool MPluginEditor::Refresh()
{
    bool repainted = false;
    // A state the host loaded while the editor shows may hold another size.
    if (IsNative())
        ApplyStoredSize();
    // An order item's switch moved (its macro changed).
    if (const uint32_t changes = MOrderControl::CountLinkedChanges(); changes != m_orderChangesSeen)
    {
        // The count is shared by all order controls, so a change elsewhere costs one walk over the
        // children; TakeLinkedChange then picks out the controls concerned.
        m_orderChangesSeen = changes;
        for (MControl* child : GetChildren())
            if (auto* order = dynamic_cast<MOrderControl*>(child); order && order->TakeLinkedChange())
            {
                order->Invalidate();
                repainted = true;
            }
    }
    // A title enable switch that moved enables or disables the controls of its group.
    bool titleMoved = false;
    for (auto& [multi, seen] : m_titleSwitches)
        if (multi->GetValue() != seen)
        {
            // The loop does not stop at the first switch that moved: all values seen are brought
            // up to date, and one update serves them together.
            seen = multi->GetValue();
            titleMoved = true;
        }
    if (titleMoved)
    {
        for (const MEditorMacro& macro : m_macros)
            macro.multi->UpdateControls();
        // Storing the opposite of the present state makes the comparison below come out unequal,
        // which sets the visibility of the m_hideOnBypass controls again after UpdateControls.
        m_bypassShown = !(m_plugin && m_plugin->IsBypassed()); // hiding on bypass is applied again below
        repainted = true;
    }
    FallIdleMeters();
    for (MeterControl& meter : m_meterControls)
    {
        const double level = meter.multi->GetValue();
        if (level == meter.shown)
            continue;
        meter.shown = level;
        if (MTypedValue* value = meter.control->GetValue())
            value->SetNormalized(level);
        // Only the part whose picture changed is painted (a level step between two cells of a
        // segment meter changes nothing).
        repainted = meter.control->InvalidateValue() || repainted;
    }
    for (Meter& meter : m_meters)
    {
        // A reference into the macro's own record: the assignment below changes the level the bar
        // shows, and the record also serves as the memory of what was last drawn.
        double& level = meter.multi->meterRecords[meter.record].level;
        if (level != meter.multi->GetValue())
        {
            level = meter.multi->GetValue();
            meter.bar->Invalidate();
            repainted = true;
        }
    }
    const bool bypassed = m_plugin && m_plugin->IsBypassed();
    if (bypassed != m_bypassShown)
    {
        m_bypassShown = bypassed;
        for (MControl* control : m_hideOnBypass)
            control->SetVisible(!bypassed);
        repainted = true;
    }
    // Command switches that show a state: bypass, the active A/B slot, the oversampling factor.
    for (MSkinControl* command : m_commands)
    {
        const MString& id = command->GetId();
        // Starts from the present state, so a command that matches none of the ids below compares
        // equal and is left alone.
        double shown = command->state;
        if (MEditorKeys::Same(id, "bypass"))
            shown = bypassed ? 1.0 : 0.0;
        else if (m_plugin && (MEditorKeys::Same(id, "a") || MEditorKeys::Same(id, "b")))
            shown = m_plugin->GetDefinition().bankIndicators[MEditorKeys::Same(id, "a") ? 0 : 1] ? 1.0 : 0.0;
        else if (m_plugin && MEditorKeys::Same(id, "oversampling"))
        {
            const MPluginDefinition& d = m_plugin->GetDefinition();
            // The choice as a fraction of the highest one: 2 of 4 gives 0.5. A maximum of zero
            // gives 0 and avoids the division.
            shown = d.oversamplingChoiceMax > 0 ? double(d.oversamplingChoice) / d.oversamplingChoiceMax : 0.0;
        }
        if (command->state != shown)
        {
            command->state = shown;
            command->Invalidate();
            repainted = true;
        }
    }
    // Analyzer displays follow the audio.
    for (MEditorAnalyzerDisplay* analyzer : m_analyzers)
        repainted = analyzer->Update() || repainted;
    // Making the text asks the definition's XML: only when what it shows moved.
    if (m_presetDisplay && PresetTextSourcesMoved())
    {
        const MString text = CurrentPresetText();
        // Moved sources may still produce the same text, and then nothing is painted.
        if (!text.Equals(m_presetDisplay->text))
        {
            m_presetDisplay->text = text;
            m_presetDisplay->Invalidate();
            repainted = true;
        }
    }
    return repainted;
}

// A cheap test before the costly text: it compares the bank and its first folder and name with the
// copies from the last call. It answers true once per change, so the caller must act on it at
// once.
bool MPluginEditor::PresetTextSourcesMoved()
{
    // -2 differs from the -1 that ClearGUI sets, so even without a definition the first call after
    // a rebuild reports a move.
    int32_t bank = -2; // no definition
    const MString* folder = nullptr;
    const MString* name = nullptr;
    if (m_plugin && m_plugin->definition)
    {
        const MPluginPresetList& list = m_plugin->definition->presetList;
        // The mask keeps the index at 0 or 1, the two banks of the lists.
        bank = m_plugin->definition->currentBank & 1;
        if (!list.folders[bank].empty())
            folder = &list.folders[bank][0];
        if (!list.names[bank].empty())
            name = &list.names[bank][0];
    }
    const auto same = [](const MString* now, const MString& seen) {
        // A missing entry equals a remembered empty string, since that is how a missing one is
        // stored below.
        return now ? now->Equals(seen) : seen.IsEmpty();
    };
    if (bank == m_shownPresetBank && same(folder, m_shownPresetFolder) && same(name, m_shownPresetName))
        return false;
    m_shownPresetBank = bank;
    m_shownPresetFolder = folder ? *folder : MString();
    m_shownPresetName = name ? *name : MString();
    return true;
}
