#pragma once

// Pieces the audio file readers share.

#include "core/text/MString.h"

#include <cstdint>

class MStream;
class MFileStream;

// MException "Invalid file contents. " followed by the reason, code 256.
[[noreturn]] void ThrowInvalidAudioFile(const char* reason);
[[noreturn]] void ThrowInvalidAudioFile(const MString& reason);

// Bytes between the stream's position and its end (0 when none): every size a file declares
// is held against this before anything is allocated for it.
int64_t GetBytesLeft(MStream& stream);

// The rates a file may declare: 11000 to 9999999 Hz, as FLAC streams are held to.
bool IsSupportedSampleRate(double rate);

// Opens a path for reading; a folder, FIFO or device is refused (never waited on or read).
void OpenAudioFile(MFileStream& stream, const MString& path);
