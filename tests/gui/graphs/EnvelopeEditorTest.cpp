// The envelope editor panel, the editor window with its Cancel, and the "Enable" toggle.
#include "EnvelopeFixture.h"

#include "gui/graphs/dialogs/MEnvelopeEditorWindow.h"
#include "gui/graphs/envelope/MEnvelopeEditor.h"

#include <gtest/gtest.h>

using namespace thrumwell::test;

namespace
{
// Tests the controls around the graph by changing a curve or a switch value and then reading back
// enabled states, grid marks and counted change events. Changes travel from the curve through the
// panel or window to its own changeEvent, where Count tallies them. Borrowed curves have to
// outlive the panels that show them, so panels are deleted before their curve goes out of scope.
struct Count : MEventTarget
{
    void Hit(MEventPayload*) { ++count; }
    int32_t count = 0;
};

// Returns the texts of the first and last grid mark; the grid must have at least one.
std::pair<MString, MString> Ends(MGraphGrid& grid)
{
    const auto marks = grid.GetMarks();
    return {marks.front().text, marks.back().text};
}
} // namespace

TEST_F(EnvelopeTest, PanelsBorrowACurveOrKeepTheirOwnDisabled)
{
    // Without a curve the panel makes its own, so the graph always has one to draw, but stays
    // disabled.
    auto* panel = new MEnvelopeEditor(window, MString("Panel"), nullptr, MString("Shape"), 120, 1);
    EXPECT_FALSE(panel->Is(MControl::Enabled));
    EXPECT_NE(panel->GetGraph().GetEnvelope(), nullptr);
    EXPECT_EQ(Ends(panel->GetGridX()), std::make_pair(MString("0%"), MString("100%")));
    EXPECT_EQ(panel->GetGraphEditor()->GetLayers().size(), 1u);
    EXPECT_EQ(panel->GetGraphEditor()->minimalClientSize.width, 120);

    MEnvelope other;
    other.MinY = -1;
    panel->SetEnvelope(&other);
    EXPECT_TRUE(panel->Is(MControl::Enabled));
    EXPECT_EQ(panel->GetGraph().GetEnvelope(), &other);
    panel->SetEnvelope(&other); // the same again: nothing changes
    EXPECT_EQ(panel->GetGraph().GetEnvelope(), &other);

    // Every change of the curve becomes the panel's change.
    Count changes;
    panel->changeEvent.Connect(&changes, &Count::Hit);
    panel->GetGraph().NotifyChanged();
    EXPECT_EQ(changes.count, 1);
    panel->SetEnvelope(nullptr);
    EXPECT_FALSE(panel->Is(MControl::Enabled));
    // Fired on the curve directly, since the panel's graph no longer refers to it; a connection
    // left behind would raise the count to 2.
    other.changeEvent.ExecuteImmediately(nullptr);
    EXPECT_EQ(changes.count, 1); // detached
    delete panel;

    // Ranges -1..1 give percent marks -100..100.
    auto* ranged = new MEnvelopeEditor(window, MString("Ranged"), &other, MString(), 0, 0);
    EXPECT_EQ(Ends(ranged->GetGridY()), std::make_pair(MString("-100%"), MString("100%")));
    delete ranged;
}

TEST_F(EnvelopeTest, CancelRestoresTheCurveOfTheMomentTheWindowWasBuilt)
{
    curve.MinY = -1;
    Points({{0.1, 0.2}, {0.5, -0.5}, {0.9, 0.7}});
    // The points must be in place before this line, because building the window takes the copy
    // that Cancel goes back to.
    auto* editorWindow = new MEnvelopeEditorWindow(window, MString("EnvelopeWindow"), MString("Shape"), &curve);
    Count windowChanges;
    editorWindow->changeEvent.Connect(&windowChanges, &Count::Hit);
    WatchEvents watch(curve, lock);
    // Edits are live.
    curve.GetPoint(1).y = 0.9;
    // The edits cover a moved point, a wider range and a fourth point, so restoring the points
    // alone would not be enough.
    curve.MaxY = 2;
    curve.AddPoint(MEnvelopePoint(0.95, 0.1, 0));
    curve.Update();
    // The direct edits above notify nobody. This call sends the first -1 that watch records, and
    // OnCancel sends the second.
    editorWindow->GetGraph().NotifyChanged();
    EXPECT_EQ(windowChanges.count, 1);
    editorWindow->OnCancel();
    EXPECT_EQ(windowChanges.count, 2);
    EXPECT_DOUBLE_EQ(curve.MaxY, 1);
    ExpectPoints({{0.1, 0.2}, {0.5, -0.5}, {0.9, 0.7}});
    // The curve's owner hears of the restored points.
    EXPECT_EQ(watch.indexes, (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(watch.heldAtNotification, 0);
    // Restoring must bring back the curve's data without replacing its lock pointer, which
    // processing code may rely on.
    EXPECT_EQ(curve.lock, &lock);
    delete editorWindow;
}

TEST_F(EnvelopeTest, EnableTogglesSwitchTheTargetOrWhatItHolds)
{
    auto* panel = new MEnvelopeEditor(window, MString("Panel"), &curve, MString("Shape"), 0, 0);
    uint8_t on = 0;
    // The argument 1 makes the toggle switch what the panel holds rather than the panel. The
    // toggle sits inside that panel and must stay enabled itself, or it could never be switched on
    // again.
    auto* toggle = new MEnableCaptionButton(panel, &on, panel, 1, MString("Enable"));
    EXPECT_TRUE(panel->Is(MControl::Enabled));
    EXPECT_FALSE(panel->GetGraphEditor()->Is(MControl::Enabled));
    EXPECT_TRUE(toggle->Is(MControl::Enabled));
    on = 1;
    toggle->Apply();
    EXPECT_TRUE(panel->GetGraphEditor()->Is(MControl::Enabled));

    uint8_t whole = 0;
    // With 0 the target itself is switched, and the value 0 is applied on construction.
    MEnableCaptionButton plain(window, &whole, panel, 0, MString("Enable"));
    EXPECT_FALSE(panel->Is(MControl::Enabled));
    // A toggle without a target is allowed, and applying it must simply do nothing.
    MEnableCaptionButton nothing(window, &whole, nullptr, 0, MString("Enable"));
    nothing.Apply();
    delete panel;
}
