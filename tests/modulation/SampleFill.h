#pragma once
// A one-channel audio sample holding the given values at a rate.

#include "audio/sample/MAudioSample.h"

#include <algorithm>
#include <vector>

namespace thrumwell::test
{
inline void FillSample(MAudioSample& sample, const std::vector<float>& values, double rate)
{
    sample.Allocate(1, int32_t(values.size()));
    std::copy(values.begin(), values.end(), sample.GetChannel(0));
    sample.SetSampleRate(rate);
}
} // namespace thrumwell::test
