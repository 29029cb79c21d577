#pragma once

// The product libraries as a Linux host loads them (the offline test host, through both entry
// points), with a bass line to play through them and a few measures of what comes out.

#include "MPluginHost.h"
#include "support/NestedHostCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace producthost
{
constexpr int32_t kBlock = 64;
constexpr double kRate = 48000;
using Audio = std::vector<std::vector<float>>;

struct Entry
{
    const char* name;
    std::unique_ptr<MPluginHost> (*make)();
    const char* path;
};

inline std::vector<Entry> Entries()
{
    std::vector<Entry> entries{{"VST2", MMakeVST2Host, THRUMWELL_PRODUCT_VST2}};
#ifdef THRUMWELL_PRODUCT_VST3
    entries.push_back({"VST3", MMakeVST3Host, THRUMWELL_PRODUCT_VST3});
#endif
    return entries;
}

// The threads of this process whose name starts with the prefix, all of them with none
// (llvmpipe starts one per core for every context, named "llvmpipe-<n>").
inline int32_t ThreadCount(const std::string& prefix = {})
{
    int32_t n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name.rfind(prefix, 0) == 0;
    }
    return n;
}

inline std::unique_ptr<MPluginHost> Open(const Entry& entry)
{
    auto host = entry.make();
    std::string error;
    EXPECT_TRUE(host->Open(entry.path, error)) << error;
    EXPECT_TRUE(host->Setup(kRate, kBlock, 2));
    return host;
}

// A bass line of saw notes (41 to 73 Hz) at the given peak.
inline Audio BassLine(double seconds = 2, double peak = 0.3)
{
    const double notes[] = {41.2, 41.2, 49.0, 55.0, 65.4, 55.0, 49.0, 73.4};
    const size_t n = size_t(seconds * kRate);
    Audio audio(2, std::vector<float>(n));
    double phase = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double f = notes[(i * 8 / n) % 8];
        phase += f / kRate;
        phase -= std::floor(phase);
        audio[0][i] = audio[1][i] = float(peak * (2 * phase - 1));
    }
    return audio;
}

// Plays in through the host in blocks; automation goes with the first block.
inline Audio Process(MPluginHost& host, const Audio& in, const std::vector<MHostAutomation>& automation = {})
{
    const size_t n = in[0].size();
    Audio out(2, std::vector<float>(n));
    for (size_t at = 0; at < n; at += kBlock)
    {
        const size_t m = std::min(size_t(kBlock), n - at);
        Audio blockIn(2, std::vector<float>(m)), blockOut(2, std::vector<float>(m));
        for (int c = 0; c < 2; ++c)
            std::copy_n(in[size_t(c)].begin() + long(at), m, blockIn[size_t(c)].begin());
        host.Process(blockIn, blockOut, {}, at == 0 ? automation : std::vector<MHostAutomation>{});
        for (int c = 0; c < 2; ++c)
            std::copy_n(blockOut[size_t(c)].begin(), m, out[size_t(c)].begin() + long(at));
    }
    return out;
}

// Where two renderings differ (the first and the last sample, the largest difference), as a
// failure text; empty when they are equal.
inline std::string FirstDifference(const Audio& a, const Audio& b)
{
    if (a.size() != b.size())
        return "channel counts differ";
    double largest = 0;
    std::string first;
    size_t last = 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i)
            if (a[c][i] != b[c][i])
            {
                if (first.empty())
                    first = "channel " + std::to_string(c) + " sample " + std::to_string(i);
                largest = std::max(largest, double(std::fabs(a[c][i] - b[c][i])));
                last = std::max(last, i);
            }
    return first.empty() ? first
                         : first + " first differs, by up to " + std::to_string(largest) +
                               ", the last at sample " + std::to_string(last);
}

// RMS of the left channel below 60 Hz (two cascaded one-pole low-passes; the same filter for
// input and output, so the comparison is fair).
inline double EnergyBelow60Hz(const std::vector<float>& x)
{
    const double a = std::exp(-2 * M_PI * 60 / kRate);
    double y1 = 0, y2 = 0, sum = 0;
    for (float s : x)
    {
        y1 = (1 - a) * s + a * y1;
        y2 = (1 - a) * y1 + a * y2;
        sum += y2 * y2;
    }
    return std::sqrt(sum / double(x.size()));
}

inline uint32_t Row(const MHostPluginInfo& info, const std::string& name)
{
    for (size_t i = 0; i < info.parameterNames.size(); ++i)
        if (info.parameterNames[i] == name)
            return info.parameterIds[i];
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}
} // namespace producthost
