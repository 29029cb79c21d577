#pragma once

// libmpg123, opened at the first MPEG file rather than when the plug-in loads. Include this in
// place of its header: each call below goes through the entry found in the library at first
// use. An mpg123 function used in our code must be listed here; the plug-in's link (no codec
// libraries, undefined symbols refused) says which.

#include "platform/MPlatformLibrary.h"

#include <mpg123.h>

#define M_MPG123_LIBRARIES(L) L(Mpg123, "libmpg123.so.0")
// The names the header's large-file macros give (mpg123_param is mpg123_param2).
#define M_MPG123_ENTRIES(X)                                                                                  \
    X(Mpg123, mpg123_decode_frame)                                                                           \
    X(Mpg123, mpg123_delete)                                                                                 \
    X(Mpg123, mpg123_feed)                                                                                   \
    X(Mpg123, mpg123_format)                                                                                 \
    X(Mpg123, mpg123_format_none)                                                                            \
    X(Mpg123, mpg123_getformat)                                                                              \
    X(Mpg123, mpg123_init)                                                                                   \
    X(Mpg123, mpg123_length)                                                                                 \
    X(Mpg123, mpg123_new)                                                                                    \
    X(Mpg123, mpg123_open_feed)                                                                              \
    X(Mpg123, mpg123_param2)                                                                                 \
    X(Mpg123, mpg123_rates)

M_LIBRARY_ENTRIES(MMpg123Entries, MMpg123, M_MPG123_ENTRIES)

#define mpg123_decode_frame (*MMpg123().at_mpg123_decode_frame)
#define mpg123_delete (*MMpg123().at_mpg123_delete)
#define mpg123_feed (*MMpg123().at_mpg123_feed)
#define mpg123_format (*MMpg123().at_mpg123_format)
#define mpg123_format_none (*MMpg123().at_mpg123_format_none)
#define mpg123_getformat (*MMpg123().at_mpg123_getformat)
#define mpg123_init (*MMpg123().at_mpg123_init)
#define mpg123_length (*MMpg123().at_mpg123_length)
#define mpg123_new (*MMpg123().at_mpg123_new)
#define mpg123_open_feed (*MMpg123().at_mpg123_open_feed)
#define mpg123_param2 (*MMpg123().at_mpg123_param2)
#define mpg123_rates (*MMpg123().at_mpg123_rates)
