#pragma once

// The rich-text mark-up of one list or menu row: a fixed-width first cell with a standard icon
// and the row's text beside it. The text is escaped, so its characters never become mark-up.

#include "core/text/MString.h"

namespace MListRowMarkup
{
// Icon -1 leaves the first cell empty; so does any index that names no standard icon
// (outside 0..138). With bold the text cell opens a bold run (closed by the row's end).
MString Build(const MString& text, int32_t icon, bool bold);
} // namespace MListRowMarkup
