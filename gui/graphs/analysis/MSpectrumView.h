#pragma once

// Spectrum curve views: a spectrum drawn as a filled curve or as thirty or ten bars, with
// labels at its strongest peaks and an optional colour strip. The channel view shows one
// analyzer channel's accumulator kind, the comparison view a fixed buffer of 1024 points.

#include "gui/graphs/analysis/MSpectrumDisplay.h"

#include <cstdint>
#include <utility>
#include <vector>

class MSpectrumChannel;

struct MSpectrumPeak
{
    int32_t index;
    float value;
};
// Largest value first; values within 1e-10 of each other keep their order.
void SortPeaksDescending(std::vector<MSpectrumPeak>& peaks);

class MSpectrumView : public MSpectrumDisplay
{
public:
    MSpectrumView();
    ~MSpectrumView() override;

    void UpdateView(MGraphEditor& editor) override;
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    void PaintCurve(MGraphEditor& editor, MDrawer& drawer);

    // The pixel maps of the last view change.
    double xOffset = 0.0, xPixelsPerUnit = 1.0, xUnitsPerPixel = 1.0, left = 0.0;
    double yOffset = 0.0, yPixelsPerUnit = -1.0, yUnitsPerPixel = -1.0, bottom = 0.0;
    float lineAlpha = 1.0f;
    int32_t lineWidth = 2;
    float fillAlpha = 0.3f;
    double baseline = 0.0;
    int32_t bandCount = 0;
    bool rainbow = false;
    float rainbowAlpha = 1.0f;
    // The peak labels of the last paint: (frequency in Hz, rank alpha).
    std::vector<std::pair<double, int32_t>> labelledPeaks;

private:
    void PaintPeaks(MGraphEditor& editor, MDrawer& drawer, MColor colour);
    void PaintColorStrip(MGraphEditor& editor, MDrawer& drawer, MColor colour);
    std::vector<MPointF> m_points;
};

class MSpectrumChannelView : public MSpectrumView
{
public:
    void GetSpectrum(float* destination) override;
    MSpectrumChannel* channel = nullptr;
    int32_t kind = 0; // 0 moving average, 1 long-term average, 2 decaying peak, 3 peak hold
};

class MSpectrumComparisonView : public MSpectrumView
{
public:
    void GetSpectrum(float* destination) override;
    const float* data = nullptr; // 1024 values, not owned
};
