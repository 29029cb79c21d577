#pragma once
// The kernel builds a benchmark may time on this processor, by the rule the kernel slots bind
// with (AVX2 from processor level 8, AVX-512 from level 9), and the names rows are labelled with.

#include "core/system/ProcessorLevel.h"

#include <cstdint>

inline const char* const kBuildNames[3] = {"SSE2", "AVX2", "AVX-512"};

// build: 0 SSE2, 1 AVX2, 2 AVX-512.
inline bool BuildRunnable(int build)
{
    static const int32_t level = ComputeProcessorLevel(HostProcessorIdentification());
    return build == 0 || (build == 1 ? level >= 8 : level >= 9);
}
