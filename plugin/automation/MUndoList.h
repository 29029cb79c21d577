#pragma once

// The undo history of a plug-in: at most a limit of steps, oldest first. A step is either a
// snapshot of the whole settings tree or the values of a few parameter rows. Entry cursor-1 is
// the state the plug-in is in after an undo or redo; cursor equal to the count means nothing
// was undone. Steps are shared so that one being applied outlives a concurrent clear; the
// owner serialises calls (MAudioPluginBase holds its history lock for each).

#include "storage/settings/MXMLItem.h"

#include <cstdint>
#include <memory>
#include <vector>

class MUndoStep
{
public:
    enum Kind : int32_t
    {
        Snapshot = 0,
        Values = 1,
    };
    struct Value
    {
        int32_t row;
        double value;
    };

    explicit MUndoStep(int32_t stepKind) : kind(stepKind), snapshot(MString("Undo")) {}

    // The entry of a row, or null.
    const Value* Find(int32_t row) const;
    void Add(int32_t row, double value) { values.push_back({row, value}); }

    int32_t kind;
    MXMLItem snapshot;
    std::vector<Value> values;
};

class MUndoList
{
public:
    static constexpr int32_t kMaxSteps = 32;

    // Cuts the redo branch (and the current state entry), drops a snapshot equal to the last
    // one when merge is set, appends and drops the oldest beyond limit. False: merged away.
    bool Add(std::shared_ptr<MUndoStep> step, bool merge, int32_t limit);
    // "Undo is not available." / "Redo is not available." when the cursor cannot move.
    std::shared_ptr<MUndoStep> StepBack();
    std::shared_ptr<MUndoStep> StepForward();
    // "Index out of range." for a bad index, changing nothing.
    void RemoveAt(int32_t index);
    // Puts step in place of entry index (the same state, said another way); "Index out of
    // range." for a bad index.
    void Replace(int32_t index, std::shared_ptr<MUndoStep> step);
    // Keeps the first n steps (no-op when n exceeds the count).
    void Truncate(int32_t n);
    void Clear() { Truncate(0); }

    // The entry the plug-in is in: cursor > 1, or the single entry at cursor 1.
    bool HasCurrentEntry() const { return cursor > 1 || (cursor == 1 && GetCount() == 1); }
    bool CanUndo() const { return HasCurrentEntry(); }
    bool CanRedo() const { return cursor < GetCount(); }
    MUndoStep* GetCurrentEntry() const
    {
        return HasCurrentEntry() ? steps[size_t(cursor - 1)].get() : nullptr;
    }
    int32_t GetCount() const { return int32_t(steps.size()); }
    int32_t GetCursor() const { return cursor; }
    const MUndoStep& operator[](int32_t i) const { return *steps[size_t(i)]; }

private:
    std::vector<std::shared_ptr<MUndoStep>> steps;
    int32_t cursor = 0;
};
