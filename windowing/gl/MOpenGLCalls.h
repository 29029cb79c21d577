#pragma once

// Small GL helpers shared by the drawer's files (GL headers stay out of public headers).

#include "core/text/MString.h"
#include "graphics/raster/MColor.h"

#include "windowing/gl/MOpenGLEntries.h"

#include <cstdint>

// glColor4ub from an MColor (stored blue, green, red, alpha).
inline void SendColour(const MColor& c)
{
    glColor4ub(c.r, c.g, c.b, c.a);
}

// The colour-array entry of an MColor: bytes red, green, blue, alpha in memory order.
inline uint32_t ColourEntry(const MColor& c)
{
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// The blend factors of a framework blend mode.
void SetOpenGLBlendMode(int32_t mode);
// Reads every pending GL error, so that the next check sees only its own call's error.
void DrainGLErrors();
// "invalid value" and the like for a GL error code.
MString GLErrorText(GLenum error);
