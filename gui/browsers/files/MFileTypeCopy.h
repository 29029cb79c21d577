#pragma once

// Copies of file types for holders that must not depend on the caller's list staying
// unchanged (the listing worker, the file dialog's current filter).

class MFileType;
class MFileTypeList;

// Appends a copy of the type (name and extensions, an empty extension included).
void MCopyFileType(const MFileType& type, MFileTypeList& target);
void MCopyFileTypes(const MFileTypeList& source, MFileTypeList& target);
