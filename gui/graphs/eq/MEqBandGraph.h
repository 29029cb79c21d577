#pragma once

// The EQ band layer: the bands of an equalizer as points (X log10 Hz, Y dB), each with its width
// as two horizontal handles, its dynamic gain (when the band's dynamic part is on) as vertical
// ones, guide lines, a ring when selected and, while dragged, a hint with
// its values. Points are dragged, selected (Shift, rubber band), widened (handles, wheel),
// switched (double-click) and created (double-click on empty ground takes the nearest disabled
// band) with the mouse; every pointer id has its own drag.
//
// The bands are a shape's (shape set: the audio thread designs from them) or the layer's own
// list. With a shape, every change and the painting hold the shape's lock, events are raised
// after it is released, and the view state loads into the existing band objects (the
// fixed-count load), so no band the audio thread reads is ever replaced. The shape's band
// parameters are bound to the band fields: the owner reports them on PointChangedEvent.

#include "dsp/filters/MEqBandList.h"
#include "graphics/raster/MAlphaMask.h"
#include "gui/framework/graph/MGraphLayer.h"
#include "gui/graphs/layers/MGraphValueMarker.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class MBitmap;
class MEqBandSet;
class MEqShape;

class MEqBandGraph : public MGraphLayer
{
public:
    enum HandleFlag : uint8_t
    {
        ShowDynamicHandles = 0x01,
        DynamicHandleUp = 0x02,
        DynamicHandleDown = 0x04,
        ShowWidthHandles = 0x08,
        WidthHandleLeft = 0x10,
        WidthHandleRight = 0x20,
        DynamicOneSided = 0x40,
        WidthOneSided = 0x80,
    };
    enum Option : uint8_t
    {
        NotifyImmediately = 0x01,
        GuideLeft = 0x02,
        GuideRight = 0x04,
        GuideUp = 0x08,
        GuideDown = 0x10,
        SelectionRing = 0x20,
        RubberBandSelect = 0x40,
    };
    static constexpr double kDefaultWidth = 0.8746168546108438;
    static constexpr int32_t kPointers = 16;

    struct DragState
    {
        int32_t point = -1, width = -1, dynamic = -1;
        uint8_t side = 0; // 1: the grabbed handle lies left of (above) the point, or one-sided
        bool rubberBand = false;
        MPoint last;
        std::bitset<256> changed;
        void Idle();
        bool Dragging() const { return point >= 0 || width >= 0 || dynamic >= 0; }
    };

    MEqBandGraph();
    ~MEqBandGraph() override;

    void GetRange(double& minX, double& maxX, double& minY, double& maxY) const override;
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    int32_t OnEvent(MGraphEditor& editor, MInputEvent& event) override;
    int32_t GetCursor(MGraphEditor& editor, MPoint point, MCursorImage** image) override;
    void GetHelp(MXMLItem& node) override;
    void UpdateView(MGraphEditor& editor) override;
    bool SaveState(MXMLItem& element) override;
    void LoadState(MXMLItem& element) override;
    virtual void PaintGuideLines(MGraphEditor& editor, MDrawer& drawer, const MRect& area, MPoint point,
                                 MColor axis, MColor colour);

    static MString FormatBandQ(const MEqBandSet& band);
    static MString FormatDynamicGain(const MEqBandSet& band);
    // Peaks and shelves: the kinds with a gain, and so with a dynamic gain.
    static bool HasGain(const MEqBandSet& band);
    // 20 - 19.95 width^(1/4) with two decimals.
    static MString FormatFourthRootScale(double width);
    static bool HasWidth(const MEqBandSet& band);

    std::vector<std::unique_ptr<MEqBandSet>>& Bands();
    int32_t GetBandCount() { return int32_t(Bands().size()); }
    bool IsSelected(int32_t i) const { return i >= 0 && i < 256 && selected[size_t(i)]; }
    // Position clamps of the bands: the shape's ranges, or the own list's.
    double MinX() const;
    double MaxX() const;
    double MinY() const;
    double MaxY() const;
    void ClampToRange();

    // Hit tests in editor pixels: a point (enabled ones first), a width handle.
    int32_t HitPoint(int32_t x, int32_t y);
    int32_t HitWidthHandle(MGraphEditor& editor, int32_t pointer, int32_t x, int32_t y, bool pressed);
    int32_t HitDynamicHandle(MGraphEditor& editor, int32_t pointer, int32_t x, int32_t y, bool pressed);

    MEqShape* shape = nullptr;
    MEqBandList list; // the bands when no shape is set
    MGraphAxisMapping mapX, mapY;
    DragState drags[kPointers];
    double rubberBand[4] = {}; // start X, start Y, end X, end Y in value units
    int32_t rightPressItem = -1;
    int32_t pointRadius = 8, scaledRadius = 8;
    int32_t* currentBand = nullptr; // the band pressed or dragged, -1 after release
    bool* audition = nullptr;       // raised while a width is dragged with the position
    const MBitmap* icons = nullptr; // 32 point images; an empty one draws a disc
    MAlphaMask ringMask;
    int32_t ringSize = 0;
    // Payload value: the band index.
    MValueEvent PointSelectedEvent, PointClickedEvent, PointRightClickEvent, PointChangedEvent,
        PointEnabledEvent, PointPressedEvent, WidthDragEvent, DynamicDragEvent;
    // A gesture ended (release, double-click, wheel step): an owner may close its undo step.
    MBareEvent GestureEndEvent;
    uint8_t handleFlags = 0x3F;
    uint8_t options = 0x7B;

protected:
    std::bitset<256> selected;

private:
    std::unique_lock<std::mutex> Lock();
    int32_t SelectedCount() const { return int32_t(selected.count()); }
    MPoint PixelOf(const MEqBandSet& band, bool round) const;
    double ValueX(int32_t x) const { return mapX.ToCoordinate(x); }
    double ValueY(int32_t y) const { return mapY.ToCoordinate(y); }
    void Raise(MValueEvent& event, int32_t band, bool post = false);
    void MarkChanged(DragState& s, int32_t band, bool multi);
    void PaintDynamicHandles(MDrawer& drawer, const MEqBandSet& band, MPoint p, MColor colour,
                             int32_t nearPixels, int32_t travel, int32_t b, int32_t t);
    void Near(MGraphEditor& editor, int32_t& nearPixels, int32_t& travel);
    void MoveBack(MGraphEditor& editor, DragState& s, int32_t pointer, int32_t x, int32_t y);
    int32_t OnMove(MGraphEditor& editor, MInputEvent& event, DragState& s, int32_t x, int32_t y);
    int32_t OnDoubleClick(MGraphEditor& editor, DragState& s, int32_t x, int32_t y);
};

// The band layer of an EQ graph set: the help also tells of the right button.
class MEqShapeBandGraph : public MEqBandGraph
{
public:
    void GetHelp(MXMLItem& node) override;
};
