#pragma once

// The edge of every drawing operation of the OpenGL drawer: an MException ends it quietly,
// anything else is reported as "SYSTEM EXCEPTION! <name>".

#include "core/errors/MException.h"

template <typename Body> void Guarded(const char* reportName, Body&& body)
{
    try
    {
        body();
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException(reportName);
    }
}
