#pragma once

// Pending automation ramps and their interpolation over a block.
//
// A ramp holds breakpoints of one parameter row: positions in processing samples relative to
// the start of the block processed next, values normalized 0..1. Between two points the value
// moves linearly; point 0 is the start of the running segment, point 1 its end. The block loop
// asks Prepare how long the first sub-block may be, calls Process before each sub-block (so the
// sub-block runs with the value the ramp reaches at its end) and Finish after the block.
//
// Threads: the lists are changed by Schedule, Cancel and Clear under the plug-in's state lock
// held exclusively, and by Prepare, Process and Finish on the audio thread while the block
// holds that lock shared. The audio-thread steps never allocate: retired records go to a free
// list and are reused; Reserve sets records aside ahead of time, in one block whose records are
// made where they lie at their first use, so a reserve that automation never reaches costs
// address space rather than memory (every plug-in object of a chain keeps one).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t kNoSamplePosition = 2147483647;

struct MAutomationRamp
{
    static constexpr int32_t kMaxPoints = 64;
    struct Point
    {
        int32_t position;
        double value;
    };

    MAutomationRamp* previous = nullptr;
    MAutomationRamp* next = nullptr;
    int32_t row = -1;
    Point points[kMaxPoints] = {};
    int8_t pointCount = 0;
    uint8_t smooth = 0;

    // The value at the start of the next sub-block (limited to 0..1).
    double CurrentValue() const;
    // Where the running segment starts (when still ahead) or ends.
    int32_t NextBreakpoint() const
    {
        return points[0].position > 0 ? points[0].position : points[1].position;
    }
    // Drops point 0 (the others move down by one).
    void DropFirstPoint();
};

class MAutomationRampList
{
public:
    void PushFront(MAutomationRamp* ramp);
    void Remove(MAutomationRamp* ramp);
    MAutomationRamp* PopFront();
    MAutomationRamp* Find(int32_t row) const;
    MAutomationRamp* GetHead() const { return head; }
    int32_t GetCount() const { return count; }

private:
    MAutomationRamp* head = nullptr;
    MAutomationRamp* tail = nullptr;
    int32_t count = 0;
};

// What the ramps set: the processing value of a row (NotifyChanged with a normalized value).
class MRampTarget
{
public:
    virtual ~MRampTarget() = default;
    virtual void ApplyRampValue(int32_t row, double value) = 0;
};

class MAutomationRamps
{
public:
    MAutomationRamps() = default;
    ~MAutomationRamps();
    MAutomationRamps(const MAutomationRamps&) = delete;
    MAutomationRamps& operator=(const MAutomationRamps&) = delete;

    // Sets records aside until n are free (not on the audio thread).
    void Reserve(int32_t n);
    // Sizes the row index that finds a row's ramp at once (not on the audio thread; rows at or
    // beyond it are found by walking the list). Retires every ramp.
    void SetRowCount(int32_t rows);
    // Adds the point {position, value} to the row's ramp, or starts a ramp from {0, current}
    // when the row has none and the value differs from current. Returns false when nothing
    // was queued (equal values). Allocates only when the free list is empty.
    bool Schedule(int32_t row, int32_t position, double value, double current, bool smooth);
    // Retires the row's ramp; false when it had none.
    bool Cancel(int32_t row);
    // Retires every ramp.
    void Clear();

    // Block steps (audio thread). Prepare: with jump set or nothing pending every ramp jumps to
    // its last value and is retired; endOfBlock turns "no position" points into the block end.
    // maxStep comes back as smoothStep while a smooth ramp is pending.
    int32_t Prepare(MRampTarget& target, int32_t n, int32_t& maxStep, int32_t smoothStep, bool jump,
                    bool endOfBlock);
    int32_t Process(MRampTarget& target, int32_t done, int32_t maximum);
    void Finish(MRampTarget& target);
    // The nearest breakpoint of any pending ramp (kNoSamplePosition when none).
    int32_t NextBreakpoint() const;

    const MAutomationRamp* Find(int32_t row) const { return FindPending(row); }
    int32_t GetPendingCount() const { return pending.GetCount(); }
    int32_t GetFreeCount() const { return free.GetCount() + blockCount - blockUsed; }

private:
    MAutomationRamp* FindPending(int32_t row) const;
    void Retire(MAutomationRamp* ramp);
    // A retired record, else the block's next unused one; null when neither is left.
    MAutomationRamp* TakeFree();
    bool InBlock(const MAutomationRamp* ramp) const;

    MAutomationRampList pending;
    MAutomationRampList free;
    std::vector<MAutomationRamp*> byRow;
    std::unique_ptr<std::byte[]> block;
    int32_t blockCount = 0, blockUsed = 0;
};
