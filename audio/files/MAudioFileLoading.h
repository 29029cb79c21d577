#pragma once

// How MAudioSample::LoadFile names a file's format.

#include "core/text/MString.h"

// The extension of a path's file name: the text after the last "." of the name, empty when
// the name has none. The name is the text after the last backslash, or when there is none
// after the last "/", or the whole path.
MString GetExtension(const MString& path);
