#pragma once

// The base of the layers a graph editor paints one over the other: the layer colour (an
// indexed colour of the drawer, or the layer's own when its alpha is not 0, times an alpha
// scale), the default value range, and the layer's menu. The layer is the menu's one owner:
// a new menu replaces the old one, and the menu of a closed run is released after its closed
// event has been delivered, never from inside it.

#include "core/events/MEvent.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <cstdint>
#include <memory>
#include <vector>

class MControl;
class MDrawer;
class MPopupMenuList;

class MGraphLayer : public MEventTarget
{
public:
    MGraphLayer();
    ~MGraphLayer() override;
    MGraphLayer(const MGraphLayer&) = delete;
    MGraphLayer& operator=(const MGraphLayer&) = delete;

    // The colour in force; its alpha is never below 1.
    virtual MColor GetColor(MDrawer& drawer) const;
    // x from 0 to 1 and y from 0 to 1.
    virtual void GetRange(double& minX, double& maxX, double& minY, double& maxY) const;

    // Makes a new menu owned by source's window, lets the layer fill it and shows it (a menu
    // without items is not shown). The choice arrives in OnMenuChoice after the menu closed.
    // Menus are standard controls: these two live with them (gui/controls/menus).
    void OpenMenu(MControl* source);
    MPopupMenuList* GetMenu() const;

    int32_t colorIndex = 0;
    MColor ownColor;
    float alphaScale = 1.0f;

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
};

// The meter curve: a value history drawn as a filled curve with a line and optional dots,
// optionally with a second trace; the meter layers fill the fields.
class MMeterCurveLayer : public MGraphLayer
{
public:
    // Paints the curve into the graph area (inclusive, drawer coordinates).
    void Paint(const MRect& graphArea, MDrawer& drawer);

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
