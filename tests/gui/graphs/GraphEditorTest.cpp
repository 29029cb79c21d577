// The graph editor: layers and their order, the graph area, the view and the zoomers, the
// stored view state, its own zoom gestures, the cursor and help, and the simple axis painting.
#include "GraphFixture.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/graphs/bars/MBarGraphLayer.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

// A layer that logs what the editor asks of it.
class LogLayer : public MGraphLayer
{
public:
    // The log is borrowed and shared: several layers write into one vector, so the tests can
    // compare the order of calls across layers as well as within one.
    LogLayer(std::vector<std::string>* log, std::string tag) : m_log(log), m_tag(std::move(tag)) {}
    // The X range comes from the fields, so a test can give each layer its own. Y is fixed at
    // -24..24, which means two layers can be told apart by their X range but not by Y.
    void GetRange(double& a, double& b, double& c, double& d) const override
    {
        a = rangeX0;
        b = rangeX1;
        c = -24.0;
        d = 24.0;
    }
    void Paint(MGraphEditor&, MDrawer&) override { m_log->push_back("paint " + m_tag); }
    // Logs the numeric event type, so a left press reads "event c 0". The event counts as handled
    // only when the test has set handles.
    int32_t OnEvent(MGraphEditor&, MInputEvent& event) override
    {
        m_log->push_back("event " + m_tag + " " + std::to_string(event.type));
        return handles ? 1 : 0;
    }
    int32_t GetCursor(MGraphEditor&, MPoint, MCursorImage**) override { return cursor; }
    // Fills the three places that CursorAndHelp later expects joined in one text: the name, the
    // description and one list item.
    void GetHelp(MXMLItem& node) override
    {
        node.SetAttributeText(Key("controlname"), MString("Envelope graph"));
        node.SetAttributeText(Key("control"), MString("Edits points."));
        node.AddSubItem(MString("controlitem"))->GetValue().SetText(MString("Drag a point."));
    }
    // Counts calls instead of logging them, so view updates do not disturb the exact log
    // comparisons.
    void UpdateView(MGraphEditor&) override { ++views; }
    bool SaveState(MXMLItem& element) override
    {
        element.SetAttributeInt(Key("state"), state);
        return true;
    }
    // A missing attribute keeps the current number, so a test can tell "loaded" from "left alone".
    void LoadState(MXMLItem& element) override
    {
        if (const MVariant* v = element.FindValue(Key("state")))
            state = v->ToInt();
    }

    double rangeX0 = 20.0, rangeX1 = 20000.0;
    bool handles = false;
    int32_t cursor = -1;
    int32_t views = 0;
    int32_t state = 0;

private:
    std::vector<std::string>* m_log;
    std::string m_tag;
};

// Counts the texts and one-pixel grid lines the editor draws.
class CountingDrawer : public MDrawerToMBitmap
{
public:
    using MDrawerToMBitmap::MDrawerToMBitmap;
    // Records the text and then draws it as usual, so counting does not change the picture.
    void DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags, MColor colour,
                         int32_t mode) override
    {
        texts.push_back(Str(text));
        MDrawerToMBitmap::DrawAlignedText(font, rect, text, flags, colour, mode);
    }
    // Rectangle edges are inclusive, so left == right means one pixel wide. The other direction
    // must be longer than one pixel, which keeps single dots out of both lists; thicker rectangles
    // are not counted either.
    void FillRectangle(MRect r, MColor c, int32_t mode) override
    {
        if (r.left == r.right && r.bottom > r.top)
            vertical.push_back(r.left);
        else if (r.top == r.bottom && r.right > r.left)
            horizontal.push_back(r.top);
        MDrawerToMBitmap::FillRectangle(r, c, mode);
    }
    std::vector<std::string> texts;
    std::vector<int32_t> vertical, horizontal;
};
} // namespace

TEST_F(GraphTest, LayersAreBorrowedOrderedAndTakeTheirRangeOnlyFromTheFirst)
{
    // These layers are destroyed at the end of the body, while the editor lives on until TearDown
    // deletes the window. The test therefore relies on what it checks further down: a dying layer
    // takes itself off its editor's list.
    std::vector<std::string> log;
    MakeEditor(MSize{400, 240});
    LogLayer a(&log, "a"), b(&log, "b"), c(&log, "c");
    b.rangeX0 = 1.0;
    editor->AddGraph(&a, false);
    EXPECT_EQ(editor->axisXMin, 0.0) << "no range flag: the axes stay 0..1";
    EXPECT_EQ(editor->axisYMax, 1.0);
    auto* first = new MGraphEditor(window, MString("other"));
    first->AddGraph(&b, true);
    // Both layers ask to set the range. b starts at 1 and c at 20, while their other limits are
    // equal, so axisXMin == 1 is the one value that shows the first layer won.
    first->AddGraph(&c, true);
    EXPECT_EQ(first->axisXMin, 1.0);
    EXPECT_EQ(first->axisXMax, 20000.0);
    EXPECT_EQ(first->axisYMin, -24.0);
    delete first; // the editor goes first: its layers stay, without an owner
    EXPECT_EQ(b.GetOwner(), nullptr);
    EXPECT_EQ(c.host, nullptr);

    // b and c have just lost their first editor, so they can join this one. The list is now a, b,
    // c.
    editor->AddGraph(&b, false);
    editor->AddGraph(&c, false);
    // With c on top, the first pass runs backwards over b and a, and c follows in the second pass
    // although it was added last.
    c.layerFlags |= MGraphLayer::LayerOnTop;
    log.clear();
    MBitmap picture = Paint();
    (void)picture;
    // Last to first, the on-top layers in a second pass.
    EXPECT_EQ(log, (std::vector<std::string>{"paint b", "paint a", "paint c"}));

    // With a and b hidden, c is the one layer left to paint and to receive the press, and it
    // handles the event.
    b.layerFlags &= uint8_t(~MGraphLayer::LayerVisible);
    a.layerFlags &= uint8_t(~MGraphLayer::LayerVisible);
    c.handles = true;
    log.clear();
    Paint();
    Send(MInputEvent::LeftDown, 100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"paint c", "event c 0"})) << "hidden layers get nothing";

    {
        // The inner scope destroys this layer while the editor is still alive, which is the
        // reverse of the deletion order tested above.
        LogLayer doomed(&log, "d");
        editor->AddGraph(&doomed, false);
        EXPECT_EQ(editor->GetLayers().size(), 4u);
    }
    ASSERT_EQ(editor->GetLayers().size(), 3u) << "a deleted layer leaves its editor";
    EXPECT_EQ(editor->GetLayers()[0], &a);
    EXPECT_EQ(editor->GetLayers()[2], &c);
    LogLayer lonely(&log, "never added"); // destroys without touching a list
}

TEST_F(GraphTest, OwnControlsOnlyWhenPaintingInSoftware)
{
    std::vector<std::string> log;
    MakeEditor(MSize{400, 240});
    LogLayer soft(&log, "s"), gpu(&log, "g");
    soft.layerFlags |= MGraphLayer::LayerOwnControl;
    gpu.layerFlags |= MGraphLayer::LayerOwnControl;
    // Both layers carry the same flag, so the value of enable at the moment of AddGraph decides.
    // soft is added under 0 and gets a control; gpu is added under 2 and gets none. Changing the
    // option later does not take soft's control away.
    MGUIOptions::enable = 0;
    editor->AddGraph(&soft, false);
    MGUIOptions::enable = 2;
    editor->AddGraph(&gpu, false);
    ASSERT_NE(soft.ownControl, nullptr);
    EXPECT_EQ(gpu.ownControl, nullptr);
    Layout();
    const MRect& area = editor->GetLayerControlArea();
    // The own control covers the layer area exactly. The area's edges are inclusive, hence the + 1
    // in both sizes.
    EXPECT_EQ(soft.ownControl->position.x, area.left);
    EXPECT_EQ(soft.ownControl->size.width, area.right - area.left + 1);
    EXPECT_EQ(soft.ownControl->size.height, area.bottom - area.top + 1);
    log.clear();
    Paint();
    // PaintTree paints a control before its children. The editor paints g within its own content,
    // and s follows when the child control is reached.
    EXPECT_EQ(log, (std::vector<std::string>{"paint g", "paint s"})) << "the own control paints its layer";
}

TEST_F(GraphTest, GraphAreaMarginsAndHidingTheDecoration)
{
    MakeEditor(MSize{400, 240});
    const MRect client = editor->clientRect;
    const MRect& g = editor->GetGraphArea();
    // In a client area that starts at 0, the graph begins at x = 41 and y = 5. The left margin
    // holds a strip of 36 and the bottom one a strip of 12, each with a gap of 5; the top and
    // right sides have the gap alone.
    EXPECT_EQ(g.left, client.left + 36 + 5);
    EXPECT_EQ(g.top, client.top + 5);
    EXPECT_EQ(g.right, client.right - 5);
    EXPECT_EQ(g.bottom, client.bottom - 12 - 5);
    EXPECT_EQ(editor->GetOuterArea().left, g.left - 2);

    editor->HideZoomersAndAxes();
    Layout();
    EXPECT_EQ(editor->GetGraphArea(), editor->clientRect) << "no margins";
    EXPECT_FALSE(editor->GetZoomerX()->Is(MControl::Visible));
    EXPECT_FALSE(editor->GetZoomerY()->Is(MControl::Visible));
}

TEST_F(GraphTest, FormattersAndTheStoredViewRange)
{
    MakeEditor(MSize{300, 200});
    // The formatter can be replaced, and setting null goes back to percentages. Those show two
    // decimals for small values and one for larger ones: 0.005 gives "0.50%", 0.5 gives "50.0%".
    editor->SetXFormatter(&MGraphEditor::FormatDecibels);
    EXPECT_EQ(Str(editor->FormatXValue(-3.0)), "-3.00 dB");
    editor->SetXFormatter(nullptr);
    EXPECT_EQ(Str(editor->FormatXValue(0.5)), "50.0%");
    EXPECT_EQ(Str(editor->FormatXValue(0.005)), "0.50%");
    EXPECT_EQ(Str(MGraphEditor::DefaultFormatPoint(*editor, 0.25, 1.0)), "25.0%\n100.0%");

    MXMLItem item;
    MStoreContext save{MStoreContext::Save, &item};
    MGraphRange range;
    range.Store(save, MString("Zoom"));
    EXPECT_EQ(item.FindSubItem(MString("Zoom")), nullptr) << "a default range leaves nothing";

    struct Case
    {
        const char* attributes;
        double minX, maxX, minY, maxY;
    };
    // An absent attribute takes its default. A minimum above the maximum wins: 0.6 with 0.2 gives
    // a maximum of 0.6 + 1e-10, so the range never becomes empty. Values outside 0..1 are pulled
    // in: 1.5 and 7 end as 1 - 1e-10 and 1. Values that are not finite end at the defaults.
    const Case cases[] = {
        {"MaxX=\"0.5\"", 0.0, 0.5, 0.0, 1.0},
        {"MinX=\"0.6\" MaxX=\"0.2\"", 0.6, 0.6 + 1e-10, 0.0, 1.0},
        {"MinY=\"1.5\" MaxY=\"7\"", 0.0, 1.0, 0.9999999999, 1.0},
        {"MinX=\"nan\" MaxX=\"inf\"", 0.0, 1.0, 0.0, 1.0},
    };
    for (const Case& c : cases)
    {
        MXMLItem tree;
        // Each case also carries a lock, to show that a corrected range does not cost the lock
        // stored beside it.
        ParseXML(tree, std::string("<s><Zoom ") + c.attributes + " LX=\"1\"/></s>");
        // Without the Save flag, the same Store call reads instead of writing.
        MStoreContext load{0, &tree};
        MGraphRange r;
        r.Store(load, MString("Zoom"));
        EXPECT_DOUBLE_EQ(r.minX, c.minX) << c.attributes;
        EXPECT_DOUBLE_EQ(r.maxX, c.maxX) << c.attributes;
        EXPECT_DOUBLE_EQ(r.minY, c.minY) << c.attributes;
        EXPECT_DOUBLE_EQ(r.maxY, c.maxY) << c.attributes;
        EXPECT_EQ(r.lockX, 1);
    }

    // A bound range follows the zoomers and stores their locks.
    editor->BindRange(range);
    editor->ZoomInAt(MPoint{200, 80}, 1);
    EXPECT_LT(range.maxX - range.minX, 1.0);
    range.lockY = 1;
    range.Store(save, MString("Zoom"));
    MXMLItem* zoom = item.FindSubItem(MString("Zoom"));
    ASSERT_NE(zoom, nullptr);
    // Values are written one by one and defaults are left out: the zoom moved MaxX, so it is
    // there, while MinY is absent. The lock set directly in the range is stored too.
    EXPECT_NE(zoom->FindValue(Key("MaxX")), nullptr);
    EXPECT_EQ(zoom->FindValue(Key("MinY")), nullptr);
    EXPECT_EQ(zoom->FindValue(Key("LY"))->ToInt(), 1);
}

TEST_F(GraphTest, ViewStateKeepsOneElementPerLayer)
{
    std::vector<std::string> log;
    MakeEditor(MSize{300, 200});
    LogLayer a(&log, "a"), b(&log, "b");
    editor->AddGraph(&a, false);
    editor->AddGraph(&b, false);
    a.state = 7;
    b.state = 9;
    // The axis is 0..1, and the view starts at 0.5 with a width of 0.25, so it shows 0.5..0.75.
    // OnZoomerChanged then makes the editor take its view from the zoomers.
    editor->GetZoomerX()->SetView(0.0, 1.0, 0.5, 0.25, false);
    editor->OnZoomerChanged();
    MXMLItem node;
    EXPECT_TRUE(editor->SaveState(node));
    EXPECT_NE(node.FindSubItem(MString("graph0")), nullptr);
    // Elements are named by the layer's index, so this removes b's state and keeps a's.
    node.RemoveSubItems(MString("graph1"));
    // States and view are put back before loading, so that the values checked below can come only
    // from the node.
    a.state = b.state = 0;
    editor->GetZoomerX()->SetView(0.0, 1.0, 0.0, 1.0, false);
    editor->OnZoomerChanged();
    // The zoomer changes above may already have updated the layers, so the check compares with the
    // count at this point instead of zero.
    const int32_t views = b.views;
    editor->LoadState(node);
    EXPECT_EQ(a.state, 7);
    EXPECT_EQ(b.state, 0) << "a missing element leaves the layer as it was";
    EXPECT_GT(b.views, views);
    EXPECT_NEAR(editor->MinX(), 0.5, 1e-8) << "the view is read again from the stored zoomers";
    EXPECT_NEAR(editor->MaxX(), 0.75, 1e-8);
}

TEST_F(GraphTest, AltDragZoomsToTheRectangleAndAltCtrlDragScrolls)
{
    MakeEditor(MSize{500, 300});
    const MRect& g = editor->GetGraphArea();
    // Fractions of the axis become pixels. Dividing right - left, not the pixel count, puts 0 on
    // the first column and 1 on the last. py measures from the bottom because Y values grow
    // upwards while pixels grow downwards.
    auto px = [&](double f) { return int32_t(std::lround(g.left + f * (g.right - g.left))); };
    auto py = [&](double f) { return int32_t(std::lround(g.bottom - f * (g.bottom - g.top))); };
    const uint8_t alt = MInputEvent::Alt, altCtrl = MInputEvent::Alt | MInputEvent::Ctrl;

    // Press, move and release form one gesture, and the view is checked after the release. The
    // corners at 0.25/0.25 and 0.75/0.5 become the new limits.
    EXPECT_EQ(Send(MInputEvent::LeftDown, px(0.25), py(0.25), alt), 1);
    int32_t kind = editor->GetCursor(MPoint{px(0.5), py(0.5)}, nullptr);
    EXPECT_EQ(kind, 2) << "cross while the rectangle is drawn";
    EXPECT_EQ(Send(MInputEvent::Move, px(0.75), py(0.5), alt), 1);
    EXPECT_EQ(Send(MInputEvent::LeftUp, px(0.75), py(0.5), alt), 1);
    // Rounding to whole pixels can shift an edge by half a pixel, which is 0.002 of the axis in an
    // area 250 pixels long. An exact comparison would fail.
    EXPECT_NEAR(editor->MinX(), 0.25, 2e-3);
    EXPECT_NEAR(editor->MaxX(), 0.75, 2e-3);
    EXPECT_NEAR(editor->MinY(), 0.25, 2e-3);
    EXPECT_NEAR(editor->MaxY(), 0.5, 2e-3);

    // A click without movement zooms nothing.
    const double before = editor->MinX();
    Send(MInputEvent::LeftDown, px(0.5), py(0.5), alt);
    Send(MInputEvent::LeftUp, px(0.5), py(0.5), alt);
    EXPECT_DOUBLE_EQ(editor->MinX(), before);

    // Dragging right by a quarter of the width moves the view left by a quarter of its width.
    const double width = editor->MaxX() - editor->MinX();
    // The view is 0.25..0.75, so its width is 0.5 and a quarter of that is 0.125: MinX should go
    // from 0.25 to about 0.125. The pointer keeps its height, so the drag asks for no vertical
    // scroll.
    Send(MInputEvent::LeftDown, px(0.5), py(0.5), altCtrl);
    EXPECT_EQ(editor->GetCursor(MPoint{px(0.5), py(0.5)}, nullptr), 9);
    Send(MInputEvent::Move, px(0.5) + (g.right - g.left) / 4, py(0.5), altCtrl);
    Send(MInputEvent::LeftUp, px(0.5) + (g.right - g.left) / 4, py(0.5), altCtrl);
    EXPECT_NEAR(editor->MinX(), before - width / 4, 2e-3);

    // Fully zoomed out there is nothing to scroll.
    editor->GetZoomerX()->SetView(0.0, 1.0, 0.0, 1.0, false);
    editor->GetZoomerY()->SetView(0.0, 1.0, 0.0, 1.0, false);
    editor->OnZoomerChanged();
    // The drag covers 0.4 of the width, far more than rounding could hide, and the limits must
    // still be exactly 0 and 1.
    Send(MInputEvent::LeftDown, px(0.5), py(0.5), altCtrl);
    Send(MInputEvent::Move, px(0.9), py(0.5), altCtrl);
    Send(MInputEvent::LeftUp, px(0.9), py(0.5), altCtrl);
    EXPECT_DOUBLE_EQ(editor->MinX(), 0.0);
    EXPECT_DOUBLE_EQ(editor->MaxX(), 1.0);
}

TEST_F(GraphTest, WheelKeysAndLockedZoomers)
{
    MakeEditor(MSize{500, 300});
    const MRect& g = editor->GetGraphArea();
    const MPoint centre{(g.left + g.right) / 2, (g.top + g.bottom) / 2};
    EXPECT_EQ(Send(MInputEvent::Wheel, centre.x, centre.y, 0, 0, 120), 1);
    // One wheel step keeps 0.8 of the span around the pointer on both axes, so the second step
    // gives 0.8 x 0.8 = 0.64, even with a delta four times as large.
    EXPECT_NEAR(editor->MaxX() - editor->MinX(), 0.8, 1e-6);
    EXPECT_NEAR(editor->MaxY() - editor->MinY(), 0.8, 1e-6);
    Send(MInputEvent::Wheel, centre.x, centre.y, 0, 0, 480);
    EXPECT_NEAR(editor->MaxX() - editor->MinX(), 0.64, 1e-6) << "one step whatever the delta";

    const int32_t before = editor->GetZoomerX()->GetScrollBar()->GetPosition();
    const int32_t step = editor->GetZoomerX()->GetScrollBar()->GetStep();
    // With Shift the wheel scrolls X, and here the size of the delta does count: -480 is four
    // notches of 120, so the bar moves four steps forward.
    Send(MInputEvent::Wheel, centre.x, centre.y, MInputEvent::Shift, 0, -480);
    EXPECT_EQ(editor->GetZoomerX()->GetScrollBar()->GetPosition(), before + 4 * step);

    // Left arrow: a sixteenth of the page back; key-up consumed without effect.
    const int32_t page = editor->GetZoomerX()->GetScrollBar()->GetPage();
    const int32_t at = editor->GetZoomerX()->GetScrollBar()->GetPosition();
    EXPECT_EQ(Send(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Left), 1);
    // The move is at least 1, so a short page still scrolls: a page of 160 moves by 10, a page of
    // 8 by 1.
    EXPECT_EQ(editor->GetZoomerX()->GetScrollBar()->GetPosition(), at - std::max(1, page / 16));
    EXPECT_EQ(Send(MInputEvent::KeyUp, 0, 0, 0, MVirtualKey::Left), 1);

    // Over the Y labels the wheel zooms Y only, even when Y is locked.
    uint8_t lockY = 1, lockX = 1;
    // The zoomers are bound to these bytes rather than given a copy. Clearing the bytes further
    // down unlocks both axes without another call.
    editor->GetZoomerY()->SetLocked(MBoolBinding::Outside(&lockY), false);
    editor->GetZoomerX()->SetLocked(MBoolBinding::Outside(&lockX), false);
    const double spanX = editor->MaxX() - editor->MinX(), spanY = editor->MaxY() - editor->MinY();
    // Ten pixels left of the graph area lies in the strip of Y labels. Y shrinks from 0.64 to
    // 0.512 there and X keeps its span; the same wheel step inside the area then changes nothing,
    // because both axes are locked.
    Send(MInputEvent::Wheel, g.left - 10, centre.y, 0, 0, 120);
    EXPECT_DOUBLE_EQ(editor->MaxX() - editor->MinX(), spanX);
    EXPECT_NEAR(editor->MaxY() - editor->MinY(), spanY * 0.8, 1e-6);
    Send(MInputEvent::Wheel, centre.x, centre.y, 0, 0, 120);
    EXPECT_NEAR(editor->MaxY() - editor->MinY(), spanY * 0.8, 1e-6) << "locked inside the graph area";
    lockX = lockY = 0;

    // Only the Y zoomer shown: the wheel zooms only Y.
    editor->optionsA &= uint8_t(~MGraphEditor::ZoomX);
    Layout();
    const double keepX = editor->MaxX() - editor->MinX();
    const double y0 = editor->MaxY() - editor->MinY();
    Send(MInputEvent::Wheel, centre.x, centre.y, 0, 0, -120);
    EXPECT_DOUBLE_EQ(editor->MaxX() - editor->MinX(), keepX);
    // Zooming out divides by 0.8, so 0.512 goes back to 0.64. The minimum covers the limit at
    // which the whole axis is already shown.
    EXPECT_NEAR(editor->MaxY() - editor->MinY(), std::min(1.0, y0 / 0.8), 1e-6);
}

TEST_F(GraphTest, WithoutDecorationGesturesReachTheLayers)
{
    std::vector<std::string> log;
    MakeEditor(MSize{300, 200});
    editor->HideZoomersAndAxes();
    Layout();
    LogLayer a(&log, "a");
    editor->AddGraph(&a, false);
    // With zoomers shown, an Alt press would start the editor's zoom rectangle. Here it goes on to
    // the layer, as does the double click, logged as type 6.
    Send(MInputEvent::LeftDown, 100, 100, MInputEvent::Alt);
    Send(MInputEvent::LeftDoubleClick, 100, 100, MInputEvent::Alt);
    EXPECT_EQ(log, (std::vector<std::string>{"event a 0", "event a 6"}));
    // The wheel event is reported as handled although the view does not change.
    EXPECT_EQ(Send(MInputEvent::Wheel, 100, 100, 0, 0, 120), 1) << "consumed";
    EXPECT_DOUBLE_EQ(editor->MaxX() - editor->MinX(), 1.0);
}

TEST_F(GraphTest, CursorAndHelp)
{
    std::vector<std::string> log;
    MakeEditor(MSize{300, 200});
    LogLayer a(&log, "a");
    editor->AddGraph(&a, false);
    const MRect& g = editor->GetGraphArea();
    // Five pixels left of the area is over the Y labels and three pixels below it is over the X
    // labels; each strip has its own cursor number. Inside the area the layer's cursor is used.
    EXPECT_EQ(editor->GetCursor(MPoint{g.left - 5, g.top + 10}, nullptr), 11);
    EXPECT_EQ(editor->GetCursor(MPoint{g.left + 10, g.bottom + 3}, nullptr), 12);
    a.cursor = 6;
    EXPECT_EQ(editor->GetCursor(MPoint{g.left + 10, g.top + 10}, nullptr), 6);

    MXMLItem help;
    editor->GetHelp(help);
    // The layer's help does not replace the editor's own name. It is folded into the info text:
    // the name as a header, then the description, then each item.
    EXPECT_EQ(Str(help.GetAttributeText(Key("controlname"), MString())), "Graph editor");
    EXPECT_EQ(help.GetSubItemCount(), 4);
    const std::string info = Str(help.GetAttributeText(Key("info"), MString()));
    EXPECT_EQ(info, "<header1>Envelope graph</header1>Edits points.<li>Drag a point.</li>");
}

TEST_F(GraphTest, SimpleAxesOfA600By300Area)
{
    MakeEditor(MSize{700, 400});
    SizeGraphArea(MSize{600, 300});
    const MRect& area = editor->GetGraphArea();
    ASSERT_EQ(area.right - area.left + 1, 600);
    ASSERT_EQ(area.bottom - area.top + 1, 300);

    // Paint() cannot be used here, since the calls must pass through the counting drawer. Calling
    // PaintContent on the editor alone also keeps the window and the child controls out of the
    // counts.
    MBitmap target(window->size);
    CountingDrawer drawer(&target);
    drawer.SetClipRect(MRect{0, 0, window->size.width - 1, window->size.height - 1});
    MControlDrawer control(&drawer, editor->windowPosition, editor->size, editor, 1, 0);
    control.SetClipRect(MRect{0, 0, editor->size.width - 1, editor->size.height - 1});
    editor->PaintContent(control);
    EXPECT_EQ(drawer.texts.size(), 22u) << "11 X and 11 Y labels";
    EXPECT_EQ(drawer.texts.front(), "0.00%");
    // 80 steps have 79 lines between them, because the lines at both edges are left out.
    // Vertically it is 40 steps and 39 lines.
    EXPECT_EQ(drawer.vertical.size(), 79u) << "N = 2 x 10 x 4 lines between the edges";
    EXPECT_EQ(drawer.horizontal.size(), 39u);
    // The counting drawer sits below the control drawer and sees window coordinates, so the
    // editor's own offset is added before comparing.
    const int32_t x0 = editor->windowPosition.x + area.left;
    // 600 pixels in 80 steps are 7.5 pixels each, so the first two lines fall on the whole pixels
    // 7 and 15.
    EXPECT_EQ(drawer.vertical[0] - x0, 7);
    EXPECT_EQ(drawer.vertical[1] - x0, 15);
}

TEST_F(GraphTest, SnapToTheLastPaintsGridLines)
{
    MakeEditor(MSize{500, 300});
    // Snap lines are recorded while painting. Until then, a value comes back unchanged.
    EXPECT_DOUBLE_EQ(editor->SnapX(0.3), 0.3) << "nothing painted yet";
    MGraphGrid grid;
    grid.SetIntegerMarks(0, 4, 1); // five labelled marks at quarters
    editor->gridX = &grid;
    // One division per mark adds no lines in between, so just the marks themselves are recorded.
    editor->minorLinesX = 1;
    Paint();
    // The axis line stands in for the outer marks; the inner three are recorded.
    EXPECT_EQ(editor->GetSnapLinesX(), (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_DOUBLE_EQ(editor->SnapX(0.3), 0.25);
    EXPECT_DOUBLE_EQ(editor->SnapX(0.375), 0.5) << "ties go up";
    // The ends 0 and 1 take part in snapping although they are not in the recorded list: 0.9 is
    // 0.1 from 1 and 0.15 from 0.75. Values outside the axis go to the nearer end.
    EXPECT_DOUBLE_EQ(editor->SnapX(0.9), 1.0);
    EXPECT_DOUBLE_EQ(editor->SnapX(-0.5), 0.0);
    EXPECT_DOUBLE_EQ(editor->SnapY(0.3), 0.3) << "no Y grid: no Y lines";
}

TEST_F(GraphTest, GoldenEditorWithoutGrids)
{
    MakeEditor(MSize{600, 300});
    ExpectGolden(Paint(), "editor_plain");
}

TEST_F(GraphTest, GoldenEditorWithFrequencyAndLevelGrids)
{
    MakeEditor(MSize{600, 300});
    // The editor holds plain pointers to both grids, so they have to stay alive while it paints.
    auto frequency = MGraphGrid::ConstructFrequencyAxis(20, 20000);
    MGraphGrid level(-24.0, 24.0, 6, MString("dB"));
    editor->gridX = frequency.get();
    editor->gridY = &level;
    editor->optionsB |= MGraphEditor::Diagonal;
    ExpectGolden(Paint(), "editor_grids");
}

// A bar's right-click menu returns at once; "Default value" resets the bar when the menu ends,
// and does nothing when the layer left the editor before that.
TEST_F(GraphTest, ABarMenuActsWhenItEndsAndOnlyWhileItsLayerIsShown)
{
    MakeEditor(MSize{200, 100});
    double values[4] = {0.5, 0.5, 0.5, 0.5};
    int32_t count = 4;
    // Held by pointer so that the layer can be destroyed in the middle of the test, while the
    // editor and the menu still exist.
    auto bars = std::make_unique<MBarGraphLayer>();
    bars->values = values;
    bars->count = &count;
    bars->flags = MBarGraphLayer::BarsAlongX;
    editor->AddGraph(bars.get(), false);
    const MRect g = editor->GetGraphArea();
    const auto open = [&] {
        // Four bars are a quarter of the width each, so an eighth of the width is the middle of
        // bar 0.
        Send(MInputEvent::RightDown, g.left + (g.right - g.left) / 8, (g.top + g.bottom) / 2); // bar 0
        return OwnedWindow<MPopupMenuList>(window);
    };
    MPopupMenuList* menu = open();
    ASSERT_NE(menu, nullptr);
    menu->Choose(0);
    // Choosing an entry changes nothing yet. The action runs when Pump lets the menu end, and then
    // the value falls to 0.
    EXPECT_EQ(values[0], 0.5);
    system->Pump();
    EXPECT_EQ(values[0], 0.0);

    values[0] = 0.5;
    menu = open();
    ASSERT_NE(menu, nullptr);
    menu->Choose(0);
    // The layer goes after the choice but before the menu ends, so the pending action must find
    // that it is no longer shown and leave the value at 0.5.
    bars.reset();
    system->Pump();
    EXPECT_EQ(values[0], 0.5);
}

// Bar labels go through the drawer's origin as the bars do: with the editor away from its
// window's corner, every labelled bar holds its label's ink and no ink lies outside them.
TEST_F(GraphTest, BarLabelsSitInTheirOwnBarsAwayFromTheWindowCorner)
{
    MakeEditor(MSize{640, 400});
    editor->HideZoomersAndAxes();
    // The offset is the point of this test: at the window's corner, editor and window coordinates
    // are equal and a label drawn without the origin would still look right. The two asserts make
    // sure the offset took effect.
    editor->position = MPoint{150, 80};
    editor->size = MSize{320, 200};
    editor->UpdatePosition();
    ASSERT_EQ(editor->windowPosition.x, 150);
    ASSERT_EQ(editor->windowPosition.y, 80);
    double values[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int32_t count = 8;
    MBarGraphLayer bars;
    bars.values = values;
    bars.count = &count;
    bars.flags = MBarGraphLayer::BarsAlongX | MBarGraphLayer::PlainColours;
    editor->AddGraph(&bars, false);
    // When the variable is set, the picture is written to that path for viewing. The checks below
    // do not depend on it.
    if (const char* dump = std::getenv("THRUMWELL_DUMP_PNG"))
    {
        MBitmap target(window->size);
        target.Fill(MColor::FromRGBA(30, 34, 38));
        MDrawerToMBitmap drawer(&target);
        drawer.SetClipRect(MRect{0, 0, window->size.width - 1, window->size.height - 1});
        PaintTree(editor, drawer, true);
        target.SavePNG(MString::FromCString(dump));
    }
    const std::vector<MPoint> ink = BarLabelInk(*editor, bars, window->size);
    ASSERT_FALSE(ink.empty());
    std::vector<int32_t> inked(count);
    int32_t stray = 0;
    for (const MPoint& p : ink)
    {
        const int32_t bar = BarInside(*editor, count, p.x);
        // Ink counts as stray in two cases: in the gaps between bars, and inside a bar that has no
        // label.
        if (bar < 0 || MBarGraphLayer::BarLabel(bar).IsEmpty())
            ++stray;
        else
            ++inked[size_t(bar)];
    }
    EXPECT_EQ(stray, 0) << "of " << ink.size() << " ink pixels, the first at " << ink.front().x << ","
                        << ink.front().y;
    // Bar i stands for harmonic i + 1, so the labelled bars are harmonics 1, 2, 4 and 8. The
    // threshold of 20 pixels asks for real text rather than a few stray dots.
    for (int32_t i : {0, 1, 3, 7}) // "Fundamental", "+1 oct", "+2 oct", "+3 oct"
        EXPECT_GT(inked[size_t(i)], 20) << Str(MBarGraphLayer::BarLabel(i));
    // Stray ink does not cover a bar that wrongly has a label, since that ink would be counted for
    // the bar. This line catches it.
    EXPECT_EQ(inked[2] + inked[4] + inked[5] + inked[6], 0);
    editor->DetachLayer(&bars);
}
