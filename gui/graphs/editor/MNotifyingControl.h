#pragma once

// A control that tells its owner when it was reset to its defaults and when the manual
// writer asks for the pages of its sub-windows, so that the owner can reset or describe what
// it keeps beside the control.

#include "gui/framework/control/MControl.h"
#include "gui/framework/control/MManualContext.h"

class MNotifyingControl : public MControl
{
public:
    MNotifyingControl(MControl* parent, const MString& id) : MControl(parent, id) {}

    // MControl's reset, then the reset event.
    void ResetToDefault() override;
    // Raises the manual event with the context, for the pages of windows the owner opens.
    void WriteSubWindowManual(MManualContext& context) override;

    MBareEvent resetEvent;
    MManualEvent subWindowPagesEvent;
};
