#pragma once

// The labelled scale of one graph axis: marks spread over the axis's range 0..1, each with a
// caption and a level of importance (0 most important, 1 to 3 finer; higher levels never show).
// A painter hands the grid the axis rectangle, the visible part of the range and a drawer; the
// grid answers with the labels to draw, placed so that none overlap, and with the positions of
// further lines to draw without labels. Zooming in shows finer levels; a label that does not fit
// between its neighbours becomes an unlabelled line.
//
// The marks are guarded by the grid's lock: a painter may lay a grid out on the GUI thread while
// another thread rebuilds it (a builder replaces all marks at once).

#include "core/text/MString.h"
#include "core/threads/MLock.h"
#include "graphics/captions/MCaption.h"
#include "graphics/raster/MRect.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class MDrawer;

struct MGraphGridMark
{
    MGraphGridMark(double markValue, const MString& text, int8_t markLevel);

    MCaptionRef caption;
    double pixel = 0.0; // along the axis, written by Paint
    double value = 0.0; // in the grid's range 0..1
    double view = 0.0;  // in the visible part of the range, written by Paint
    int32_t size = 0;   // the label's extent along the axis, written by Paint
    MRect rect;
    int8_t level = 0;
    // The font and direction the size was measured with: a repaint with the same ones reuses it.
    const void* measuredWith = nullptr;
    bool measuredAcross = false;
};

// One placed label of a layout: a copy of a mark whose caption shares the mark's content.
struct MGraphGridLabel
{
    MCaptionRef caption;
    double pixel = 0.0;
    double value = 0.0;
    double view = 0.0;
    int32_t size = 0;
    MRect rect;
};

struct MGraphGridLayout
{
    // Sorted by pixel position.
    std::vector<MGraphGridLabel> labels;
    // Unlabelled lines: (pixel position along the axis, value), in the order found.
    std::vector<std::pair<double, double>> lines;

    void Clear()
    {
        labels.clear();
        lines.clear();
    }
};

struct MGraphGridPaintOptions
{
    int32_t gap = 4;         // pixels kept free between neighbouring labels
    bool showLabels = true;  // false: every label counts as 0 pixels long
};

class MGraphGridBase
{
public:
    // orientation 1: horizontal (value 0 at the left edge); otherwise vertical (value 0 at the
    // bottom edge). The drawer only measures captions. True when the view spans at least 0.2 of
    // the range or at least four labels reach into the axis; false tells the painter the grid
    // offers too little for the view.
    virtual bool Paint(MDrawer& drawer, const MRect& axisRect, int32_t orientation, MGraphGridLayout& layout,
                       const MGraphGridPaintOptions& options, double viewMin, double viewMax,
                       int32_t fontIndex) = 0;

protected:
    ~MGraphGridBase() = default;
};

class MGraphGrid : public MGraphGridBase
{
public:
    MGraphGrid();
    // A linear grid (SetLinearMarks).
    MGraphGrid(double minimum, double maximum, int32_t major, const MString& unit);
    virtual ~MGraphGrid();
    MGraphGrid(const MGraphGrid&) = delete;
    MGraphGrid& operator=(const MGraphGrid&) = delete;

    bool Paint(MDrawer& drawer, const MRect& axisRect, int32_t orientation, MGraphGridLayout& layout,
               const MGraphGridPaintOptions& options, double viewMin, double viewMax, int32_t fontIndex) override;

    // --- builders (MGraphGridBuilders.cpp); each replaces every mark under the lock ---
    struct Steps
    {
        int32_t d1 = 1, d2 = 1, step = 1;
    };
    // The divisors of levels 1 and 2 and the distance between marks of a major count.
    static Steps ChooseSteps(int32_t major);
    void SetPercentMarks(int32_t from, int32_t to, int32_t major);
    void SetIntegerMarks(int32_t from, int32_t to, int32_t major);
    void SetStepMarks(int32_t from, int32_t to, int32_t major);
    void SetLinearMarks(double minimum, double maximum, int32_t major, const MString& unit);
    // Time marks in seconds; rangeEnd 1.7e308 means none. The number of marks is bounded: a
    // step too fine for the range is coarsened so that at most kMaxTimeMarks remain.
    void SetTimeMarks(double start, double end, double step, double rangeEnd = 1.7e308);
    static constexpr int32_t kMaxTimeMarks = 100000;

    static std::unique_ptr<MGraphGrid> ConstructLevelAxis(int32_t top);
    static std::unique_ptr<MGraphGrid> ConstructAmplitudeAxis(int32_t top);
    static std::unique_ptr<MGraphGrid> ConstructFrequencyAxis(int32_t minHz, int32_t maxHz);
    static std::unique_ptr<MGraphGrid> ConstructBarsAxis();

    // Marks one by one (an owner that builds its own axis): each call takes the lock.
    void ClearMarks();
    void AddMark(double position, const MString& caption);

    // For owners and tests: a copy of the marks' values, levels and texts.
    struct MarkInfo
    {
        double value;
        int8_t level;
        MString text;
    };
    std::vector<MarkInfo> GetMarks();
    int32_t GetMarkCount();

private:
    void ReplaceMarks(std::vector<std::unique_ptr<MGraphGridMark>> marks);
    void AddIntegerMarks(std::vector<std::unique_ptr<MGraphGridMark>>& marks, int32_t from, int32_t to,
                         int32_t major, bool percent, bool excludeEnd);

    MCriticalSection m_lock;
    std::vector<std::unique_ptr<MGraphGridMark>> m_marks;
};

// The nine fixed level-meter scales, each made on the first paint that asks for it.
class MLevelMeterScales : public MGraphGridBase
{
public:
    MLevelMeterScales();
    ~MLevelMeterScales();

    bool Paint(MDrawer& drawer, const MRect& axisRect, int32_t orientation, MGraphGridLayout& layout,
               const MGraphGridPaintOptions& options, double viewMin, double viewMax, int32_t fontIndex) override;
    MGraphGrid* GetGrid(int32_t type) const;

    int32_t scaleType = 0; // 1 to 9

private:
    std::unique_ptr<MGraphGrid> m_grids[9];
};
