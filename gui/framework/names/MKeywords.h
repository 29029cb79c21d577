#pragma once

// The keyword tables the control framework reads descriptions with: core's name tables, so a
// keyword has one index and one table everywhere.

#include "core/containers/MNameLists.h"

namespace MKeywords
{
inline const MNameTable<25>& ControlTypes() { return MNamesControlType; }    // "empty" to "menubar"
inline const MNameTable<8>& Fonts() { return MNamesFontKind; }               // "normal" to "large4"
inline const MNameTable<11>& LayoutPlacements() { return MNamesAlignment; } // "center,center" to "right,bottom"
inline const MNameTable<4>& CaptionTypes() { return MNamesCaptionType; }     // "none" to "large"
inline const MNameTable<138>& Icons() { return MNamesStdIcon; }              // the 138 standard icons
// A standard icon's index by its keyword (-1 when unknown).
inline int32_t IconIndex(const char* name) { return Icons().Find(MString::FromCString(name)); }
} // namespace MKeywords
