#pragma once
// MBandBuffer: the signal history of one channel through one MFFTFilter, kept in queues so
// that any block length works: the input queue gathers samples until a whole hop (N/2) is
// there, the output queue holds filtered samples until they are read, and the overlap buffer
// carries the second half of the last inverse transform. The first MFFTFilter::Process call
// puts N/2 zeros in the output queue: the filter's latency.
//
// Growing a list allocates; Reserve at set-up makes processing with blocks up to a given
// length allocation-free.

#include "core/containers/MArray.h"
#include "dsp/buffers/MOwnedList.h"
#include "dsp/buffers/MSampleQueue.h"

#include <cstdint>

struct MBandBuffer
{
    MSampleQueue input;
    MSampleQueue output;
    MArray<float, 0, true> overlap;
    bool firstUse = true;

    // Takes the storage that an FFT size and blocks of up to maxBlock samples need.
    void Reserve(int32_t fftSize, int32_t maxBlock);
    // Forgets the history: the next Process starts with the latency prefill again.
    void Reset();
};

// One buffer per band of a channel, and one such list per channel (or bus and channel).
using MBandBufferList = MOwnedList<MBandBuffer>;
using MBandBufferListArray = MOwnedList<MBandBufferList>;
