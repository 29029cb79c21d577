#pragma once

// The graph layer that shows one control-point curve (MEnvelope) in a graph editor and lets the
// user edit it: points, the selection, curvature handles, segment lines and smoothing rods,
// drawing and erasing strokes, and the context menu.
//
// The curve is shared with processing code through its lock: hit tests and painting read under
// it in shared mode, every change of points happens under it in exclusive mode, and change
// notifications go out only after it was released, so a listener may lock the curve itself.
// A change notification advances the curve's counter and runs its change event at once with
// an MEnvelopeChangePayload (sender: this layer; point index -1 for the whole curve).

#include "core/containers/MArray.h"
#include "graphics/raster/MBitmap.h"
#include "gui/framework/graph/MGraphLayer.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "gui/graphs/layers/MGraphAxisMapping.h"
#include "params/curves/MEnvelope.h"
#include "params/curves/MEnvelopeSegments.h"

#include <cstdint>
#include <vector>

class MControl;
class MLock;

// The payload of a curve's change event raised by its editors.
struct MEnvelopeChangePayload : MEventPayload
{
    int64_t extra = 0;
    int32_t pointIndex = -1; // -1: the whole curve
};

// The point flags under the names the editors use.
namespace EnvelopePointFlags
{
enum : uint8_t
{
    FixedX = MEnvelopePoint::FixedX,
    FixedY = MEnvelopePoint::FixedY,
    LockSides = MEnvelopePoint::OneSmoothing,
    Proportional = MEnvelopePoint::SymmetricSmoothing,
    Selected = MEnvelopePoint::Selected,
    Locked = MEnvelopePoint::Locked,
    IntegralCurvature = MEnvelopePoint::WholeRepeats,
};
}

// What each point type offers for editing: CurvatureX 1 (the handle also moves in X),
// CurvatureY 2 (the type has a curvature value), HandleOnCurve 4 (the handle sits on the curve).
namespace EnvelopePointTypeInfo
{
enum : uint8_t
{
    CurvatureX = 1,
    CurvatureY = 2,
    HandleOnCurve = 4,
};
constexpr int32_t kTypeCount = 13;
uint8_t Flags(int32_t type);
// "Mode 1" .. "Sines"; empty outside 0..12.
const char* Name(int32_t type);
} // namespace EnvelopePointTypeInfo

// Access to a curve for the code that edits or previews it.
class MEnvelopeHolder
{
public:
    virtual MEnvelope* GetEnvelope() = 0;
    virtual MLock* GetEnvelopeLock() = 0;
    virtual void NotifyEnvelopeChanged() = 0;

protected:
    ~MEnvelopeHolder() = default;
};

enum class EnvelopeDragKind : int32_t
{
    RubberBand = 0,
    Point = 1,
    Selection = 2,
    Curvature = 3,
    Segment = 4,
    SmoothingLeft = 5,
    SmoothingRight = 6,
};

struct EnvelopeDragState
{
    int32_t index = -1; // -1: idle
    EnvelopeDragKind kind = EnvelopeDragKind::Point;
    bool changed = false; // a deferred change notification is pending
    MPoint last;          // editor pixels
    bool fine = false;    // the pointer is held in place

    bool IsActive() const { return index >= 0; }
    void Reset() { *this = EnvelopeDragState{}; }
};

class MEnvelopeGraph : public MGraphLayer, public MEnvelopeHolder
{
public:
    enum Flags : uint8_t
    {
        OwnsEnvelope = 0x01,
        NotifyPerPoint = 0x04,
        FillUnderCurve = 0x10,
    };
    static constexpr int32_t kPointers = 16;
    using PointFormatter = void (*)(MString& out, MEnvelopeGraph& layer, const MEnvelopePoint& point);

    MEnvelopeGraph();
    ~MEnvelopeGraph() override;

    void CreateOwnEnvelope();
    // A borrowed curve must outlive the layer or be replaced first.
    void SetEnvelope(MEnvelope* envelope, bool owned);

    // --- MEnvelopeHolder ---
    MEnvelope* GetEnvelope() override { return m_envelope; }
    MLock* GetEnvelopeLock() override { return m_envelope ? m_envelope->lock : nullptr; }
    void NotifyEnvelopeChanged() override { NotifyChanged(); }

    // --- layer operations ---
    bool HasPresetPreview() const override { return true; }
    bool GetPresetName(const MXMLItem& preset, MString& caption, MParameterView* control) override;
    bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                    const MString& name) override;
    bool LoadPreset(MXMLItem& tree, MParameterView* control) override;
    // The preview picture of a stored preset, drawn for the control that lists it (null: the
    // built-in sizes and no style colours); GetPresetName leaves it in presetPreview.
    void RenderPresetPreview(const MXMLItem& preset, MControl* control, MBitmap& out);
    void GetRange(double& minX, double& maxX, double& minY, double& maxY) const override;
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    int32_t OnEvent(MGraphEditor& editor, MInputEvent& event) override;
    int32_t GetCursor(MGraphEditor& editor, MPoint point, MCursorImage** image) override;
    void GetHelp(MXMLItem& node) override;
    // The menu over the whole curve, insertion allowed, as a page of the manual (not in manual
    // mode 2).
    void WriteSubWindowPages(MGraphEditor& editor, MManualContext& context) override;
    void UpdateView(MGraphEditor& editor) override;
    bool SaveState(MXMLItem& element) override;
    void LoadState(MXMLItem& element) override;

    // --- mapping (editor pixels <-> curve values) ---
    void UpdateMapping(MGraphEditor& editor);
    void UpdateUnitGrids(MGraphEditor& editor);
    double XToPixel(double x) const { return m_mapX.ToPixel(x); }
    double YToPixel(double y) const { return m_mapY.ToPixel(y); }
    double PixelToX(MGraphEditor& editor, double px, bool snap) const;
    double PixelToY(MGraphEditor& editor, double py, bool snap) const;
    // xLow, yLow, xHigh, yHigh of the visible window.
    void GetVisibleRange(MGraphEditor& editor, double& xLow, double& yLow, double& xHigh, double& yHigh) const;
    MString FormatPixelPoint(MGraphEditor& editor, double px, double py) const;

    // --- hit testing (editor pixels; touch doubles the tolerances) ---
    int32_t HitPoint(MGraphEditor& editor, bool touch, int32_t x, int32_t y, bool skipLocked = false);
    int32_t HitCurvatureHandle(MGraphEditor& editor, bool touch, int32_t x, int32_t y, bool skipLocked = false);
    int32_t HitSegment(MGraphEditor& editor, bool touch, int32_t x, int32_t y, bool skipLocked = false);
    // side: 0 left, 1 right.
    int32_t HitSmoothing(MGraphEditor& editor, bool touch, int32_t x, int32_t y, int32_t& side,
                         bool skipLocked = false);
    // In curve values; the first form locks the curve, the second reads the given copy with
    // the given segment list.
    void GetCurvatureHandle(int32_t index, double& x, double& y);
    // build false: segments already hold the curve (a paint walking the handles in X order).
    static void GetCurvatureHandle(const MEnvelope& curve, MEnvelopeSegments& segments, int32_t index,
                                   double& x, double& y, bool build = true);
    static void GetSmoothingSpan(const MEnvelope& curve, int32_t index, double& left, double& right);
    static void GetSmoothingRod(const MEnvelope& curve, int32_t index, double& left, double& right);

    // --- notifications ---
    void NotifyChanged() { NotifyPointChanged(-1); }
    void NotifyPointChanged(int32_t index);
    void NotifyDragChange(EnvelopeDragState& state);

    // --- editing ---
    void InsertPoint(MGraphEditor& editor, int32_t pointer, int32_t px, int32_t py, int32_t direction,
                     bool onCurve);
    bool RemovePointAt(MGraphEditor& editor, int32_t pointer, int32_t px, int32_t py);
    void DrawStroke(MGraphEditor& editor, int32_t pointer, int32_t px, int32_t py, int32_t lastX);
    void EraseStroke(MGraphEditor& editor, int32_t pointer, int32_t px, int32_t py, int32_t lastX);
    void CollectMenuTargets(std::vector<MEnvelopePoint*>& targets);
    void ShowMenu(MGraphEditor& editor, MPoint position, std::vector<MEnvelopePoint*>& targets, bool allowInsert);

    EnvelopeDragState& GetDragState(int32_t pointer) { return m_drag[pointer & (kPointers - 1)]; }
    const double* GetRubberBand() const { return m_rubber; }

    MBitmap presetPreview;
    int32_t minimumPoints = 0;
    // Owners lower it to what their evaluation resolves (a generator's shape table); the
    // default keeps a paint within a frame. Editing, import and analysis stop there.
    static constexpr int32_t kDefaultMaximumPoints = 65536;
    int32_t maximumPoints = kDefaultMaximumPoints;
    PointFormatter pointFormatter = nullptr;
    int32_t stepCount = -1;
    double stepValues[32] = {};
    uint8_t state = 0x3E; // NotifyPerPoint and FillUnderCurve on

private:
    void DeleteOwnEnvelope();
    // The bodies of Paint, OnEvent and GetCursor, which catch everything at their edge.
    void PaintCurve(MGraphEditor& editor, MDrawer& drawer);
    int32_t HandleEvent(MGraphEditor& editor, MInputEvent& event);
    int32_t CursorAt(MGraphEditor& editor, MPoint point);
    MString PointText(MGraphEditor& editor, const MEnvelopePoint& point) const;
    void PaintHint(MGraphEditor& editor);
    void MoveDrag(MGraphEditor& editor, EnvelopeDragState& drag, MPoint p, uint8_t keys);
    void MovePoints(MGraphEditor& editor, EnvelopeDragState& drag, MPoint p, uint8_t keys);
    int32_t OnRightUp(MGraphEditor& editor, MInputEvent& event, EnvelopeDragState& drag, MPoint p);
    bool FireDeferred(EnvelopeDragState& drag);

    MEnvelope* m_envelope = nullptr;
    MGraphAxisMapping m_mapX, m_mapY{0, -1, -1, 0};
    double m_inverseSpanX = 1, m_inverseSpanY = 1;
    double m_minX = 0, m_maxX = 1, m_minY = 0, m_maxY = 1;
    EnvelopeDragState m_drag[kPointers];
    double m_rubber[4] = {};
    MEnvelopeSegments m_segments;
    MCriticalSection m_gridLock;
    MGraphGrid m_unitsX, m_unitsY;
    MArray<MPointF, 32> m_curvePoints; // the drawer's MPointFArray
    std::vector<float> m_samples;
    // What a paint takes from the curve under its lock: the points it draws (pixel position,
    // flags with those of the points merged into them, rod ends) and the curvature handles.
    struct DrawnPoint
    {
        int32_t index = 0;
        double x = 0, y = 0;
        uint8_t flags = 0;
        bool marked = false; // selected or inside the rubber band
        bool dense = false;  // of a column with more points than drawn, spanning top .. bottom
        double top = 0, bottom = 0;
        double rodLeft = 0, rodRight = 0;
    };
    std::vector<DrawnPoint> m_drawn;
    std::vector<MPoint> m_handles;
};

// Draws a curve's line across a drawer (x from 1 to width - 2, MaxY at the top and MinY at
// height - 2) in the drawer's style colour 1: the preset preview.
void DrawEnvelopeCurve(const MEnvelope& envelope, MDrawer& drawer, int32_t blendMode);
