#pragma once

// The EQ response layers: the magnitude of an equalizer in dB over the log-frequency axis, for
// one channel. Every paint copies the shape's design (taken under the shape's lock, so never a
// half-built one) and evaluates the copy at each pixel column without the lock. A layer with a
// single band shows that band's stages alone and no slope filters.
//
// EqShapeGraph holds the copy and the response, EqShapeGraphView the pixel mapping and
// EqShapeGraphCurve the painting: a filled curve with an outline, a two-sided fill, or bars,
// optionally in rainbow colours. While the width and the design's size stay the same a paint
// allocates nothing.

#include "dsp/filters/MEqShape.h"
#include "graphics/drawing/MDrawer.h"
#include "gui/framework/graph/MGraphLayer.h"
#include "gui/graphs/layers/MGraphValueMarker.h"

#include <cstdint>
#include <vector>

// The dB span the response layers show, kept by their owner.
struct MEqResponseRange
{
    const double* halfSpan = nullptr; // symmetric: -halfSpan..halfSpan, null means 24
    bool symmetric = true;
    int32_t minimum = -60, maximum = 20;
    void Get(double& low, double& high) const;
};

class EqShapeGraph : public MGraphLayer
{
public:
    struct Stage
    {
        double b0 = 1, b1 = 0, b2 = 0, c1 = 0, c2 = 0;
        bool left = true, right = true;
        const MEqBandSet* band = nullptr;
    };

    // Takes the copy; draws nothing.
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    void Refresh();
    // x: log10 Hz; never below -200 dB.
    double GetResponse(double x);
    // The same at n points at once (the painting's road: stage by stage over all points).
    void GetResponses(const double* x, double* dB, int32_t n);

    MEqShape* owner = nullptr;
    const MEqResponseRange* range = nullptr;
    int32_t channel = 0;
    const MEqBandSet* singleBand = nullptr;
    double sampleRate = 0, logNyquist = 0;
    std::vector<Stage> stages;
    int32_t usedCount = 0;
    int32_t combineMode = 0;
    bool parallel = false;
    bool highPassOn = false, lowPassOn = false;
    Stage highPass[MEqSectionSet::kSlopeSections], lowPass[MEqSectionSet::kSlopeSections];
    int32_t highPassCount = 0, lowPassCount = 0;

protected:
    MEqSectionSet m_design; // the owner's design, copied under its lock

private:
    // |H|^2 of a section at cos w and cos 2w: (n0 + n1 c + n2 c2) / (d0 + d1 c + d2 c2).
    struct Power
    {
        double n0, n1, n2, d0, d1, d2;
    };
    static Power PowerOf(const Stage& s);
    std::vector<Power> m_powers; // the stages on this layer's channel, then the slope filters
    std::vector<double> m_cos, m_cos2, m_product, m_log;
};

class EqShapeGraphView : public EqShapeGraph
{
public:
    void UpdateView(MGraphEditor& editor) override;
    void GetDbRange(double& low, double& high) const;

    MGraphAxisMapping mapX, mapY;
    double inverseSpanX = 1, inverseSpanY = 1;
};

// The nine-stop rainbow over the graph's width.
class MRainbowColorSource : public MGraphColors
{
public:
    explicit MRainbowColorSource(MColor base);
    bool IsUniform() const override { return false; }
    MColor GetColor1(float position) const override { return GetColorAt(position); }
    MColor GetColor2(float position) const override { return GetColorAt(position); }
    void ScaleAlpha(float factor) override;
    MColor GetColorAt(double position) const;

    MColor stops[9];
};

class EqShapeGraphCurve : public EqShapeGraphView
{
public:
    enum Flag : uint8_t
    {
        TwoSided = 0x01,
        Contrast = 0x02,
    };

    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    // The outline of the last paint (x, y in editor pixels), one point per column.
    const MPointFArray& GetCurve() const { return m_upper; }

    float lineAlpha = 1.0f;
    int32_t lineWidth = 2;
    float fillAlpha = 0.3f;
    uint8_t flags = 0;
    double baselineOffset = 0;
    int32_t barCount = 0;
    bool rainbow = false;
    float rainbowAlpha = 1.0f;

private:
    MPointFArray m_upper, m_lower;
    std::vector<double> m_x, m_dB;
};
