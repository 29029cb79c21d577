#include "gui/graphs/editor/MNotifyingControl.h"

void MNotifyingControl::ResetToDefault()
{
    MControl::ResetToDefault();
    MEventPayload payload{nullptr, this};
    resetEvent.ExecuteImmediately(&payload);
}

void MNotifyingControl::WriteSubWindowPages(MManualWriter* writer)
{
    MManualWriterPayload payload;
    payload.sender = this;
    payload.writer = writer;
    subWindowPagesEvent.ExecuteImmediately(&payload);
}
