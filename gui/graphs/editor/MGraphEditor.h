#pragma once

// The graph editor: a control that shows graph layers over labelled axes and grids and lets the
// user zoom and scroll the view. The editor owns the view (which part of each axis is visible,
// as fractions 0..1), the graph area inside the control, the axis formatters, two zoomers and
// the saved view state; it borrows its layers and grids.
//
// Three coordinate kinds: fractions of an axis (the view and the zoomers), values (an axis
// range maps fraction f to min + (max - min) * f) and pixels of the graph area, Y growing
// upwards. Painting draws axes, labels and grid lines (recording the grid lines for snapping),
// then the layers from the last added to the first, so the first layer ends up on top.

#include "gui/controls/MBindings.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/graph/MGraphLayer.h"
#include "gui/graphs/editor/MNotifyingControl.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class MCriticalSection;
class MFont;
class MGraphEditor;
class MGraphGridBase;
class MZoomer;
struct MStoreContext;

using GraphValueFormatter = MString (*)(MGraphEditor& editor, double value);
using GraphPointFormatter = MString (*)(MGraphEditor& editor, double x, double y);

// A view range an owner keeps and stores: fractions, then the zoomers' lock states.
struct MGraphRange
{
    double minX = 0.0, maxX = 1.0, minY = 0.0, maxY = 1.0;
    uint8_t lockX = 0, lockY = 0;

    // Saves or loads the element of the context's item with the given name; a default range
    // leaves no element behind.
    void Store(MStoreContext& context, const MString& elementName);
};

// The child that paints a layer asking for a control of its own; it takes no input.
class MGraphLayerControl : public MControl
{
public:
    MGraphLayerControl(MGraphEditor* editor, MGraphLayer* layer);
    void PaintContent(MDrawer& drawer) override;
    MControlBase* FindControlAt(MPoint point, bool enabledOnly) override;

    MGraphLayer* layer;
    MGraphEditor* editor;
};

class MGraphEditor : public MNotifyingControl, public MGraphLayerHost
{
public:
    enum OptionA : uint8_t
    {
        ZoomRectangle = 0x01, // an Alt-drag zoom rectangle is running
        ScrollDrag = 0x02,    // an Alt+Ctrl drag scroll is running
        ZoomX = 0x04,         // the X zoomer is shown and X zooming allowed
        ZoomY = 0x08,
        LabelsX = 0x10,  // X labels below the graph area
        LabelsY = 0x20,  // Y labels left of it
        LabelsY2 = 0x40, // Y2 labels right of it
        LabelsYFollowView = 0x80,
    };
    enum OptionB : uint8_t
    {
        LabelsY2FollowView = 0x01,
        GridVertical = 0x02,
        GridHorizontal = 0x04,
        AxisLines = 0x08,
        Diagonal = 0x10,
        DiagonalDown = 0x20,
        HoverReadout = 0x40,
        CrosshairVertical = 0x80,
    };
    enum OptionC : uint8_t
    {
        CrosshairHorizontal = 0x01,
    };
    static constexpr int32_t kHintAtMouse = 2147483647;

    MGraphEditor(MControl* parent, const MString& id);
    ~MGraphEditor() override;

    // Not owned; the first layer added with useRange sets the axis X and Y ranges.
    void AddGraph(MGraphLayer* layer, bool useRange);
    const std::vector<MGraphLayer*>& GetLayers() const { return m_layers; }
    // For an answer that comes later (a layer's menu): the watched editor while it still shows
    // the layer, else null.
    static MGraphEditor* StillShowing(const MControlWatch& watch, const MGraphLayer* layer)
    {
        auto* editor = static_cast<MGraphEditor*>(watch.Get());
        if (!editor)
            return nullptr;
        const std::vector<MGraphLayer*>& layers = editor->m_layers;
        return std::find(layers.begin(), layers.end(), layer) != layers.end() ? editor : nullptr;
    }
    void DetachLayer(MGraphLayer* layer) override;

    void SetXFormatter(GraphValueFormatter formatter);
    void SetYFormatter(GraphValueFormatter formatter);
    void SetRightYFormatter(GraphValueFormatter formatter);
    void SetPointFormatter(GraphPointFormatter formatter);
    // A value in Y-axis units through the Y formatter.
    MString FormatValue(double value) { return m_yFormatter(*this, value); }
    MString FormatXValue(double value) { return m_xFormatter(*this, value); }
    static MString DefaultFormatValue(MGraphEditor& editor, double value);
    static MString FormatDecibels(MGraphEditor& editor, double value);
    static MString FormatMilliseconds(MGraphEditor& editor, double value);
    static MString DefaultFormatPoint(MGraphEditor& editor, double x, double y);

    void BindRange(MGraphRange& range);
    void HideZoomersAndAxes();
    void InvalidateGraph(MGraphLayer* layer);
    void OnZoomerChanged(MEventPayload* payload = nullptr);
    void UpdateGraphArea();

    void Actualise() override;
    void UpdatePosition() override;
    MSize GetContentSize() override;
    void ResetToDefault() override;
    // Unless the manual mode is 2, each layer documents its menus one heading level deeper;
    // then the manual event.
    void WriteSubWindowManual(MManualContext& context) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;

    // --- painting (MGraphEditorPaint.cpp) ---
    void PaintContent(MDrawer& drawer) override;
    // A layer asks for a text tag at the mouse during its Paint.
    void SetHint(MGraphLayer* layer, const MString& text, MColor colour);
    void PaintHint(MDrawer& drawer, const MString& text, MColor& colour, MPoint position);
    MRect PlaceHintRect(MPoint point, MSize size, bool offsetX, bool offsetY);
    void PaintTag(MDrawer& drawer, const MString& text, MColor& textColour, MColor boxColour, MFont* font,
                  MRect rect);
    static void PaintSelectionBox(MDrawer& drawer, MRect rect, int32_t colourIndex);
    // The nearest grid line the last paint drew (the fraction itself when none was drawn).
    double SnapX(double fraction);
    double SnapY(double fraction);

    // --- input (MGraphEditorInput.cpp) ---
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    bool GetHelp(MXMLItem& node) override;
    // Zoom around a control-relative point; mask bit 1 X, bit 2 Y.
    void ZoomInAt(MPoint point, int32_t mask);
    void ZoomOutAt(MPoint point, int32_t mask);

    // Coordinates: fractions of a control-relative pixel and back.
    double PixelToFractionX(double x) const;
    double PixelToFractionY(double y) const;
    double FractionToPixelX(double f) const;
    double FractionToPixelY(double g) const;

    MZoomer* GetZoomerX() const { return m_zoomerX; }
    MZoomer* GetZoomerY() const { return m_zoomerY; }
    double MinX() const { return m_minX.Get(); }
    double MaxX() const { return m_maxX.Get(); }
    double MinY() const { return m_minY.Get(); }
    double MaxY() const { return m_maxY.Get(); }
    const MRect& GetGraphArea() const { return m_graphArea; }
    const MRect& GetOuterArea() const { return m_outerArea; }
    const MRect& GetLayerControlArea() const { return m_layerControlArea; }
    const std::vector<double>& GetSnapLinesX() const { return m_snapX; }
    const std::vector<double>& GetSnapLinesY() const { return m_snapY; }
    const MString& GetHintText() const { return m_hintText; }
    MPoint GetRecordedMouse() const { return m_mouse; }

    // Public settings owners set after construction.
    uint8_t optionsA = 0xBC, optionsB = 0x0F, optionsC = 0;
    double axisXMin = 0.0, axisXMax = 1.0;
    double axisYMin = 0.0, axisYMax = 1.0;
    double axisY2Min = 0.0, axisY2Max = 1.0;
    MGraphGridBase* gridX = nullptr;
    MGraphGridBase* gridY = nullptr;
    MGraphGridBase* gridY2 = nullptr;
    MGraphGridBase* gridXOverride = nullptr;
    MGraphGridBase* gridYOverride = nullptr;
    MGraphGridBase* gridY2Override = nullptr;
    MCriticalSection* paintLock = nullptr;
    int32_t labelSpacingX = 60, labelSpacingY = 30;
    int32_t minorLinesX = 4, minorLinesY = 4;
    MColor labelColour = MColor::FromWord(0x00FFFFFFu);
    MColor gridColour = MColor::FromWord(0x00FFFFFFu);
    MBareEvent paintEvent;

    // Drag fractions of an Alt-drag.
    double dragStartX = 0.0, dragStartY = 0.0, dragEndX = 0.0, dragEndY = 0.0;

private:
    struct Margins
    {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    Margins ComputeMargins();
    void ReadViewFromZoomers();
    void ViewChanged();
    void PaintAxisX(MDrawer& drawer, const MRect& client, MColor label, MColor major, MColor minor, int32_t sx,
                    int32_t sy, MFont* font);
    void PaintAxisY(MDrawer& drawer, const MRect& client, MColor label, MColor major, MColor minor, int32_t sx,
                    int32_t sy, MFont* font);
    void PaintAxisY2(MDrawer& drawer, const MRect& client, MColor label, MFont* font);
    void PaintGridLines(MDrawer& drawer, bool horizontal, const std::vector<std::pair<double, double>>& labels,
                        const std::vector<std::pair<double, double>>& lines, MColor major, MColor minor);
    void PaintLayers(MDrawer& drawer);
    void PaintDecorations(MDrawer& drawer, int32_t labelFontIndex);
    double Snap(std::vector<double>& lines, bool& sorted, double fraction);
    void Zoom(MPoint point, int32_t mask, bool in);

    std::vector<MGraphLayer*> m_layers;
    MRect m_graphArea{0, 0, -1, -1};
    MRect m_outerArea{0, 0, -1, -1};
    MRect m_layerControlArea{0, 0, -1, -1};
    MDoubleBinding m_minX{0.0}, m_maxX{1.0}, m_minY{0.0}, m_maxY{1.0};
    GraphValueFormatter m_xFormatter = &DefaultFormatValue;
    GraphValueFormatter m_yFormatter = &DefaultFormatValue;
    GraphValueFormatter m_y2Formatter = &DefaultFormatValue;
    GraphPointFormatter m_pointFormatter = &DefaultFormatPoint;
    MZoomer* m_zoomerX = nullptr;
    MZoomer* m_zoomerY = nullptr;
    std::vector<double> m_snapX, m_snapY;
    bool m_snapXSorted = false, m_snapYSorted = false;
    MPoint m_mouse;
    MString m_hintText;
    MColor m_hintColour;
    MPoint m_hintPosition{kHintAtMouse, kHintAtMouse};
};
