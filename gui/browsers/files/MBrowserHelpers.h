#pragma once

// Small helpers of the file browsers: the pool they list folders on, copies of file types for
// holders that must not depend on the caller's list staying unchanged (the listing worker, the
// file dialog's current filter).

#include "core/text/MString.h"

class MFileType;
class MFileTypeList;
class MWorkerPool;

// The process's general pool: file lists and directory trees each run their listings there,
// one at a time per list or tree (MSerialTask), beside the other background work.
MWorkerPool& MBrowserWorkers();

// Appends a copy of the type (name and extensions, an empty extension included).
void MCopyFileType(const MFileType& type, MFileTypeList& target);
void MCopyFileTypes(const MFileTypeList& source, MFileTypeList& target);
