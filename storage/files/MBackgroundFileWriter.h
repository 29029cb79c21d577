#pragma once

// Files written off the calling thread, for what a GUI thread saves as it goes (a window's
// layout): a rename over the old file waits for the file system's journal, which a program
// syncing beside it holds for tens of milliseconds. The caller hands over the whole file; one
// worker thread of its own writes the files in the order handed over, each as a temporary file
// renamed into place (unsynced: what may be lost to a power cut), its folder made first. A file
// handed over for a path that still waits replaces the waiting one; Pending gives a reader the
// newest bytes handed over and not yet written, so a read never sees an older file than the
// last one saved. A file that cannot be written is left out (the old one stays).
//
// When the library unloads, what waits is written within a bound (two seconds) and the rest is
// dropped; the file being written is finished, never left half-written.

#include "core/text/MString.h"

#include <cstdint>
#include <vector>

namespace MBackgroundFileWriter
{
void Write(const MString& path, std::vector<uint8_t> bytes);
// The newest bytes handed over for the path that are not on the disk yet; false when none wait.
bool Pending(const MString& path, std::vector<uint8_t>& bytes);
// Waits up to the milliseconds until everything handed over is written; true when it is.
bool Flush(int32_t milliseconds);
} // namespace MBackgroundFileWriter
