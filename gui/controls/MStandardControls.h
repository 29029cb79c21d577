#pragma once

// Installs the standard controls' makers into the GUI description registry, so description
// elements ("static", "label", "multilinestatic", "panel", "button", "repeaterbutton",
// "checkbox", "progressbar", "scrollbar", "zoomer") create the real controls. The GUI start-up
// calls it once; calling it again changes nothing.

class MControl;

namespace MStandardControls
{
void Install();
// The menu of a control that has none of its own: "Help" for its help text.
void ShowDefaultContextMenu(MControl* control);
} // namespace MStandardControls
