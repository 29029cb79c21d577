#pragma once

// The smaller layers of an EQ graph set: the frequency areas as labelled bars in rows, the
// monitor that sweeps a band-pass over the spectrum while the pointer is held (with Shift, or
// always while solo is on), and the equalizer's frequency marker.

#include "gui/framework/graph/MGraphLayer.h"
#include "gui/graphs/layers/MGraphValueMarker.h"

#include <cstdint>
#include <vector>

class MEqBandGraph;
class MEqShape;
class MFrequencyAreaLayer;

class MEqAreaGraph : public MGraphLayer
{
public:
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    // The row of every area and the row height: inverted and stretched over the graph height
    // as the settings ask. False when inverting or stretching finds no enabled area.
    static bool LayoutRows(const MFrequencyAreaLayer& layer, int32_t graphHeight, double rowHeight,
                           std::vector<int32_t>& rows, double& h);

    MEqShape* owner = nullptr; // the areas and their row settings are the shape's

private:
    std::vector<int32_t> m_rows;
};

class MEqMonitorGraph : public MGraphLayer
{
public:
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    int32_t OnEvent(MGraphEditor& editor, MInputEvent& event) override;

    MEqShape* owner = nullptr;
    MEqBandGraph* bandLayer = nullptr; // its rubber band is off while solo is on

private:
    void Update(MGraphEditor& editor, int32_t x, int32_t y);
};

// A vertical marker at a frequency (log10 Hz) on the 20 Hz to 20 kHz axis.
class MEqFrequencyMarker : public MGraphValueMarkerX
{
public:
    double ValueToPosition(double v) const override;
    double PositionToValue(double c) const override;
};
