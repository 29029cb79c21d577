#pragma once

// Small helpers of the file browsers: copies of file types for holders that must not depend on
// the caller's list staying unchanged (the listing worker, the file dialog's current filter),
// and the rich-text captions of their questions.

#include "core/text/MString.h"

class MCaptionRef;
class MFileType;
class MFileTypeList;

// Appends a copy of the type (name and extensions, an empty extension included).
void MCopyFileType(const MFileType& type, MFileTypeList& target);
void MCopyFileTypes(const MFileTypeList& source, MFileTypeList& target);

// A caption drawn from rich-text mark-up whose text stays readable as the mark-up (names from
// outside go in through MRichText::Escape).
MCaptionRef MMarkupCaption(const MString& markup);
