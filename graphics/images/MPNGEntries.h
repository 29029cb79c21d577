/*
 * Routes libpng calls through the function pointers that MPNG() gives access to, so that code
 * including it keeps libpng's ordinary spelling. One macro list names the library, a second names
 * the functions, and the defines at the end replace each of those names by a dereferenced member
 * called at_ plus the name: png_read_row(png, row, nullptr) becomes (*MPNG().at_png_read_row)(png,
 * row, nullptr). png.h has to be included before these defines, since they would otherwise rewrite
 * its own declarations too.
 */
#pragma once

// libpng, opened at the first PNG image rather than when the plug-in loads. Include this in
// place of its header: each call below goes through the entry found in the library at first
// use. A libpng function used in our code must be listed here; the plug-in's link (no image
// libraries, undefined symbols refused) says which.

#include "platform/MPlatformLibrary.h"

#include <png.h>

#define M_PNG_LIBRARIES(L) L(Png, "libpng16.so.16")
// A function needs two lines, one here and one among the defines below. Without the define a call
// would still refer to the linker symbol; without the entry the define would name a member that
// does not exist. Functions reached through libpng's own macros count too: png_jmpbuf expands to a
// call of png_set_longjmp_fn, which is why that name is listed although the PNG code never spells
// it. Types and constants come from png.h at compile time and need no entry.
#define M_PNG_ENTRIES(X)                                                                                     \
    X(Png, png_create_info_struct)                                                                           \
    X(Png, png_create_read_struct)                                                                           \
    X(Png, png_create_write_struct)                                                                          \
    X(Png, png_destroy_read_struct)                                                                          \
    X(Png, png_destroy_write_struct)                                                                         \
    X(Png, png_error)                                                                                        \
    X(Png, png_get_IHDR)                                                                                     \
    X(Png, png_get_PLTE)                                                                                     \
    X(Png, png_get_channels)                                                                                 \
    X(Png, png_get_io_ptr)                                                                                   \
    X(Png, png_get_rowbytes)                                                                                 \
    X(Png, png_get_tRNS)                                                                                     \
    X(Png, png_longjmp)                                                                                      \
    X(Png, png_read_info)                                                                                    \
    X(Png, png_read_row)                                                                                     \
    X(Png, png_read_update_info)                                                                             \
    X(Png, png_set_IHDR)                                                                                     \
    X(Png, png_set_PLTE)                                                                                     \
    X(Png, png_set_bgr)                                                                                      \
    X(Png, png_set_compression_level)                                                                        \
    X(Png, png_set_expand_gray_1_2_4_to_8)                                                                   \
    X(Png, png_set_filler)                                                                                   \
    X(Png, png_set_gray_to_rgb)                                                                              \
    X(Png, png_set_interlace_handling)                                                                       \
    X(Png, png_set_longjmp_fn)                                                                               \
    X(Png, png_set_packing)                                                                                  \
    X(Png, png_set_read_fn)                                                                                  \
    X(Png, png_set_scale_16)                                                                                 \
    X(Png, png_set_tRNS)                                                                                     \
    X(Png, png_set_write_fn)                                                                                 \
    X(Png, png_write_end)                                                                                    \
    X(Png, png_write_info)                                                                                   \
    X(Png, png_write_row)

// Stands ahead of the defines, where the listed names are still plain libpng identifiers with the
// declarations of png.h behind them; further down, png_error already means (*MPNG().at_png_error).
// The defines take no parameters, so they replace a bare name as well as a call, and &png_error
// yields the pointer held in the member.
M_LIBRARY_ENTRIES(MPNGEntries, MPNG, M_PNG_ENTRIES)

#define png_create_info_struct (*MPNG().at_png_create_info_struct)
#define png_create_read_struct (*MPNG().at_png_create_read_struct)
#define png_create_write_struct (*MPNG().at_png_create_write_struct)
#define png_destroy_read_struct (*MPNG().at_png_destroy_read_struct)
#define png_destroy_write_struct (*MPNG().at_png_destroy_write_struct)
#define png_error (*MPNG().at_png_error)
#define png_get_IHDR (*MPNG().at_png_get_IHDR)
#define png_get_PLTE (*MPNG().at_png_get_PLTE)
#define png_get_channels (*MPNG().at_png_get_channels)
#define png_get_io_ptr (*MPNG().at_png_get_io_ptr)
#define png_get_rowbytes (*MPNG().at_png_get_rowbytes)
#define png_get_tRNS (*MPNG().at_png_get_tRNS)
#define png_longjmp (*MPNG().at_png_longjmp)
#define png_read_info (*MPNG().at_png_read_info)
#define png_read_row (*MPNG().at_png_read_row)
#define png_read_update_info (*MPNG().at_png_read_update_info)
#define png_set_IHDR (*MPNG().at_png_set_IHDR)
#define png_set_PLTE (*MPNG().at_png_set_PLTE)
#define png_set_bgr (*MPNG().at_png_set_bgr)
#define png_set_compression_level (*MPNG().at_png_set_compression_level)
#define png_set_expand_gray_1_2_4_to_8 (*MPNG().at_png_set_expand_gray_1_2_4_to_8)
#define png_set_filler (*MPNG().at_png_set_filler)
#define png_set_gray_to_rgb (*MPNG().at_png_set_gray_to_rgb)
#define png_set_interlace_handling (*MPNG().at_png_set_interlace_handling)
#define png_set_longjmp_fn (*MPNG().at_png_set_longjmp_fn)
#define png_set_packing (*MPNG().at_png_set_packing)
#define png_set_read_fn (*MPNG().at_png_set_read_fn)
#define png_set_scale_16 (*MPNG().at_png_set_scale_16)
#define png_set_tRNS (*MPNG().at_png_set_tRNS)
#define png_set_write_fn (*MPNG().at_png_set_write_fn)
#define png_write_end (*MPNG().at_png_write_end)
#define png_write_info (*MPNG().at_png_write_info)
#define png_write_row (*MPNG().at_png_write_row)
