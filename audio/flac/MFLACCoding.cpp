#include "audio/flac/MFLACCoding.h"

#include "audio/flac/MFLACEntries.h"
#include "audio/files/MAudioFileSupport.h"
#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MFormatter.h"
#include "storage/streams/MFileStream.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{

[[noreturn]] void Fail(const char* message, const char* libraryText = nullptr)
{
    MString text = MString::FromCString(message);
    if (libraryText)
        text.Append(MTextRef::Narrow(libraryText, MTextLength(libraryText)));
    throw MException(MString(), text, MException::General);
}

// Runs a stream operation for a libFLAC callback: ok when it returns, failed when it throws,
// so that no exception unwinds through libFLAC's C frames.
template <typename Status, typename Operation> Status Guarded(Status ok, Status failed, Operation operation)
{
    try
    {
        operation();
        return ok;
    }
    catch (...)
    {
        return failed;
    }
}

// ---- decoding ----

// The decoded audio goes straight into the channels of a sample of its own, converted in the
// write callback; it replaces the caller's sample only once the whole stream decoded. It is
// sized from the stream information's total (when it declares one the caller accepts), but
// never beyond what a few bits per sample of the stream's bytes could hold, and grows only as
// frames arrive. A stream that declares or delivers more than the limit stops at once.
struct FLACDecodeState
{
    MStream* source = nullptr;
    MAudioSample decoded; // its length is the room; `length` samples are filled
    int32_t sampleRate = 0;
    int32_t channelCount = 0;
    int32_t bitsPerSample = 0;
    double scale = 0.0;
    int64_t declaredLength = 0; // 0 when the stream does not say
    int64_t maximumLength = 0;  // per channel: the caller's, held to the decode limit
    int64_t length = 0;
    // Counting: frames are only counted, nothing is held. A stream without a declared total is
    // counted first (so its buffers are sized once, and one beyond the limit costs no memory);
    // one whose frames disagree with its declared total goes on counting to say by how much.
    bool counting = false;
    bool canCount = false;      // the source seeks back for a second pass
    int64_t countedLength = -1; // the count of a first pass, taken as the declared total
    bool tooLong = false;
    bool damaged = false;
};

// A sample of the decode's channels and rate holding the first `length` samples of the
// decoded ones in `room` samples (Out of memory when it cannot be allocated).
void Regrow(FLACDecodeState& state, int64_t room)
{
    MAudioSample grown;
    grown.SetSampleRate(state.sampleRate);
    grown.Allocate(state.channelCount, int32_t(room));
    for (int32_t c = 0; c < state.channelCount && state.length > 0; ++c)
        std::memcpy(grown.GetChannel(c), state.decoded.GetChannel(c), size_t(state.length) * sizeof(float));
    state.decoded.TakeBuffers(grown);
}

// Whole values of up to 24 bits and a power-of-two scale are exact in float; deeper ones
// round once from double.
void ConvertFLAC(const FLAC__int32* values, int64_t count, double scale, bool deep, float* out)
{
    if (deep)
        for (int64_t i = 0; i < count; ++i)
            out[i] = float(double(values[i]) * scale);
    else
    {
        const float s = float(scale);
        for (int64_t i = 0; i < count; ++i)
            out[i] = float(values[i]) * s;
    }
}

FLACDecodeState& StateOf(void* client)
{
    return *static_cast<FLACDecodeState*>(client);
}

FLAC__StreamDecoderReadStatus DecoderRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                          void* client)
{
    if (*bytes == 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    try
    {
        const int64_t got = StateOf(client).source->Read(buffer, int64_t(*bytes));
        *bytes = size_t(got > 0 ? got : 0);
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                           : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    catch (...)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
}

// Seeks to an absolute offset (an offset beyond int64 fails like a failing stream).
void SeekTo(MStream& stream, FLAC__uint64 offset)
{
    if (offset > FLAC__uint64(INT64_MAX))
        MThrowStream("Error performing seek.", MException::StreamData);
    stream.Seek(int64_t(offset), MStream::FromStart);
}

FLAC__StreamDecoderSeekStatus DecoderSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
{
    return Guarded(FLAC__STREAM_DECODER_SEEK_STATUS_OK, FLAC__STREAM_DECODER_SEEK_STATUS_ERROR,
                   [&] { SeekTo(*StateOf(client).source, offset); });
}

FLAC__StreamDecoderTellStatus DecoderTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    return Guarded(FLAC__STREAM_DECODER_TELL_STATUS_OK, FLAC__STREAM_DECODER_TELL_STATUS_ERROR,
                   [&] { *offset = FLAC__uint64(StateOf(client).source->GetPosition()); });
}

FLAC__StreamDecoderLengthStatus DecoderLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
{
    return Guarded(FLAC__STREAM_DECODER_LENGTH_STATUS_OK, FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR,
                   [&] { *length = FLAC__uint64(StateOf(client).source->GetSize()); });
}

FLAC__bool DecoderEndOfFile(const FLAC__StreamDecoder*, void* client)
{
    try
    {
        return StateOf(client).source->IsEnd();
    }
    catch (...)
    {
        return true;
    }
}

FLAC__StreamDecoderWriteStatus DecoderWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const buffer[], void* client)
{
    FLACDecodeState& state = StateOf(client);
    // Without the stream information there is nothing to hold a frame to; a frame of another
    // channel count or depth would read channels that are not there or overflow the scaling.
    if (state.channelCount <= 0 || int32_t(frame->header.channels) != state.channelCount ||
        int32_t(frame->header.bits_per_sample) != state.bitsPerSample ||
        (!state.counting && state.decoded.GetChannelCount() != state.channelCount))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    const int64_t count = int64_t(frame->header.blocksize);
    if (count > state.maximumLength - state.length)
    {
        state.tooLong = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // More than declared disagrees with the stream information: counted on, to be said.
    if (state.declaredLength > 0 && count > state.declaredLength - state.length)
        state.counting = true;
    if (state.counting)
    {
        state.length += count;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    try
    {
        if (state.decoded.GetLength() - state.length < count)
        {
            int64_t room = std::min(state.maximumLength, std::max(state.length + count, state.length * 2));
            if (state.declaredLength > 0)
                room = std::min(room, state.declaredLength);
            Regrow(state, room);
        }
    }
    catch (...)
    {
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    for (int32_t c = 0; c < state.channelCount; ++c)
        ConvertFLAC(buffer[c], count, state.scale, state.bitsPerSample > 24,
                    state.decoded.GetChannel(c) + state.length);
    state.length += count;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void DecoderMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    FLACDecodeState& state = StateOf(client);
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    if (info.sample_rate != 0)
        state.sampleRate = int32_t(info.sample_rate);
    if (info.bits_per_sample != 0)
        state.bitsPerSample = int32_t(info.bits_per_sample);
    // Every depth to full scale.
    state.scale = state.bitsPerSample > 0 ? std::ldexp(1.0, 1 - state.bitsPerSample) : 0.0;
    if (info.channels == 0)
        return;
    state.channelCount = int32_t(info.channels);
    state.maximumLength =
        std::min(state.maximumLength, MAudioSample::kMaxDecodedSamples / state.channelCount);
    if (info.total_samples > FLAC__uint64(state.maximumLength))
    {
        // Counted: the frames say whether the stream is that long or its header is wrong.
        state.declaredLength = int64_t(std::min<FLAC__uint64>(info.total_samples, FLAC__uint64(INT64_MAX)));
        state.counting = true;
        return;
    }
    state.declaredLength = info.total_samples ? int64_t(info.total_samples) : state.countedLength;
    if (state.declaredLength < 0 && state.canCount)
    {
        state.counting = true;
        return;
    }
    state.declaredLength = std::max<int64_t>(state.declaredLength, 0); // else grown as frames arrive
    try
    {
        // Up to 4 bits per sample of what the stream holds; silence may hold far less and
        // grows as it arrives.
        int64_t bytes = 0;
        try
        {
            bytes = state.source->GetSize();
        }
        catch (const MException&)
        {}
        const int64_t held = std::max<int64_t>(bytes, 0) / state.channelCount * 2;
        Regrow(state, std::min(state.declaredLength, held));
    }
    catch (...)
    {
        state.channelCount = -1;
    }
}

void DecoderError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
{
    // A frame that fails its CRC or header check is damaged audio. Lost sync alone (junk
    // between or after frames) is not: a frame it skips makes the length disagree.
    if (status != FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC)
        StateOf(client).damaged = true;
}

struct DecoderDeleter
{
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};
struct EncoderDeleter
{
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};

// ---- encoding ----

MStream& DestinationOf(void* client)
{
    return *static_cast<MStream*>(client);
}

FLAC__StreamEncoderWriteStatus EncoderWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                            size_t bytes, uint32_t, uint32_t, void* client)
{
    return Guarded(FLAC__STREAM_ENCODER_WRITE_STATUS_OK, FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR,
                   [&] { DestinationOf(client).Write(buffer, int64_t(bytes)); });
}

FLAC__StreamEncoderSeekStatus EncoderSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client)
{
    return Guarded(FLAC__STREAM_ENCODER_SEEK_STATUS_OK, FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED,
                   [&] { SeekTo(DestinationOf(client), offset); });
}

FLAC__StreamEncoderTellStatus EncoderTell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client)
{
    return Guarded(FLAC__STREAM_ENCODER_TELL_STATUS_OK, FLAC__STREAM_ENCODER_TELL_STATUS_ERROR,
                   [&] { *offset = FLAC__uint64(DestinationOf(client).GetPosition()); });
}

// A sample value held to -1 .. +1, a NaN as 0.
inline float Held(float x)
{
    return x > 1.0f ? 1.0f : x < -1.0f ? -1.0f : x == x ? x : 0.0f;
}

} // namespace

void DecodeFLAC(MAudioSample& sample, MStream& source, int32_t maximumLength, FLACCheck check)
{
    FLACDecodeState state;
    state.source = &source;
    // "Holds maximumLength or more" fails: the longest accepted is one less.
    state.maximumLength = std::min<int64_t>(int64_t(maximumLength) - 1, MAudioSample::kMaxLength);
    int64_t start = -1;
    try
    {
        start = source.GetPosition();
    }
    catch (const MException&)
    {}
    state.canCount = start >= 0;
    for (int pass = 0;; ++pass)
    {
        std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
        if (!decoder)
            Fail("Error allocating FLAC decoder.");
        FLAC__stream_decoder_set_md5_checking(decoder.get(), check == FLACCheck::FramesAndMD5);
        if (FLAC__stream_decoder_init_stream(decoder.get(), DecoderRead, DecoderSeek, DecoderTell,
                                             DecoderLength, DecoderEndOfFile, DecoderWrite, DecoderMetadata,
                                             DecoderError, &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        {
            decoder.reset();
            Fail("Error initializing FLAC decoder.");
        }
        const bool processed = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
        // Finishing runs the MD5 check, when asked for, of the decoded audio.
        const bool finished = FLAC__stream_decoder_finish(decoder.get());
        decoder.reset();
        if (state.tooLong)
            throw MException(MString(),
                             MFormatter("Could not load FLAC file: it is longer than {0} samples per channel.")
                                 .Arg(state.maximumLength)
                                 .GetResult(),
                             MException::General);
        if (!processed || !finished || state.damaged || state.bitsPerSample < 4 || state.bitsPerSample > 32 ||
            !IsSupportedSampleRate(state.sampleRate) || state.channelCount < 1 || state.channelCount > 8)
            Fail("Could not load FLAC file.");
        if (state.declaredLength > 0 && state.length != state.declaredLength)
            throw MException(MString(),
                             MFormatter("Could not load FLAC file: the header says {0} samples per channel, "
                                        "the file holds {1}.")
                                 .Arg(state.declaredLength)
                                 .Arg(state.length)
                                 .GetResult(),
                             MException::General);
        if (!state.counting)
            break;
        // A stream without a declared total, counted: decoded again into buffers of its size.
        if (pass > 0 || start < 0)
            Fail("Could not load FLAC file.");
        source.Seek(start, MStream::FromStart);
        state.countedLength = state.length;
        state.length = 0;
        state.counting = false;
        state.damaged = false;
    }
    if (state.decoded.GetChannelCount() != state.channelCount)
        Fail("Could not load FLAC file.");
    sample.SetBitsPerSample(state.bitsPerSample);
    const int32_t length = int32_t(state.length);
    // A sample of the same format keeps its buffers.
    if (state.channelCount == sample.GetChannelCount() && length == sample.GetLength() &&
        sample.GetBufferCount() == state.channelCount &&
        std::fabs(double(state.sampleRate) - sample.GetSampleRate()) < 1e-10)
    {
        for (int32_t c = 0; c < state.channelCount && length > 0; ++c)
            std::memcpy(sample.GetChannel(c), state.decoded.GetChannel(c), size_t(length) * sizeof(float));
        return;
    }
    // Only a stream without a declared total ends short of its room.
    if (length != state.decoded.GetLength())
        Regrow(state, length);
    sample.TakeBuffers(state.decoded);
}

void EncodeFLAC(const MAudioSample& sample, MStream& destination)
{
    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    if (!encoder)
        Fail("Error allocating FLAC encoder.");
    const int32_t channels = sample.GetChannelCount();
    const int32_t length = sample.GetLength();
    const int32_t depth = sample.GetBitsPerSample() < 24 ? 16 : 24;
    double rate = std::nearbyint(sample.GetSampleRate());
    if (!(rate >= 0.0 && rate <= 4294967295.0))
        rate = 0.0; // refused by the initialisation below
    FLAC__StreamEncoder* e = encoder.get();
    const bool configured =
        FLAC__stream_encoder_set_verify(e, true) && FLAC__stream_encoder_set_compression_level(e, 8) &&
        FLAC__stream_encoder_set_channels(e, uint32_t(channels > 0 ? channels : 0)) &&
        FLAC__stream_encoder_set_bits_per_sample(e, uint32_t(depth)) &&
        FLAC__stream_encoder_set_sample_rate(e, uint32_t(rate)) &&
        FLAC__stream_encoder_set_total_samples_estimate(e, FLAC__uint64(length > 0 ? length : 0) *
                                                               uint32_t(channels > 0 ? channels : 0));
    if (!configured)
        Fail("Error initializing FLAC encoder.");
    const FLAC__StreamEncoderInitStatus status =
        FLAC__stream_encoder_init_stream(e, EncoderWrite, EncoderSeek, EncoderTell, nullptr, &destination);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    {
        encoder.reset();
        Fail("Error initializing FLAC encoder.", FLAC__StreamEncoderInitStatusString[status]);
    }
    // Channels 1 to 8 here: the initialisation refuses any other count.
    const int32_t framesPerBlock = 4096 / channels;
    FLAC__int32 block[4096];
    for (int32_t start = 0; start < length; start += framesPerBlock)
    {
        const int32_t frames = length - start < framesPerBlock ? length - start : framesPerBlock;
        for (int32_t c = 0; c < channels; ++c)
        {
            const float* in = sample.GetChannel(c);
            for (int32_t i = 0; i < frames; ++i)
            {
                const float x = in ? Held(in[start + i]) : 0.0f;
                block[i * channels + c] = depth == 16 ? FLAC__int32(int16_t(int32_t(x * 32765.0f)))
                                                      : FLAC__int32(double(x) * 8388605.0);
            }
        }
        if (!FLAC__stream_encoder_process_interleaved(e, block, uint32_t(frames)))
        {
            const char* text = FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(e)];
            encoder.reset();
            Fail("Error encoding FLAC stream.", text);
        }
    }
    if (!FLAC__stream_encoder_finish(e))
    {
        const char* text = FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(e)];
        encoder.reset();
        Fail("Error finishing FLAC stream.", text);
    }
}

void MAudioSample::LoadFLACFile(const MString& path, int32_t maximumLength)
{
    MFileStream stream;
    OpenAudioFile(stream, path);
    DecodeFLAC(*this, stream, maximumLength);
}
