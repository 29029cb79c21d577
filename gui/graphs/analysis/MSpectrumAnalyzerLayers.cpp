/*
 * Connects a spectrum analyzer's settings to the graph layers that draw it in a graph editor.
 * Construction points each layer at the analyzer's values and registers this object as its
 * display; AddTo then hands the layers and the frequency grid to an editor. RefreshLooks copies
 * visibility, colours and line styles from the analyzer and goes on to RefreshAxes, which has no
 * effect before AddTo. Update advances the visible curves and reports whether anything is moving.
 * Analyzer and editor are borrowed, so the destructor takes back the pointers it left in them.
 */
#include "gui/graphs/analysis/MSpectrumAnalyzerLayers.h"

#include "gui/graphs/editor/MGraphEditor.h"

namespace
{
void SetVisible(MGraphLayer& layer, bool on)
{
    layer.layerFlags = uint8_t(on ? layer.layerFlags | MGraphLayer::LayerVisible
                                  : layer.layerFlags & ~MGraphLayer::LayerVisible);
}

// The analyzer's colour is passed on in the order blue, green, red, alpha.
MColor Colour(const MAnalyzerColor& c)
{
    return MColor{c.blue, c.green, c.red, c.alpha};
}

// A colour without alpha is no colour: the layer keeps its own.
void SetColour(MGraphLayer& layer, const MAnalyzerColor& c)
{
    if (c.alpha != 0)
        layer.ownColor = Colour(c);
}
} // namespace

MSpectrumAnalyzerLayers::MSpectrumAnalyzerLayers(MSpectrumAnalyzer& analyzer)
    : frequencyGrid(MGraphGrid::ConstructFrequencyAxis(20, 20000)), m_analyzer(analyzer)
{
    // Neighbouring views are the two channels of one kind: view 5 is kind 2, channel 1.
    // RefreshLooks reads layerVisible by the same scheme, 2 * kind + channel.
    for (int32_t i = 0; i < MSpectrumAnalyzer::kLayers; ++i)
    {
        MSpectrumChannelView& view = m_views[i];
        Bind(view);
        view.channel = &analyzer.channels[i % 2];
        view.kind = i / 2;
    }
    Bind(comparison);
    comparison.data = analyzer.comparison;
    Bind(sonogram);
    sonogram.Link(&analyzer.channels[0]);
    analyzer.display = this;
}

MSpectrumAnalyzerLayers::~MSpectrumAnalyzerLayers()
{
    // Cleared only if it still points here, because another display may have registered since.
    if (m_analyzer.display == this)
        m_analyzer.display = nullptr;
    // The editor borrows the grids; it may outlive them (a display holds its layers as a member).
    if (MGraphEditor* editor = m_editor)
        for (MGraphGridBase** grid : {&editor->gridX, &editor->gridY, &editor->gridY2})
            if (*grid == frequencyGrid.get() || *grid == &levelGrid)
                *grid = nullptr;
}

// The layer gets pointers into the analyzer, not copies, so later changes reach it without binding
// again, and the analyzer must outlive it. It stays hidden until RefreshLooks decides.
void MSpectrumAnalyzerLayers::Bind(MSpectrumDisplay& display)
{
    MSpectrumAnalyzer& a = m_analyzer;
    display.analyzer = &a;
    display.settings.slope = &a.slope;
    display.settings.gain = &a.gain;
    display.settings.deharmonize = &a.deharmonize;
    display.settings.viewType = &a.viewType;
    display.settings.normalize = &a.normalize;
    display.settings.normalizeAbove0 = &a.normalizeAbove0;
    display.settings.maximizedSmoothing = &a.maximizedSmoothing;
    display.settings.smoothing = &a.smoothing;
    display.settings.peakMaximum = &a.displayScale;
    display.settings.usePeakMaximum = &a.usePeakMax;
    display.decay = &a.decay;
    SetVisible(display, false);
}

void MSpectrumAnalyzerLayers::AddTo(MGraphEditor& editor)
{
    // The editor paints its list from the end: the first layer lies on top.
    for (MSpectrumChannelView& view : m_views)
        editor.AddGraph(&view, false);
    editor.AddGraph(&comparison, false);
    editor.AddGraph(&sonogram, false);
    editor.gridX = frequencyGrid.get();
    m_editor = &editor;
}

void MSpectrumAnalyzerLayers::RefreshAxes()
{
    if (!m_editor)
        return;
    MGraphEditor& editor = *m_editor;
    const int32_t floor = m_analyzer.resolutiondB;
    const uint8_t follow = m_analyzer.capabilities;
    // The marks are rebuilt only when an axis uses them and the floor has changed. A resolutiondB
    // of -90 gives a scale from -90 to 0 dB.
    if ((follow & (MSpectrumAnalyzer::kFirstAxisFollowsResolution |
                   MSpectrumAnalyzer::kSecondAxisFollowsResolution)) &&
        floor != m_gridFloor)
    {
        levelGrid.SetLinearMarks(double(floor), 0.0, 10, MString("dB"));
        m_gridFloor = floor;
    }
    // Without a first value axis the left side shows no labels (not the editor's 0..100 %).
    const bool first = (follow & MSpectrumAnalyzer::kFirstAxisFollowsResolution) != 0;
    // Kept for the comparison below, so that the graph area is recalculated only when the labels
    // or the right grid really changed.
    const uint8_t options = editor.optionsA;
    const MGraphGridBase* right = editor.gridY2;
    editor.optionsA =
        uint8_t(first ? editor.optionsA | MGraphEditor::LabelsY : editor.optionsA & ~MGraphEditor::LabelsY);
    if (first)
    {
        editor.axisYMin = double(floor);
        editor.axisYMax = 0.0;
        editor.gridY = &levelGrid;
    }
    // When the second axis does not follow, its range and grid are left as they are.
    if (follow & MSpectrumAnalyzer::kSecondAxisFollowsResolution)
    {
        editor.axisY2Min = double(floor);
        editor.axisY2Max = 0.0;
        editor.gridY2 = &levelGrid;
    }
    // The label margins follow the axes.
    if (editor.optionsA != options || editor.gridY2 != right)
        editor.UpdateGraphArea();
    // Without alpha the editor keeps its style's colours.
    editor.labelColour = Colour(m_analyzer.axisColor);
    editor.gridColour = Colour(m_analyzer.gridColor);
}

void MSpectrumAnalyzerLayers::RefreshLooks()
{
    const MSpectrumAnalyzer& a = m_analyzer;
    const bool two = a.IsTwoChannelDisplay();
    // Each shown colour strip takes the next row under the plot.
    int32_t row = 0;
    const auto look = [&](MSpectrumView& view, const MAnalyzerGraphLook& from, bool visible, bool peaks) {
        SetVisible(view, visible);
        view.alphaScale = a.alpha;
        view.lineAlpha = from.line;
        view.lineWidth = from.lineWidth;
        view.fillAlpha = from.fill;
        view.ownPeaks = peaks;
        // The layer reads its peak setting through a pointer, here aimed at its own copy, so each
        // curve can differ.
        view.peaks = &view.ownPeaks;
        view.showColorValues = from.showColorValues;
        view.showColorValuesAsFill = from.showColorValuesFill;
        // Hidden layers and those that use the colours as fill take no row, which leaves no gaps:
        // if only the second and fourth layers qualify, they get rows 0 and 1.
        if (visible && from.showColorValues && !from.showColorValuesFill)
            view.colorStripRow = row++;
        view.rainbow = a.rainbowEnabled;
        view.rainbowAlpha = a.rainbowAlpha;
    };
    for (int32_t kind = 0; kind < 4; ++kind)
    {
        const MAnalyzerGraphLook& from = a.looks[kind];
        MSpectrumChannelView& first = View(kind, 0);
        look(first, from, a.layerVisible[2 * kind], from.peaks);
        // One curve alone takes the bright colour; a pair tells its first by the dark one.
        SetColour(first, from.colors[two ? 0 : 1]);
        MSpectrumChannelView& second = View(kind, 1);
        // Peaks are passed on for the first channel only, whatever the look says.
        look(second, from, a.layerVisible[2 * kind + 1], false);
        SetColour(second, from.colors[1]);
    }
    look(comparison, a.comparisonLook, a.comparisonVisible, false);
    SetColour(comparison, a.comparisonLook.colors[0]);
    // Runs before the flag is cleared below, so the sonogram is reset once, on being switched off,
    // and not on each refresh.
    if (!a.sonogramActive && sonogram.HasLayerFlag(MGraphLayer::LayerVisible))
        sonogram.Reset();
    SetVisible(sonogram, a.sonogramActive);
    // The two opacities multiply: 0.5 and 0.8 give 0.4.
    sonogram.alphaScale = a.alpha * a.sonogramAlpha;
    RefreshAxes();
    if (MGraphEditor* editor = sonogram.GetOwner())
        editor->Invalidate();
}

// True while the sonogram or a channel curve is visible. The comparison is updated too but does
// not count as moving.
bool MSpectrumAnalyzerLayers::Update()
{
    bool moving = sonogram.HasLayerFlag(MGraphLayer::LayerVisible);
    for (MSpectrumChannelView& view : m_views)
        if (view.HasLayerFlag(MGraphLayer::LayerVisible))
        {
            view.Update();
            moving = true;
        }
    if (comparison.HasLayerFlag(MGraphLayer::LayerVisible))
        comparison.Update();
    return moving;
}
