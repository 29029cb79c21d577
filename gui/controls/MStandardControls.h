#pragma once

// Installs the standard controls' makers into the GUI description registry, so description
// elements ("static", "label", "multilinestatic", "panel", "button", "repeaterbutton",
// "checkbox", "progressbar", "scrollbar", "zoomer") create the real controls. The GUI start-up
// calls it once; calling it again changes nothing.

namespace MStandardControls
{
void Install();
}
