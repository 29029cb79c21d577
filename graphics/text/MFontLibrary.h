#pragma once

// The process-wide FreeType library handle, shared by faces and the system font scan, made at
// the first hold. A face holds it from its opening to its closing and a scan while it runs, so
// the library outlives MFont::ShutdownLibrary for as long as fonts still hold faces, and ends
// with the last of them. No new hold is given outside MFont::InitializeLibrary ..
// MFont::ShutdownLibrary, or when FreeType cannot start or is missing: null then.

struct FT_LibraryRec_;

FT_LibraryRec_* MFontLibraryHold();
// Ends a hold that MFontLibraryHold gave.
void MFontLibraryLetGo();
