// Window geometry and frame drags, detached controls, and the control state kept in state
// nodes, window state files and presets.

#include "GuiFixture.h"

#include "gui/framework/geometry/MDetachedControl.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "storage/files/MBackgroundFileWriter.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"
#include "support/TempDir.h"
#include "windowing/styles/MStyleBase.h"

using namespace thrumwell::test;

namespace
{
// Builds the key from a plain C string, so the tests below can name attributes with literals.
MXMLKey K(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

std::string Text(const MXMLItem& node, const char* key)
{
    const MVariant* value = node.FindValue(K(key));
    return value ? Str(value->ToString()) : std::string("<none>");
}
} // namespace

using GeometryTest = GuiTest;

// The window is 400 x 300, so local points run from 0 to 399 and 0 to 299. At x = 10 the left edge
// no longer answers at mid height, yet (10, 10) still counts as the corner: a corner reaches
// further in than an edge.
TEST_F(GeometryTest, FrameHitTestTakesCornersWideAndEdgesThin)
{
    MControl* win = MakeWindow("Frame", MSize{400, 300});
    win->UpdateLayout();
    const uint8_t L = MControl::FrameLeft, R = MControl::FrameRight, T = MControl::FrameTop,
                  B = MControl::FrameBottom;
    struct Case
    {
        // Window-local, not screen coordinates. The mode is a bit mask, so a corner is the sum of
        // its two edges and 0 means no sizing at this point.
        MPoint point;
        bool embedded;
        uint8_t mode;
    } cases[] = {
        {{2, 150}, false, L},
        {{10, 150}, false, 0},
        {{10, 10}, false, uint8_t(L | T)},
        {{399, 299}, false, uint8_t(R | B)},
        {{200, 297}, false, B},
        {{2, 150}, true, 0},
        {{397, 150}, true, R},
        {{10, 10}, true, 0},
    };
    for (const Case& c : cases)
    {
        // An embedded window gives no answer at its left edge or top left corner, but its right
        // edge still sizes. The flag is set for every case because the same window serves both
        // kinds.
        win->SetFlag(MControl::EmbeddedWindow, c.embedded);
        EXPECT_EQ(win->HitTestFrame(c.point), c.mode)
            << c.point.x << "," << c.point.y << " embedded " << c.embedded;
    }
    // The last cases leave the flag on. With it still set, the left edge would give 0 anyway and
    // the child check below would prove nothing.
    win->SetFlag(MControl::EmbeddedWindow, false);
    // A child over the border takes the press.
    MakeChild(win, "Edge", MRect{0, 100, 49, 199});
    win->UpdateLayout();
    win->Show();
    system->Pump();
    // The same point gave FrameLeft in the first case. Now it lies in the child, which covers x 0
    // to 49 and y 100 to 199.
    EXPECT_EQ(win->HitTestFrame(MPoint{2, 150}), 0);
    // This point is above the child, so the corner still belongs to the frame and shows the sizing
    // cursor.
    EXPECT_EQ(win->GetCursor(MPoint{10, 10}, nullptr), MControl::CursorSize);
    win->SetCollapsed(true);
    EXPECT_EQ(win->HitTestFrame(MPoint{10, 10}), 0);
}

TEST_F(GeometryTest, FrameDragsRespectTheMinimalSize)
{
    MControl* win = MakeWindow("Drag", MSize{400, 300}, MPoint{500, 300});
    win->Show();
    system->Pump();
    win->minimalSize = MSize{150, 100};
    // Dragging the left edge far right stops at the minimal width, right edge in place.
    system->PointerTo(MPoint{502, 450});
    // Local (2, 150) in a window at (500, 300) is the screen point (502, 450) where the pointer
    // was just put. Event and pointer have to agree here.
    Send(win, MInputEvent::LeftDown, 2, 150);
    EXPECT_TRUE(win->Is(MControl::FrameDrag));
    // The edge would move 388 to the right and leave a width of 12, which the minimum of 150 has
    // to stop.
    Send(win, MInputEvent::Move, 390, 150);
    Send(win, MInputEvent::LeftUp, 390, 150);
    system->Pump();
    EXPECT_FALSE(win->Is(MControl::FrameDrag));
    EXPECT_EQ(win->size.width, 150);
    // The right edge started at 500 + 400 = 900. When the width stops at 150 the position must
    // stop too, at 750; if it went on following the pointer, the window would be pushed to the
    // right.
    EXPECT_EQ(win->position.x + win->size.width, 900);

    // A vertical drag of a window that is not horizontally resizable keeps the minimal width.
    win->SetFlag(MControl::ResizableX, false);
    // Leaves room for the drag below to grow the height.
    win->maximalSize = MSize{1000, 1000};
    // The width is deliberately not the minimal one, so that the drag has something to put back:
    // 300 must become 150 although only the bottom edge is pulled.
    win->size = MSize{300, 300};
    Send(win, MInputEvent::LeftDown, 150, 299);
    Send(win, MInputEvent::Move, 150, 350);
    Send(win, MInputEvent::LeftUp, 150, 350);
    EXPECT_EQ(win->size.width, 150);
    // The press is on the last row, 299, and the move goes to 350, so the height grows by 51 from
    // 300.
    EXPECT_EQ(win->size.height, 351);

    // A press on the background of a window that moves from anywhere drags it.
    win->SetFlag(MControl::MoveByCaptionOnly, false);
    // Puts the pointer on the window's local point (100, 100), which the press then reports. This
    // offset is what the drag has to keep.
    system->PointerTo(MPoint{win->position.x + 100, win->position.y + 100});
    Send(win, MInputEvent::LeftDown, 100, 100);
    EXPECT_TRUE(win->Is(MControl::Moving));
    system->PointerTo(MPoint{800, 500});
    // The event repeats the local point of the press, because a window that follows the pointer
    // stays in place beneath it. The movement comes from the screen pointer: 800 - 100 = 700 and
    // 500 - 100 = 400.
    Send(win, MInputEvent::Move, 100, 100);
    Send(win, MInputEvent::LeftUp, 100, 100);
    system->Pump();
    EXPECT_FALSE(win->Is(MControl::Moving));
    EXPECT_EQ(win->position.x, 700);
    EXPECT_EQ(win->position.y, 400);
}

TEST_F(GeometryTest, WindowsArePlacedInsideTheWorkArea)
{
    // Wider than the work area: at its left edge and clipped (no size grid).
    MControl* wide = MakeWindow("Wide", MSize{200, 100}, MPoint{300, 50});
    // Written straight to the field, so nothing has limited the size before ApplyNativeGeometry
    // sees it.
    wide->size = MSize{2000, 100};
    wide->ApplyNativeGeometry();
    EXPECT_EQ(wide->position.x, 0);
    EXPECT_EQ(wide->size.width, 1920);
    // The control's own fields and the native window are checked separately, since the limit has
    // to reach both.
    EXPECT_EQ(system->ScreenRect(system->GetNativeHandle(wide)).Width(), 1920);

    // Popup of 100 centred under an anchor of 40.
    MControl* win = MakeWindow("Main", MSize{400, 300}, MPoint{100, 100});
    MControl* anchor = MakeChild(win, "Anchor", MRect{50, 20, 89, 39});
    win->Show();
    system->Pump();
    MControl* popup = MakeWindow("Popup", MSize{100, 60});
    popup->minimalSize = MSize{100, 60};
    popup->PlaceNextTo(anchor, true);
    // The anchor is 40 wide and the popup 100, so the popup sticks out by 30 on each side: 100 +
    // 50 - 30 = 120.
    EXPECT_EQ(popup->position.x, 100 + 50 - 30);
    // Window top 100, anchor top 20 and anchor height 20 put the popup directly below the anchor,
    // at 140.
    EXPECT_EQ(popup->position.y, 100 + 20 + 20);
    EXPECT_EQ(popup->size.width, 100);
    // Near the right edge: moved left, still 100 wide.
    win->position = MPoint{1800, 100};
    win->ApplyNativeGeometry();
    system->Pump();
    popup->PlaceNextTo(anchor, true);
    EXPECT_EQ(popup->position.x + popup->size.width - 1, 1919);
    EXPECT_EQ(popup->size.width, 100);

    popup->FitPositionToMonitor(MPoint{1900, 1000});
    system->Pump();
    // Both directions are pulled in so that the whole popup fits the 1920 x 1040 work area: 1920 -
    // 100 = 1820 and 1040 - 60 = 980.
    EXPECT_EQ(popup->position.x, 1820);
    EXPECT_EQ(popup->position.y, 980);
}

TEST_F(GeometryTest, DetachAndRestoreKeepsTheLayoutPlace)
{
    MControl* win = MakeWindow("Tabs", MSize{400, 300});
    auto* layout = new MSideLayout(win, MSideLayout::Top);
    // The window takes ownership of the layout here. The raw pointer is kept only to look at the
    // layout's list while the window lives.
    win->AddLayout(std::unique_ptr<MLayout>(layout));
    MControl* pages[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        pages[i] = MakeChild(win, i == 0 ? "P0" : i == 1 ? "P1" : "P2", MRect{0, 0, 49, 29});
        layout->Add(pages[i]);
    }
    // Hidden before detaching, to show that Detach makes the page visible and that Restore brings
    // back the earlier hidden state.
    pages[1]->SetFlag(MControl::Visible, false);
    win->Show();
    system->Pump();

    MDetachedControl detached;
    detached.Detach(pages[1], win, MString("Page"));
    ASSERT_EQ(detached.GetControl(), pages[1]);
    EXPECT_TRUE(pages[1]->IsWindow());
    EXPECT_TRUE(pages[1]->IsNative());
    EXPECT_TRUE(pages[1]->Is(MControl::Visible));
    // A detached page leaves the layout's list, so the two pages left behind are laid out without
    // it.
    EXPECT_EQ(layout->GetControls().size(), 2u);
    // Moves the detached window to a place of its own, so that the remembered rectangle can be
    // recognised below.
    pages[1]->position = MPoint{640, 480};
    pages[1]->ApplyNativeGeometry();
    const MSize detachedSize = pages[1]->size;

    detached.Restore();
    EXPECT_EQ(detached.GetControl(), nullptr);
    EXPECT_EQ(pages[1]->GetParent(), win);
    EXPECT_FALSE(pages[1]->IsNative());
    ASSERT_EQ(layout->GetControls().size(), 3u);
    // The page goes back to index 1, between P0 and P2. Appending it would restore the count of 3
    // but change the order of the pages.
    EXPECT_EQ(layout->GetControls()[1], pages[1]);
    EXPECT_FALSE(pages[1]->Is(MControl::Visible));
    ASSERT_TRUE(detached.HasRememberedRect());
    EXPECT_EQ(detached.GetRememberedRect().left, 640);

    // The second detach gets no position from the caller. It must reuse the rectangle remembered
    // by the last Restore.
    detached.Detach(pages[1], win, MString());
    EXPECT_EQ(pages[1]->position.x, 640);
    EXPECT_EQ(pages[1]->size.width, detachedSize.width);
    detached.Restore();
}

TEST_F(GeometryTest, StateNodesKeepPlaceSizeAndChildren)
{
    // With a scale other than 1 the stored numbers differ from the pixels, which shows which
    // values are scaled.
    module->defaultStyle->SetScale(1.5);
    MControl* win = MakeWindow("State", MSize{800, 600}, MPoint{120, 80});
    win->position = MPoint{120, 80};
    MControl* panel = MakeChild(win, "Panel", MRect{0, 0, 99, 99});
    panel->SetFlag(MControl::Collapsable, true);
    // Three children that must leave no node: one without a name, one that opted out of saving,
    // and one that has nothing to keep.
    MControl* noId = MakeChild(win, "", MRect{0, 0, 9, 9});
    MControl* optedOut = MakeChild(win, "Out", MRect{0, 0, 9, 9});
    optedOut->SetFlag(MControl::EnableSaveState, false);
    MControl* quiet = MakeChild(win, "Quiet", MRect{0, 0, 9, 9});
    (void)noId;
    (void)quiet;
    MXMLItem node(MString("ControlState"));
    EXPECT_TRUE(win->SaveState(node));
    EXPECT_EQ(Text(node, "WindowPos"), "120,80");
    // Sizes are stored without the scale: 800 / 1.5 = 533.3 becomes 533 and 600 / 1.5 = 400. The
    // position above is stored in plain pixels.
    EXPECT_EQ(Text(node, "WindowSize"), "533,400");
    EXPECT_EQ(Text(node, "maximized"), "<none>");
    ASSERT_EQ(node.GetSubItemCount(), 1); // only the panel had something to keep
    EXPECT_EQ(node.GetFirstSubItem()->GetName(), MString("Panel"));
    // Written even though the panel is open: being collapsable is enough to have a state worth
    // keeping.
    EXPECT_EQ(Text(*node.GetFirstSubItem(), "collapsed"), "0");

    // Read back at the same scale: 533 x 1.5 = 799.5 gives 800 again.
    win->size = MSize{300, 200};
    // Size and position are both changed first, so the values checked below can come only from the
    // node.
    win->position = MPoint{};
    win->LoadState(node);
    EXPECT_EQ(win->size.width, 800);
    EXPECT_EQ(win->size.height, 600);
    EXPECT_EQ(win->position.x, 120);
    EXPECT_TRUE(win->Is(MControl::StateApplied));

    struct Case
    {
        const char* pos;
        const char* size; // null: none stored
        // In pixels, with right and bottom inclusive. Stored sizes are multiplied by 1.5 before
        // the window is fitted: 400 x 200 becomes 600 x 300, and a left edge of 1500 then moves to
        // 1920 - 600 = 1320. In the next case 300 rows starting at 900 would pass row 1039, so the
        // top moves to 740.
        MRect expected;
    } cases[] = {
        {"120;80", nullptr, MRect{120, 80, 120 + 799, 80 + 599}},         // semicolons, size kept
        {"1500,100", "400,200", MRect{1320, 100, 1919, 399}},             // moved left onto the area
        {"-50,900", "200,200", MRect{0, 740, 299, 1039}},                 // right, then up
        {"10,10", "2000,100", MRect{0, 10, 1919, 10 + 149}},              // cut to the area
        {"junk", "100,x", MRect{0, 0, 149, win->minimalSize.height - 1}}, // zeros: the minimal size
    };
    for (const Case& c : cases)
    {
        MXMLItem stored(MString("ControlState"));
        stored.SetAttributeText(K("WindowPos"), MString::FromCString(c.pos));
        if (c.size)
            stored.SetAttributeText(K("WindowSize"), MString::FromCString(c.size));
        // Each case starts from the same size. The first one stores none and expects these 800 x
        // 600 to be kept.
        win->size = MSize{800, 600};
        win->LoadState(stored);
        EXPECT_EQ(win->position.x, c.expected.left) << c.pos;
        EXPECT_EQ(win->position.y, c.expected.top) << c.pos;
        // For unreadable text only the position is compared here; it must come out as 0, 0.
        if (std::string(c.pos) != "junk")
        {
            EXPECT_EQ(win->size.width, c.expected.right - c.expected.left + 1) << c.pos;
            EXPECT_EQ(win->size.height, c.expected.bottom - c.expected.top + 1) << c.pos;
        }
    }
    // The scale belongs to the module's default style and not to this window, so it is put back by
    // hand.
    module->defaultStyle->SetScale(1.0);
}

TEST_F(GeometryTest, PresetsKeepCollapsedPanelsAndNeverMoveTheWindow)
{
    MControl* win = MakeWindow("Preset", MSize{300, 200}, MPoint{120, 80});
    MControl* panel = MakeChild(win, "Panel", MRect{0, 0, 99, 99});
    panel->SetFlag(MControl::Collapsable, true);
    panel->collapsedSize = MSize{100, 20};
    win->Show();
    system->Pump();
    MXMLItem preset(MString("Preset"));
    EXPECT_TRUE(win->SavePreset(preset));
    MXMLItem* state = preset.FindSubItem(MString("state"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(Text(*state->FindSubItem(MString("Panel")), "collapsed"), "0");

    // The preset says open and the panel is now collapsed, so loading has a real conflict to
    // decide.
    panel->SetCollapsed(true);
    win->position = MPoint{500, 500};
    // Plants a position in the preset, to show that loading ignores it even when it is there.
    state->SetAttributeText(K("WindowPos"), MString("10,10"));
    EXPECT_TRUE(win->LoadPreset(preset));
    EXPECT_TRUE(panel->IsCollapsed()); // a preset never changes what is collapsed
    EXPECT_EQ(win->position.x, 500);
    // Loading a preset skips the position but must leave the window's flag for saving it switched
    // on.
    EXPECT_TRUE(win->Is(MControl::SaveWindowPosition));
    EXPECT_TRUE(win->Is(MControl::LaidOut));
}

TEST_F(GeometryTest, StateFilesFollowTheCloseResult)
{
    MControl* win = MakeWindow("Main", MSize{300, 200});
    win->Show();
    system->Pump();
    auto* dialog = new MControl(root.get(), MString("Options"));
    windows.emplace_back(dialog);
    // With this flag the result of the dialog decides: closing with 2 must write no state file,
    // closing with 1 must write it.
    dialog->SetFlag(MControl::SaveOnlyWhenAccepted, true);
    dialog->SetFlag(MControl::MoveToScreenCentre, false); // stays where it was made
    dialog->CreateWindow(win, MString("Options"), 1, MPoint{300, 200}, MSize{200, 100}, false);
    const std::string path = Str(dialog->GetWindowStateFileName());
    EXPECT_NE(path.find("Window_Options.winstate"), std::string::npos);
    // A file left over from an earlier run would make the check for a missing file fail.
    if (MFile::Exists(MString::FromCString(path.c_str())))
        MFile::DeleteFile(MString::FromCString(path.c_str()));

    // ShowModal returns only after EndModal, so the dialog is closed from the idle callback that
    // runs inside the modal loop.
    system->idle = [&] { dialog->EndModal(2); };
    dialog->ShowModal();
    // The layout goes to the disk on a thread of its own.
    ASSERT_TRUE(MBackgroundFileWriter::Flush(10000));
    EXPECT_FALSE(MFile::Exists(dialog->GetWindowStateFileName()));
    system->idle = [&] { dialog->EndModal(1); };
    dialog->ShowModal();
    ASSERT_TRUE(MBackgroundFileWriter::Flush(10000));
    ASSERT_TRUE(MFile::Exists(dialog->GetWindowStateFileName()));

    // The first layout of a new window reads it back and does not centre the window.
    const std::string saved = ReadFileBytes(path);
    // The same name gives the same state file, so this second control reads what the dialog saved.
    auto* again = new MControl(root.get(), MString("Options"));
    windows.emplace_back(again);
    again->CreateWindow(win, MString("Options"), 1, MPoint{}, MSize{200, 100}, false);
    // A place that differs from the saved one, so that (300, 200) below can only come from the
    // file.
    again->position = MPoint{900, 700};
    again->UpdateLayout();
    EXPECT_TRUE(again->Is(MControl::StateLoadAttempted));
    EXPECT_EQ(again->position.x, 300);
    EXPECT_EQ(again->position.y, 200);

    // A damaged file is ignored.
    TempDir dir;
    // The result is 0 for a file that could be read and 1 for the damaged one below.
    EXPECT_EQ(again->LoadWindowStateFile(), 0);
    FILE* f = fopen(path.c_str(), "wb");
    fputs("\x01garbage", f);
    fclose(f);
    EXPECT_EQ(again->LoadWindowStateFile(), 1);
    // The failed load leaves the position from the earlier, good load untouched.
    EXPECT_EQ(again->position.x, 300);
    (void)saved;
}

namespace
{
// A control whose own content needs a fixed size.
struct Content : MControl
{
    Content(MControl* parent, MSize need) : MControl(parent, MString("Content")), need(need) {}
    // The answer does not depend on children or scale, so the tests can work out window sizes from
    // it directly.
    MSize GetContentSize() override { return need; }
    MSize need;
};
} // namespace

TEST_F(GeometryTest, ShownWindowsTakeTheirLaidOutSizeAndPlace)
{
    auto* win = new MControl(root.get(), MString("W"));
    windows.emplace_back(win);
    // Keeps stored state out of this test; a saved position would replace the centring that is
    // checked here.
    win->SetFlag(MControl::AutoSaveState, false);
    // The 50 x 50 size and the place are only starting values. The layout grows the window to its
    // content of 300 x 200 and then centres it.
    win->CreateWindow(nullptr, MString("W"), 0, MPoint{100, 100}, MSize{50, 50}, false);
    win->SetClientControl(new Content(win, MSize{300, 200}));
    win->Show();
    system->Advance(60);
    // Centred on the 1920 x 1040 work area.
    EXPECT_EQ(system->ScreenRect(system->GetNativeHandle(win)), (MRect{809, 419, 809 + 299, 419 + 199}));
    // The position field must follow the native window. 809 is (1919 - 300) / 2 rounded down, and
    // 419 is (1039 - 200) / 2.
    EXPECT_EQ(win->position, (MPoint{809, 419}));

    struct Case
    {
        MSize wanted;
        MRect bounds;
    } cases[] = {
        {{500, 400}, {809, 419, 809 + 499, 419 + 399}},
        {{5000, 400}, {809, 419, 809 + 1919, 419 + 399}}, // no wider than the work area
        {{300, 200}, {809, 419, 809 + 299, 419 + 199}},
    };
    for (const Case& c : cases)
    {
        // Resizing keeps the top left corner: the window is not centred again. A width of 5000 is
        // cut to 1920 but still starts at 809, so it may reach past the right edge.
        win->SetSize(c.wanted.width, c.wanted.height);
        system->Pump();
        EXPECT_EQ(system->ScreenRect(system->GetNativeHandle(win)), c.bounds) << c.wanted.width;
        EXPECT_EQ(win->size, (MSize{int32_t(c.bounds.Width()), int32_t(c.bounds.Height())}));
    }
}

TEST_F(GeometryTest, PopupsShowAtTheirLaidOutSize)
{
    MControl* main = MakeWindow("Main", MSize{400, 300});
    main->Show();
    system->Pump();
    auto* popup = new MPopupWindow(main, MString("Popup"));
    windows.emplace_back(popup);
    popup->SetClientControl(new Content(popup, MSize{120, 40}));
    system->PointerTo(MPoint{700, 500});
    MRect shown;
    // The bounds are taken while the popup is open inside ShowModal, and only then is it closed.
    system->idle = [&] {
        shown = system->ScreenRect(system->GetNativeHandle(popup));
        popup->EndModal(2);
    };
    popup->PlaceAtCursor();
    popup->ShowModal();
    // The top left corner sits at the pointer, and the size is the 120 x 40 the content asks for.
    EXPECT_EQ(shown, (MRect{700, 500, 700 + 119, 500 + 39}));
}

TEST_F(GeometryTest, TheLayoutPassRestoresTheStateFirstRechecksTheScaleAndEndsAMaximize)
{
    // A saved place and a size too small for the content: the place stands, the measure that
    // follows the load grows the size.
    auto* saved = new MControl(root.get(), MString("Saved"));
    windows.emplace_back(saved);
    saved->CreateWindow(nullptr, MString("Saved"), 0, MPoint{100, 100}, MSize{50, 50}, false);
    saved->SetClientControl(new Content(saved, MSize{300, 200}));
    MXMLItem state(MString("ControlState"));
    state.SetAttributeText(K("WindowPos"), MString("333,222"));
    state.SetAttributeText(K("WindowSize"), MString("50,50"));
    // As the window's own state writer does: the data folder is made with its first file.
    MFile::CreateFolderOf(saved->GetWindowStateFileName());
    state.SaveFile(saved->GetWindowStateFileName(), MXMLItem::Compressed);
    saved->Show();
    system->Pump();
    // The stored place wins over both the creation position and centring, while the stored 50 x 50
    // gives way to the 300 x 200 of the content.
    EXPECT_EQ(system->ScreenRect(system->GetNativeHandle(saved)), (MRect{333, 222, 333 + 299, 222 + 199}));
    // Removed so that a later run does not find this state again.
    MFile::DeleteFile(saved->GetWindowStateFileName());

    // A scale the desktop changed without telling yet is seen by the next pass.
    MControl* win = MakeWindow("Scaled", MSize{200, 100});
    win->Show();
    system->Pump();
    // Changes the native window's value directly and sends no notice. 144 against the usual 96
    // dots per inch is a scale of 1.5.
    Native(win).dpi = 144.0;
    win->UpdateLayout();
    EXPECT_DOUBLE_EQ(system->GetDPIScale(win), 1.5);

    // Maximized stays only a window that offers its maximize button and resizes both ways.
    struct Case
    {
        bool maximizeButton;
        bool resizableX;
        bool staysMaximized;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : cases)
    {
        // Sets or clears only the bit for the maximize button and leaves the other caption flags
        // as they are.
        win->captionFlags = uint8_t(c.maximizeButton ? win->captionFlags | 0x02 : win->captionFlags & ~0x02);
        win->SetFlag(MControl::ResizableX, c.resizableX);
        system->Maximize(win);
        // Makes sure the window really was maximized, so that a change seen afterwards is the work
        // of the layout pass.
        ASSERT_TRUE(system->IsMaximized(win));
        win->UpdateLayout();
        EXPECT_EQ(system->IsMaximized(win), c.staysMaximized) << c.maximizeButton << c.resizableX;
        // Every case must begin with a window that is not maximized, including the one that stayed
        // so.
        system->Restore(win);
    }
}

TEST_F(GeometryTest, AStyleChangeRepaintsAndMeasuresTheWindowsThatUseIt)
{
    struct Scaling : MBasicStyle
    {
        // Both directions go through Scale, so SetScale on this one object changes every size
        // measured with it.
        int32_t ScaleX(int32_t n) const override { return Scale(n); }
        int32_t ScaleY(int32_t n) const override { return Scale(n); }
    } style;
    MControl* win = MakeWindow("Styled", MSize{50, 50});
    win->style = &style;
    win->SetFlag(MControl::ResizableRequest, true);
    MControl* child = MakeChild(win, "Child", MRect{0, 0, 9, 9});
    // The child's minimum drives the window: at scale 1 the 50 x 50 window has to grow to 100
    // wide.
    child->minimalClientSize = MSize{100, 50};
    win->SetClientControl(child);
    MControl* other = MakeWindow("Plain", MSize{50, 50});
    other->Show();
    win->Show();
    system->Advance(100);
    child->SetFocus();
    ASSERT_EQ(win->GetFocus(), child);
    EXPECT_EQ(system->ScreenRect(system->GetNativeHandle(win)).Width(), 100);

    // Made unique: what hung on the old look is forgotten, here the focus.
    MWindows* manager = MWindows::Instance.load();
    EXPECT_EQ(manager->MakeStyleUnique(&style), &style);
    EXPECT_EQ(win->GetFocus(), nullptr);
    // Clearing this flag makes the next pass measure again; otherwise the old minimal size would
    // still count as current.
    EXPECT_FALSE(win->Is(MControl::MinimalSizeValid));

    // Twice the size: measured again, shown at the new size and painted.
    style.SetScale(2.0);
    // Both counters are read before the update, because only their growth shows that the windows
    // painted or laid out again.
    const int32_t presents = Native(win).presents;
    const int32_t otherPasses = other->layoutPasses;
    manager->UpdateStyle(&style);
    system->Advance(100);
    // The child's 100 x 50 at scale 2.
    EXPECT_EQ(win->minimalSize, (MSize{200, 100}));
    EXPECT_EQ(system->ScreenRect(system->GetNativeHandle(win)).Width(), 200);
    EXPECT_EQ(system->ScreenRect(system->GetNativeHandle(win)).Height(), 100);
    EXPECT_GT(Native(win).presents, presents);
    EXPECT_GT(other->layoutPasses, otherPasses); // a window of another style lays out again

    // A child on its own: measured again at once.
    style.SetScale(1.5);
    child->RefreshLayout();
    // No time is advanced and no messages are pumped in between, so RefreshLayout itself must have
    // measured: 100 x 50 times 1.5.
    EXPECT_EQ(child->minimalSize, (MSize{150, 75}));
}

TEST_F(GeometryTest, AWindowInAHostsWindowKeepsASizeLargerThanTheMonitor)
{
    // A zoomed editor: the host's window takes the whole size, nothing is cut to the monitor.
    const MNativeHandle host = system->CreateForeignWindow(MRect{0, 0, 2599, 1599}, 0, true);
    MControl* editor = MakeWindow("Editor", MSize{800, 640}, MPoint{});
    // Set before the first Show, so the editor is already placed in the host's window when it
    // appears.
    editor->SetHostWindow(host);
    editor->Show();
    system->Pump();
    // The height of 1280 is the telling number: it exceeds the 1040 rows of the work area, which
    // would limit a window standing on its own.
    editor->SetSize(1600, 1280);
    system->Pump();
    EXPECT_EQ(editor->size, (MSize{1600, 1280}));
    const MRect bounds = system->ScreenRect(system->GetNativeHandle(editor));
    EXPECT_EQ(bounds.Width(), 1600);
    EXPECT_EQ(bounds.Height(), 1280);
}
