#pragma once

// A meter display's event names its source object; the editor object that shows that source
// takes it through SetSource. The control framework's editors implement this interface.

struct MEventPayload;

class MEventSourceTarget
{
public:
    virtual ~MEventSourceTarget() = default;
    // Shows the given source; returns whether the new view was added.
    virtual bool SetSource(void* source) = 0;
};

// Hands the event's source to the target; false without a target or a payload.
bool ForwardEventSource(MEventSourceTarget* target, const MEventPayload* payload);
