#pragma once

// An edit gesture on a parameter as the host hears it: begin, the values, end. The parameter's
// edit event carries the touch kind (0 begin, 3 end) to the plug-in, which tells the host; the
// end closes the plug-in's undo group. For controls that are no value controls (value
// controls bind through MParameterBinding).

class MParameter;

namespace MImageEdit
{
void Begin(MParameter* parameter);
void End(MParameter* parameter);
// One complete gesture: begin, the normalised value set and sent (GUI and host), end.
void SetNormalized(MParameter* parameter, double normalized);
} // namespace MImageEdit
