/*
 * Turns two control overrides into events for the owner, the reset one raised only after the
 * defaults are back.
 */
#include "gui/graphs/editor/MNotifyingControl.h"

void MNotifyingControl::ResetToDefault()
{
    MControl::ResetToDefault();
    MEventPayload payload{nullptr, this};
    resetEvent.ExecuteImmediately(&payload);
}

void MNotifyingControl::WriteSubWindowManual(MManualContext& context)
{
    RaiseManualEvent(subWindowPagesEvent, this, context);
}
