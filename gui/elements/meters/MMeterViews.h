#pragma once
// What the GUI shows of a level meter set: the glow at the time graph's write position, a
// meter display's look handed to the layer that draws it, and the meter bar panel (one bar per
// channel, an optional name, a value button or one button per bar).

#include "graphics/raster/MColor.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/graph/MGraphLayer.h"
#include "modulation/modulators/MLevelMeterSet.h"

#include <memory>
#include <vector>

class MBarIndicator;
class MGraphEditor;
class MGraphValueMarkerY;
class MBarSourceDual;
class MButton;
class MPopupMenuList;
struct MTwoValueEventPayload;

class MGraphPositionLayer : public MGraphLayer
{
public:
    MGraphPositionLayer();
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    // The glow's colour and the alpha at its right end, from the style colour of the layer's
    // index (an own colour of alpha 0 leaves the style colour in force).
    void GlowColour(MColor style, MColor& colour, uint8_t& endAlpha) const;
    int32_t position = 0;
};

// The layers a level meter set shows over its time graph: the write-position glow and the four
// guide markers, each bound to its guide value of the set. The markers go first when the view
// is destroyed (the last first), then the glow; each leaves the graph editor it was shown in.
class MLevelMeterSetView
{
public:
    explicit MLevelMeterSetView(MLevelMeterSet& set);
    ~MLevelMeterSetView();
    void Attach(MGraphEditor& editor);
    MGraphPositionLayer& GetPositionLayer() { return *m_position; }
    MGraphValueMarkerY& GetGuide(int32_t index) { return *m_guides[index]; }

private:
    std::unique_ptr<MGraphPositionLayer> m_position;
    std::unique_ptr<MGraphValueMarkerY> m_guides[4];
};

// A display colour shown under a reference colour: its brightest channel becomes the
// reference's brightest when that is 128 or more, else at most 128. Alpha stays.
MColor MMeterLayerColour(MColor own, MColor reference);

// Hands a meter display's look to its layer: hidden while the set is disabled; reference:
// the control whose colour 1 decides the brightness (null: the display's colour as it is).
void MUpdateMeterLayer(const MMeterDisplay& display, const MLevelMeterSet& set, MControl* reference,
                       MGraphLayer& layer);

// A time-graph item's trace: on refresh the meter's history rings are resized to the graph's
// width, copied and put oldest first (as stored while the set's time graph is static, its
// write position shown by the glow), and drawn in the item's colour and alpha; a dual-trace
// meter fills between its two traces. The copies keep their storage from refresh to refresh.
class MMeterTraceLayer : public MMeterCurveLayer
{
public:
    explicit MMeterTraceLayer(MMeterDisplay& item);
    void Refresh(int32_t length);
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    const MMeterDisplay& GetItem() const { return m_item; }

private:
    MMeterDisplay& m_item;
    std::vector<float> m_rings[2];
    int32_t m_positions[2] = {0, 0};
};

// A meter's bars; a right click on them opens the meter's menu, whose "Maximum value" makes
// the value text show the maximum since the last reset in place of the current level.
class MMeterBarDisplay : public MEventTarget
{
public:
    // The menu's command that switches the item's "DisplayMaximum".
    static constexpr int64_t kMaximumCommand = 1000;

    enum BarFlag : int32_t
    {
        VerticalBars = 1,
        ValueButton = 2,
        ButtonPerBar = 4,
        TextFlag = 8,
    };

    // source: the display of the set whose meter the bars show (not owned).
    MMeterBarDisplay(const MString& name, MMeterDisplay& source);
    ~MMeterBarDisplay() override;

    MControl* CreatePanel(MControl* parent);
    void UpdateVisibility();
    void UpdateValues();
    void SetActiveChannels(int32_t count);
    void OnButton(MEventPayload* payload);
    // The meter's menu, under the pointer; nothing without a meter.
    void OpenMenu(MTwoValueEventPayload* payload);
    // Runs a menu command: true when it is one of the meter's.
    bool OnCommand(int64_t command);
    MPopupMenuList* GetMenu() const { return m_menu.get(); }
    // Ctrl held: only this display's meter; else every meter of the set.
    void ResetMeters(bool ctrlHeld);
    // Sets channel i's value and maximum (0..1 on the bar).
    void SetChannel(int32_t index, double value, double maximum);
    virtual double MapValue(double x) const { return x; }

    int32_t GetActiveChannels() const { return m_active; }
    MControl* GetPanel() const { return m_panel; }
    const std::vector<MBarIndicator*>& GetBars() const { return m_bars; }
    MButton* GetValueButton() const { return m_valueButton; }
    MBarSourceDual* GetMarker(int32_t index) const { return m_markers[size_t(index)].get(); }

    int32_t barFlags = ValueButton;
    int32_t maxBarChannels = 8;
    int32_t buttonWidth = 40;
    int32_t nameWidth = 80;
    bool visible = true;

private:
    int32_t SourceChannels() const;
    double Level(int32_t channel, bool maximum) const;
    void OnMenuChosen(MEventPayload* payload);
    MString ValueText(int32_t channel) const;

    MString m_name;
    MMeterDisplay& m_source;
    int32_t m_active = 2;
    MControl* m_panel = nullptr;
    std::vector<MBarIndicator*> m_bars;
    std::vector<std::unique_ptr<MBarSourceDual>> m_markers;
    std::vector<std::unique_ptr<MBarSourceDual>> m_ranges;
    bool m_rangesInUse = false;
    MButton* m_valueButton = nullptr;
    std::unique_ptr<MPopupMenuList> m_menu;
};

// The view of a level meter set: one bar display per meter-bar item of the set and, when the
// set has time-graph items, a time graph with the set's write-position glow and guides; the
// set's mode shows the bars (0) or the graph. The panel is the set's view from construction to
// destruction: the set's periodic update asks whether it is shown (its feed tests follow it)
// and then has the bars take the meters' values.
class MLevelMeterSetPanel : public MPanel
{
public:
    MLevelMeterSetPanel(MControl* parent, const MString& id, MLevelMeterSet& set);
    ~MLevelMeterSetPanel() override;
    MLevelMeterSetPanel(const MLevelMeterSetPanel&) = delete;
    MLevelMeterSetPanel& operator=(const MLevelMeterSetPanel&) = delete;

    // The bars take the meters' values and repaint.
    void Refresh();
    MMeterBarDisplay& GetBarDisplay(int32_t index) { return *m_bars[size_t(index)]; }
    int32_t GetBarDisplayCount() const { return int32_t(m_bars.size()); }
    MGraphEditor* GetTimeGraph() const { return m_graph; }
    MMeterTraceLayer& GetTrace(int32_t index) { return *m_traces[size_t(index)]; }
    MLevelMeterSetView* GetTimeView() const { return m_timeView.get(); }

private:
    struct Binding final : MMeterView
    {
        explicit Binding(MLevelMeterSetPanel& owner) : panel(owner) {}
        bool IsShownInTree() const override { return panel.IsShownInTree(); }
        void Invalidate() override { panel.Refresh(); }
        MLevelMeterSetPanel& panel;
    };

    // Bars or graph, as the set's mode says; true when that changed.
    bool ApplyMode();

    MLevelMeterSet& m_set;
    Binding m_binding{*this};
    std::vector<std::unique_ptr<MMeterBarDisplay>> m_bars;
    MGraphEditor* m_graph = nullptr; // a child
    std::vector<std::unique_ptr<MMeterTraceLayer>> m_traces;
    std::unique_ptr<MLevelMeterSetView> m_timeView;
};
