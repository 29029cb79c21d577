#include "PluginTestSupport.h"

#include "core/errors/MException.h"

#include <gtest/gtest.h>

namespace
{
struct Button : MParameterView
{
    void Enable(bool on) override { enabled = on; }
    bool SetVisible(bool) override { return true; }
    void SetChecked(bool) override {}
    bool enabled = false;
};

// Values that the host was sent; a host that reports them back as edits, as some do.
struct UndoHost : MAudioPluginInterface
{
    void PerformEdit(int32_t index, double value) override
    {
        sent.push_back({index, value});
        if (echoAsEdit)
            plugin->ReportParameterChange(index, value + 0.01);
    }
    MAudioPluginBase* plugin = nullptr;
    bool echoAsEdit = false;
    std::vector<std::pair<int32_t, double>> sent;
};

class UndoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"A", "B", "C"})
            plugin.AddReal(name);
        host.plugin = &plugin;
        plugin.hostInterface = &host;
        plugin.PostAttach();
        plugin.undoSuppressed = 0;
        plugin.undoButton = &undo;
        plugin.redoButton = &redo;
    }
    // An editor edit of a row at time ms.
    void Edit(int32_t row, double value, int64_t ms)
    {
        TestClock::now = ms;
        plugin.GetRow(row).param->SetNormalized(value);
        plugin.ReportParameterChange(row, value);
    }
    double Value(int32_t row) { return plugin.GetRow(row).param->GetNormalized(); }
    std::vector<std::pair<int32_t, double>> Step(int32_t i) const
    {
        std::vector<std::pair<int32_t, double>> out;
        const auto step = const_cast<TestPlugin&>(plugin).GetUndoStep(i);
        for (const MUndoStep::Value& v : step->values)
            out.push_back({v.row, v.value});
        return out;
    }

    TestClock clock;
    UndoHost host;
    TestPlugin plugin;
    Button undo, redo;
};

// Grouping by time: one knob drag is one step; what a later edit does depends on the pause.
TEST_F(UndoTest, EditsGroupByTime)
{
    for (int32_t t = 0; t <= 1500; t += 50)
        Edit(0, 0.1 + t / 5000.0, 10000 + t);
    EXPECT_EQ(plugin.GetUndoStepCount(), 1);
    EXPECT_EQ(Step(0), (std::vector<std::pair<int32_t, double>>{{0, 0.0}}));

    // 500 ms later the same parameter extends the group, another one starts a step.
    Edit(0, 0.6, 12000);
    EXPECT_EQ(plugin.GetUndoStepCount(), 1);
    Edit(1, 0.3, 12500);
    EXPECT_EQ(plugin.GetUndoStepCount(), 2);
    // The new step holds the state before its gesture for every row the previous one knew.
    EXPECT_EQ(Step(1), (std::vector<std::pair<int32_t, double>>{{0, 0.6}, {1, 0.0}}));

    // Two parameters 100 ms apart share a step; past 2000 ms everything starts a new one.
    Edit(2, 0.5, 12600);
    EXPECT_EQ(plugin.GetUndoStepCount(), 2);
    Edit(1, 0.9, 15000);
    EXPECT_EQ(plugin.GetUndoStepCount(), 3);

    // Releasing the mouse ends the group: 10 ms later is a new step.
    plugin.CloseUndoGroup();
    Edit(1, 0.2, 15010);
    EXPECT_EQ(plugin.GetUndoStepCount(), 4);
}

TEST_F(UndoTest, HistoryKeeps32Steps)
{
    for (int32_t i = 0; i < 40; ++i)
    {
        plugin.CloseUndoGroup();
        Edit(0, (i + 1) / 100.0, 1000 + i);
        EXPECT_LE(plugin.GetUndoStepCount(), 32);
    }
    EXPECT_EQ(plugin.GetUndoStepCount(), 32);
    EXPECT_EQ(plugin.GetUndoCursor(), 32);
    EXPECT_DOUBLE_EQ(Step(0)[0].second, 0.08); // the 8 oldest went
}

TEST_F(UndoTest, UndoAppliesAndReportsRedoReturnsAndANewEditCutsRedo)
{
    Edit(0, 0.7, 1000);
    EXPECT_TRUE(undo.enabled);
    EXPECT_FALSE(redo.enabled);
    host.sent.clear();

    plugin.Undo();
    EXPECT_DOUBLE_EQ(Value(0), 0.0);
    EXPECT_EQ(host.sent, (std::vector<std::pair<int32_t, double>>{{0, 0.0}}));
    EXPECT_EQ(plugin.GetUndoStepCount(), 2); // the present state was recorded
    EXPECT_EQ(plugin.GetUndoCursor(), 1);
    EXPECT_TRUE(redo.enabled);
    EXPECT_FALSE(undo.enabled);

    plugin.Undo(); // cursor 1 of 2: nothing
    EXPECT_EQ(plugin.GetUndoCursor(), 1);

    plugin.Redo();
    EXPECT_DOUBLE_EQ(Value(0), 0.7);
    EXPECT_EQ(plugin.GetUndoCursor(), 2);
    plugin.Redo(); // at the end: nothing
    EXPECT_EQ(plugin.GetUndoCursor(), 2);

    // Undo after a Redo to the end steps back at once. (It used to record the present state
    // again and step onto that copy, so the first Undo changed nothing.)
    plugin.Undo();
    EXPECT_DOUBLE_EQ(Value(0), 0.0);
    EXPECT_EQ(plugin.GetUndoStepCount(), 2);
    Edit(1, 0.4, 9000);
    EXPECT_EQ(plugin.GetUndoStepCount(), 1);
    EXPECT_FALSE(redo.enabled);
}

TEST_F(UndoTest, ValuesReportedBackDuringAnUndoRecordNothing)
{
    Edit(0, 0.7, 1000);
    host.echoAsEdit = true;
    plugin.Undo();
    EXPECT_EQ(plugin.GetUndoStepCount(), 2);
    EXPECT_EQ(plugin.GetUndoCursor(), 1);
}

TEST_F(UndoTest, SnapshotsMergeWhenEqualAndLoadUnderTheLocks)
{
    plugin.GetRow(0).param->SetNormalized(0.2);
    plugin.UndoStoreSettings(false);
    plugin.UndoStoreSettings(false);
    EXPECT_EQ(plugin.GetUndoStepCount(), 1);

    plugin.GetRow(0).param->SetNormalized(0.8);
    plugin.Undo(); // records the present (never merged), then loads the first snapshot
    EXPECT_EQ(plugin.GetUndoStepCount(), 2);
    EXPECT_DOUBLE_EQ(Value(0), 0.2);
    plugin.Redo();
    EXPECT_DOUBLE_EQ(Value(0), 0.8);
    plugin.Undo(); // the present equals the last snapshot: straight back
    EXPECT_DOUBLE_EQ(Value(0), 0.2);
    EXPECT_EQ(plugin.GetUndoStepCount(), 2);

    plugin.ClearUndoHistory();
    EXPECT_EQ(plugin.GetUndoStepCount(), 0);
    EXPECT_FALSE(undo.enabled);
}

TEST_F(UndoTest, BlockedRecordingRecordsNothing)
{
    plugin.undoSuppressed = 1;
    Edit(0, 0.5, 1000);
    plugin.UndoStoreSettings(false);
    EXPECT_EQ(plugin.GetUndoStepCount(), 0);
}

TEST(MUndoList, RemoveAtAndTruncate)
{
    MUndoList list;
    for (int32_t i = 0; i < 3; ++i)
    {
        auto step = std::make_shared<MUndoStep>(MUndoStep::Values);
        step->Add(i, i);
        list.Add(step, false, 32);
    }
    EXPECT_THROW(list.RemoveAt(3), MException);
    EXPECT_EQ(list.GetCount(), 3);
    list.RemoveAt(0);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetCursor(), 2);
    EXPECT_EQ(list[0].values[0].row, 1);
    list.Truncate(5); // beyond the count: nothing
    EXPECT_EQ(list.GetCount(), 2);
    list.Truncate(1);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetCursor(), 1);
    EXPECT_THROW(list.StepBack(), MException);
    EXPECT_THROW(list.StepForward(), MException);
}
} // namespace
