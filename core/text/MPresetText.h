#pragma once

// Two text forms the preset lists use for names taken from settings and help texts.

#include "core/text/MString.h"

// Trimmed (codes 32 and below) with an upper-case first letter. When the first letter or digit
// after the first character is an upper-case letter or a digit (or there is none), the rest
// is lowered too, so "DRIVE" becomes "Drive"; names with a lower-case second letter keep their
// inner capitals ("driveMix" becomes "DriveMix").
MString CapitalizeText(const MString& source);

// Mark-up to plain text, in place: line-break tags become line feeds, other tags go, stray
// ">" go, the entities amp, lt, gt, apos, quot and #10 are decoded and "&nbsp;" becomes a
// blank.
void MarkupToPlainText(MString& text);
