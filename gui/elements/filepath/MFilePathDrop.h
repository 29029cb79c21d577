#pragma once
// Files dropped on the file selector of a file-path parameter: the first dropped path counts;
// a path that does not exist, or that the parameter's filter rejects, is ignored. A path inside
// the parameter's root folder is kept relative to it, any other path as absolute. "Inside"
// compares whole path components (ignoring case and accents): "/x/Samples2/a.wav" is not inside
// "/x/Samples".

#include "core/text/MString.h"

#include <functional>

class MStringArray;

struct MFilePathTarget
{
    MString path;
    MString root;
    bool absolute = false;
    // Empty: every path is welcome.
    std::function<bool(const MString&)> filter;
};

// Whether the path lies in the folder (or is the folder), by whole components.
bool MPathIsInsideFolder(const MString& path, const MString& folder);
// Applies the first of the dropped files; false when it was ignored (the target unchanged).
bool MAcceptDroppedFiles(MFilePathTarget& target, const MStringArray& files);
