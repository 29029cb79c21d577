#pragma once

// A control that tells its owner when it was reset to its defaults and when the manual
// generator asks for the pages of its sub-windows, so that the owner can reset or describe what
// it keeps beside the control.

#include "gui/framework/control/MControl.h"

class MManualWriter;

// The payload of the sub-window pages event: the manual writer the generator passes.
struct MManualWriterPayload : MEventPayload
{
    MManualWriter* writer = nullptr;
};

class MNotifyingControl : public MControl
{
public:
    MNotifyingControl(MControl* parent, const MString& id) : MControl(parent, id) {}

    // MControl's reset, then the reset event.
    void ResetToDefault() override;
    // The manual generator's call for the pages of windows this control opens.
    virtual void WriteSubWindowPages(MManualWriter* writer);

    MBareEvent resetEvent;
    MEventOf<MManualWriterPayload> subWindowPagesEvent;
};
