#pragma once

// What a module offers for per-state processing: one record of processing state per
// independent instance (for example per note). A module without it takes part with an empty
// record: StartSnapshot answers true, the event operations do nothing and ProcessSnapshot
// answers 3 (not processed).
//
// A record's first 40 bytes belong to the host (its module, and the active flag at byte 32);
// the module keeps its state after them.

#include "plugin/frame/MMIDIEventQueue.h"

#include <cstdint>

class MSnapshotModule
{
public:
    virtual ~MSnapshotModule() = default;
    // Bytes of the module's record (at least the 40 of the record head); written when given.
    virtual int32_t WriteSnapshot(void* record)
    {
        (void)record;
        return 0;
    }
    virtual bool StartSnapshot(const MMIDIMessage& event, void* record)
    {
        (void)event;
        (void)record;
        return true;
    }
    virtual void SnapshotEvent1(const MMIDIMessage&, void*) {}
    virtual void SnapshotEvent2(const MMIDIMessage&, void*) {}
    virtual void SnapshotEvent3(const MMIDIMessage&, void*) {}
    virtual void SnapshotEvent4(const MMIDIMessage&, void*) {}
    // Once per block before the records are processed, with the block's sample count.
    virtual void ApplySnapshot(int32_t frames) { (void)frames; }
    // Before one block of an active record (audio thread): the host's argument passed on.
    virtual void PrepareSnapshotBlock(void* argument, void* record)
    {
        (void)argument;
        (void)record;
    }
    // One block with the record (audio thread, the module's locks held by the host): the
    // inputs are null for a module without inputs; 3 when the module cannot process records.
    virtual int32_t ProcessSnapshot(void* record, float** inputs, float** outputs, int32_t frames)
    {
        (void)record;
        (void)inputs;
        (void)outputs;
        (void)frames;
        return 3;
    }
    virtual void SnapshotNotify(void* argument) { (void)argument; }
};
