/*
 * Keeps at most one ramp per row, a short list of points that a value glides through, and moves
 * all pending ramps along with the audio. Schedule adds points; in a block, Prepare gives the
 * length of the first step, Process shifts the points by the samples done and returns the distance
 * to the next breakpoint, and Finish settles the ramps that have ended. Positions count from the
 * present sample, so a running segment starts at or below 0. Records move between the pending and
 * free lists, and byRow finds a row's pending ramp directly.
 */
#include "plugin/automation/MAutomationRamps.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

// Records in the block are never destroyed one by one.
static_assert(std::is_trivially_destructible_v<MAutomationRamp>);

double MAutomationRamp::CurrentValue() const
{
    const Point& a = points[0];
    const Point& b = points[1];
    if (a.position > 0)
        return a.value;
    // A segment of no length has reached its end.
    if (b.position <= a.position)
        return std::clamp(b.value, 0.0, 1.0);
    // Points {0, 0.2} and {100, 0.6} after 25 samples are {-25, 0.2} and {75, 0.6}: 25 of 100
    // samples advanced gives 0.3. The cap at the segment's length makes an overshoot land on
    // b.value, and the subtraction in double cannot overflow int32_t.
    const double advanced = std::min(-double(a.position), double(b.position) - a.position);
    const double v = a.value + advanced * (b.value - a.value) / (double(b.position) - a.position);
    return std::clamp(v, 0.0, 1.0);
}

// The second point becomes the segment's start. The caller makes sure that at least three points
// are there, since CurrentValue reads two.
void MAutomationRamp::DropFirstPoint()
{
    std::copy(points + 1, points + pointCount, points);
    --pointCount;
}

void MAutomationRampList::PushFront(MAutomationRamp* ramp)
{
    ramp->previous = nullptr;
    ramp->next = head;
    if (head)
        head->previous = ramp;
    else
        tail = ramp;
    head = ramp;
    ++count;
}

// The ramp must be in this very list: a missing neighbour is taken to mean that it is the head or
// the tail.
void MAutomationRampList::Remove(MAutomationRamp* ramp)
{
    (ramp->previous ? ramp->previous->next : head) = ramp->next;
    (ramp->next ? ramp->next->previous : tail) = ramp->previous;
    ramp->previous = ramp->next = nullptr;
    --count;
}

MAutomationRamp* MAutomationRampList::PopFront()
{
    MAutomationRamp* ramp = head;
    if (ramp)
        Remove(ramp);
    return ramp;
}

MAutomationRamp* MAutomationRampList::Find(int32_t row) const
{
    for (MAutomationRamp* ramp = head; ramp; ramp = ramp->next)
        if (ramp->row == row)
            return ramp;
    return nullptr;
}

MAutomationRamps::~MAutomationRamps()
{
    // Records inside the block are only unlinked, as their memory goes with the block; those
    // allocated singly are deleted here.
    for (MAutomationRampList* list : {&pending, &free})
        while (MAutomationRamp* ramp = list->PopFront())
            if (!InBlock(ramp))
                delete ramp;
}

bool MAutomationRamps::InBlock(const MAutomationRamp* ramp) const
{
    const auto* at = reinterpret_cast<const std::byte*>(ramp);
    return block && at >= block.get() && at < block.get() + size_t(blockCount) * sizeof(MAutomationRamp);
}

void MAutomationRamps::Reserve(int32_t n)
{
    int32_t missing = n - GetFreeCount();
    if (missing <= 0)
        return;
    if (blockUsed == 0)
    {
        // Left unwritten: its pages are touched only by the records automation takes. A table
        // that grows before automation took any record (an instance's first builds) gets one
        // larger block in place of the first, not records written one by one.
        const int32_t wanted = n - free.GetCount();
        // With blockUsed at 0 no list points into the old block, so it can be replaced. If the
        // allocation throws, the old block and blockCount still match.
        block.reset(new std::byte[size_t(wanted) * sizeof(MAutomationRamp)]);
        blockCount = wanted;
        return;
    }
    while (missing-- > 0)
        free.PushFront(new MAutomationRamp);
}

// A reused record keeps its old contents, so Schedule sets every field it relies on. Null means
// that both the free list and the block are used up.
MAutomationRamp* MAutomationRamps::TakeFree()
{
    if (MAutomationRamp* ramp = free.PopFront())
        return ramp;
    if (blockUsed < blockCount)
        return new (block.get() + size_t(blockUsed++) * sizeof(MAutomationRamp)) MAutomationRamp;
    return nullptr;
}

void MAutomationRamps::SetRowCount(int32_t rows)
{
    // Clear comes first, while byRow still has the size its pending ramps were entered with. Their
    // target values are not applied.
    Clear();
    byRow.assign(size_t(std::max(rows, 0)), nullptr);
}

MAutomationRamp* MAutomationRamps::FindPending(int32_t row) const
{
    if (row >= 0 && size_t(row) < byRow.size())
        return byRow[size_t(row)];
    return pending.Find(row);
}

void MAutomationRamps::Retire(MAutomationRamp* ramp)
{
    if (ramp->row >= 0 && size_t(ramp->row) < byRow.size())
        byRow[size_t(ramp->row)] = nullptr;
    pending.Remove(ramp);
    free.PushFront(ramp);
}

bool MAutomationRamps::Schedule(int32_t row, int32_t position, double value, double current, bool smooth)
{
    if (MAutomationRamp* ramp = FindPending(row))
    {
        int32_t i;
        if (position == kNoSamplePosition)
            i = 1; // the end of the running segment; later points stay
        else if (ramp->pointCount >= MAutomationRamp::kMaxPoints)
            i = MAutomationRamp::kMaxPoints - 1;
        else
        {
            i = 0;
            while (i < ramp->pointCount && ramp->points[i].position < position)
                ++i;
            // A second value at a point's position goes after it when more points follow.
            if (i + 1 < ramp->pointCount && ramp->points[i].position == position)
                ++i;
            // Point 0 is the running segment's start: a ramp keeps two points at least.
            i = std::max(i, 1);
            // Points after the new one are dropped: with points at 0, 100 and 200, a value at 150
            // replaces the one at 200, while a value at 100 becomes a third point there, a step.
            ramp->pointCount = int8_t(i + 1);
        }
        ramp->points[i] = {position, value};
        return true;
    }
    // Checked only without a pending ramp: a row already gliding elsewhere needs the new point
    // even if it equals the current value.
    if (std::fabs(current - value) < 1e-8)
        return false;
    MAutomationRamp* ramp = TakeFree();
    if (!ramp)
        ramp = new MAutomationRamp;
    ramp->row = row;
    ramp->pointCount = 2;
    ramp->smooth = smooth ? 1 : 0;
    ramp->points[0] = {0, current};
    ramp->points[1] = {position, value};
    pending.PushFront(ramp);
    if (row >= 0 && size_t(row) < byRow.size())
        byRow[size_t(row)] = ramp;
    return true;
}

// The row stays at the value last applied; nothing jumps to the ramp's end.
bool MAutomationRamps::Cancel(int32_t row)
{
    MAutomationRamp* ramp = FindPending(row);
    if (!ramp)
        return false;
    Retire(ramp);
    return true;
}

void MAutomationRamps::Clear()
{
    while (MAutomationRamp* ramp = pending.GetHead())
        Retire(ramp);
}

int32_t MAutomationRamps::NextBreakpoint() const
{
    int32_t next = kNoSamplePosition;
    for (const MAutomationRamp* ramp = pending.GetHead(); ramp; ramp = ramp->next)
        next = std::min(next, ramp->NextBreakpoint());
    return next;
}

int32_t MAutomationRamps::Prepare(MRampTarget& target, int32_t n, int32_t& maxStep, int32_t smoothStep,
                                  bool jump, bool endOfBlock)
{
    int32_t result = std::min(n, maxStep);
    if (jump || pending.GetCount() == 0)
    {
        for (MAutomationRamp* ramp = pending.GetHead(); ramp; ramp = ramp->next)
            target.ApplyRampValue(ramp->row, ramp->points[ramp->pointCount - 1].value);
        Clear();
        return result;
    }
    bool smooth = false;
    for (MAutomationRamp* ramp = pending.GetHead(); ramp; ramp = ramp->next)
    {
        // Schedule writes the open end only at index 1. It becomes the block's length here, before
        // the breakpoints are read.
        if (endOfBlock && ramp->points[1].position == kNoSamplePosition)
            ramp->points[1].position = n;
        result = std::min(result, ramp->NextBreakpoint());
        smooth = smooth || ramp->smooth;
    }
    if (smooth)
    {
        // One smooth ramp shortens the steps of the whole block, through maxStep also the later
        // ones. With n 512, maxStep 256, a breakpoint at 100 and smoothStep 32, the first step is
        // 32.
        maxStep = smoothStep;
        result = std::min(result, smoothStep);
    }
    for (MAutomationRamp* ramp = pending.GetHead(); ramp; ramp = ramp->next)
        target.ApplyRampValue(ramp->row, ramp->CurrentValue());
    return result;
}

int32_t MAutomationRamps::Process(MRampTarget& target, int32_t done, int32_t maximum)
{
    int32_t next = maximum;
    MAutomationRamp* ramp = pending.GetHead();
    while (ramp)
    {
        // Read before Retire, which relinks the record into the free list.
        MAutomationRamp* following = ramp->next;
        for (int32_t i = 0; i < ramp->pointCount; ++i)
            if (ramp->points[i].position != kNoSamplePosition)
                ramp->points[i].position -= done;
        // Segments passed entirely go first, so a step beyond a breakpoint still lands on
        // the segment it ends in.
        while (ramp->points[1].position <= 0 && ramp->pointCount >= 3)
            ramp->DropFirstPoint();
        // Applied before the ramp may retire, so its exact end value is set. Points at 0, 40 and
        // 100 after a step of 60 are now -20 and 40, a third into the second segment.
        target.ApplyRampValue(ramp->row, ramp->CurrentValue());
        if (ramp->points[1].position > 0)
            next = std::min(next, ramp->NextBreakpoint());
        else
            Retire(ramp);
        ramp = following;
    }
    return next;
}

void MAutomationRamps::Finish(MRampTarget& target)
{
    MAutomationRamp* ramp = pending.GetHead();
    while (ramp)
    {
        MAutomationRamp* following = ramp->next;
        target.ApplyRampValue(ramp->row, ramp->CurrentValue());
        // A ramp with its end still ahead stays pending, and the next block carries on from its
        // shifted positions.
        if (ramp->pointCount <= 2 && ramp->points[1].position <= 0)
            Retire(ramp);
        ramp = following;
    }
}
