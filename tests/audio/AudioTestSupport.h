#pragma once
// Shared pieces of the audio tests: fixtures made by sox, flac and lame in a temporary
// folder, the same files decoded by libsndfile as the reference, and little byte builders for
// crafted headers.

#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace audiotest
{

// Runs a shell command of fixed text (no outside input), quietly; true on success.
inline bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A file decoded by libsndfile: channels of floats, normalised as libsndfile does.
struct Reference
{
    int rate = 0;
    std::vector<std::vector<float>> channels;
    int64_t Length() const { return channels.empty() ? 0 : int64_t(channels[0].size()); }
};

inline Reference ReadReference(const std::string& path)
{
    Reference reference;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return reference;
    std::vector<float> interleaved;
    std::vector<float> piece(size_t(4096) * size_t(info.channels));
    for (;;)
    {
        const sf_count_t got = sf_readf_float(file, piece.data(), 4096);
        if (got <= 0)
            break;
        interleaved.insert(interleaved.end(), piece.begin(), piece.begin() + got * info.channels);
    }
    sf_close(file);
    reference.rate = info.samplerate;
    reference.channels.assign(size_t(info.channels), {});
    for (size_t i = 0; i < interleaved.size(); ++i)
        reference.channels[i % size_t(info.channels)].push_back(interleaved[i]);
    return reference;
}

// Every channel and value of the sample within tolerance of the reference.
inline void ExpectMatches(const MAudioSample& sample, const Reference& reference, double tolerance)
{
    ASSERT_GT(reference.Length(), 0) << "the reference could not read the file";
    ASSERT_EQ(sample.GetChannelCount(), int32_t(reference.channels.size()));
    ASSERT_EQ(sample.GetLength(), reference.Length());
    EXPECT_EQ(sample.GetSampleRate(), double(reference.rate));
    for (int32_t c = 0; c < sample.GetChannelCount(); ++c)
    {
        const float* data = sample.GetChannel(c);
        double worst = 0.0;
        int64_t at = 0;
        for (int64_t i = 0; i < reference.Length(); ++i)
        {
            const double d = std::fabs(double(data[i]) - double(reference.channels[size_t(c)][size_t(i)]));
            if (d > worst)
            {
                worst = d;
                at = i;
            }
        }
        EXPECT_LE(worst, tolerance) << "channel " << c << " sample " << at;
    }
}

// A file sox writes from one test tone, and how near to libsndfile our reading must come.
struct SoxCase
{
    const char* file; // its name: the extension tells sox the format
    const char* sox;  // sox's output options
    double tolerance; // the depth's quantisation: ours scale by 2^(n-1) - 1, libsndfile by 2^(n-1)
    int32_t bits;     // the bits per sample the sample takes
};

// Writes each case's file into folder with sox, reads it with load(sample, path) and compares
// what it holds with what libsndfile reads from the same file.
template <typename Load> void ExpectSoxFilesRead(const std::string& folder, const std::vector<SoxCase>& cases, Load load)
{
    for (const SoxCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "/" + c.file;
        ASSERT_TRUE(Run(std::string("sox -n -r 44100 ") + c.sox + " " + path +
                        " synth 0.3 sine 440 sine 1234 sine 97 vol 0.99"))
            << "sox must be installed (scripts/setup-deps)";
        MAudioSample sample;
        load(sample, MString::FromCString(path.c_str()));
        ExpectMatches(sample, ReadReference(path), c.tolerance);
        EXPECT_EQ(sample.GetBitsPerSample(), c.bits);
    }
}

// The message of the MException a call throws ("" when it throws none).
template <typename Call> std::string MessageOf(Call call)
{
    try
    {
        call();
    }
    catch (const MException& e)
    {
        return thrumwell::test::Str(e.GetMessage());
    }
    return "";
}

template <typename Call> int32_t CodeOf(Call call)
{
    try
    {
        call();
    }
    catch (const MException& e)
    {
        return e.GetCode();
    }
    return -1;
}

// Bytes of a crafted file.
class Bytes
{
public:
    Bytes& Text(const char* text)
    {
        m_bytes.append(text);
        return *this;
    }
    Bytes& U8(uint32_t v)
    {
        m_bytes.push_back(char(v));
        return *this;
    }
    Bytes& LE16(uint32_t v) { return U8(v).U8(v >> 8); }
    Bytes& LE32(uint32_t v) { return LE16(v).LE16(v >> 16); }
    Bytes& BE16(uint32_t v) { return U8(v >> 8).U8(v); }
    Bytes& BE32(uint32_t v) { return BE16(v >> 16).BE16(v); }
    Bytes& Raw(const std::string& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    Bytes& Zeros(size_t n)
    {
        m_bytes.append(n, '\0');
        return *this;
    }
    const std::string& Get() const { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

// A memory stream over bytes (copied, so the bytes may go away).
class ByteStream : public MMemoryStream
{
public:
    explicit ByteStream(const std::string& bytes) { Write(bytes.data(), int64_t(bytes.size())), Seek(0, FromStart); }
};

} // namespace audiotest
