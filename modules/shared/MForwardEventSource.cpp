/*
 * Takes the source out of the payload and returns what SetSource answers.
 */
#include "modules/shared/MForwardEventSource.h"

#include "core/events/MEvent.h"

bool ForwardEventSource(MEventSourceTarget* target, const MEventPayload* payload)
{
    if (!target || !payload)
        return false;
    return target->SetSource(GetEventSource(payload));
}
