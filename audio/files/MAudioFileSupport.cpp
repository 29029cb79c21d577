/*
 * Shared helpers of the audio readers; both throw overloads end in the same MException, marked
 * StreamData.
 */
#include "audio/files/MAudioFileSupport.h"

#include "core/errors/MException.h"
#include "storage/streams/MFileStream.h"

void ThrowInvalidAudioFile(const char* reason)
{
    ThrowInvalidAudioFile(MString::FromCString(reason));
}

void ThrowInvalidAudioFile(const MString& reason)
{
    MString message("Invalid file contents. ");
    message.Append(reason);
    throw MException(MString(), message, MException::StreamData);
}

int64_t GetBytesLeft(MStream& stream)
{
    // A position past the end gives a negative difference, reported as 0: size 100 at position 104
    // leaves 0, not -4.
    const int64_t left = stream.GetSize() - stream.GetPosition();
    return left > 0 ? left : 0;
}

bool IsSupportedSampleRate(double rate)
{
    return rate >= 11000.0 && rate <= 9999999.0;
}

void OpenAudioFile(MFileStream& stream, const MString& path)
{
    stream.Open(path, MFileStream::OpenRead | MFileStream::OpenRegularOnly);
}
