// The undo history: editor edits grouped by time into parameter-value steps, snapshots of the
// whole settings before preset loads, and applying a step in either direction.

#include "plugin/MAudioPluginBase.h"

#include "core/errors/MException.h"
#include "platform/MPlatformClock.h"
#include "plugin/MAudioPluginInterface.h"

#include <cmath>

std::atomic<int32_t> MAudioPluginBase::undoApplying{0};

namespace
{
// Edits closer than this extend the current step with rows it does not hold yet.
constexpr int64_t kUndoJoinMilliseconds = 200;
// Edits of rows the current step already holds extend it up to this long.
constexpr int64_t kUndoGroupMilliseconds = 2000;

// Runs an operation of the history at its edge: an MException ends it quietly.
template <class F> void UndoEdge(const char* where, F&& body)
{
    try
    {
        body();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException(where);
    }
}

bool IsUndoBlocked(const std::atomic<int32_t>& block)
{
    return block.load() > 0 || MAudioPluginBase::undoApplying.load() > 0;
}
} // namespace

void MAudioPluginBase::CloseUndoGroup()
{
    std::lock_guard<std::mutex> lock(undoLock);
    currentUndoGroup.reset();
}

int32_t MAudioPluginBase::GetUndoStepCount()
{
    std::lock_guard<std::mutex> lock(undoLock);
    return undoList.GetCount();
}

int32_t MAudioPluginBase::GetUndoCursor()
{
    std::lock_guard<std::mutex> lock(undoLock);
    return undoList.GetCursor();
}

std::shared_ptr<const MUndoStep> MAudioPluginBase::GetUndoStep(int32_t i)
{
    std::lock_guard<std::mutex> lock(undoLock);
    auto copy = std::make_shared<MUndoStep>(undoList[i].kind);
    copy->values = undoList[i].values;
    return copy;
}

void MAudioPluginBase::UpdateUndoButtons()
{
    bool canUndo, canRedo;
    {
        std::lock_guard<std::mutex> lock(undoLock);
        canUndo = undoList.CanUndo();
        canRedo = undoList.CanRedo();
    }
    if (undoButton)
        undoButton->Enable(canUndo);
    if (redoButton)
        redoButton->Enable(canRedo);
}

void MAudioPluginBase::UndoStore(int32_t index, double oldValue)
{
    UndoEdge("MAudioPluginBase::UndoStore", [&] {
        if (IsUndoBlocked(undoSuppressed))
            return;
        const int64_t now = MPlatformMilliseconds();
        {
            std::lock_guard<std::mutex> lock(undoLock);
            bool newStep = true;
            if (currentUndoGroup && now < lastUndoChangeTime + kUndoGroupMilliseconds)
            {
                const bool held = currentUndoGroup->Find(index) != nullptr;
                if (now < lastUndoChangeTime + kUndoJoinMilliseconds)
                {
                    if (!held)
                        currentUndoGroup->Add(index, oldValue);
                    newStep = false;
                }
                else
                    newStep = !held;
            }
            if (newStep)
            {
                auto step = std::make_shared<MUndoStep>(MUndoStep::Values);
                // The new step holds the state before the gesture of every row the current
                // entry knows, so undo and redo between neighbouring steps are exact.
                const MUndoStep* current = undoList.GetCurrentEntry();
                bool done = false;
                if (current && current->kind == MUndoStep::Values)
                    for (const MUndoStep::Value& v : current->values)
                    {
                        if (v.row == index)
                        {
                            step->Add(index, oldValue);
                            done = true;
                        }
                        else if (v.row >= 0 && v.row < GetRowCount())
                        {
                            const double present = GetRow(v.row).param->GetNormalized();
                            if (std::fabs(present - v.value) >= 1e-6)
                                step->Add(v.row, present);
                        }
                    }
                if (!done)
                    step->Add(index, oldValue);
                currentUndoGroup = step;
                undoList.Add(std::move(step), false, MUndoList::kMaxSteps);
            }
            lastUndoChangeTime = now;
        }
        UpdateUndoButtons();
    });
}

void MAudioPluginBase::UndoStoreSettings(bool noMerge)
{
    UndoEdge("MAudioPluginBase::UndoStoreSettings", [&] {
        if (IsUndoBlocked(undoSuppressed))
            return;
        std::shared_ptr<MUndoStep> step = MakeSnapshotStep();
        {
            std::lock_guard<std::mutex> lock(undoLock);
            undoList.Add(std::move(step), !noMerge, MUndoList::kMaxSteps);
            currentUndoGroup.reset();
            lastUndoChangeTime = 0;
        }
        UpdateUndoButtons();
        for (auto& row : hostParameters)
            row->lastValue = row->param->GetNormalized();
    });
}

std::shared_ptr<MUndoStep> MAudioPluginBase::MakeSnapshotStep()
{
    auto step = std::make_shared<MUndoStep>(MUndoStep::Snapshot);
    MStoreContext context;
    context.Flags = MStoreContext::Save;
    context.Item = &step->snapshot;
    Store(context);
    return step;
}

void MAudioPluginBase::ApplyUndoStep(const MUndoStep& step)
{
    if (IsUndoBlocked(undoSuppressed))
        return;
    // Both counters for the whole application: the values reported back as edits record
    // nothing, here or in any other plug-in.
    struct Raise
    {
        std::atomic<int32_t>& own;
        explicit Raise(std::atomic<int32_t>& counter) : own(counter)
        {
            own.fetch_add(1);
            undoApplying.fetch_add(1);
        }
        ~Raise()
        {
            undoApplying.fetch_sub(1);
            own.fetch_sub(1);
        }
    } raise(undoSuppressed);
    if (step.kind == MUndoStep::Values)
    {
        for (const MUndoStep::Value& v : step.values)
        {
            if (v.row < 0 || v.row >= GetRowCount())
                continue;
            Parameter& row = GetRow(v.row);
            row.lastValue = v.value;
            if (row.param->SetNormalized(v.value))
                row.param->ApplyNormalized(v.value);
            if (hostInterface)
                hostInterface->SendAutomation(*this, v.row, v.value);
        }
        return;
    }
    const_cast<MXMLItem&>(step.snapshot).flags |= MXMLItem::FlagPresetTree;
    {
        MLockGuard processing(processingLock.get(), true, MLockGuard::Exclusive);
        MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
        MStoreContext context;
        context.Item = const_cast<MXMLItem*>(&step.snapshot);
        Store(context);
    }
    SettingsLoadedGUI();
}

void MAudioPluginBase::Undo()
{
    UndoEdge("MAudioPluginBase::Undo", [&] {
        std::shared_ptr<MUndoStep> step;
        bool snapshotFirst = false;
        {
            std::lock_guard<std::mutex> lock(undoLock);
            if (!undoList.CanUndo())
                return;
            if (undoList.GetCursor() == undoList.GetCount())
            {
                // Nothing undone yet: the present state becomes the entry that Redo returns to.
                // A present state equal to the last entry (after a Redo to the end) is not
                // recorded again, else this Undo would only step onto that copy.
                const MUndoStep* current = undoList.GetCurrentEntry();
                if (current->kind == MUndoStep::Values)
                {
                    auto present = std::make_shared<MUndoStep>(MUndoStep::Values);
                    bool differs = false;
                    for (const MUndoStep::Value& v : current->values)
                    {
                        const bool valid = v.row >= 0 && v.row < GetRowCount();
                        present->Add(v.row, valid ? GetRow(v.row).param->GetNormalized() : 0);
                        differs = differs || std::fabs(present->values.back().value - v.value) >= 1e-6;
                    }
                    if (differs)
                        undoList.Add(std::move(present), true, MUndoList::kMaxSteps);
                }
                else
                    snapshotFirst = true;
            }
        }
        // Merged with an equal last snapshot for the same reason as the values above.
        if (snapshotFirst)
            UndoStoreSettings(false);
        // Leaving a values entry for the snapshot before it: the values entry knows only the
        // rows of its own gesture, so a Redo from the snapshot onto it would keep everything
        // else of the snapshot (a preset's other values, say). The present is exactly the
        // entry's state, so the entry becomes a snapshot of the present.
        int32_t leaving = -1;
        {
            std::lock_guard<std::mutex> lock(undoLock);
            const int32_t cursor = undoList.GetCursor();
            if (cursor >= 2 && undoList[cursor - 1].kind == MUndoStep::Values &&
                undoList[cursor - 2].kind == MUndoStep::Snapshot)
                leaving = cursor - 1;
        }
        std::shared_ptr<MUndoStep> whole = leaving >= 0 ? MakeSnapshotStep() : nullptr;
        {
            std::lock_guard<std::mutex> lock(undoLock);
            if (whole && undoList.GetCursor() == leaving + 1)
                undoList.Replace(leaving, std::move(whole));
            step = undoList.StepBack();
        }
        ApplyUndoStep(*step);
        {
            std::lock_guard<std::mutex> lock(undoLock);
            currentUndoGroup.reset();
            lastUndoChangeTime = 0;
        }
        UpdateUndoButtons();
    });
}

void MAudioPluginBase::Redo()
{
    UndoEdge("MAudioPluginBase::Redo", [&] {
        std::shared_ptr<MUndoStep> step;
        {
            std::lock_guard<std::mutex> lock(undoLock);
            if (!undoList.CanRedo())
                return;
            step = undoList.StepForward();
            currentUndoGroup.reset();
            lastUndoChangeTime = 0;
        }
        ApplyUndoStep(*step);
        UpdateUndoButtons();
    });
}

void MAudioPluginBase::ClearUndoHistory()
{
    {
        std::lock_guard<std::mutex> lock(undoLock);
        undoList.Clear();
        currentUndoGroup.reset();
        lastUndoChangeTime = 0;
    }
    UpdateUndoButtons();
}
