#pragma once
// Windowing sits on graphics and the platform stand-ins; the GUI and the plug-in core are not below it.
#include "graphics/raster/MBitmap.h"
#include "platform/MPlatformTimers.h"
#include "gui/framework/MControl.h"
#include "plugin/MAudioPlugin.h"
