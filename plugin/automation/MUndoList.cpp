/*
 * Keeps the undo steps in one vector with a cursor that undo lowers and redo raises; adding a step
 * first cuts what was undone, then returns the cursor to the end.
 */
#include "plugin/automation/MUndoList.h"

#include "core/errors/MException.h"

#include <algorithm>

const MUndoStep::Value* MUndoStep::Find(int32_t row) const
{
    for (const Value& v : values)
        if (v.row == row)
            return &v;
    return nullptr;
}

bool MUndoList::Add(std::shared_ptr<MUndoStep> step, bool merge, int32_t limit)
{
    // With A, B, C and one StepBack the cursor is 2; Truncate(1) leaves A, so adding D gives A, D.
    if (GetCount() != cursor)
        Truncate(std::max(cursor - 1, 0));
    if (merge && !steps.empty() && step->kind == MUndoStep::Snapshot &&
        steps.back()->kind == MUndoStep::Snapshot && step->snapshot.Compare(steps.back()->snapshot) == 0)
    {
        cursor = GetCount();
        return false;
    }
    steps.push_back(std::move(step));
    while (GetCount() > limit)
        RemoveAt(0);
    cursor = GetCount();
    return true;
}

std::shared_ptr<MUndoStep> MUndoList::StepBack()
{
    // From cursor 1 the lowered cursor would index entry -1.
    if (cursor <= 1)
        throw MException("MUndoList::StepBack", "Undo is not available.");
    --cursor;
    return steps[size_t(cursor - 1)];
}

std::shared_ptr<MUndoStep> MUndoList::StepForward()
{
    if (cursor >= GetCount())
        throw MException("MUndoList::StepForward", "Redo is not available.");
    return steps[size_t(cursor++)];
}

void MUndoList::RemoveAt(int32_t index)
{
    if (index < 0 || index >= GetCount())
        throw MException("MUndoList::RemoveAt", "Index out of range.");
    steps.erase(steps.begin() + index);
    // An earlier entry's removal shifts the current one down: at cursor 3, removing index 0 gives
    // 2.
    if (index < cursor)
        --cursor;
}

void MUndoList::Replace(int32_t index, std::shared_ptr<MUndoStep> step)
{
    if (index < 0 || index >= GetCount())
        throw MException("MUndoList::Replace", "Index out of range.");
    steps[size_t(index)] = std::move(step);
}

void MUndoList::Truncate(int32_t n)
{
    if (n < 0 || n > GetCount())
        return;
    // The check above limits n to the count, so resize never appends null steps.
    steps.resize(size_t(n));
    cursor = std::min(cursor, n);
}
