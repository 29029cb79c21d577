#pragma once

// RIFF WAVE files: the two steps that read a file's samples, and the list of its other
// chunks that a sample keeps after a WAV file was read.
//
// PCM integer data of 8 (unsigned, centred on 127), 16, 24, 32 and 64 bits, IEEE float data
// of 32 and 64 bits, and the extensible format with an integer or float sub-format. Chunk
// sizes are signed 32-bit; every size is held against the bytes the stream has left before
// anything is allocated for it.

#include "core/memory/MBuffer.h"

#include <cstdint>
#include <vector>

class MAudioSample;
class MStream;

// The state passed from the header step to the data step of MAudioSample::ReadWAV.
class WAVReader
{
public:
    // Reads up to the first byte of the "data" chunk; source stays null when the stream ends
    // before one (formatSeen tells whether a "fmt " chunk came first).
    void ReadHeader(MStream& stream);
    // Reads as many frames as the sample's length; the sample has been sized for them.
    void ReadData(MAudioSample& sample);

    bool isFloat = false;
    bool formatSeen = false;
    MStream* source = nullptr;
    int32_t channelCount = 0;
    int32_t bitsPerSample = 0;
    int32_t dataSize = 0;
    int32_t bytesLeft = 0;
    int32_t sampleRate = 0;
};

// The chunks of a WAV file other than "fmt " and "data", kept as records, with copies of the
// instrument and sampler chunks' fields.
class WAVChunkList
{
public:
    // A chunk larger than this ends the walk; so does the kKeptRecords-th record, so that a
    // file of many empty chunks cannot grow the list far beyond its own size.
    static constexpr int32_t kLargestChunk = 0x100001;
    static constexpr int32_t kKeptRecords = 4096;

    struct Instrument // the first 7 bytes of "inst"
    {
        uint8_t unshiftedNote;
        int8_t fineTune;
        int8_t gain;
        uint8_t lowNote;
        uint8_t highNote;
        uint8_t lowVelocity;
        uint8_t highVelocity;
    };
    struct Sampler // the first 36 bytes of "smpl"
    {
        uint32_t manufacturer;
        uint32_t product;
        uint32_t samplePeriod;
        uint32_t midiUnityNote;
        uint32_t midiPitchFraction;
        uint32_t smpteFormat;
        uint32_t smpteOffset;
        uint32_t sampleLoops;
        uint32_t samplerData;
    };
    struct Loop // bytes 36 .. 59 of "smpl"
    {
        uint32_t cuePointIdentifier;
        uint32_t type;
        uint32_t start;
        uint32_t end;
        uint32_t fraction;
        uint32_t playCount;
    };

    // Walks the whole stream from its start; throws on a broken header or chunk (the records
    // read before stay), then puts the stream back behind the "data" identifier when there
    // was one.
    void Read(MStream& stream);

    // Each: identifier, size rounded up to even (int32), payload of that size.
    std::vector<MBuffer> records;
    bool instrumentPresent = false;
    bool samplerPresent = false;
    bool loopPresent = false;
    Instrument instrument{};
    Sampler sampler{};
    Loop firstLoop{};
};
