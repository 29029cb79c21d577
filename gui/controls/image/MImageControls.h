#pragma once

// The image-based controls of the skinned editor by the "type" of their item in the plug-in
// definition: "" (an image knob or meter), "units", "image", "text", "set", "slider",
// "switch", "menu", "xypad", "order", "needle" and "textbutton". The editor's builder creates
// a control by its type, calls its look reader and takes its size as the item's.
//
// Install adds these kinds to the control registry's item kinds; calling it again changes
// nothing.

#include "gui/framework/registry/MControlTypeRegistry.h"

class MImageLookTarget;

namespace MImageControls
{
using Args = MControlTypeRegistry::ItemArgs;

void Install();
// The new control of a registered item kind, or null for an unknown kind.
MControl* Create(MTextRef type, const Args& args);
// The look reader of an image-based control, null for any other control.
MImageLookTarget* LookOf(MControl* control);
} // namespace MImageControls
