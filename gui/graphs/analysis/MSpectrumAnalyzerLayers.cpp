#include "gui/graphs/analysis/MSpectrumAnalyzerLayers.h"

#include "gui/graphs/editor/MGraphEditor.h"

namespace
{
void SetVisible(MGraphLayer& layer, bool on)
{
    layer.layerFlags = uint8_t(on ? layer.layerFlags | MGraphLayer::LayerVisible
                                  : layer.layerFlags & ~MGraphLayer::LayerVisible);
}

// A colour without alpha is no colour: the layer keeps its own.
void SetColour(MGraphLayer& layer, const MAnalyzerColor& c)
{
    if (c.alpha != 0)
        layer.ownColor = MColor{c.blue, c.green, c.red, c.alpha};
}
} // namespace

MSpectrumAnalyzerLayers::MSpectrumAnalyzerLayers(MSpectrumAnalyzer& analyzer) : m_analyzer(analyzer)
{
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
    if (m_analyzer.display == this)
        m_analyzer.display = nullptr;
}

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
        view.peaks = &view.ownPeaks;
        view.showColorValues = from.showColorValues;
        view.showColorValuesAsFill = from.showColorValuesFill;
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
        look(second, from, a.layerVisible[2 * kind + 1], false);
        SetColour(second, from.colors[1]);
    }
    look(comparison, a.comparisonLook, a.comparisonVisible, false);
    SetColour(comparison, a.comparisonLook.colors[0]);
    if (!a.sonogramActive && sonogram.HasLayerFlag(MGraphLayer::LayerVisible))
        sonogram.Reset();
    SetVisible(sonogram, a.sonogramActive);
    sonogram.alphaScale = a.alpha * a.sonogramAlpha;
    if (MGraphEditor* editor = sonogram.GetOwner())
        editor->Invalidate();
}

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
