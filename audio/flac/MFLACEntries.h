/*
 * Sends the libFLAC names used by the FLAC coding through pointers found in the shared library, so
 * call sites read like ordinary libFLAC calls. The FLAC headers supply types and signatures, the
 * list names the entries, M_LIBRARY_ENTRIES makes MFLAC() available from it, and the closing
 * defines turn each listed name into a dereference of its at_ member. Headers and list must be
 * read before those defines, which would otherwise rewrite the names inside them.
 */
#pragma once

// libFLAC, opened at the first FLAC file rather than when the plug-in loads. Include this in
// place of its headers: each call below goes through the entry found in the library at first
// use. A FLAC function used in our code must be listed here; the plug-in's link (no codec
// libraries, undefined symbols refused) says which.

#include "platform/MPlatformLibrary.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

// Flac is the tag that the rows below repeat. The number ending the name is the version of the
// library's binary interface: signatures come from the headers at build time but the code from
// this library at run time, so both must belong to the same interface.
#define M_FLAC_LIBRARIES(L) L(Flac, "libFLAC.so.12")
// A row and a define of the same name go together: with the row alone, calls still aim at the
// linker's symbol; with the define alone, they name an at_ member that no row asked for. The first
// two rows are text arrays, not functions; dereferencing their pointer gives the array, which the
// caller then indexes.
#define M_FLAC_ENTRIES(X)                                                                                    \
    X(Flac, FLAC__StreamEncoderInitStatusString)                                                             \
    X(Flac, FLAC__StreamEncoderStateString)                                                                  \
    X(Flac, FLAC__stream_decoder_delete)                                                                     \
    X(Flac, FLAC__stream_decoder_finish)                                                                     \
    X(Flac, FLAC__stream_decoder_init_stream)                                                                \
    X(Flac, FLAC__stream_decoder_new)                                                                        \
    X(Flac, FLAC__stream_decoder_process_until_end_of_stream)                                                \
    X(Flac, FLAC__stream_decoder_set_md5_checking)                                                           \
    X(Flac, FLAC__stream_encoder_delete)                                                                     \
    X(Flac, FLAC__stream_encoder_finish)                                                                     \
    X(Flac, FLAC__stream_encoder_get_state)                                                                  \
    X(Flac, FLAC__stream_encoder_init_stream)                                                                \
    X(Flac, FLAC__stream_encoder_new)                                                                        \
    X(Flac, FLAC__stream_encoder_process_interleaved)                                                        \
    X(Flac, FLAC__stream_encoder_set_bits_per_sample)                                                        \
    X(Flac, FLAC__stream_encoder_set_channels)                                                               \
    X(Flac, FLAC__stream_encoder_set_compression_level)                                                      \
    X(Flac, FLAC__stream_encoder_set_sample_rate)                                                            \
    X(Flac, FLAC__stream_encoder_set_total_samples_estimate)                                                 \
    X(Flac, FLAC__stream_encoder_set_verify)

// After the defines, FLAC__stream_decoder_new() becomes (*MFLAC().at_FLAC__stream_decoder_new)(),
// the outer parentheses making the dereference happen before the call or index. The at_ name is a
// different token, so it is not replaced again.
M_LIBRARY_ENTRIES(MFLACEntries, MFLAC, M_FLAC_ENTRIES)

#define FLAC__StreamEncoderInitStatusString (*MFLAC().at_FLAC__StreamEncoderInitStatusString)
#define FLAC__StreamEncoderStateString (*MFLAC().at_FLAC__StreamEncoderStateString)
#define FLAC__stream_decoder_delete (*MFLAC().at_FLAC__stream_decoder_delete)
#define FLAC__stream_decoder_finish (*MFLAC().at_FLAC__stream_decoder_finish)
#define FLAC__stream_decoder_init_stream (*MFLAC().at_FLAC__stream_decoder_init_stream)
#define FLAC__stream_decoder_new (*MFLAC().at_FLAC__stream_decoder_new)
#define FLAC__stream_decoder_process_until_end_of_stream                                                     \
    (*MFLAC().at_FLAC__stream_decoder_process_until_end_of_stream)
#define FLAC__stream_decoder_set_md5_checking (*MFLAC().at_FLAC__stream_decoder_set_md5_checking)
#define FLAC__stream_encoder_delete (*MFLAC().at_FLAC__stream_encoder_delete)
#define FLAC__stream_encoder_finish (*MFLAC().at_FLAC__stream_encoder_finish)
#define FLAC__stream_encoder_get_state (*MFLAC().at_FLAC__stream_encoder_get_state)
#define FLAC__stream_encoder_init_stream (*MFLAC().at_FLAC__stream_encoder_init_stream)
#define FLAC__stream_encoder_new (*MFLAC().at_FLAC__stream_encoder_new)
#define FLAC__stream_encoder_process_interleaved (*MFLAC().at_FLAC__stream_encoder_process_interleaved)
#define FLAC__stream_encoder_set_bits_per_sample (*MFLAC().at_FLAC__stream_encoder_set_bits_per_sample)
#define FLAC__stream_encoder_set_channels (*MFLAC().at_FLAC__stream_encoder_set_channels)
#define FLAC__stream_encoder_set_compression_level (*MFLAC().at_FLAC__stream_encoder_set_compression_level)
#define FLAC__stream_encoder_set_sample_rate (*MFLAC().at_FLAC__stream_encoder_set_sample_rate)
#define FLAC__stream_encoder_set_total_samples_estimate                                                      \
    (*MFLAC().at_FLAC__stream_encoder_set_total_samples_estimate)
#define FLAC__stream_encoder_set_verify (*MFLAC().at_FLAC__stream_encoder_set_verify)
