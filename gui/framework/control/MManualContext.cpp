/*
 * Shares the window manager's manual mode, finds a control kind's section ignoring case, and
 * raises manual events.
 */
#include "gui/framework/control/MManualContext.h"

#include "windowing/manager/MWindows.h"

int32_t& MManualContext::manualMode = MWindows::manualMode;

// The result points into controlKinds, so adding a kind may invalidate it.
const MString* MManualContext::FindKind(const MString& kind) const
{
    for (const auto& entry : controlKinds)
        if (CompareNoCase(entry.first, kind) == 0)
            return &entry.second;
    return nullptr;
}

void RaiseManualEvent(MManualEvent& event, void* sender, MManualContext& context)
{
    // Lives on this stack frame: handlers must not keep its address.
    MManualPayload payload;
    payload.sender = sender;
    payload.context = &context;
    event.ExecuteImmediately(&payload);
}
