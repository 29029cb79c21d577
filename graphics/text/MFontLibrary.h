#pragma once

// The process-wide FreeType library handle, shared by faces and the system font scan, made at
// the first call. Null outside MFont::InitializeLibrary .. MFont::ShutdownLibrary, and when
// FreeType cannot start or is missing.

struct FT_LibraryRec_;

FT_LibraryRec_* MFontLibrary();
