/*
 * Passes the library and function lists of the header to M_LIBRARY_ENTRIES_OPEN.
 */
#include "graphics/images/MPNGEntries.h"

M_LIBRARY_ENTRIES_OPEN(MPNGEntries, MPNG, M_PNG_LIBRARIES, M_PNG_ENTRIES)
