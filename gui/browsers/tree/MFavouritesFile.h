#pragma once

// Reading a favourites file before it is rewritten. A missing file is an empty list; a file that
// is there but does not load is never replaced by a list holding only the new entry, because
// that would lose every favourite it held.

#include "core/text/MString.h"

class MXMLItem;

// Loads the file into root and returns true; returns false, root untouched, when there is no
// file. A file that exists and fails to load throws MException naming the file and the reason.
bool MLoadFavouritesFile(MXMLItem& root, const MString& path);
