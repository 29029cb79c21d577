#pragma once

// libjpeg, opened at the first JPEG image rather than when the plug-in loads. Include this in
// place of its headers: each call below goes through the entry found in the library at first
// use. A libjpeg function used in our code must be listed here; the plug-in's link (no image
// libraries, undefined symbols refused) says which.

#include "platform/MPlatformLibrary.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#define M_JPEG_LIBRARIES(L) L(Jpeg, "libjpeg.so.62")
// The names the header's macros give (jpeg_create_decompress is jpeg_CreateDecompress).
#define M_JPEG_ENTRIES(X)                                                                                    \
    X(Jpeg, jpeg_CreateDecompress)                                                                           \
    X(Jpeg, jpeg_destroy_decompress)                                                                         \
    X(Jpeg, jpeg_finish_decompress)                                                                          \
    X(Jpeg, jpeg_read_header)                                                                                \
    X(Jpeg, jpeg_read_scanlines)                                                                             \
    X(Jpeg, jpeg_resync_to_restart)                                                                          \
    X(Jpeg, jpeg_start_decompress)                                                                           \
    X(Jpeg, jpeg_std_error)

M_LIBRARY_ENTRIES(MJPEGEntries, MJPEG, M_JPEG_ENTRIES)

#define jpeg_CreateDecompress (*MJPEG().at_jpeg_CreateDecompress)
#define jpeg_destroy_decompress (*MJPEG().at_jpeg_destroy_decompress)
#define jpeg_finish_decompress (*MJPEG().at_jpeg_finish_decompress)
#define jpeg_read_header (*MJPEG().at_jpeg_read_header)
#define jpeg_read_scanlines (*MJPEG().at_jpeg_read_scanlines)
#define jpeg_resync_to_restart (*MJPEG().at_jpeg_resync_to_restart)
#define jpeg_start_decompress (*MJPEG().at_jpeg_start_decompress)
#define jpeg_std_error (*MJPEG().at_jpeg_std_error)
