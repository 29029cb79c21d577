#pragma once
// A small square control that edits a direction: a unit vector drawn as a line from the centre
// of a circle, pointed at the mouse while the left button drags. y grows down the screen.

#include "gui/controls/MBindings.h"
#include "gui/framework/control/MControl.h"

struct MVector2D
{
    double x = 0.0;
    double y = 0.0;
    bool operator==(const MVector2D&) const = default;
};

using MVectorBinding = MBinding<MVector2D>;

class MVector2DEditor : public MControl
{
public:
    MVector2DEditor(MControl* parent, const MString& id, const MVectorBinding& vector);

    // "value": "x,y" or, failing that, "x;y".
    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    void PaintContent(MDrawer& drawer) override;
    bool GetHelp(MXMLItem& node) override;
    bool HasOwnHelp() const override { return true; }
    int32_t OnEvent(MInputEvent& event) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;

    // Stores and normalises the vector unless both parts are within 1e-10 of the current ones.
    void SetVector(double x, double y);
    MVector2D GetVector() const { return m_vector.Get(); }

private:
    MVectorBinding m_vector;
};
