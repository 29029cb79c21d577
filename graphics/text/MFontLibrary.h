#pragma once

// The process-wide FreeType library handle, shared by faces and the system font scan. Null
// outside MFont::InitializeLibrary .. MFont::ShutdownLibrary.

struct FT_LibraryRec_;

FT_LibraryRec_* MFontLibrary();
