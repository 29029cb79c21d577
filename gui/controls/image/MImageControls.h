#pragma once

// The image-based controls of the skinned editor by the "type" of their item in the plug-in
// definition: "" (an image knob or meter), "units", "image", "text", "set", "slider",
// "switch", "menu", "xypad", "order", "needle" and "textbutton". The editor's builder creates
// a control by its type, calls its look reader and takes its size as the item's.
//
// The GUI description registry has a fixed table of element names, so these makers live in a
// table of their own. Install fills it; calling it again changes nothing.

#include "core/text/MString.h"

class MControl;
class MImageLookTarget;
class MParameter;

namespace MImageControls
{
// What a maker is given: the parent, the control's id and the item's target parameters
// ("target" and "target2"; either may be null).
struct Args
{
    MControl* parent = nullptr;
    MString id;
    MParameter* target = nullptr;
    MParameter* target2 = nullptr;
};
using Maker = MControl* (*)(const Args& args);

void Install();
void SetMaker(const char* type, Maker maker);
// The maker of a type (case ignored), null for a type nobody installed.
Maker FindMaker(MTextRef type);
// The new control, or null for an unknown type.
MControl* Create(MTextRef type, const Args& args);
// The look reader of an image-based control, null for any other control.
MImageLookTarget* LookOf(MControl* control);
} // namespace MImageControls
