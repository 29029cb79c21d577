/*
 * Ties an equalizer shape to the layers that draw and edit it. The constructor points the layers
 * at the shape and hooks the band layer's events, ShowIn hands grids and layers to an editor, and
 * RepaintIfChanged turns changes of the shape into repaints of it. Edits travel the other way: an
 * event names a band, ReportBand announces its parameters, and the end of the gesture closes the
 * undo group. The layers hold plain pointers into the shape, which must outlive the set.
 */
#include "gui/graphs/eq/MEqGraphSet.h"

#include "core/text/MUnitText.h"
#include "dsp/filters/MEqShape.h"
#include "dsp/filters/MStageList.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "plugin/MAudioPluginBase.h"

#include <cmath>

namespace
{
// The X axis is log10 Hz.
MString FormatLogFrequency(MGraphEditor&, double x)
{
    // An axis value of 3 becomes 10^3 and is labelled as 1000 Hz.
    return FormatFrequency(std::pow(10.0, x));
}
} // namespace

MEqGraphSet::MEqGraphSet(MEqShape& eqShape)
    : shape(eqShape), frequencyGrid(MGraphGrid::ConstructFrequencyAxis(20, 20000)),
      levelGrid(std::make_unique<MGraphGrid>(-24.0, 24.0, 6, MString::FromCString("dB")))
{
    // Width handles on both sides, no dynamic-gain handles.
    bandLayer.handleFlags = uint8_t((bandLayer.handleFlags & 0x3E) | MEqBandGraph::DynamicOneSided);
    bandLayer.shape = &shape;
    // The layer works directly on the shape's solo index, so its current band and that index are
    // one variable.
    bandLayer.currentBand = &shape.soloIndex;
    bandLayer.audition = &shape.audition;
    bandLayer.icons = icons;
    for (EqShapeGraphCurve* r : {&responseLeft, &responseRight})
    {
        r->owner = &shape;
        r->range = &range;
        r->fillAlpha = 0.4f;
    }
    responseRight.channel = 1;
    areaLayer.owner = &shape;
    monitorLayer.owner = &shape;
    monitorLayer.bandLayer = &bandLayer;
    bandLayer.PointChangedEvent.Connect(this, &MEqGraphSet::OnBandChanged);
    bandLayer.PointEnabledEvent.Connect(this, &MEqGraphSet::OnBandChanged);
    bandLayer.GestureEndEvent.Connect(this, &MEqGraphSet::OnGestureEnd);
    shape.MarkChanged();
}

MEqGraphSet::~MEqGraphSet() = default;

void MEqGraphSet::ShowIn(MGraphEditor& editor)
{
    editor.gridX = frequencyGrid.get();
    editor.gridY = levelGrid.get();
    editor.SetXFormatter(&FormatLogFrequency);
    editor.SetYFormatter(&MGraphEditor::FormatDecibels);
    editor.AddGraph(&bandLayer, true);
    editor.AddGraph(&areaLayer, false);
    editor.AddGraph(&responseLeft, false);
    editor.AddGraph(&responseRight, false);
    editor.AddGraph(&monitorLayer, false);
    // The band layer paints over the curves; it was added first only for its range.
    editor.DetachLayer(&bandLayer);
    editor.AddGraph(&bandLayer, false);
    ownerControl = &editor;
}

void MEqGraphSet::RepaintIfChanged()
{
    // What the audio thread could not post without waiting is posted here, on the GUI timer.
    shape.PostOwedChange();
    // The change is taken before the editor is tested, so one that comes before ShowIn is used up
    // without a repaint.
    if (shape.TakeDisplayChanged() && ownerControl)
        ownerControl->Invalidate();
}

void MEqGraphSet::ReportBand(int32_t i, bool withType)
{
    MStageList* list = shape.stageList.get();
    if (!list || i < 0 || i >= list->GetGroupCount())
        return;
    MEqBandParameters& group = list->GetGroup(i);
    // The parameters are bound to the band: this reports what was written into it.
    for (MParameter* p : {static_cast<MParameter*>(&group.enable), static_cast<MParameter*>(&group.frequency),
                          static_cast<MParameter*>(&group.gain), static_cast<MParameter*>(&group.q)})
        p->Update(true, false, true);
    // Only ReportAllBands asks for the type; the handler for point edits leaves it out.
    if (withType)
        group.type.Update(true, false, true);
}

void MEqGraphSet::OnBandChanged(MValueEventPayload* payload)
{
    ReportBand(int32_t(payload->value), false);
}

void MEqGraphSet::ReportAllBands()
{
    if (MStageList* list = shape.stageList.get())
        for (int32_t i = 0; i < list->GetGroupCount(); ++i)
            ReportBand(i, true);
    // The handler never reads its payload, so null will do.
    OnGestureEnd(nullptr);
}

void MEqGraphSet::OnGestureEnd(MEventPayload*)
{
    MStageList* list = shape.stageList.get();
    if (!list || list->GetGroupCount() == 0)
        return;
    // The plug-in is reached through the first band's frequency parameter; if the owner is no
    // MAudioPluginBase, the cast gives null and nothing is closed.
    if (auto* plugin = dynamic_cast<MAudioPluginBase*>(list->GetGroup(0).frequency.owner))
        plugin->CloseUndoGroup();
}
