// MPEG audio (layers I to III, such as mp3 files) through libmpg123, a maintained decoder,
// fed from the stream in pieces so that files of any size are read without a length that
// could overflow. Damaged frames and data between frames (tags, junk) are skipped; the audio
// comes out as 32-bit floats held to -1 .. +1, without the encoder's delay and padding where
// the stream's header tells them.

#include "audio/files/MAudioFileSupport.h"
#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "core/streams/MStream.h"
#include "core/text/MFormatter.h"
#include "storage/streams/MFileStream.h"

#include <mpg123.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr int64_t kFeedPiece = 1 << 16;

[[noreturn]] void ThrowOutOfMemory()
{
    throw MException(MString(), "Out of memory.", MException::General);
}

struct HandleDeleter
{
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};

// The decoded audio. A stream may switch between mono and stereo frames: once a stereo frame
// came, channel 1 starts as a copy of what channel 0 held, and later mono frames go to both.
struct MPEGDecodeState
{
    int32_t sampleRate = 0;
    int32_t channelCount = 0; // of the frames now coming
    bool stereo = false;      // a stereo frame was seen
    std::vector<float> channels[2];

    void Append(const float* interleaved, size_t bytes)
    {
        if (channelCount < 1 || channelCount > 2)
            return;
        const size_t frames = bytes / (sizeof(float) * size_t(channelCount));
        const size_t have = channels[0].size();
        if (int64_t(have + frames) * (stereo || channelCount == 2 ? 2 : 1) > MAudioSample::kMaxDecodedSamples)
            throw MException(
                MString(),
                MFormatter("Could not load MPEG file: it is longer than {0} samples in all channels.")
                    .Arg(MAudioSample::kMaxDecodedSamples)
                    .GetResult(),
                MException::General);
        if (channelCount == 2 && !stereo)
        {
            channels[1] = channels[0];
            stereo = true;
        }
        channels[0].resize(have + frames);
        if (stereo)
            channels[1].resize(have + frames);
        for (size_t i = 0; i < frames; ++i)
        {
            const float* frame = interleaved + i * size_t(channelCount);
            channels[0][have + i] = Held(frame[0]);
            if (stereo)
                channels[1][have + i] = Held(frame[channelCount - 1]);
        }
    }

    static float Held(float x) { return x > 1.0f ? 1.0f : x < -1.0f ? -1.0f : x == x ? x : 0.0f; }
};

mpg123_handle* NewDecoder()
{
    static const int initialised = mpg123_init(); // a no-op in current versions, required in old ones
    (void)initialised;
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        ThrowOutOfMemory();
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0.0); // skip any amount of data between frames
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(handle) != MPG123_OK)
    {
        mpg123_delete(handle);
        ThrowOutOfMemory();
    }
    return handle;
}

// Decodes every frame the fed data holds.
void DecodeFrames(mpg123_handle* handle, MPEGDecodeState& state)
{
    for (;;)
    {
        off_t frame = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int result = mpg123_decode_frame(handle, &frame, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            state.sampleRate = int32_t(rate);
            state.channelCount = encoding == MPG123_ENC_FLOAT_32 ? channels : 0;
        }
        else if (result == MPG123_OK)
        {
            if (audio && bytes > 0)
                state.Append(reinterpret_cast<const float*>(audio), bytes);
        }
        else
            return; // more data needed, the end, or a damaged stretch the next piece may get past
    }
}

} // namespace

void MAudioSample::ReadMPEG(MStream& stream)
{
    Free();
    MPEGDecodeState state;
    {
        std::unique_ptr<mpg123_handle, HandleDeleter> handle(NewDecoder());
        std::unique_ptr<uint8_t[]> piece(new uint8_t[size_t(kFeedPiece)]);
        for (;;)
        {
            const int64_t got = stream.Read(piece.get(), kFeedPiece);
            if (got <= 0)
                break;
            if (mpg123_feed(handle.get(), piece.get(), size_t(got)) != MPG123_OK)
                ThrowOutOfMemory();
            DecodeFrames(handle.get(), state);
        }
    }
    const int64_t length = int64_t(state.channels[0].size());
    if (length == 0 || state.sampleRate <= 0)
        return; // nothing decoded: an empty sample
    const int32_t channels = state.stereo ? 2 : 1;
    m_sampleRate = state.sampleRate;
    Allocate(channels, int32_t(length));
    for (int32_t c = 0; c < channels; ++c)
        std::memcpy(GetChannel(c), state.channels[c].data(), size_t(length) * sizeof(float));
}
