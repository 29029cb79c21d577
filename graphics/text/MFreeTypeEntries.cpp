/*
 * Defines the entry table through which the FreeType calls are made.
 */
#include "graphics/text/MFreeTypeEntries.h"

M_LIBRARY_ENTRIES_OPEN(MFreeTypeEntries, MFreeType, M_FREETYPE_LIBRARIES, M_FREETYPE_ENTRIES)
