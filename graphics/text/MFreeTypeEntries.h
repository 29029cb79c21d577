#pragma once

// FreeType, opened at the first font rather than when the plug-in loads: a host that only runs
// the effect draws no text. Include this in place of FreeType's headers: each call below goes
// through the entry found in the library at first use. A FreeType function used in our code
// must be listed here; the plug-in's link (no FreeType, undefined symbols refused) says which.

#include "platform/MPlatformLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#define M_FREETYPE_LIBRARIES(L) L(FreeType, "libfreetype.so.6")
#define M_FREETYPE_ENTRIES(X)                                                                                \
    X(FreeType, FT_Done_Face)                                                                                \
    X(FreeType, FT_Done_FreeType)                                                                            \
    X(FreeType, FT_Get_Char_Index)                                                                           \
    X(FreeType, FT_Get_Sfnt_Name)                                                                            \
    X(FreeType, FT_Get_Sfnt_Name_Count)                                                                      \
    X(FreeType, FT_Init_FreeType)                                                                            \
    X(FreeType, FT_Load_Glyph)                                                                               \
    X(FreeType, FT_New_Face)                                                                                 \
    X(FreeType, FT_New_Memory_Face)                                                                          \
    X(FreeType, FT_Set_Char_Size)                                                                            \
    X(FreeType, FT_Set_Pixel_Sizes)                                                                          \
    X(FreeType, FT_Set_Transform)

M_LIBRARY_ENTRIES(MFreeTypeEntries, MFreeType, M_FREETYPE_ENTRIES)

#define FT_Done_Face (*MFreeType().at_FT_Done_Face)
#define FT_Done_FreeType (*MFreeType().at_FT_Done_FreeType)
#define FT_Get_Char_Index (*MFreeType().at_FT_Get_Char_Index)
#define FT_Get_Sfnt_Name (*MFreeType().at_FT_Get_Sfnt_Name)
#define FT_Get_Sfnt_Name_Count (*MFreeType().at_FT_Get_Sfnt_Name_Count)
#define FT_Init_FreeType (*MFreeType().at_FT_Init_FreeType)
#define FT_Load_Glyph (*MFreeType().at_FT_Load_Glyph)
#define FT_New_Face (*MFreeType().at_FT_New_Face)
#define FT_New_Memory_Face (*MFreeType().at_FT_New_Memory_Face)
#define FT_Set_Char_Size (*MFreeType().at_FT_Set_Char_Size)
#define FT_Set_Pixel_Sizes (*MFreeType().at_FT_Set_Pixel_Sizes)
#define FT_Set_Transform (*MFreeType().at_FT_Set_Transform)
