/*
 * Makes and deletes the timer queue behind a hidden window, turning a std::exception from its
 * construction into an MException with a fixed text.
 */
#include "windowing/system/MBackgroundWindow.h"

#include "core/errors/MException.h"
#include "platform/MPlatformTimers.h"

#include <exception>

MPlatformTimers* MBackgroundWindow::Create()
{
    try
    {
        return new MPlatformTimers();
    }
    catch (const std::exception&)
    {
        throw MException(MString(), MString("Could not create temporary background window."));
    }
}

void MBackgroundWindow::Destroy(MPlatformTimers* window)
{
    delete window;
}
