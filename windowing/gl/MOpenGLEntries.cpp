/*
 * Expands the library-opening macro for the GL entry table, using the library and entry lists that
 * the header defines.
 */
#include "windowing/gl/MOpenGLEntries.h"

M_LIBRARY_ENTRIES_OPEN(MOpenGLEntries, MOpenGL, M_OPENGL_LIBRARIES, M_OPENGL_ENTRIES)
