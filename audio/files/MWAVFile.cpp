/*
 * Loads RIFF WAVE files in two passes over one stream. LoadWAVFile first has ReadWAV fetch the
 * samples: a WAVReader walks the chunks up to the data, ReadWAV checks what they declare and sizes
 * the sample, then ReadData converts the bytes in pieces from where ReadHeader left the stream.
 * The second pass rewinds and has a WAVChunkList record the other chunks. Errors of the first pass
 * reach the caller; those of the second are caught.
 */
#include "audio/files/MWAVFile.h"

#include "audio/files/MAudioFileSupport.h"
#include "audio/sample/MAudioSample.h"
#include "audio/sample/MSampleConversion.h"
#include "core/errors/MException.h"
#include "core/streams/MStream.h"
#include "core/text/MFormatter.h"
#include "storage/streams/MFileStream.h"

#include <cmath>
#include <cstring>
#include <memory>

// WAVChunkList::Read copies chunk bytes straight over these structs, so none may hold padding.
// Sampler's 36 bytes are also the offset where the first Loop starts.
static_assert(sizeof(WAVChunkList::Instrument) == 7 && sizeof(WAVChunkList::Sampler) == 36 &&
              sizeof(WAVChunkList::Loop) == 24);

namespace
{

constexpr uint16_t kTagPCM = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr int64_t kReadPiece = 1 << 20; // bytes of data converted per read

bool IsId(const uint8_t* bytes, const char* id)
{
    return std::memcmp(bytes, id, 4) == 0;
}

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

int32_t I32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Reads 4 little-endian bytes, or throws the reason when fewer come.
int32_t ReadInt32(MStream& stream, const char* reason)
{
    uint8_t bytes[4];
    if (stream.Read(bytes, 4) < 4)
        ThrowInvalidAudioFile(reason);
    return I32(bytes);
}

void ReadRIFFHeader(MStream& stream)
{
    uint8_t header[12];
    if (stream.Read(header, 12) < 12)
        ThrowInvalidAudioFile("No WAVe header found.");
    if (!IsId(header, "RIFF"))
        ThrowInvalidAudioFile("The stream is not a RIFF standard file.");
    if (!IsId(header + 8, "WAVE"))
        ThrowInvalidAudioFile("Note a WAVe file.");
}

// Printable ASCII, as every chunk identifier is.
bool LooksLikeIdentifier(const uint8_t* bytes)
{
    for (int i = 0; i < 4; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7e)
            return false;
    return true;
}

// After a "data" chunk of odd size: the zero pad byte RIFF asks for, unless the writer left it
// out (the identifier of the next chunk then starts right behind the data).
int64_t NextChunkAfterOddData(MStream& stream, int64_t end)
{
    // The 4 bytes peeked at need no undoing, since the caller seeks to the returned position. With
    // data ending at 47, "LIST" there gives 47, while a 0 byte or fewer than 4 bytes gives 48.
    stream.Seek(end, MStream::FromStart);
    uint8_t bytes[4];
    if (stream.Read(bytes, 4) == 4 && bytes[0] != 0 && LooksLikeIdentifier(bytes))
        return end;
    return end + 1;
}

} // namespace

void WAVReader::ReadHeader(MStream& stream)
{
    source = nullptr;
    formatSeen = false;
    ReadRIFFHeader(stream);
    if (stream.IsEnd())
        return;
    for (;;)
    {
        uint8_t id[4];
        if (stream.Read(id, 4) < 4)
            ThrowInvalidAudioFile("No chunk identifier found.");
        if (IsId(id, "fmt "))
        {
            uint8_t format[20];
            if (stream.Read(format, 20) < 20)
                ThrowInvalidAudioFile("No format chunk found.");
            const int32_t size = I32(format);
            uint16_t tag = U16(format + 4);
            if (tag != kTagPCM && tag != kTagFloat && tag != kTagExtensible)
                ThrowInvalidAudioFile("Invalid WAVe file format tag contents.");
            // A chunk too short for the fields just read: its skip would go backwards.
            if (size < 16)
                ThrowInvalidAudioFile("No format chunk found.");
            // What is left to skip after the 16 bytes of fields, counting the pad byte of an odd
            // size: 18 leaves 2, and 41 leaves 26, of which the extension takes 24.
            int64_t rest = ((int64_t(size) + 1) & ~int64_t(1)) - 16;
            if (tag == kTagExtensible && size >= 40)
            {
                // The sub-format's first two bytes are the plain format tag it stands for.
                uint8_t extension[24];
                if (stream.Read(extension, 24) < 24)
                    ThrowInvalidAudioFile("No format chunk found.");
                rest -= 24;
                tag = U16(extension + 8);
                if (tag != kTagPCM && tag != kTagFloat)
                    ThrowInvalidAudioFile("Invalid WAVe file format tag contents.");
            }
            isFloat = tag == kTagFloat;
            channelCount = int16_t(U16(format + 6));
            sampleRate = I32(format + 8);
            bitsPerSample = int16_t(U16(format + 18));
            formatSeen = true;
            stream.Seek(rest, MStream::FromCurrent);
        }
        else if (IsId(id, "data"))
        {
            dataSize = ReadInt32(stream, "No data chunk length found.");
            // Sizes from 2^31 up read as negative, so they are refused together with an empty
            // chunk.
            if (dataSize <= 0)
                ThrowInvalidAudioFile("Invalid data chunk length.");
            bytesLeft = dataSize;
            // A set source marks success: the stream now stands at the first sample byte, where
            // ReadData starts. A "fmt " chunk behind the data is not looked for.
            source = &stream;
            return;
        }
        else
        {
            const int32_t size = ReadInt32(stream, "No unknown chunk length found.");
            if (size < -2)
                ThrowInvalidAudioFile("Invalid unknown chunk length.");
            // Sizes from -2 to 0 skip nothing, so the next identifier is read right behind the
            // size field.
            if (size > 0)
                stream.Seek((int64_t(size) + 1) & ~int64_t(1), MStream::FromCurrent);
        }
        if (stream.IsEnd())
            return;
    }
}

void WAVReader::ReadData(MAudioSample& sample)
{
    if (bytesLeft <= 0 || !source)
    {
        sample.Free();
        return;
    }
    const MFrameConverter converter(bitsPerSample, isFloat, sample.GetChannelCount(),
                                    channelCount - sample.GetChannelCount());
    const int64_t frameBytes = converter.GetFrameBytes();
    int64_t toRead = frameBytes * sample.GetLength();
    // The shorter of sample and data decides. A sample longer than the data keeps its tail as it
    // was, and trailing bytes short of a whole frame are not read.
    if (toRead > bytesLeft)
        toRead = bytesLeft;
    const int64_t frames = toRead / frameBytes;
    if (frames <= 0)
        return;
    if (!converter.IsSupported())
        ThrowInvalidSourceBitrate();
    // Pieces hold whole frames, so no frame is split between reads: 6-byte frames give 174762 per
    // piece, 1048572 bytes. A frame larger than kReadPiece still gets a piece of one, or the loop
    // would not advance.
    const int64_t pieceFrames = kReadPiece / frameBytes > 0 ? kReadPiece / frameBytes : 1;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(pieceFrames * frameBytes)]);
    const int32_t channels = sample.GetChannelCount();
    std::unique_ptr<float*[]> targets(new float*[size_t(channels)]);
    for (int64_t done = 0; done < frames;)
    {
        const int64_t count = frames - done < pieceFrames ? frames - done : pieceFrames;
        if (source->Read(buffer.get(), count * frameBytes) < count * frameBytes)
            ThrowInvalidAudioFile("Could not load WAV samples.");
        for (int32_t c = 0; c < channels; ++c)
            targets[size_t(c)] = sample.GetChannel(c) + done;
        converter.Convert(targets.get(), buffer.get(), int32_t(count));
        bytesLeft -= int32_t(count * frameBytes);
        done += count;
    }
}

void MAudioSample::ReadWAV(MStream& stream)
{
    Free();
    WAVReader reader;
    reader.ReadHeader(stream);
    if (!reader.formatSeen)
        ThrowInvalidAudioFile("No format chunk found.");
    if (!reader.source)
        ThrowInvalidAudioFile("No data chunk length found.");
    // Said as it is: the user learns which of the two is wrong.
    if (reader.channelCount <= 0)
        ThrowInvalidAudioFile(MFormatter("The WAVe file declares {0} channels; at least 1 is needed.")
                                  .Arg(reader.channelCount)
                                  .GetResult());
    if (!IsSupportedSampleRate(reader.sampleRate))
        ThrowInvalidAudioFile(
            MFormatter("The WAVe file's sample rate of {0} Hz is not supported (11000 to 9999999 Hz).")
                .Arg(int64_t(uint32_t(reader.sampleRate)))
                .GetResult());
    // This must come before the division by frameBytes below, which a bit depth under 8 would make
    // 0.
    if (!MFrameConverter(reader.bitsPerSample, reader.isFloat, 1, 0).IsSupported())
        ThrowInvalidSourceBitrate();
    // A recording cut before its header was finished: said with both sizes.
    if (const int64_t held = GetBytesLeft(stream); reader.dataSize > held)
        ThrowInvalidAudioFile(MFormatter("The data chunk says {0} bytes of samples, the file holds {1}.")
                                  .Arg(int64_t(reader.dataSize))
                                  .Arg(held)
                                  .GetResult());
    m_bitsPerSample = reader.bitsPerSample;
    // For 24-bit stereo a frame is 2 * 3 = 6 bytes, so 1000 bytes of data give a length of 166 and
    // the last 4 bytes are dropped.
    const int64_t frameBytes = int64_t(reader.channelCount) * (reader.bitsPerSample / 8);
    const int32_t length = int32_t(reader.dataSize / frameBytes);
    if (reader.channelCount != m_channelCount || length != m_length ||
        !(std::fabs(double(reader.sampleRate) - m_sampleRate) < 1e-10))
    {
        Free();
        m_sampleRate = reader.sampleRate;
        Allocate(reader.channelCount, length);
    }
    reader.ReadData(*this);
}

void WAVChunkList::Read(MStream& stream)
{
    records.clear();
    // The flags tell whether the structs count: instrument, sampler and firstLoop keep their
    // values from an earlier Read until a matching chunk replaces them.
    instrumentPresent = samplerPresent = loopPresent = false;
    ReadRIFFHeader(stream);
    int64_t dataPosition = -1;
    while (!stream.IsEnd())
    {
        uint8_t id[4];
        if (stream.Read(id, 4) < 4)
            ThrowInvalidAudioFile("No chunk identifier found.");
        const bool data = IsId(id, "data");
        // Taken before the size is read, so it points at the size field. With several "data"
        // chunks the last one walked over wins, whereas ReadHeader stops at the first.
        if (data)
            dataPosition = stream.GetPosition();
        const int32_t size = ReadInt32(stream, "No unknown chunk length found.");
        if (size < 0)
            ThrowInvalidAudioFile("The file format seems to be broken.");
        if (data)
        {
            const int64_t end = stream.GetPosition() + size;
            stream.Seek((size & 1) ? NextChunkAfterOddData(stream, end) : end, MStream::FromStart);
            continue;
        }
        const int32_t rounded = int32_t((int64_t(size) + 1) & ~int64_t(1));
        if (IsId(id, "fmt "))
        {
            stream.Seek(rounded, MStream::FromCurrent);
            continue;
        }
        // This ends the walk without an error and keeps the records so far. A "data" chunk behind
        // this point is not found, so dataPosition may still be -1 afterwards.
        if (rounded > kLargestChunk || int32_t(records.size()) >= kKeptRecords)
            break;
        // The payload must be there; the pad byte of a last odd chunk may be missing.
        if (size > GetBytesLeft(stream))
            MStream::ThrowReadError();
        // The record stores the rounded size, not the declared one: a chunk of 7 bytes becomes a
        // 16-byte record with size 8 and a payload of 8.
        MBuffer record = MBuffer::Allocate(8 + int64_t(rounded));
        uint8_t* bytes = record.GetData();
        std::memcpy(bytes, id, 4);
        std::memcpy(bytes + 4, &rounded, 4);
        std::memset(bytes + 8, 0, size_t(rounded));
        // The count read is not checked: the payload was found to be there, so only the pad byte
        // can be missing, and the memset has already made it 0.
        stream.Read(bytes + 8, rounded);
        const uint8_t* payload = bytes + 8;
        if (IsId(id, "smpl"))
        {
            sampler = Sampler{};
            // A chunk shorter than 36 bytes fills just the leading fields; the others stay 0 from
            // the reset above.
            std::memcpy(&sampler, payload, size_t(rounded < 36 ? rounded : 36));
            samplerPresent = true;
            // A loop needs both a declared count and bytes behind the first 36. A 48-byte chunk
            // fills the first 12 bytes of firstLoop and leaves the rest 0; further loops stay in
            // the record only.
            if (sampler.sampleLoops != 0 && rounded > 36)
            {
                firstLoop = Loop{};
                std::memcpy(&firstLoop, payload + 36, size_t((rounded < 60 ? rounded : 60) - 36));
                loopPresent = true;
            }
        }
        else if (IsId(id, "inst"))
        {
            instrument = Instrument{};
            std::memcpy(&instrument, payload, size_t(rounded < 7 ? rounded : 7));
            instrumentPresent = true;
        }
        records.push_back(std::move(record));
    }
    // Reached after a normal end or a break, but not after a throw, which leaves the stream where
    // the walk failed.
    if (dataPosition >= 0)
        stream.Seek(dataPosition, MStream::FromStart);
}

void MAudioSample::LoadWAVFile(const MString& path)
{
    MFileStream stream;
    OpenAudioFile(stream, path);
    ReadWAV(stream);
    // The samples are complete by now, so nothing thrown from here on may fail the load.
    try
    {
        stream.Seek(0, MStream::FromStart);
        auto chunks = std::make_unique<WAVChunkList>();
        // The reference is taken before the move empties chunks. The list is handed over before it
        // is filled, so the records read ahead of a broken chunk are not lost with a local object
        // when Read throws.
        WAVChunkList& list = *chunks;
        SetChunkList(std::move(chunks));
        list.Read(stream);
    }
    catch (const MException&)
    {
        // The samples are what was asked for; a broken chunk after them only ends the list.
    }
    catch (...)
    {
        MTraceSystemException("Load custom chunks");
    }
}
