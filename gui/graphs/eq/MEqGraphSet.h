#pragma once

// The GUI side of an equalizer shape: the two axis grids (20 Hz to 20 kHz, -24 to 24 dB), the
// band layer, the response of each channel, the frequency areas, the monitor, two frequency
// markers and a point image per band. The shape (dsp) lives with its module from creation on;
// a set is made when an editor shows it, and ShowIn puts its layers into the editor.
//
// Band edits are reported through the shape's band parameters: each change of a band reaches
// the plug-in as a change of its bound parameters, and the end of a gesture closes the
// plug-in's undo step, so one drag, double-click or wheel notch is one undo step.

#include "graphics/raster/MBitmap.h"
#include "gui/graphs/eq/EqShapeGraph.h"
#include "gui/graphs/eq/MEqBandGraph.h"
#include "gui/graphs/eq/MEqOverlayLayers.h"
#include "gui/graphs/grid/MGraphGrid.h"

#include <memory>

class MEqShape;
class MGraphEditor;

class MEqGraphSet : public MEventTarget
{
public:
    static constexpr int32_t kIcons = 32;

    explicit MEqGraphSet(MEqShape& shape);
    ~MEqGraphSet() override;
    MEqGraphSet(const MEqGraphSet&) = delete;
    MEqGraphSet& operator=(const MEqGraphSet&) = delete;

    // Grids and layers into the editor, which becomes the control refreshed on changes.
    void ShowIn(MGraphEditor& editor);
    // GUI timer: refreshes the editor when the shape redesigned since the last call.
    void RepaintIfChanged();
    // Every band's parameters reported, as one undo step: for writers that replace all the
    // bands at once (the automatic equalization).
    void ReportAllBands();

    MEqShape& shape;
    std::unique_ptr<MGraphGrid> frequencyGrid, levelGrid;
    MEqShapeBandGraph bandLayer;
    EqShapeGraphCurve responseLeft, responseRight;
    MEqAreaGraph areaLayer;
    MEqMonitorGraph monitorLayer;
    MEqFrequencyMarker markers[2];
    MBitmap icons[kIcons];
    MEqResponseRange range;
    MGraphEditor* ownerControl = nullptr;

private:
    void ReportBand(int32_t index, bool withType);
    void OnBandChanged(MValueEventPayload* payload);
    void OnGestureEnd(MEventPayload* payload);
};
