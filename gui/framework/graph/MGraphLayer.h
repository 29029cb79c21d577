#pragma once

// The base of the layers a graph editor paints one over the other. The editor knows its layers
// only through the virtual operations below: colour and value range, painting, minimal size,
// input, cursor, help, reset, manual pages, view updates and view state. Layers are borrowed by
// their editor: the owner (a panel, a module editor, a window) creates and deletes them, and a
// deleted layer takes itself off its editor's list (through MGraphLayerHost, which the graph
// editor implements a layer above).
//
// The layer colour is an indexed colour of the drawer, or the layer's own when its alpha is not
// 0, times an alpha scale. The layer is its menu's one owner: a new menu replaces the old one,
// and the menu of a closed run is released after its closed event has been delivered, never
// from inside it.

#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"
#include "plugin/presets/MPresetClient.h"

#include <cstdint>
#include <memory>
#include <vector>

class MControl;
class MDrawer;
class MGraphEditor;
class MGraphLayer;
class MPopupMenuList;
class MXMLItem;
struct MManualContext;
struct MCursorImage;
struct MInputEvent;

// What a layer needs of the editor that shows it.
class MGraphLayerHost
{
public:
    // The layer is being destroyed: forget it and delete its own control.
    virtual void DetachLayer(MGraphLayer* layer) = 0;

protected:
    ~MGraphLayerHost() = default;
};

// An object a concrete layer hangs on itself (owned when the attachment kind is 2).
class MGraphLayerAttachment
{
public:
    virtual ~MGraphLayerAttachment() = default;
};

class MGraphLayer : public MEventTarget, public MPresetClient
{
public:
    enum LayerFlag : uint8_t
    {
        LayerInteractive = 0x01, // with LayerVisible: gets input and cursor requests
        LayerVisible = 0x02,     // painted, and listed in help
        LayerOwnControl = 0x04,  // asks for a child control of its own (software painting only)
        LayerOnTop = 0x08,       // painted in a second pass, after every other visible layer
        LayerShowName = 0x10,    // draws its name (value markers)
        LayerFollowViewX = 0x20, // its X mapping covers only the editor's visible X range
        LayerFollowViewY = 0x40,
        LayerDefaultFlags = 0x73,
    };

    MGraphLayer();
    ~MGraphLayer() override;
    MGraphLayer(const MGraphLayer&) = delete;
    MGraphLayer& operator=(const MGraphLayer&) = delete;

    // Preset clients: a layer shows no preset preview unless it says so.
    virtual bool HasPresetPreview() const { return false; }

    // The colour in force; its alpha is never below 1.
    virtual MColor GetColor(MDrawer& drawer) const;
    // x from 0 to 1 and y from 0 to 1. Asked once, for the first layer an editor adds with its
    // range flag; the minima must lie below the maxima.
    virtual void GetRange(double& minX, double& maxX, double& minY, double& maxY) const;
    // Draws in editor pixels into the editor's graph area; may ask the editor for a hint tag.
    virtual void Paint(MGraphEditor& editor, MDrawer& drawer);
    virtual void GetMinimalSize(MSize& size, MGraphEditor& editor);
    // Not 0 when handled; positions are those of the event (window-relative).
    virtual int32_t OnEvent(MGraphEditor& editor, MInputEvent& event);
    // A cursor kind, or -1 for no opinion (point: control-relative).
    virtual int32_t GetCursor(MGraphEditor& editor, MPoint point, MCursorImage** image);
    // Fills "controlname", "control" and "controlitem" entries of a fresh help node.
    virtual void GetHelp(MXMLItem& node);
    virtual void ResetToDefault(MGraphEditor& editor);
    // Documents the windows and menus the layer opens (the manual writer, in manual mode).
    virtual void WriteSubWindowPages(MGraphEditor& editor, MManualContext& context);
    // The editor's view or graph area changed: recompute what derives from them.
    virtual void UpdateView(MGraphEditor& editor);
    // The element "graph<index>" of the editor's state; true when something was stored.
    virtual bool SaveState(MXMLItem& element);
    virtual void LoadState(MXMLItem& element);

    bool HasLayerFlag(uint8_t flag) const { return (layerFlags & flag) != 0; }
    bool IsShownAndInteractive() const
    {
        return HasLayerFlag(LayerVisible) && HasLayerFlag(LayerInteractive);
    }
    // The editor that shows the layer (null when none does).
    MGraphEditor* GetOwner() const { return owner; }
    // Owned when kind is 2.
    void SetAttachment(MGraphLayerAttachment* object, int32_t kind);
    MGraphLayerAttachment* GetAttachment() const { return m_attachment; }

    // Makes a new menu owned by source's window, lets the layer fill it and shows it (a menu
    // without items is not shown). The choice arrives in OnMenuChoice after the menu closed.
    // Menus are standard controls: these two live with them (gui/controls/menus).
    void OpenMenu(MControl* source);
    MPopupMenuList* GetMenu() const;

    int32_t colorIndex = 1;
    MColor ownColor;
    float alphaScale = 1.0f;
    MString name;
    uint8_t layerFlags = LayerDefaultFlags;
    // Set by the editor that adds the layer; the control painting the layer, when it has one.
    MGraphEditor* owner = nullptr;
    MGraphLayerHost* host = nullptr;
    MControl* ownControl = nullptr;

protected:
    virtual void FillMenu(MPopupMenuList& menu) { (void)menu; }
    virtual void OnMenuChoice(MPopupMenuList& menu, intptr_t value, MControl* source)
    {
        (void)menu;
        (void)value;
        (void)source;
    }

private:
    void OnMenuClosed(MEventPayload* payload);
    void OnReleaseMenu(MEventPayload* payload);

    // The menu as a control: this library does not know the menu class.
    std::unique_ptr<MControl> m_menu;
    std::unique_ptr<MControl> m_closedMenu; // released by the next delivery of m_release
    MBareEvent m_release;
    MControl* m_menuSource = nullptr;
    MGraphLayerAttachment* m_attachment = nullptr;
    int32_t m_attachmentKind = 0;
};

// The meter curve: a value history drawn as a filled curve with a line and optional dots,
// optionally with a second trace; the meter layers fill the fields.
class MMeterCurveLayer : public MGraphLayer
{
public:
    // Paints the curve into the graph area (inclusive, drawer coordinates); a subclass's Paint
    // calls it with the graph's area.
    void PaintCurve(const MRect& graphArea, MDrawer& drawer);

    std::vector<double> values;
    std::vector<float> secondary; // as many as values when the secondary option is on
    double minY = 0.0, maxY = 1.0;
    double yOffset = 0.0, yScale = -1.0, yOrigin = 0.0;
    float lineAlpha = 1.0f;
    int32_t lineWidth = 2;
    float fillAlpha = 0.3f;
    float dotAlpha = 0.0f;
    int32_t dotSize = 4;
    uint8_t options = 0; // 0x01: also the secondary trace
    double baseline = 0.0;
    // The dots of the last paint (x, y).
    const std::vector<MPoint>& GetDots() const { return m_dots; }

private:
    std::vector<MPoint> m_dots;
};
