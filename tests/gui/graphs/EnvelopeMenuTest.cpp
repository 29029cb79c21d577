// The envelope graph menu: its title and which commands it offers for a target list, every
// command's effect on the points (one whole-curve notification each, never under the lock),
// the grid step choices, the step pattern, clearing and inserting, the target list rebuilt
// after a command that replaced the points, and answers dropped when the menu went first.
#include "EnvelopeFixture.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/values/MSelector.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/graphs/envelope/MEnvelopeGraphMenu.h"
#include "support/TempDir.h"
#include "support/gui/RecordingGUIServices.h"

#include <gtest/gtest.h>

using namespace thrumwell::test;
namespace PF = EnvelopePointFlags;

namespace
{
class MenuTest : public EnvelopeTest
{
protected:
    std::unique_ptr<MEnvelopeGraphMenu> Menu(std::vector<int32_t> indexes, bool allowInsert = true)
    {
        targets.clear();
        for (int32_t i : indexes)
            targets.push_back(&curve.GetPoint(i));
        return std::make_unique<MEnvelopeGraphMenu>(editor, layer.get(), MPoint{Px(0.5), Py(0.5)}, targets,
                                                    allowInsert);
    }
    void Line(int32_t n)
    {
        while (curve.GetPointCount() > 0)
            curve.RemovePoint(0, false, false);
        for (int32_t i = 0; i < n; ++i)
            curve.AddPoint(MEnvelopePoint(i / double(n - 1), 0.5, 0));
        curve.Update();
    }
    std::vector<MEnvelopePoint*> targets;
};
} // namespace

TEST_F(MenuTest, TitleAndOfferedCommandsFollowTheTargets)
{
    Line(1);
    EXPECT_EQ(Menu({0})->GetTitle(), MString("Properties of all points"));
    Line(5);
    auto two = Menu({1, 2});
    EXPECT_EQ(two->GetTitle(), MString("Properties of 2 points"));
    EXPECT_EQ(two->FindControl("Distribute"), nullptr);
    for (const char* id :
         {"Randomize", "MirrorX", "MirrorY", "Curvature", "Value", "Smoothing", "ClearPoints", "Insert"})
        EXPECT_NE(two->FindControl(id), nullptr) << id;
    EXPECT_EQ(Menu({1})->GetTitle(), MString("Point properties"));
    EXPECT_EQ(Menu({1}, false)->FindControl("Insert"), nullptr);
    EXPECT_NE(Menu({0, 1, 2})->FindControl("Distribute"), nullptr);
    // At the maximum, "Insert" is there but disabled; at the minimum "Clear points" too.
    layer->maximumPoints = 5;
    layer->minimumPoints = 5;
    auto full = Menu({1});
    EXPECT_FALSE(full->FindControl("Insert")->Is(MControl::Enabled));
    EXPECT_FALSE(full->FindControl("ClearPoints")->Is(MControl::Enabled));
    layer->maximumPoints = 2147483647;
    layer->minimumPoints = 0;
    // The selector shows the first target's type, clamped; toggles its flags.
    curve.GetPoint(1).type = 40;
    curve.GetPoint(1).smoothingType = 1;
    auto first = Menu({1, 2});
    EXPECT_EQ(first->curvatureType, 12);
    EXPECT_EQ(first->fasterSmoothing, 1);
    EXPECT_EQ(first->lockSides, 1);
    // No points: "Locked" on, nothing to clear, randomise or shape.
    Line(0);
    auto empty = Menu({});
    EXPECT_EQ(empty->GetTitle(), MString("Properties of all points"));
    EXPECT_EQ(empty->locked, 1);
    for (const char* id : {"ClearPoints", "Randomize", "Curvature", "Smoothing", "Clear"})
        EXPECT_EQ(empty->FindControl(id), nullptr) << id;
}

TEST_F(MenuTest, DistributeMirrorAndShapeCommands)
{
    Line(10);
    WatchEvents watch(curve, lock);
    // Three selected among ten: only the middle one moves, to the midpoint of the outer two.
    auto menu = Menu({1, 4, 8});
    menu->OnDistribute();
    EXPECT_DOUBLE_EQ(curve.GetPoint(4).x, (1 / 9.0 + 8 / 9.0) / 2);
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).x, 1 / 9.0);

    // Mirror Y maps MinY to MaxY; a point fixed in Y keeps its y.
    curve.GetPoint(4).y = 0;
    curve.GetPoint(8).flags |= PF::FixedY;
    curve.GetPoint(8).y = 0.2;
    menu->OnInvertY();
    EXPECT_DOUBLE_EQ(curve.GetPoint(4).y, 1);
    EXPECT_DOUBLE_EQ(curve.GetPoint(8).y, 0.2);

    // Clear curvature and smoothing, and the flags, touch locked targets too.
    curve.GetPoint(1).flags |= PF::Locked;
    curve.GetPoint(1).c = 0.5;
    curve.GetPoint(1).SmoothX1 = 0.5;
    menu->OnClearCurvature();
    menu->OnClearSmoothing();
    EXPECT_EQ(curve.GetPoint(1).c, 0);
    EXPECT_EQ(curve.GetPoint(1).SmoothX1, 0);
    menu->curvatureType = 9;
    menu->OnCurvatureChange();
    menu->lockSides = 0;
    menu->OnLockSidesChange();
    menu->fasterSmoothing = 1;
    menu->OnSmoothnessCheckChange();
    for (int32_t i : {1, 4, 8})
    {
        EXPECT_EQ(curve.GetPoint(i).type, 9);
        EXPECT_FALSE(curve.GetPoint(i).flags & PF::LockSides);
        EXPECT_EQ(curve.GetPoint(i).smoothingType, 1);
    }
    EXPECT_TRUE(curve.GetPoint(2).flags & PF::LockSides);
    EXPECT_EQ(watch.indexes, std::vector<int32_t>(7, -1));
    EXPECT_EQ(watch.heldAtNotification, 0);

    // Mirror X with fixed end points and no selection: the ends swap their y, the rest mirror.
    Line(4);
    curve.GetPoint(0).flags |= PF::FixedX;
    curve.GetPoint(3).flags |= PF::FixedX;
    curve.GetPoint(0).y = 0.1;
    curve.GetPoint(1).y = 0.3;
    curve.GetPoint(3).y = 0.9;
    auto all = Menu({0, 1, 2, 3});
    all->OnInvertX();
    ExpectPoints({{0, 0.9}, {1 / 3.0, 0.5}, {2 / 3.0, 0.3}, {1, 0.1}});
    EXPECT_EQ(all->GetTargets().size(), 4u);
}

TEST_F(MenuTest, RandomizeMovesEveryFreePointByTheSharedGenerator)
{
    Line(5);
    curve.GetPoint(2).flags |= PF::FixedY;
    auto menu = Menu({0}); // the target list does not matter
    SeedEnvelopeRandom(0x330E);
    // drand48's recurrence, written out here.
    uint64_t state = 0x330E;
    auto next = [&]
    {
        state = (state * 0x5DEECE66Dull + 11) % (uint64_t(1) << 48);
        return double(uint32_t(state >> 16)) / 2147483648.0 - 1.0;
    };
    std::vector<double> expect;
    for (int32_t i = 0; i < 5; ++i)
        expect.push_back(i == 2 ? 0.5 : 0.5 + next() * 0.1);
    menu->OnRandomize();
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(curve.GetPoint(i).y, expect[size_t(i)]) << i;
    // A flat range leaves every y where it is.
    curve.MinY = curve.MaxY = 0.5;
    menu->OnRandomize();
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(curve.GetPoint(i).y, 0.5);
}

TEST_F(MenuTest, GridStepChoices)
{
    Line(2);
    auto menu = Menu({0});
    MPopupMenuList list(editor, MString("SnapSteps"));
    menu->FillSnapMenu(list, 0);
    ASSERT_EQ(list.GetItems().GetCount(), 15);
    menu->OnSnapGridSteps(0, 7);
    EXPECT_EQ(curve.OverrideUnitsX, 7);
    EXPECT_NE(editor->gridXOverride, nullptr);
    menu->OnSnapGridSteps(0, -1); // closed without a choice
    EXPECT_EQ(curve.OverrideUnitsX, 7);
    menu->OnSnapGridSteps(0, 0);
    EXPECT_EQ(curve.OverrideUnitsX, 0);
    EXPECT_EQ(editor->gridXOverride, nullptr);
    menu->OnSnapGridSteps(1, 16);
    EXPECT_EQ(curve.OverrideUnitsY, 16);
}

TEST_F(MenuTest, StepPatternsBecomeStairs)
{
    Line(3);
    curve.GetPoint(0).flags |= PF::FixedX;
    curve.baseline = 0.25;
    auto menu = Menu({0});
    // The first run asks with 8 steps at the base value; the curve changes only with the answer.
    TestGUIServices().steps = {0.1, 0.6, 0.9};
    TestGUIServices().holdAnswers = true;
    menu->OnStepSequencer();
    EXPECT_EQ(TestGUIServices().Count("EditSteps"), 1);
    EXPECT_EQ(layer->stepCount, 8);
    EXPECT_EQ(layer->stepValues[7], 0.25);
    EXPECT_EQ(curve.GetPointCount(), 3);
    TestGUIServices().AnswerPending();
    ExpectPoints({{0, 0.1}, {1 / 3.0, 0.6}, {2 / 3.0, 0.9}, {1, 0.9}});
    EXPECT_TRUE(curve.GetPoint(0).flags & PF::FixedX);
    EXPECT_FALSE(curve.GetPoint(3).flags & PF::FixedX);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(curve.GetPoint(i).type, 8);
    EXPECT_EQ(layer->stepCount, 3);
}

TEST_F(MenuTest, ClearingKeepsFixedPointsAndInsertingEndsIdle)
{
    Line(4);
    curve.GetPoint(0).flags |= PF::FixedX;
    curve.GetPoint(3).flags |= PF::FixedY;
    WatchEvents watch(curve, lock);
    auto menu = Menu({0, 1, 2, 3});
    menu->ApplyResult(12);
    ExpectPoints({{0, 0.5}, {1, 0.5}});
    EXPECT_EQ(watch.indexes, std::vector<int32_t>{-1});
    EXPECT_EQ(watch.heldAtNotification, 0);
    menu->ApplyResult(10);
    ExpectPoints({{0, 0.5}, {0.5, 0.5}, {1, 0.5}});
    EXPECT_FALSE(layer->GetDragState(0).IsActive());
}

TEST_F(MenuTest, AfterAnImportTheCommandsActOnTheNewPoints)
{
    TempDir dir;
    const std::string file = dir.Write("points.csv", "0.1;0.1\n0.5;0.9\n");
    Line(3);
    auto menu = Menu({1});
    TestGUIServices().paths.push_back(MString::FromCString(file.c_str()));
    menu->OnImportCSV();
    TestGUIServices().AnswerPending();
    EXPECT_EQ(TestGUIServices().Last("AskPath"), MString("open"));
    EXPECT_EQ(TestGUIServices().Last("ShowInformation"), MString("2 points have been imported."));
    ASSERT_EQ(menu->GetTargets().size(), 2u);
    menu->locked = 1;
    menu->OnLockChange();
    EXPECT_TRUE(curve.GetPoint(0).flags & PF::Locked);
    EXPECT_TRUE(curve.GetPoint(1).flags & PF::Locked);

    // The expression window replaces the points while it is shown: the next command collects
    // the targets again.
    menu->OnExpressionEvaluator();
    EXPECT_EQ(TestGUIServices().Count("EditExpression"), 1);
    Line(5);
    menu->OnLockChange();
    EXPECT_EQ(menu->GetTargets().size(), 5u);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(curve.GetPoint(i).flags & PF::Locked) << i;
}

// Answers that come after the menu went (the file dialog, the step sequencer) change nothing.
TEST_F(MenuTest, AnswersAfterTheMenuWentAreDropped)
{
    TempDir dir;
    Line(3);
    TestGUIServices().holdAnswers = true;
    TestGUIServices().paths.push_back(MString::FromCString(dir.Write("points.csv", "0.1;0.1\n").c_str()));
    TestGUIServices().steps = {0.1, 0.9};
    auto menu = Menu({1});
    menu->OnImportCSV();
    menu->OnStepSequencer();
    menu.reset();
    TestGUIServices().AnswerPending();
    EXPECT_EQ(curve.GetPointCount(), 3);
    EXPECT_EQ(TestGUIServices().Count("ShowInformation"), 0);
}

TEST_F(MenuTest, TheWindowLaysOutItsRows)
{
    // A common desktop: every row fits it (no window is wider than its monitor's work area).
    system->workArea = MRect{0, 0, 1919, 1079};
    Line(4);
    auto menu = Menu({1, 2});
    menu->style = style.get();
    menu->UpdateLayout();
    menu->SetFlag(MControl::LaidOut, true);
    menu->SetFlag(MControl::Visible, true); // as ShowAtCursor makes it
    menu->InvalidateLayout();
    ASSERT_GT(menu->size.width, 100);
    ASSERT_GT(menu->size.height, 100);
    EXPECT_LE(menu->minimalSize.width, 1920);
    EXPECT_LE(menu->minimalSize.height, 1080);
    MBitmap image(menu->size);
    image.Fill(MColor::FromRGBA(30, 34, 38));
    MDrawerToMBitmap drawer(&image);
    drawer.SetClipRect(MRect{0, 0, menu->size.width - 1, menu->size.height - 1});
    PaintTree(menu.get(), drawer, true);
    ExpectGolden(image, "envelope_menu");
    // The window is as wide as its widest row, with the same margin on both sides: its measure
    // asks no space that the rows leave unused.
    int32_t rowStart = INT32_MAX, rowEnd = 0;
    for (const MControl* c : menu->GetChildren())
    {
        // The close button stretches over its row alone; the caption panel is the title bar.
        if (c->GetId() == MString("Close") || c->GetId() == MString("CaptionPanel"))
            continue;
        rowStart = std::min(rowStart, c->position.x);
        rowEnd = std::max(rowEnd, c->position.x + c->size.width);
    }
    EXPECT_NEAR(menu->size.width - rowEnd, rowStart, 2);
    // Every row's controls lie inside the window.
    for (const char* id : {"DrawingMode", "SnaptogridY", "StepSequencer", "AnalyseAudio", "Curvature",
                           "Value", "Smoothing", "PresetBar", "Close"})
    {
        MControl* c = menu->FindControl(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_LE(c->position.x + c->size.width, menu->size.width) << id;
        EXPECT_LE(c->position.y + c->size.height, menu->size.height) << id;
    }
}

// A right click opens the menu and returns at once; a command acts when the menu ends, and not
// at all when the graph's window went first.
TEST_F(MenuTest, ARightClickRunsTheMenuAndItsClearCommand)
{
    Line(4);
    curve.GetPoint(0).flags |= PF::FixedX;
    WatchEvents watch(curve, lock);
    const auto clickClear = [this](MEnvelopeGraphMenu* menu) {
        MControl* clear = menu->FindControl("ClearPoints");
        const int32_t x = clear->windowPosition.x + clear->size.width / 2;
        const int32_t y = clear->windowPosition.y + clear->size.height / 2;
        system->InjectMove(menu, x, y);
        system->InjectButton(menu, 0, true, x, y);
        system->InjectButton(menu, 0, false, x, y);
    };
    Send(MInputEvent::RightUp, Px(0.5), Py(0.95)); // empty space: every point is a target
    auto* menu = OwnedWindow<MEnvelopeGraphMenu>(window);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsAsyncModalRunning());
    EXPECT_EQ(menu->GetTargets().size(), 4u);
    clickClear(menu);
    system->Pump();
    ExpectPoints({{0, 0.5}});
    EXPECT_EQ(watch.indexes, std::vector<int32_t>{-1});
    EXPECT_EQ(OwnedWindow<MEnvelopeGraphMenu>(window), nullptr); // gone after its answer

    // The window goes with the menu's "Clear points" still queued: nothing is cleared.
    Line(4);
    Send(MInputEvent::RightUp, Px(0.5), Py(0.95));
    menu = OwnedWindow<MEnvelopeGraphMenu>(window);
    ASSERT_NE(menu, nullptr);
    const MControlWatch shown = menu->Watch();
    clickClear(menu);
    delete window;
    window = nullptr;
    editor = nullptr;
    EXPECT_FALSE(shown);
    system->Pump();
    EXPECT_EQ(curve.GetPointCount(), 4);
}

// In the shown menu a user picks a curvature type in the "Curvature" panel and switches "Lock
// sides" in the caption bar of the "Smoothing" panel; both reach every target.
TEST_F(MenuTest, TheCurvatureAndSmoothingPanelsSetTheTargets)
{
    Line(4);
    for (int32_t i = 0; i < 4; ++i)
        curve.GetPoint(i).flags &= uint8_t(~PF::LockSides);
    const auto click = [this](MControl* menu, MControl* c, MRect r) {
        const int32_t x = c->windowPosition.x + (r.left + r.right) / 2;
        const int32_t y = c->windowPosition.y + (r.top + r.bottom) / 2;
        system->InjectMove(menu, x, y);
        system->InjectButton(menu, 0, true, x, y);
        system->InjectButton(menu, 0, false, x, y);
    };
    const auto whole = [](MControl* c) { return MRect{0, 0, c->size.width - 1, c->size.height - 1}; };
    Send(MInputEvent::RightUp, Px(0.5), Py(0.95)); // empty space: every point is a target
    auto* menu = OwnedWindow<MEnvelopeGraphMenu>(window);
    ASSERT_NE(menu, nullptr);
    auto* selector = static_cast<MSelector*>(menu->FindControl("Value"));
    MCaptionButtonList* list = MCaptionButtonList::ForOwner(menu->FindControl("Smoothing"));
    MControl* lockSides =
        list && list->GetDefinitions().size() == 3 ? list->GetDefinitions()[0]->currentControl : nullptr;
    ASSERT_TRUE(selector && selector->GetItemCount() == 13 && lockSides) << "The panels are not as built.";
    click(menu, selector, selector->GetItem(8).rect); // "Stairs"
    click(menu, lockSides, whole(lockSides));
    system->Pump();
    system->Advance(100); // the GUI timer hands the posted changes on
    click(menu, menu->FindControl("Close"), whole(menu->FindControl("Close")));
    system->Pump();
    EXPECT_EQ(OwnedWindow<MEnvelopeGraphMenu>(window), nullptr);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(curve.GetPoint(i).type, 8) << i;
        EXPECT_TRUE(curve.GetPoint(i).flags & PF::LockSides) << i;
    }
}

// Copy and paste through the menu's preset bar: the pasted curve replaces the points and the
// menu's commands work on the new ones.
TEST_F(MenuTest, PastingAPresetReplacesThePointsTheMenuWorksOn)
{
    Line(3);
    curve.GetPoint(0).y = 0.2;
    curve.GetPoint(2).y = 0.8;
    auto menu = Menu({0, 1, 2});
    MControl* bar = menu->FindControl("PresetBar");
    ASSERT_NE(bar, nullptr);
    MPresetManager& presets = menu->GetPresets();
    ASSERT_TRUE(presets.ClipboardCopy(nullptr, 0));
    curve.GetPoint(1).y = 0.9;
    curve.AddPoint(MEnvelopePoint(0.75, 0.25, 0));
    curve.Update();
    ASSERT_EQ(curve.GetPointCount(), 4);
    ASSERT_TRUE(presets.ClipboardPaste(nullptr));
    ExpectPoints({{0, 0.2}, {0.5, 0.5}, {1, 0.8}});
    ASSERT_EQ(menu->GetTargets().size(), 3u);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(menu->GetTargets()[size_t(i)], &curve.GetPoint(i));
    menu->OnInvertY();
    ExpectPoints({{0, 0.8}, {0.5, 0.5}, {1, 0.2}});
}
