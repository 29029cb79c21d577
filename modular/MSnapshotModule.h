#pragma once

// What a module offers for per-state processing: one record of processing state per
// independent instance (for example per note). A module without it takes part with an empty
// record: StartSnapshot answers true and the event operations do nothing.

#include "plugin/MMIDIEventQueue.h"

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
    virtual void ApplySnapshot(void* argument) { (void)argument; }
};
