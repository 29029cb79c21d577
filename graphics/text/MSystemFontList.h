#pragma once

// The installed font faces, one MFontDescription per font file, filled once per process by
// MFont::ReScanSystemFonts from the font folders and the font cache file
// "SystemFonts11all.cache" (a settings tree "MSystemFontCacheAll" of "Font" items). Only
// files the cache does not know are opened; items of vanished files are dropped; a cache
// file that cannot be read is ignored and written anew. Read without a lock after the scan.

#include <cstdint>

class MFontDescription;

class MSystemFontList
{
public:
    static int32_t GetCount();
    static MFontDescription& Get(int32_t index);
    // Takes ownership.
    static void Append(MFontDescription* description);
    // Stable: Face ignoring case and accents, then non-italic first, then non-bold first.
    static void Sort();
    // Deletes every entry and clears the scanned flag.
    static void Clear();
    static bool IsScanned();
    static void SetScanned(bool scanned);
    // Font files the scans of this process opened with FreeType.
    static int64_t GetOpenedFileCount();
};
