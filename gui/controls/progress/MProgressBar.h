#pragma once

// A bar that shows how far a long operation has come, with the percentage written over it.
// The style paints the bar from GetPosition (handed over in PaintLook); the control paints the
// text.

#include "gui/framework/control/MControl.h"

class MProgressBar : public MControl
{
public:
    static constexpr int32_t kType = MControl::TypeProgressBar;
    MProgressBar(MControl* parent, const MString& id);

    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    uint8_t GetResizable() override { return 1; }
    // The style paints the bar from the position handed to it.
    bool PaintLook(MDrawer& drawer) override;
    void PaintContent(MDrawer& drawer) override;
    bool GetHelp(MXMLItem& node) override;
    bool HasOwnHelp() const override { return true; }

    // The normalised position of x in the range (not clamped; 1 for an empty range).
    double GetPosition(double x) const;
    // The shown percentage: rounded half to even, not clamped ("12%" for 12.5).
    int32_t GetPercentage() const;

    double minimum = 0.0;
    double maximum = 100.0;
    double value = 0.0;
};
