#pragma once

// Handing documents, folders and addresses to the desktop. Everything that is not a program
// goes through one opener; the default starts "xdg-open" with an argument vector. Tests and
// hosts without a desktop install their own.

#include "core/text/MString.h"

#include <cstdint>

class MShellOpener
{
public:
    virtual ~MShellOpener() = default;
    // Opens a document, folder or address. With wait: the opener's exit code; otherwise 0.
    // Returns -1 with *errorNumber set when it could not be started.
    virtual int64_t Open(const MString& target, bool wait, int* errorNumber) = 0;
};

// Installs an opener (null restores the default) and returns the previous one (null for the
// default).
MShellOpener* MSetShellOpener(MShellOpener* opener);
