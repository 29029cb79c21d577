/*
 * Shows a meter set either as bars with value buttons or as a time graph with traces, a glow and
 * guide markers. MLevelMeterSetPanel builds these and registers itself as the set's view. Each
 * Refresh then applies the set's mode, brings the meters' readings into the bars and, while the
 * graph is visible, copies their history into the traces. Clicks go the other way and reset meters
 * or switch displayMaximum. The views hold references and pointers into the set without owning it,
 * so the set must outlive them.
 */
#include "gui/elements/meters/MMeterViews.h"

#include "core/text/MFormatter.h"
#include "graphics/drawing/MDrawer.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/graphs/bars/MBarIndicator.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/layers/MGraphValueMarker.h"
#include "modulation/modulators/MLevelMeterSet.h"
#include "windowing/framework/MInputEvent.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>
#include <cmath>

MGraphPositionLayer::MGraphPositionLayer()
{
    layerFlags = 0x73;
    colorIndex = 1;
    // Alpha 0 marks the own colour as unset, so GlowColour uses the style colour until another one
    // is given.
    ownColor = MColor::FromRGBA(255, 255, 255, 0);
    alphaScale = 1.0f;
}

void MGraphPositionLayer::GlowColour(MColor style, MColor& colour, uint8_t& endAlpha) const
{
    // With an own colour, its scaled alpha is multiplied by the style's: 128 at scale 1 under a
    // style alpha of 255 stays 128. Without one, the style's alpha is scaled directly. Clamping
    // keeps a large alphaScale from running past 255.
    int32_t effective;
    if (ownColor.a != 0)
    {
        const int32_t alpha = int32_t(std::clamp(ownColor.a * double(alphaScale), 0.0, 255.0));
        effective = ((alpha + 1) * style.a) >> 8;
        colour = ownColor;
    }
    else
    {
        effective = int32_t(std::clamp(style.a * double(alphaScale), 0.0, 255.0));
        colour = style;
    }
    if (effective < 2)
        effective = 1;
    // An effective alpha of 255 gives 120 and 128 gives 60; the floor of 1 gives 0, an invisible
    // glow.
    endAlpha = uint8_t(((effective + 1) * 120 / 256) & 0x7F);
}

void MGraphPositionLayer::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    MColor colour;
    uint8_t end = 0;
    GlowColour(drawer.GetColor(colorIndex), colour, end);
    const MRect& area = editor.GetGraphArea();
    // The position counts pixels from the left edge of the graph area. The glow rises from alpha 0
    // five scaled pixels to the left of it up to its full alpha at it.
    const int32_t x = position + area.left;
    MColor start = colour, stop = colour;
    start.a = 0;
    stop.a = end;
    drawer.FillRectangleGradient(MRect{x - drawer.ScaleX(5), area.top, x, area.bottom}, start, stop, 1,
                                 int32_t(MBlendMode::AlphaBlend));
}

MLevelMeterSetView::MLevelMeterSetView(MLevelMeterSet& set)
    : m_position(std::make_unique<MGraphPositionLayer>())
{
    for (int32_t i = 0; i < 4; ++i)
    {
        m_guides[i] = std::make_unique<MGraphValueMarkerY>();
        // The marker points at the set's own guide value, so the set has to outlive the marker.
        m_guides[i]->value = &set.guides[i];
        m_guides[i]->alphaScale = 0.9f;
    }
}

MLevelMeterSetView::~MLevelMeterSetView()
{
    for (int32_t i = 3; i >= 0; --i)
        m_guides[i].reset();
    m_position.reset();
}

void MLevelMeterSetView::Attach(MGraphEditor& editor)
{
    editor.AddGraph(m_position.get(), false);
    for (auto& guide : m_guides)
        editor.AddGraph(guide.get(), false);
}

MColor MMeterLayerColour(MColor own, MColor reference)
{
    // All three channels are scaled by target / brightest, which keeps the hue. Under a reference
    // of 240, channels 60, 30, 0 become 240, 120, 0. Under a reference of 100 the target is at
    // most 128, so 200, 100, 0 become 128, 64, 0, while a colour whose brightest is 90 stays as it
    // is.
    const int32_t m = std::max({own.r, own.g, own.b});
    const int32_t s = std::max({reference.r, reference.g, reference.b});
    auto scale = [&](uint8_t c, int32_t target) -> uint8_t {
        // Black has no hue to scale and would divide by zero: it turns into a grey of the
        // reference's brightness, or stays black under a dark reference.
        if (m == 0)
            return uint8_t(s >= 128 ? s : 0);
        return uint8_t(int32_t(c) * target / m);
    };
    const int32_t target = s >= 128 ? s : std::min(m, 128);
    return MColor{scale(own.b, target), scale(own.g, target), scale(own.r, target), own.a};
}

void MUpdateMeterLayer(const MMeterDisplay& display, const MLevelMeterSet& set, MControl* reference,
                       MGraphLayer& layer)
{
    if (!set.Enabled)
    {
        // Only the visible bit is cleared here; the layer's alpha and colour keep their last
        // values until the set is enabled again.
        layer.layerFlags &= uint8_t(~MGraphLayer::LayerVisible);
        return;
    }
    MColor colour = MColor::FromWord(display.colour);
    if (reference)
    {
        if (MStyleBase* style = reference->GetStyleInstance())
            colour = MMeterLayerColour(colour, style->GetColor(1, reference, reference->GetVisualState()));
    }
    const bool shown = display.visible && display.enabled;
    layer.layerFlags = uint8_t(shown ? layer.layerFlags | MGraphLayer::LayerVisible
                                     : layer.layerFlags & ~MGraphLayer::LayerVisible);
    layer.alphaScale = float(display.alpha);
    layer.ownColor = colour;
}

// --- the time-graph traces ---

MMeterTraceLayer::MMeterTraceLayer(MMeterDisplay& item) : m_item(item)
{
    if (item.meter && item.meter->TraceCount() > 1)
        options |= 0x01;
}

void MMeterTraceLayer::Refresh(int32_t length)
{
    // No reference control is passed, so a trace keeps the display's colour without any change of
    // brightness.
    if (m_item.set)
        MUpdateMeterLayer(m_item, *m_item.set, nullptr, *this);
    MMeterLevel* meter = m_item.meter;
    // There are two rings, so a meter with more traces shows its first two.
    const int32_t traces = meter ? std::min(meter->TraceCount(), 2) : 0;
    // The resize comes before the copy, so that the rings copied below already have the new
    // length.
    if (meter)
        meter->ResizeHistory(std::max(length, 1));
    for (int32_t t = 0; t < 2; ++t)
    {
        std::vector<float>& ring = m_rings[t];
        if (t < traces)
            meter->CopyHistory(t, ring, m_positions[t]);
        else
            ring.clear();
        // Oldest first: from the write position to the end, then the start.
        const size_t n = ring.size();
        auto fill = [&](auto& out) {
            // An empty history still yields one zero.
            out.resize(std::max<size_t>(n, 1));
            if (n == 0)
            {
                out[0] = 0;
                return;
            }
            // The write position is the oldest entry: a, b, c, d with position 1 comes out as b,
            // c, d, a. The clamp keeps the start inside the ring.
            const size_t p = size_t(std::clamp<int32_t>(m_positions[t], 0, int32_t(n) - 1));
            for (size_t i = 0; i < n; ++i)
                out[i] = ring[(p + i) % n];
        };
        // The first trace is filled even without a meter, while a second one left from an earlier
        // refresh is cleared.
        if (t == 0)
            fill(values);
        else if (t < traces)
            fill(secondary);
        else
            secondary.clear();
    }
}

void MMeterTraceLayer::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    const MRect& area = editor.GetGraphArea();
    yOffset = 0;
    // The scale is negative because y grows downwards: with a top of 100 and a bottom of 200 it is
    // -100, putting 0 at the bottom and 1 at the top.
    yOrigin = area.bottom;
    yScale = -double(area.bottom - area.top);
    minY = 0;
    maxY = 1;
    PaintCurve(area, drawer);
}

// --- the meter bar panel ---

MMeterBarDisplay::MMeterBarDisplay(const MString& name, MMeterDisplay& source)
    : m_name(name), m_source(source)
{}

MMeterBarDisplay::~MMeterBarDisplay() = default;

void MMeterBarDisplay::OpenMenu(MTwoValueEventPayload*)
{
    if (!m_source.meter || !m_panel)
        return;
    // The menu is rebuilt on each opening, so its tick shows the current displayMaximum. The
    // previous menu is destroyed before the new one is made.
    m_menu.reset();
    m_menu = std::make_unique<MPopupMenuList>(m_panel, MString("MeterMenu"));
    // Standard icons: 93 a ticked box, 92 an empty one.
    MListItem* item = m_menu->AddItem(new MListItem(
        MString("Maximum value"), MString("Displays maximum value instead of current temporary maximum"),
        m_source.displayMaximum ? 93 : 92, kMaximumCommand));
    item->onChosen.Connect(this, &MMeterBarDisplay::OnMenuChosen);
    m_menu->Show();
}

void MMeterBarDisplay::OnMenuChosen(MEventPayload* payload)
{
    auto* item = payload ? static_cast<MListItem*>(payload->sender) : nullptr;
    if (item)
        OnCommand(item->GetValue());
}

bool MMeterBarDisplay::OnCommand(int64_t command)
{
    if (command != kMaximumCommand)
        return false;
    m_source.displayMaximum = !m_source.displayMaximum;
    // The value texts change at once instead of waiting for the next refresh.
    UpdateValues();
    return true;
}

int32_t MMeterBarDisplay::SourceChannels() const
{
    return m_source.meter ? int32_t(m_source.meter->peaks.size()) : 0;
}

double MMeterBarDisplay::Level(int32_t channel, bool maximum) const
{
    // The meter is used without a check, here and in ValueText: callers must first see that
    // SourceChannels is above 0.
    const MMeterLevel& meter = *m_source.meter;
    const double x = maximum ? meter.GetMaximum(channel) : meter.GetLevel(channel);
    return MapValue(meter.BarPosition(x));
}

MString MMeterBarDisplay::ValueText(int32_t channel) const
{
    const MMeterLevel& meter = *m_source.meter;
    // The text follows displayMaximum, while the bars receive both the level and the maximum in
    // any case.
    const double x = m_source.displayMaximum ? meter.GetMaximum(channel) : meter.GetLevel(channel);
    return meter.ValueText(x, (barFlags & TextFlag) != 0);
}

MControl* MMeterBarDisplay::CreatePanel(MControl* parent)
{
    // Only a source with exactly one channel gets a single bar. Any other count, including 0 for
    // no meter, builds maxBarChannels bars, and m_active decides how many of them show.
    const int32_t b = SourceChannels() == 1 ? 1 : maxBarChannels;
    const bool vertical = (barFlags & VerticalBars) != 0;
    m_panel = new MPanel(parent, m_name, false);
    m_panel->rightClickEvent.Connect(this, &MMeterBarDisplay::OpenMenu);
    if (!m_name.IsEmpty())
    {
        auto* label = new MStatic(m_panel, MString("name"), MCaptionRef(m_name, 24), false);
        label->SetFont(1);
        auto side = std::make_unique<MSideLayout>(m_panel, vertical ? MSideLayout::Left : MSideLayout::Top);
        if (vertical)
            label->minimalClientSize.width = nameWidth;
        side->Add(label);
        m_panel->AddLayout(std::move(side));
    }
    // The shared button gives way to the bars' own buttons only when there are several bars: with
    // both flags set, a mono meter has this button and a stereo one has a button on each bar.
    if ((barFlags & ValueButton) && (b < 2 || !(barFlags & ButtonPerBar)))
    {
        m_valueButton = new MButton(m_panel, MString("Content"), MCaptionRef(MString(" "), 24));
        m_valueButton->SetShowBackground(false);
        m_valueButton->minimalClientSize = MSize{buttonWidth, 16};
        if (!vertical)
        {
            m_valueButton->layoutRatioX = 100;
            m_valueButton->layoutRatioY = 0;
        }
        m_valueButton->onClick.Connect(this, &MMeterBarDisplay::OnButton);
        MSideLayout::AddTo(m_panel, vertical ? MSideLayout::Right : MSideLayout::Bottom)->Add(m_valueButton);
    }
    auto row = std::make_unique<MObjectLayout>(m_panel, vertical ? MObjectLayout::Horizontal
                                                                 : MObjectLayout::Vertical);
    m_bars.assign(size_t(b), nullptr);
    m_markers.clear();
    m_ranges.clear();
    for (int32_t c = 0; c < b; ++c)
    {
        MString id("Channel");
        id.Append(MString::FromInteger(c, 10, 0, u' '));
        const bool ownButton = b > 1 && (barFlags & ButtonPerBar);
        auto* bar = new MBarIndicator(m_panel, id, ownButton, false, 0, ownButton ? buttonWidth : 0, 0);
        bar->orientation = vertical ? 0 : 1;
        bar->minimalClientSize.height = 16;
        bar->rightClickEvent.Connect(this, &MMeterBarDisplay::OpenMenu);
        if (ownButton && bar->GetTextButton())
            bar->GetTextButton()->onClick.Connect(this, &MMeterBarDisplay::OnButton);
        auto marker = std::make_unique<MBarSourceDual>();
        marker->threshold = 0.5;
        auto range = std::make_unique<MBarSourceDual>();
        range->threshold = 8.0 / 9.0;
        // The bar gets bare pointers; m_markers and m_ranges own the sources. Moving the
        // unique_ptr into its vector below does not move the source itself, so the pointers stay
        // valid.
        bar->sources.push_back(marker.get());
        if (m_rangesInUse)
            bar->sources.push_back(range.get());
        bar->SetVisible(c < m_active);
        m_markers.push_back(std::move(marker));
        // The range is kept even when the bar does not draw it, because SetChannel writes to the
        // marker and the range of a channel alike.
        m_ranges.push_back(std::move(range));
        m_bars[size_t(c)] = bar;
        row->Add(bar);
    }
    m_panel->AddLayout(std::move(row));
    return m_panel;
}

void MMeterBarDisplay::SetActiveChannels(int32_t count)
{
    // A negative count becomes 0, which hides all the bars. Before the panel exists only the count
    // is stored, and CreatePanel uses it for the new bars.
    m_active = std::max(count, 0);
    UpdateVisibility();
}

void MMeterBarDisplay::UpdateVisibility()
{
    if (!m_panel)
        return;
    m_panel->SetVisible(visible);
    // Each channel both present and active adds 50, with a floor of 100: one or two channels give
    // 100, six give 300.
    const int32_t ratio = std::max(100, 50 * std::min(SourceChannels(), m_active));
    if (barFlags & VerticalBars)
        m_panel->layoutRatioY = ratio;
    else
        m_panel->layoutRatioX = ratio;
    for (size_t i = 0; i < m_bars.size(); ++i)
        m_bars[i]->SetVisible(int32_t(i) < m_active);
}

void MMeterBarDisplay::SetChannel(int32_t index, double value, double maximum)
{
    // An index without a bar is ignored.
    if (index < 0 || size_t(index) >= m_bars.size())
        return;
    // The marker spans 0 to the value, and the range goes on from the value to the maximum.
    MBarSourceDual& marker = *m_markers[size_t(index)];
    *marker.fromValue = 0.0;
    *marker.toValue = value;
    MBarSourceDual& range = *m_ranges[size_t(index)];
    *range.fromValue = value;
    *range.toValue = maximum;
    m_bars[size_t(index)]->Invalidate();
}

void MMeterBarDisplay::UpdateValues()
{
    const int32_t n = SourceChannels();
    // Stops here without a meter, which Level and ValueText below rely on, or before the panel has
    // been built.
    if (n < 1 || m_bars.empty())
        return;
    // A mono source updates its bar even when the active count is 0.
    if (n == 1)
        SetChannel(0, Level(0, false), Level(0, true));
    // The shared button shows the text of channel 0 only.
    if ((barFlags & ValueButton) && m_valueButton)
        m_valueButton->SetCaption(MCaptionRef(ValueText(0), 24));
    // Only as many channels as there are bars, whatever the source reports as active.
    const int32_t shown = std::min({m_active, n, int32_t(m_bars.size())});
    // With 2 source channels, 6 active and 8 bars, two bars are updated.
    if (n >= 2)
        for (int32_t i = 0; i < shown; ++i)
            SetChannel(i, Level(i, false), Level(i, true));
    if (barFlags & ButtonPerBar)
        for (int32_t i = 0; i < shown; ++i)
            if (MButton* button = m_bars[size_t(i)]->GetTextButton())
                button->SetCaption(MCaptionRef(ValueText(i), 24));
}

void MMeterBarDisplay::ResetMeters(bool ctrlHeld)
{
    // A display without a set can reset only its own meter, whether Ctrl is held or not.
    if (ctrlHeld || !m_source.set)
    {
        if (m_source.meter)
            m_source.meter->Reset();
    }
    else
        m_source.set->ResetSources();
    // This only repaints; the bars' sources take new readings at the next UpdateValues.
    for (MBarIndicator* bar : m_bars)
        bar->Invalidate();
}

void MMeterBarDisplay::OnButton(MEventPayload* payload)
{
    (void)payload;
    ResetMeters(m_panel && (m_panel->GetKeyState() & MInputEvent::Ctrl) != 0);
}

// --- the set's view ---

MLevelMeterSetPanel::MLevelMeterSetPanel(MControl* parent, const MString& id, MLevelMeterSet& set)
    : MPanel(parent, id, false), m_set(set)
{
    auto column = std::make_unique<MObjectLayout>(this, MObjectLayout::Vertical);
    for (MMeterDisplay* item : set.layers)
    {
        auto bars = std::make_unique<MMeterBarDisplay>(item->name, *item);
        column->Add(bars->CreatePanel(this));
        m_bars.push_back(std::move(bars));
    }
    if (!set.traces.empty())
    {
        m_graph = new MGraphEditor(this, MString("TimeGraph"));
        column->Add(m_graph);
        // Traces under the glow and the guides.
        for (MMeterDisplay* item : set.traces)
        {
            m_traces.push_back(std::make_unique<MMeterTraceLayer>(*item));
            m_graph->AddGraph(m_traces.back().get(), false);
        }
        m_timeView = std::make_unique<MLevelMeterSetView>(set);
        m_timeView->Attach(*m_graph);
    }
    AddLayout(std::move(column));
    ApplyMode();
    // Registered last, so that the set cannot reach the panel through its view before the bars,
    // the graph and the layout are in place.
    set.view = &m_binding;
}

bool MLevelMeterSetPanel::ApplyMode()
{
    // The mode decides only when both views exist: without traces there is no graph and the bars
    // show, and without bars the graph shows in any mode.
    const bool graph = m_graph && (*m_set.mode != 0 || m_bars.empty());
    bool changed = false;
    // A bar panel is wrong when its visibility equals graph: shown while the graph is wanted, or
    // hidden while it is not. Touching only those lets the result tell whether a new layout is
    // needed.
    for (auto& bars : m_bars)
        if (MControl* shown = bars->GetPanel(); shown && shown->Is(Visible) == graph)
        {
            shown->SetVisible(!graph);
            changed = true;
        }
    if (m_graph && m_graph->Is(Visible) != graph)
    {
        m_graph->SetVisible(graph);
        changed = true;
    }
    return changed;
}

MLevelMeterSetPanel::~MLevelMeterSetPanel()
{
    // Another panel may have become the set's view since, and its registration must stay. The set
    // is read here, so it must still exist.
    if (m_set.view == &m_binding)
        m_set.view = nullptr;
}

void MLevelMeterSetPanel::Refresh()
{
    // The layout is brought up to date first, because the width of the graph area is read below.
    if (ApplyMode())
        UpdateLayout();
    for (auto& bars : m_bars)
        bars->UpdateValues();
    if (m_graph && m_graph->Is(Visible))
    {
        const MRect& area = m_graph->GetGraphArea();
        // The edges are inclusive: 0 to 299 gives 300, and each trace is asked for that many
        // history entries. The floor of 1 covers an area without width.
        const int32_t width = std::max(area.right - area.left + 1, 1);
        for (auto& trace : m_traces)
            trace->Refresh(width);
        // A running graph has its newest entry at the right, so the glow sits at the right edge; a
        // static one shows the set's write position instead.
        m_timeView->GetPositionLayer().position = m_set.TimeGraphStatic ? m_set.staticWritePosition : width;
        m_graph->Invalidate();
    }
    // This is the panel's own repaint. The binding's Invalidate would lead back into Refresh.
    Invalidate();
}
