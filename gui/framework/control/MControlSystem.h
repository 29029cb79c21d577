#pragma once

// The window manager and its window system as the control files reach them (null while no GUI
// module runs: controls of a tree without a native window still work).

#include "windowing/manager/MWindows.h"
#include "windowing/system/MWindowSystem.h"

inline MWindows* MControlManager()
{
    return MWindows::Instance.load();
}

inline MWindowSystem* MControlSystem()
{
    MWindows* manager = MWindows::Instance.load();
    return manager ? manager->windowSystem : nullptr;
}
