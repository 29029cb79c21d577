// The envelope graph layer: ownership of its curve, the mapping between curve values and
// editor pixels, unit grids, notifications, presets, help and view state.

#include "gui/graphs/envelope/MEnvelopeGraph.h"

#include "core/text/MFormatter.h"
#include "core/threads/MLock.h"
#include "gui/framework/control/MManualContext.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/envelope/MEnvelopeGraphMenu.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

// Indexed by point type, in the same order as kTypeFlags; a new type needs an entry at the same
// place in both tables.
const char* const kTypeNames[EnvelopePointTypeInfo::kTypeCount] = {
    "Mode 1",   "Mode 2", "Mode 3", "Free 1",    "Double 1", "Double 2", "Smooth 1",
    "Smooth 2", "Stairs", "Pulses", "Saw",       "Triangles", "Sines",
};
const uint8_t kTypeFlags[EnvelopePointTypeInfo::kTypeCount] = {6, 6, 6, 3, 6, 6, 4, 4, 2, 2, 2, 2, 2};
} // namespace

// A type outside the table has no flags, so a test for any flag fails for it instead of reading
// past the array.
uint8_t EnvelopePointTypeInfo::Flags(int32_t type)
{
    return type >= 0 && type < kTypeCount ? kTypeFlags[type] : 0;
}

const char* EnvelopePointTypeInfo::Name(int32_t type)
{
    return type >= 0 && type < kTypeCount ? kTypeNames[type] : "";
}

// Ends by creating an own curve, so m_envelope is set from the start and methods such as GetRange
// can use it without a null test. The 0 to 10 unit marks stay unused until UpdateUnitGrids
// replaces them and offers the grids to an editor.
MEnvelopeGraph::MEnvelopeGraph()
{
    colorIndex = 1;
    ownColor = MColor::FromWord(0x00FFFFFFu);
    alphaScale = 1.0f;
    layerFlags = 0x73;
    m_unitsX.SetIntegerMarks(0, 10, 1);
    m_unitsY.SetIntegerMarks(0, 10, 1);
    CreateOwnEnvelope();
}

MEnvelopeGraph::~MEnvelopeGraph()
{
    DeleteOwnEnvelope();
}

// Deletes the curve only when the graph owns it; a borrowed one is merely forgotten. Leaves
// m_envelope null, so a caller that keeps the graph in use must set a curve right afterwards, as
// CreateOwnEnvelope and SetEnvelope do.
void MEnvelopeGraph::DeleteOwnEnvelope()
{
    if (m_envelope && (state & OwnsEnvelope))
        delete m_envelope;
    m_envelope = nullptr;
    state &= uint8_t(~OwnsEnvelope);
    // The cache must never point at a curve that is gone.
    m_segments.Clear();
}

void MEnvelopeGraph::CreateOwnEnvelope()
{
    DeleteOwnEnvelope();
    m_envelope = new MEnvelope();
    state |= OwnsEnvelope;
    // DeleteOwnEnvelope emptied the segment cache, so it is built again for the new curve.
    m_segments.Build(*m_envelope, true, true);
}

void MEnvelopeGraph::SetEnvelope(MEnvelope* envelope, bool owned)
{
    // For the curve already held only the ownership changes. Going on would let DeleteOwnEnvelope
    // delete an owned curve and then store the pointer to it.
    if (envelope == m_envelope)
    {
        state = uint8_t(owned ? state | OwnsEnvelope : state & ~OwnsEnvelope);
        return;
    }
    if (!envelope)
    {
        // The layer always has a curve: none given means one of its own.
        CreateOwnEnvelope();
        return;
    }
    DeleteOwnEnvelope();
    m_envelope = envelope;
    if (owned)
        state |= OwnsEnvelope;
    // A drag remembers the index of a point, which means nothing in another curve.
    for (EnvelopeDragState& drag : m_drag)
        drag.Reset();
}

void MEnvelopeGraph::GetRange(double& minX, double& maxX, double& minY, double& maxY) const
{
    minX = m_envelope->MinX;
    maxX = m_envelope->MaxX;
    minY = m_envelope->MinY;
    maxY = m_envelope->MaxY;
}

void MEnvelopeGraph::UpdateView(MGraphEditor& editor)
{
    UpdateMapping(editor);
    UpdateUnitGrids(editor);
}

// Recomputes the cached range and both pixel mappings. PixelToX and PixelToY work from these
// values, so this must run again after the curve's range, the editor's view or the graph area has
// changed, or they convert with the old ones.
void MEnvelopeGraph::UpdateMapping(MGraphEditor& editor)
{
    const MEnvelope& e = *m_envelope;
    m_minX = e.MinX;
    m_maxX = e.MaxX;
    m_minY = e.MinY;
    m_maxY = e.MaxY;
    const double spanX = m_maxX - m_minX, spanY = m_maxY - m_minY;
    const MRect& g = editor.GetGraphArea();
    m_mapX.Map(m_minX, m_maxX, HasLayerFlag(LayerFollowViewX), editor.MinX(), editor.MaxX(), g.left, g.right);
    // Bottom comes before top because pixels count downwards: the lowest value lies on the bottom
    // edge.
    m_mapY.Map(m_minY, m_maxY, HasLayerFlag(LayerFollowViewY), editor.MinY(), editor.MaxY(), g.bottom, g.top);
    // Kept for snapping, which divides by the span on each call; the range must not be empty, or
    // the result is not finite.
    m_inverseSpanX = 1.0 / spanX;
    m_inverseSpanY = 1.0 / spanY;
}

void MEnvelopeGraph::UpdateUnitGrids(MGraphEditor& editor)
{
    // An editor without a paint lock is lent the graph's own. From then on it holds pointers to
    // this object's lock and, through the slots below, to its unit grids.
    if (!editor.paintLock)
        editor.paintLock = &m_gridLock;
    MLockGuard guard(editor.paintLock);
    auto offer = [](MGraphGrid& grid, MGraphGridBase*& slot, int32_t units)
    {
        // From 3 to 100 units the graph's own grid takes the slot: 12 units give the marks 1 to
        // 12. Any other count, such as 0 or 2, empties the slot, which also takes back a grid
        // offered earlier.
        if (units >= 3 && units <= 100)
        {
            grid.SetIntegerMarks(1, units, 1);
            slot = &grid;
        }
        else
            slot = nullptr;
    };
    offer(m_unitsX, editor.gridXOverride, m_envelope->OverrideUnitsX);
    offer(m_unitsY, editor.gridYOverride, m_envelope->OverrideUnitsY);
}

// Snapping works on the share of the range, not on the curve's value. With a range of -1 to 1, the
// value 0.3 becomes 1.3 * 0.5 = 0.65; if SnapX moves that to 0.6, the result is -1 + 2 * 0.6 =
// 0.2.
double MEnvelopeGraph::PixelToX(MGraphEditor& editor, double px, bool snap) const
{
    const double v = m_mapX.ToCoordinate(px);
    if (!snap)
        return v;
    const double n = editor.SnapX((v - m_minX) * m_inverseSpanX);
    return m_minX + (m_maxX - m_minX) * n;
}

// The same steps as PixelToX; the downward pixel direction is already dealt with in m_mapY, so
// nothing is turned round here.
double MEnvelopeGraph::PixelToY(MGraphEditor& editor, double py, bool snap) const
{
    const double v = m_mapY.ToCoordinate(py);
    if (!snap)
        return v;
    const double n = editor.SnapY((v - m_minY) * m_inverseSpanY);
    return m_minY + (m_maxY - m_minY) * n;
}

void MEnvelopeGraph::GetVisibleRange(MGraphEditor& editor, double& xLow, double& yLow, double& xHigh,
                                     double& yHigh) const
{
    const MEnvelope& e = *m_envelope;
    const double spanX = e.MaxX - e.MinX, spanY = e.MaxY - e.MinY;
    const bool fx = HasLayerFlag(LayerFollowViewX), fy = HasLayerFlag(LayerFollowViewY);
    xLow = e.MinX + (fx ? editor.MinX() : 0.0) * spanX;
    xHigh = e.MinX + (fx ? editor.MaxX() : 1.0) * spanX;
    yLow = e.MinY + (fy ? editor.MinY() : 0.0) * spanY;
    yHigh = e.MinY + (fy ? editor.MaxY() : 1.0) * spanY;
}

// Goes from pixel to view position to the editor's axis values, which need not equal the curve's
// range. With an area from 100 to 300, a view from 0 to 0.5 and an axis from 0 to 40, pixel 200
// gives 100 * 0.5 / 200 = 0.25 and so 10.
MString MEnvelopeGraph::FormatPixelPoint(MGraphEditor& editor, double px, double py) const
{
    const MRect& g = editor.GetGraphArea();
    const double nx = (px - g.left) * (editor.MaxX() - editor.MinX()) / (g.right - g.left) + editor.MinX();
    const double ny = (g.bottom - py) * (editor.MaxY() - editor.MinY()) / (g.bottom - g.top) + editor.MinY();
    return MGraphEditor::DefaultFormatPoint(editor, editor.axisXMin + (editor.axisXMax - editor.axisXMin) * nx,
                                            editor.axisYMin + (editor.axisYMax - editor.axisYMin) * ny);
}

// --- notifications ---

void MEnvelopeGraph::NotifyPointChanged(int32_t index)
{
    if (!m_envelope)
        return;
    // Advanced before the event, so a handler that compares counters already sees the new one.
    m_envelope->AdvanceCounter();
    MEnvelopeChangePayload payload;
    payload.sender = this;
    payload.pointIndex = index;
    m_envelope->changeEvent.ExecuteImmediately(&payload);
}

// Reports one step of a drag. Without NotifyPerPoint it only advances the counter and marks the
// drag, and FireDeferred sends a single event later. With it, each moved point gets its own event
// at once: with points 2, 5 and 7 selected, three events go out and the counter advances three
// times.
void MEnvelopeGraph::NotifyDragChange(EnvelopeDragState& drag)
{
    if (!(state & NotifyPerPoint))
    {
        m_envelope->AdvanceCounter();
        drag.changed = true;
        return;
    }
    // The indexes are collected under the shared lock, but the events are sent after it is
    // released, so that handlers can lock the curve themselves.
    std::vector<int32_t> indexes;
    {
        MLockGuard guard(m_envelope->lock, true, MLockGuard::Shared);
        const int32_t n = m_envelope->GetPointCount();
        // A segment drag moves both ends of the segment, the points index and index + 1, whatever
        // is selected. With fewer than two selected points only the dragged one is reported.
        if (drag.kind == EnvelopeDragKind::Segment || m_envelope->CountSelectedPoints() < 2)
        {
            indexes.push_back(drag.index);
            if (drag.kind == EnvelopeDragKind::Segment)
                indexes.push_back(drag.index + 1);
        }
        else
            for (int32_t i = 0; i < n; ++i)
                if (m_envelope->GetPoint(i).flags & EnvelopePointFlags::Selected)
                    indexes.push_back(i);
    }
    for (int32_t index : indexes)
        NotifyPointChanged(index);
}

// Sends the event that NotifyDragChange held back, once for however many steps the drag had, and
// tells whether there was one.
bool MEnvelopeGraph::FireDeferred(EnvelopeDragState& drag)
{
    if (!drag.changed)
        return false;
    // Cleared before the event, so that a handler calling back into this method does not send it a
    // second time.
    drag.changed = false;
    NotifyPointChanged(drag.index);
    return true;
}

// --- presets and state ---

bool MEnvelopeGraph::SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                                const MString& name)
{
    // The base class goes first, and when it refuses, nothing of the curve is written.
    if (!MPresetClient::SavePreset(preset, index, parent, quiet, name))
        return false;
    MEnvelope* e = GetEnvelope();
    // Held to the end, so that the stored points and the range attributes belong to the same state
    // of the curve.
    MLockGuard guard(GetEnvelopeLock(), true, MLockGuard::Shared);
    e->StoreLoad({MStoreContext::Save, &preset}, false);
    // Stored presets always carry the range, whatever the curve stores itself: a preset made
    // on one range loads scaled into another.
    preset.SetAttributeDouble(Key("minx"), e->MinX);
    preset.SetAttributeDouble(Key("maxx"), e->MaxX);
    preset.SetAttributeDouble(Key("miny"), e->MinY);
    preset.SetAttributeDouble(Key("maxy"), e->MaxY);
    return true;
}

// Loading rewrites the curve and therefore takes the lock exclusively. The inner block ends before
// the notification, so handlers run without this lock being held.
bool MEnvelopeGraph::LoadPreset(MXMLItem& tree, MParameterView* control)
{
    (void)control;
    {
        MLockGuard guard(GetEnvelopeLock(), true, MLockGuard::Exclusive);
        GetEnvelope()->StoreLoad({0, &tree}, true);
    }
    NotifyEnvelopeChanged();
    return true;
}

// Stores the curve without adding the range attributes that SavePreset writes, and reports success
// in every case.
bool MEnvelopeGraph::SaveState(MXMLItem& element)
{
    m_envelope->StoreLoad({MStoreContext::Save, &element}, false);
    return true;
}

// Does not call NotifyEnvelopeChanged itself, unlike LoadPreset.
void MEnvelopeGraph::LoadState(MXMLItem& element)
{
    m_envelope->StoreLoad({0, &element}, true);
}

void MEnvelopeGraph::GetHelp(MXMLItem& node)
{
    // A layer that takes no mouse input adds no help, since the text below is all about editing.
    if (!HasLayerFlag(LayerInteractive))
        return;
    MControl::SetHelpKind(
        node, "Envelope graph",
        "Envelope graph lets you edit any shape. It has an unlimited number of points joined by several "
        "curve types, each with an adjustable curvature (the dot in the middle of each arc). The "
        "surroundings of each point can be smoothed using the horizontal pull rod. Drawing mode, "
        "which you can switch on from the context menu, lets you simply draw the shape.");
    auto item = [&](const char* text) { MControl::AddHelpItem(node, text); };
    item("<control>Left mouse button</control> selects points and drags a point or the selection, a "
         "curvature circle, a line or a smoothing controller. Hold <control>Shift</control> to drag more "
         "precisely. Hold <control>Ctrl</control> to create a point and remove any points above or below.");
    item("<control>Left mouse button double click</control> can be used to create a new point. If there is a "
         "<i>point</i>, it will be removed instead. If there is a <i>curvature circle</i>, zero tension will be "
         "set. If there is a <i>smoothing controller</i>, zero size will be set.");
    item("<control>Right mouse button</control> shows a context menu relevant to the object under the cursor or "
         "to the entire selection. Hold <control>Ctrl</control> to create or remove any points above or below.");
    item("<control>Middle mouse button</control> drag creates a new point and removes any points above or below. "
         "It is the same as holding Ctrl and dragging using left mouse button.");
    item("<control>Mouse wheel</control> over a point modifies its smoothing controller. If no point is "
         "selected, then all points are modified.");
    item("<control>Ctrl+A</control> selects all points. <control>Delete</control> deletes all selected points.");
}

// Fills targets with the selected points, or with all points when none is selected, so that the
// menu then acts on the whole curve. The entries point at the curve's own points and are not
// copies: a change made through them changes the curve, and they must not be used after the point
// list has been rebuilt.
void MEnvelopeGraph::CollectMenuTargets(std::vector<MEnvelopePoint*>& targets)
{
    targets.clear();
    MLockGuard guard(m_envelope->lock, true, MLockGuard::Shared);
    const int32_t n = m_envelope->GetPointCount();
    for (int32_t i = 0; i < n; ++i)
        if (m_envelope->GetPoint(i).flags & EnvelopePointFlags::Selected)
            targets.push_back(&m_envelope->GetPoint(i));
    if (targets.empty())
        for (int32_t i = 0; i < n; ++i)
            targets.push_back(&m_envelope->GetPoint(i));
}

// Builds the context menu only to describe it in the manual; it is never opened and goes away at
// the end of the method.
void MEnvelopeGraph::WriteSubWindowPages(MGraphEditor& editor, MManualContext& context)
{
    if (MManualContext::manualMode == 2)
        return;
    std::vector<MEnvelopePoint*> targets;
    CollectMenuTargets(targets);
    std::unique_ptr<MEnvelopeGraphMenu> menu(new MEnvelopeGraphMenu(&editor, this, MPoint{}, targets, true));
    // Has to come before the size is set, which uses the minimal size as its lower bound. A menu
    // that is not opened gets its size here, so that the page is written for one large enough for
    // its content.
    menu->UpdateMinimalSize();
    menu->size = MSize{std::max(menu->size.width, menu->minimalSize.width),
                       std::max(menu->size.height, menu->minimalSize.height)};
    menu->WriteManualPage(context, MString(), 1);
}

void MEnvelopeGraph::ShowMenu(MGraphEditor& editor, MPoint position, std::vector<MEnvelopePoint*>& targets,
                              bool allowInsert)
{
    RunEnvelopeGraphMenu(*this, editor, position, targets, allowInsert);
}
