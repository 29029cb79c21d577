#pragma once

// FLAC streams to and from an MAudioSample, through libFLAC's stream interfaces with
// callbacks on framework streams (no temporary files). Exceptions of the streams never pass
// through libFLAC: the callbacks catch them and answer with an error.

#include <cstdint>

class MAudioSample;
class MStream;

// What a decode checks beyond the stream's structure and the declared length. Every frame
// carries a CRC of its bytes, so a damaged or lost frame fails either way; the MD5 of the
// decoded audio costs a fifth more of the decode's time and catches only an encoder's fault.
// Files load with Frames; the small shapes stored in presets ask for FramesAndMD5.
enum class FLACCheck
{
    Frames,
    FramesAndMD5,
};

// Decodes a FLAC stream of 1 to 8 channels at 11000 to 9999999 Hz into the sample (its
// buffers are reused when the channel count, length and rate already match). Decoding fails
// once the first channel holds maximumLength samples or more: callers pass what they keep
// (one sample more than the length they accept), and no stream decodes to more than
// MAudioSample::kMaxDecodedSamples in all. Every depth reads in -1 .. +1.
// A stream that declares no total is counted first and decoded into buffers of that size.
// Throws MException (code 0): "Error allocating FLAC decoder.", "Error initializing FLAC
// decoder.", "Could not load FLAC file: it is longer than N samples per channel." at the
// limit, "Could not load FLAC file: the header says N samples per channel, the file holds M."
// when the frames disagree with the declared total, or "Could not load FLAC file." for any
// other failure of the stream (a missing stream information block, a frame that disagrees with
// it or fails its CRC, an MD5 mismatch when checked), which leaves the sample unchanged. On
// success the sample holds new buffers.
void DecodeFLAC(MAudioSample& sample, MStream& source, int32_t maximumLength,
                FLACCheck check = FLACCheck::Frames);

// Appends a complete FLAC stream of the whole sample at the destination's position: 24-bit
// when the sample's bits per sample is 24 or more, else 16-bit, full scale 8388605 and 32765;
// values are held to -1 .. +1 and a NaN is written as 0. Throws MException (code 0) "Error
// allocating FLAC encoder.", "Error initializing FLAC encoder." (followed by libFLAC's text
// when the initialisation fails), "Error encoding FLAC stream." or "Error finishing FLAC
// stream." followed by libFLAC's text for the encoder's state.
void EncodeFLAC(const MAudioSample& sample, MStream& destination);
