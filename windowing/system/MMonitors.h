#pragma once

// The desktop's monitors as the window system answers questions about them: which monitor a
// point or a window is on and what part of it windows may cover (its work area, the monitor
// less the desktop's panels). The backends list the monitors; a desktop that cannot list them
// answers with its single screen.

#include "graphics/raster/MRect.h"

#include <vector>

struct MMonitor
{
    MRect bounds;   // inclusive, in desktop pixels
    MRect workArea; // inclusive; inside bounds
    bool primary = false;
};

// The work area of the monitor nearest `point` (the one that holds it, else the one whose
// bounds are closest; the first of equals) or, for a null point, of the primary monitor (the
// flagged one, else the one holding (0, 0), else the first). Without monitors: `single`.
MRect MMonitorWorkArea(const std::vector<MMonitor>& monitors, const MPoint* point, const MRect& single);

// A monitor's work area within the desktop-wide one (the panels the desktop reserves on the
// union of all monitors): their intersection, or the whole monitor when they do not meet.
MRect MMonitorWorkAreaWithin(const MRect& bounds, const MRect& desktopWorkArea);
