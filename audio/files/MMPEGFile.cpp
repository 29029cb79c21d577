// MPEG audio (layers I to III, such as mp3 files) through libmpg123, a maintained decoder,
// fed from the stream in pieces so that files of any size are read without a length that
// could overflow. Damaged frames and data between frames (tags, junk) are skipped; the audio
// comes out as 32-bit floats held to -1 .. +1, without the encoder's delay and padding where
// the stream's header tells them.

#include "audio/files/MMpg123Entries.h"
#include "audio/files/MAudioFileSupport.h"
#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "core/streams/MStream.h"
#include "core/text/MFormatter.h"
#include "storage/streams/MFileStream.h"

#include <algorithm>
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

// The decoded audio. When the stream's header tells its length (and the length is one the
// stream's bytes could hold), the audio goes straight into a sample of that length; otherwise,
// or once the frames disagree with it, into blocks of kBlock samples per channel, so that a long
// stream is never copied to grow it. A stream may switch between mono and stereo frames: once a
// stereo frame came, channel 1 starts as a copy of what channel 0 held, and later mono frames go
// to both.
struct MPEGDecodeState
{
    static constexpr size_t kBlock = size_t(1) << 14;
    // The most samples per channel one byte of MPEG audio holds (8 kbit/s at 24 kHz), and a
    // frame's worth of slack.
    static constexpr int64_t kSamplesPerByte = 24, kSlack = 2304;

    int32_t sampleRate = 0;
    int32_t channelCount = 0; // of the frames now coming
    bool stereo = false;      // a stereo frame was seen
    size_t length = 0;        // per channel
    std::vector<std::unique_ptr<float[]>> blocks[2];
    MAudioSample direct; // in use while its length is not 0
    bool lengthAsked = false;

    // At the first format: the length the header tells, when the stream's bytes could hold it.
    void SizeFromHeader(mpg123_handle* handle, int64_t streamBytes)
    {
        if (lengthAsked || length > 0 || channelCount < 1 || channelCount > 2)
            return;
        lengthAsked = true;
        const int64_t told = int64_t(mpg123_length(handle));
        if (told <= 0 || told * channelCount > MAudioSample::kMaxDecodedSamples ||
            told > streamBytes * kSamplesPerByte + kSlack)
            return;
        try
        {
            direct.SetSampleRate(sampleRate);
            direct.Allocate(channelCount, int32_t(told));
            stereo = channelCount == 2;
        }
        catch (const MException&)
        {
            direct.Free(); // the blocks take the audio
        }
    }

    // The audio so far from the sample into blocks.
    void LeaveDirect()
    {
        for (int32_t c = 0; c < (stereo ? 2 : 1); ++c)
            for (size_t at = 0; at < length; at += kBlock)
            {
                blocks[c].emplace_back(new float[kBlock]);
                std::memcpy(blocks[c].back().get(), direct.GetChannel(c) + at,
                            std::min(kBlock, length - at) * sizeof(float));
            }
        direct.Free();
    }

    void Append(const float* interleaved, size_t bytes)
    {
        if (channelCount < 1 || channelCount > 2)
            return;
        const size_t frames = bytes / (sizeof(float) * size_t(channelCount));
        if (int64_t(length + frames) * (stereo || channelCount == 2 ? 2 : 1) >
            MAudioSample::kMaxDecodedSamples)
            throw MException(
                MString(),
                MFormatter("Could not load MPEG file: it is longer than {0} samples in all channels.")
                    .Arg(MAudioSample::kMaxDecodedSamples)
                    .GetResult(),
                MException::General);
        if (direct.GetLength() > 0)
        {
            if (length + frames <= size_t(direct.GetLength()) && (stereo || channelCount == 1))
            {
                Hold(interleaved, frames, direct.GetChannel(0) + length,
                     stereo ? direct.GetChannel(1) + length : nullptr);
                length += frames;
                return;
            }
            LeaveDirect();
        }
        if (channelCount == 2 && !stereo)
        {
            for (size_t b = 0; b < blocks[0].size(); ++b)
            {
                blocks[1].emplace_back(new float[kBlock]);
                std::memcpy(blocks[1].back().get(), blocks[0][b].get(),
                            std::min(kBlock, length - b * kBlock) * sizeof(float));
            }
            stereo = true;
        }
        for (size_t done = 0; done < frames;)
        {
            const size_t at = length % kBlock, count = std::min(frames - done, kBlock - at);
            for (int32_t c = 0; at == 0 && c < (stereo ? 2 : 1); ++c)
                blocks[c].emplace_back(new float[kBlock]);
            const float* in = interleaved + done * size_t(channelCount);
            Hold(in, count, blocks[0].back().get() + at, stereo ? blocks[1].back().get() + at : nullptr);
            done += count;
            length += count;
        }
    }

    // Channel c's samples, in order, to out.
    void CopyChannel(int32_t c, float* out) const
    {
        for (size_t b = 0, at = 0; at < length; ++b, at += kBlock)
            std::memcpy(out + at, blocks[c][b].get(), std::min(kBlock, length - at) * sizeof(float));
    }

    // Frames of the coming channel count to left and, once the stream was stereo, right.
    void Hold(const float* in, size_t count, float* left, float* right) const
    {
        if (channelCount == 2)
            HoldPairs(in, count, left, right);
        else
            HoldMono(in, count, left, right);
    }

    // Held to -1 .. +1, a NaN as 0; written without branches so that the loops vectorise.
    static float Held(float x)
    {
        const float held = std::min(std::max(x, -1.0f), 1.0f);
        return x == x ? held : 0.0f;
    }
    static void HoldPairs(const float* __restrict in, size_t count, float* __restrict left,
                          float* __restrict right)
    {
        for (size_t i = 0; i < count; ++i)
        {
            left[i] = Held(in[2 * i]);
            right[i] = Held(in[2 * i + 1]);
        }
    }
    // A mono frame goes to both channels once the stream was stereo.
    static void HoldMono(const float* __restrict in, size_t count, float* __restrict left,
                         float* __restrict right)
    {
        for (size_t i = 0; i < count; ++i)
            left[i] = Held(in[i]);
        if (right)
            std::memcpy(right, left, count * sizeof(float));
    }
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

// Decodes every frame the fed data holds (of a stream of streamBytes bytes, or -1).
void DecodeFrames(mpg123_handle* handle, MPEGDecodeState& state, int64_t streamBytes)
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
            state.SizeFromHeader(handle, streamBytes);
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
    int64_t streamBytes = -1;
    try
    {
        streamBytes = stream.GetSize();
    }
    catch (const MException&)
    {}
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
            DecodeFrames(handle.get(), state, streamBytes);
        }
    }
    if (state.length == 0 || state.sampleRate <= 0)
        return; // nothing decoded: an empty sample
    const int32_t channels = state.stereo ? 2 : 1;
    if (state.length == size_t(state.direct.GetLength()))
        TakeBuffers(state.direct); // as long as the header told
    else
    {
        Allocate(channels, int32_t(state.length));
        for (int32_t c = 0; c < channels; ++c)
        {
            if (state.direct.GetLength() > 0)
                std::memcpy(GetChannel(c), state.direct.GetChannel(c), state.length * sizeof(float));
            else
                state.CopyChannel(c, GetChannel(c));
        }
    }
    m_sampleRate = state.sampleRate;
}
