#pragma once

// What a plug-in keeps per set-up: one instance set up again and again as hosts do it (Ardour
// around every export and at every deactivate / activate of a processor, other hosts at every
// transport start), with the memory read after the first set-up and after the last. Both
// readings follow the same set-up (rate, block size, real-time) and a due turn of the
// plug-in's timer, so that only what the set-ups kept lies between them.

#include <cstdint>

class MPluginHost;

struct MSetUpLoopFigures
{
    int32_t setUps = 0;
    int64_t heapAfterFirst = 0, heapAfterLast = 0; // bytes in use (the C library's statistics)
    // The process's resident bytes (after the allocator gave its free pages back): what the
    // plug-in maps itself (page rooms) is no heap.
    int64_t residentAfterFirst = 0, residentAfterLast = 0;
    double HeapPerSetUp() const { return PerSetUp(heapAfterFirst, heapAfterLast); }
    double ResidentPerSetUp() const { return PerSetUp(residentAfterFirst, residentAfterLast); }

private:
    double PerSetUp(int64_t first, int64_t last) const
    {
        return setUps > 1 ? double(last - first) / double(setUps - 1) : 0.0;
    }
};

// The heap in use, in bytes: every arena of the C library's allocator, large blocks included.
int64_t MHeapInUse();
// The process's resident bytes, read after the allocator gave its free pages back.
int64_t MResidentBytes();

// Runs `count` set-ups of an opened instance, each followed by a few blocks and a turn
// (IdleEditor), in a short cycle: Setup at 48 kHz and 1,024 frames, a reactivation (Reactivate,
// as Ardour's), a higher rate, smaller and larger blocks, an export's offline set-up; the last is
// a Setup as the first. False when a set-up fails. The blocks run on the calling thread; the
// VST3 host's context should offer its run loop (vst3ContextRunLoop, set before Open) for the
// turns to reach the plug-in without an editor.
bool MRunSetUpLoop(MPluginHost& host, int32_t count, MSetUpLoopFigures& figures);
