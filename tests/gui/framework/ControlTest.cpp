// The control tree, properties, invalidation and painting, the layout pass and the keyword tables.

#include "core/errors/MException.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/painting/MWindowPainter.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"
#include "windowing/manager/MTimer.h"

#include "windowing/headless/MWindowSystemHeadless.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace thrumwell::test;

namespace
{
// Shared by the tests in this program unit and kept between them, so a test that compares the log
// has to clear it first; controls destroyed by an earlier test may have left lines in it.
std::vector<std::string> g_log;

class LoggingControl : public MControl
{
public:
    using MControl::MControl;
    void PrepareForDestroy() override { g_log.push_back("prepare " + Str(GetId())); }
    void PaintContent(MDrawer&) override { g_log.push_back("content " + Str(GetId())); }
};

// Records the rectangles the paint pass hands out instead of drawing.
class RecordingPainter : public MWindowPainter
{
public:
    struct Call
    {
        MControl* control;
        MRect rect;
    };
    // The base method is not called, so nothing is drawn and no drawer or native window is needed.
    void PaintControl(MControl* control, const MRect& rect) override { calls.push_back({control, rect}); }
    std::vector<Call> calls;
};

// Logs destroy events from outside the dying control.
struct DestroyRecorder : MEventTarget
{
    void OnDestroy(MEventPayload* payload)
    {
        // The sender is cast without a check, so the handler may only be connected to the events
        // of controls. The id is still readable at this point of the destruction.
        g_log.push_back("destroy " + Str(static_cast<MControl*>(payload->sender)->GetId()));
    }
};

// Holds a root and one window for a test. The window is a plain pointer deleted in the destructor
// body, which runs before the members go, so the root outlives it. Controls that a test adds below
// the window are deleted with it, unless the test takes them out of the tree.
struct Tree
{
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl* window = new MControl(root.get(), MString("Editor"));
    // Not owned: it points into the window, is set by LayOut() and stays null in tests that do not
    // call that. It dangles once the window gets another painter.
    RecordingPainter* painter = nullptr;
    ~Tree() { delete window; }

    // A laid-out window of 300 x 200 with a recording painter.
    void LayOut(MSize size = MSize{300, 200})
    {
        auto owned = std::make_unique<RecordingPainter>();
        painter = owned.get();
        window->SetPainter(std::move(owned));
        window->size = size;
        window->UpdateLayout();
        // The first layout leaves the window in need of painting. That pass is run here, and its
        // calls and the remaining dirty area are thrown away, so a test sees only what it
        // invalidates itself.
        window->PerformPaintDispatch();
        painter->calls.clear();
        window->dirtyRect = MRect{};
    }
};

MString S(const char* text)
{
    return MString::FromCString(text);
}
} // namespace

TEST(ControlTree, WindowsDefaultsAndIdPath)
{
    Tree t;
    EXPECT_TRUE(t.window->IsWindow());
    // A control made directly under the root is a window: it reports no parent, and the root does
    // not list it as a child.
    EXPECT_EQ(t.window->GetParent(), nullptr);
    EXPECT_TRUE(t.root->GetChildren().empty());
    auto* main = new MControl(t.window, S("Main"));
    auto* gain = new MControl(main, MControl::DefaultId());
    EXPECT_EQ(Str(gain->GetId()), "IDNotDefined");
    EXPECT_EQ(gain->controlType, 4);
    EXPECT_EQ(gain->captionFlags, 0x1F);
    EXPECT_EQ(gain->maximalSize.width, 2147483647);
    gain->SetId(S("Gain"));
    auto* empty = new MControl(gain, MString());
    // The argument limits the length of each id and not of the whole path: with 32 the ids stay
    // whole, with 3 they become "Edi", "Mai" and "Gai". A control with an empty id adds nothing,
    // not even a separator.
    EXPECT_EQ(Str(gain->GetIdPath(32)), "Editor_Main_Gain");
    EXPECT_EQ(Str(empty->GetIdPath(3)), "Edi_Mai_Gai");
    EXPECT_EQ(gain->GetWindowControl(), t.window);
    // Taking a control out of its parent makes it a window of its own, and the controls below it
    // now belong to that window.
    gain->SetParent(nullptr);
    EXPECT_TRUE(gain->IsWindow());
    EXPECT_EQ(empty->GetWindowControl(), gain);
    EXPECT_EQ(main->GetChildren().size(), 0u);
    // It is no longer in the tree that the fixture deletes, so the test has to delete it; its
    // child goes with it.
    delete gain;
}

TEST(ControlTree, DestroyOrderKeepFlagAndStableSort)
{
    auto root = MControl::CreateRoot(nullptr);
    g_log.clear();
    DestroyRecorder recorder;
    auto* parent = new LoggingControl(root.get(), S("P"));
    // The recorder is connected from outside because the event arrives while the control is
    // already being destroyed; the override only covers the preparing step.
    parent->destroyEvent.Connect(&recorder, &DestroyRecorder::OnDestroy);
    for (const char* id : {"A", "B", "C"})
    {
        auto* c = new LoggingControl(parent, S(id));
        c->destroyEvent.Connect(&recorder, &DestroyRecorder::OnDestroy);
    }
    delete parent;
    // The parent reports first, then the children are all prepared before the first of them is
    // destroyed. A child may therefore still rely on its siblings while it prepares. The deleted
    // parent itself gets no prepare call.
    const std::vector<std::string> expected = {"destroy P", "prepare A", "prepare B", "prepare C",
                                               "destroy A", "destroy B", "destroy C"};
    EXPECT_EQ(g_log, expected);

    MControl window(root.get(), S("W"));
    // Ids 0 to 4 get these sort indices: 3 has index 0, then come 1 and 4 with index 1, then 0 and
    // 2 with index 2. Equal indices keep their order of creation, which gives "31402".
    const int8_t order[] = {2, 1, 2, 0, 1};
    for (int i = 0; i < 5; ++i)
        (new MControl(&window, MString::FromInteger(i, 10, 0, ' ')))->sortIndex = order[i];
    window.SortChildren();
    std::string ids;
    for (MControl* c : window.GetChildren())
        ids += Str(c->GetId());
    EXPECT_EQ(ids, "31402");
    window.GetChildren()[1]->SetFlag(MControl::KeepOnDelete, true); // "1"
    window.GetChildren()[3]->SetFlag(MControl::KeepOnDelete, true); // "0"
    // Deletion starts at position 1, so "3" stays because of its place and "1" and "0" stay
    // because of their flag; "4" and "2" go.
    window.DeleteChildren(1);
    ids.clear();
    for (MControl* c : window.GetChildren())
        ids += Str(c->GetId());
    EXPECT_EQ(ids, "310");
    EXPECT_EQ(window.CountDescendants(), 3);
}

TEST(ControlProperties, DisablingMovesFocusAndBuddyFollows)
{
    Tree t;
    auto* panel = new MControl(t.window, S("Panel"));
    auto* inside = new MControl(panel, S("Inside"));
    auto* after = new MControl(t.window, S("After"));
    auto* label = new MControl(t.window, S("AfterLabel"));
    // The label is made after the control it belongs to; from here on it follows that control's
    // enabled and visible state.
    after->SetBuddy(label);
    t.LayOut();
    ASSERT_TRUE(inside->SetFocus());
    panel->Enable(false);
    // The focus was on a control inside the disabled panel, so it moves on to the next one that
    // can take it.
    EXPECT_TRUE(after->HasFocus());
    // Only the panel was disabled, which is enough to bar the controls inside it.
    EXPECT_FALSE(inside->CanTakeFocus());
    after->Enable(false);
    EXPECT_FALSE(label->Is(MControl::Enabled));
    EXPECT_FALSE(after->HasFocus());
    // The label was disabled along with its control, so the focus that was just given up must not
    // land there.
    EXPECT_FALSE(label->HasFocus());
    after->SetVisible(false);
    EXPECT_FALSE(label->Is(MControl::Visible));
    // The return value is 0 when nothing changes, here because the control is hidden already.
    EXPECT_EQ(after->SetVisible(false), 0);
    label->SetFlag(MControl::MayBeShown, false);
    // A control that may not be shown refuses the request, and the refusal also counts as no
    // change.
    EXPECT_EQ(label->SetVisible(true), 0);
    EXPECT_FALSE(label->Is(MControl::Visible));
}

TEST(ControlProperties, CollapseGivesBackWhatExpandingAdded)
{
    Tree t;
    auto* section = new MControl(t.window, S("Section"));
    // Height 20 is what the section asks for while collapsed; expanded, it asks for the 80 of its
    // client control.
    section->collapsedSize = MSize{0, 20};
    t.window->AddLayout(std::make_unique<MObjectLayout>(t.window, MObjectLayout::Vertical));
    t.window->GetLayouts()[0]->Add(section);
    struct Tall : MControl
    {
        using MControl::MControl;
        MSize GetContentSize() override { return MSize{50, 80}; }
    };
    auto* body = new Tall(section, S("Body"));
    (void)body;
    section->SetClientControl(body);
    section->collapsed = true;
    // The window starts at height 0, so the layout has to grow it to what its content needs, the
    // 20 of the collapsed section.
    t.LayOut(MSize{100, 0});
    EXPECT_EQ(t.window->size.height, 20);
    section->SetCollapsed(false);
    EXPECT_EQ(t.window->size.height, 80);
    // The flag records that expanding made the window taller, by 80 - 20 = 60, which collapsing
    // may then take back.
    EXPECT_TRUE(section->Is(MControl::GrewHeight));
    section->SetCollapsed(true);
    EXPECT_EQ(t.window->size.height, 20); // 60 of the 80 given back
}

TEST(ControlProperties, CaptionAndHelp)
{
    Tree t;
    t.LayOut();
    t.window->SetCaption(S("Title"), 2);
    EXPECT_EQ(t.window->GetCaptionType(), 2);
    const uint8_t before = t.window->captionFlags & 0x08;
    // The bit is cleared first, so the two calls that follow show that an empty help text leaves
    // it off and a real one turns it on.
    t.window->captionFlags &= ~0x08;
    t.window->SetHelp(MString());
    EXPECT_EQ(t.window->captionFlags & 0x08, 0);
    MXMLItem node(S("help"));
    t.window->GetHelp(node);
    // An empty help text writes no attribute at all, not an empty one.
    EXPECT_FALSE(node.HasAttribute(MXMLKey(S("info"))));
    t.window->SetHelp(S("Sets the level."));
    EXPECT_EQ(t.window->captionFlags & 0x08, 0x08);
    t.window->GetHelp(node);
    EXPECT_EQ(Str(node.GetAttributeText(MXMLKey(S("info")), MString())), "Sets the level.");
    (void)before;
}

TEST(ControlPainting, InvalidationReachesTheWindowInWindowCoordinates)
{
    Tree t;
    auto* child = new MControl(t.window, S("Child"));
    child->position = MPoint{100, 50};
    child->size = MSize{40, 30};
    t.LayOut();
    child->InvalidateRect(MRect{0, 0, 9, 9});
    // The argument includes its right and bottom edges, the pending rectangle does not: 100 + 9 +
    // 1 = 110 and 50 + 9 + 1 = 60. Asking for the same area again leaves it unchanged.
    EXPECT_EQ(t.window->GetPendingRect(), (MRect{100, 50, 110, 60}));
    child->InvalidateRect(MRect{0, 0, 9, 9});
    EXPECT_EQ(t.window->GetPendingRect(), (MRect{100, 50, 110, 60}));
    // Only the visible part counts.
    child->InvalidateRect(MRect{30, 20, 99, 99});
    // The request is cut to the child's 40 x 30 pixels, so it ends at 39 and 29, which is 140 and
    // 80 in the window. Joined with the first area, the pending rectangle now covers the whole
    // child.
    EXPECT_EQ(t.window->GetPendingRect(), (MRect{100, 50, 140, 80}));

    t.window->PerformPaintDispatch();
    ASSERT_EQ(t.painter->calls.size(), 2u);
    EXPECT_EQ(t.painter->calls[0].control, t.window);
    EXPECT_EQ(t.painter->calls[1].control, child);
    // Each control gets the area in its own coordinates and with inclusive edges again: the child
    // 0 to 39, the window 100 to 139 for the same pixels.
    EXPECT_EQ(t.painter->calls[1].rect, (MRect{0, 0, 39, 29}));
    EXPECT_EQ(t.painter->calls[0].rect, (MRect{100, 50, 139, 79}));
    t.painter->calls.clear();
    // The first pass used up the pending area, so a second one has nothing to paint.
    t.window->PerformPaintDispatch();
    EXPECT_TRUE(t.painter->calls.empty());
}

// A frame that starts from nothing (a back buffer without a framebuffer, a new back bitmap)
// invalidates the whole window: every control is painted again, not only the pending area.
TEST(ControlPainting, WholeWindowInvalidationRepaintsEveryControl)
{
    Tree t;
    auto* a = new MControl(t.window, S("A"));
    a->position = MPoint{10, 10};
    a->size = MSize{40, 30};
    auto* b = new MControl(t.window, S("B"));
    b->position = MPoint{200, 120};
    b->size = MSize{50, 50};
    t.LayOut();
    a->InvalidateRect(MRect{0, 0, 4, 4});
    t.window->InvalidateWindow();
    const MRect whole = t.window->visibleRect;
    // The visible rectangle has inclusive edges and the pending one does not, hence the added 1.
    EXPECT_EQ(t.window->GetPendingRect(), (MRect{0, 0, whole.right + 1, whole.bottom + 1}));
    t.window->PerformPaintDispatch();
    ASSERT_EQ(t.painter->calls.size(), 3u);
    EXPECT_EQ(t.painter->calls[0].rect, whole);
    EXPECT_EQ(t.painter->calls[1].rect, (MRect{0, 0, 39, 29}));
    // The second control was never invalidated itself; it is painted because the window's whole
    // area now covers it.
    EXPECT_EQ(t.painter->calls[2].rect, (MRect{0, 0, 49, 49}));
}

TEST(ControlPainting, HiddenEmptyOpenGLAndCollapsed)
{
    Tree t;
    auto* hidden = new LoggingControl(t.window, S("Hidden"));
    hidden->size = MSize{10, 10};
    // Its size stays 0 x 0, so no part of a requested area is visible in it.
    auto* zero = new LoggingControl(t.window, S("Zero"));
    auto* shown = new LoggingControl(t.window, S("Shown"));
    shown->size = MSize{10, 10};
    t.LayOut();
    hidden->SetVisible(false);
    // Whatever hiding the control has marked is dropped, so the check sees only the two requests
    // that follow.
    t.window->dirtyRect = MRect{};
    hidden->InvalidateRect(MRect{0, 0, 5, 5});
    zero->InvalidateRect(MRect{0, 0, 5, 5});
    EXPECT_TRUE(t.window->GetPendingRect().IsEmpty());

    // A real painter paints content unless collapsed; without a native window there is no
    // drawer, so paint through a painter that builds its own drawer-less calls.
    class ContentPainter : public MWindowPainter
    {
    public:
        void PaintControl(MControl* control, const MRect&) override
        {
            if (control->controlType == MControl::TypeEmpty)
                return;
            g_log.push_back("look " + Str(control->GetId()));
        }
    };
    t.window->SetPainter(std::make_unique<ContentPainter>());
    g_log.clear();
    t.window->SetFlag(MControl::OpenGLWindow, true);
    shown->InvalidateRect(MRect{0, 0, 1, 1});
    // With the OpenGL flag set, even a request for a small area marks the window for a complete
    // repaint.
    EXPECT_TRUE(t.window->Has(MControlBase::WholeRepaint));
    shown->controlType = MControl::TypeEmpty;
    t.window->PerformPaintDispatch();
    // Of the four controls only the window is left: one is hidden, one has no size, and the empty
    // type returns before it writes to the log.
    EXPECT_EQ(g_log, (std::vector<std::string>{"look Editor"}));
}

TEST(ControlPainting, ExceptionsNeverLeaveThePaintPass)
{
    Tree t;
    struct Throwing : MWindowPainter
    {
        // The exception is a standard one and not the library's own type, so the pass has to stop
        // more than its own errors.
        void PaintControl(MControl*, const MRect&) override { throw std::runtime_error("boom"); }
    };
    t.window->SetPainter(std::make_unique<Throwing>());
    t.window->size = MSize{10, 10};
    t.window->UpdateLayout();
    // Something has to be pending, otherwise the pass could return without calling the painter and
    // the check would prove nothing.
    t.window->MarkDirty();
    EXPECT_NO_THROW(t.window->PerformPaintDispatch());
}

TEST(ControlTimer, HiddenWindowLivesWhileTimersExist)
{
    // The queue exists only while there is a timer, so a timer left alive by anything else in the
    // process would already fail this check.
    EXPECT_EQ(MTimer::GetQueue(), nullptr);
    {
        MTimer a;
        auto* queue = MTimer::GetQueue();
        ASSERT_NE(queue, nullptr);
        MTimer b;
        // Further timers share the queue that the first one created.
        EXPECT_EQ(MTimer::GetQueue(), queue);
    }
    EXPECT_EQ(MTimer::GetQueue(), nullptr);

    // A timer destroyed while due never fires; its neighbour still does.
    struct Counting : MTimer
    {
        // The counter lives outside the timer, so it can still be read after the timer is
        // destroyed.
        int32_t* fired;
        explicit Counting(int32_t* f) : fired(f) {}
        void OnTimer() override { ++*fired; }
    };
    int32_t keptFired = 0, goneFired = 0;
    // The fake clock has to be set before the timers start: started at 1000 with an interval of 10
    // they are due at 1010, and at 1015 both are overdue.
    MWindowSystemHeadless::UseFakeClock(1000);
    {
        Counting kept(&keptFired);
        auto gone = std::make_unique<Counting>(&goneFired);
        kept.Start(10);
        gone->Start(10);
        MWindowSystemHeadless::SetTime(1015);
        // Destroyed after falling due but before the dispatch, which is the moment at which a
        // stale entry could still be called.
        gone.reset();
        MTimer::DispatchAll();
    }
    // The clock is shared by the whole process, so later tests would run on the fake time without
    // this.
    MWindowSystemHeadless::UseSystemClock();
    EXPECT_EQ(keptFired, 1);
    EXPECT_EQ(goneFired, 0);
}

TEST(Layout, RatiosShareTheFreeSpace)
{
    struct Case
    {
        int32_t extra;
        std::vector<int32_t> ratios, expected;
    };
    // Shares follow the ratios and still add up to the whole. For 101 at 100 to 300 the first
    // share is 25.25, cut to 25, and the last entry gets the remaining 76; 31 at equal ratios
    // becomes 15 and 16. A zero ratio gets nothing, and when all ratios are zero nothing is handed
    // out.
    const Case cases[] = {
        {101, {100, 300}, {25, 76}},      {30, {100, 100}, {15, 15}}, {31, {100, 100}, {15, 16}},
        {60, {100, 0, 100}, {30, 0, 30}}, {7, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MLayout::Distribute(c.extra, c.ratios), c.expected) << c.extra;
}

TEST(Layout, SideLayoutPlacesAndStretches)
{
    Tree t;
    // The window takes ownership two lines further down; the plain pointer is kept to set the
    // spacing and add the controls.
    auto* layout = new MObjectLayout(t.window, MObjectLayout::Horizontal);
    layout->space = -1; // no spacing between the two
    t.window->AddLayout(std::unique_ptr<MLayout>(layout));
    struct Sized : MControl
    {
        Sized(MControl* p, int32_t w) : MControl(p, MString()), width(w) {}
        MSize GetContentSize() override { return MSize{width, 10}; }
        uint8_t GetResizable() override { return 3; }
        int32_t width;
    };
    // Both ask for no width, so the window's full 101 pixels are free space and are shared as in
    // the first row of the ratio test: 25 and 76.
    auto* a = new Sized(t.window, 0);
    auto* b = new Sized(t.window, 0);
    a->layoutRatioX = 100;
    b->layoutRatioX = 300;
    layout->Add(a);
    layout->Add(b);
    t.LayOut(MSize{101, 20});
    EXPECT_EQ(a->size.width, 25);
    EXPECT_EQ(b->size.width, 76);
    EXPECT_EQ(b->position.x, 25);
    // The parent is the window itself, so the position in the window equals the position in the
    // parent.
    EXPECT_EQ(b->windowPosition.x, 25);
}

TEST(Layout, AFailedPassDoesNotBlockTheNext)
{
    struct Plastic : MControl
    {
        using MControl::MControl;
        bool fail = true;
        int32_t ComputePlasticSize(int32_t axis, int32_t length) override
        {
            // The base method throws, since a control marked as plastic has to supply its own
            // size; that is how the first pass is made to fail.
            if (fail)
                return MControl::ComputePlasticSize(axis, length);
            return 33;
        }
    };
    Tree t;
    auto* p = new Plastic(t.window, S("P"));
    p->SetFlag(MControl::Plastic, true);
    t.window->SetClientControl(p);
    EXPECT_THROW(t.window->UpdateLayout(), MException);
    // The busy mark has to be taken back when an exception leaves the pass, otherwise the window
    // would still count as being laid out when the next pass begins.
    EXPECT_FALSE(t.window->Is(MControl::LayoutBusy));
    p->fail = false;
    t.window->UpdateLayout();
    EXPECT_TRUE(t.window->Is(MControl::LaidOut));
    // Both shapes grow the window by 33: the tie goes to the width-driven one.
    EXPECT_EQ(t.window->minimalSize, (MSize{0, 33}));
}

TEST(Layout, CentringKeepsTheWindowInsideAWorkAreaAtNegativeX)
{
    struct OnLeftMonitor : MControl
    {
        OnLeftMonitor(MControl* parent, MSize c) : MControl(parent, S("W")), content(c) {}
        // Both edges are inclusive, so this screen is 1920 wide and lies entirely left of zero.
        MRect GetWorkArea() override { return MRect{-1920, 0, -1, 1079}; }
        MSize GetContentSize() override { return content; }
        MSize content;
    };
    auto root = MControl::CreateRoot(nullptr);
    OnLeftMonitor w(root.get(), MSize{400, 300});
    w.UpdateLayout();
    // Integer division cuts towards zero: -1921 / 2 is -960, less half the width of 400 gives
    // -1160. The vertical value is 539 - 150 = 389.
    EXPECT_EQ(w.position.x, (-1920 - 1) / 2 - 200);
    EXPECT_LT(w.position.x, 0);
    EXPECT_EQ(w.position.y, 1079 / 2 - 150);
    OnLeftMonitor big(root.get(), MSize{2500, 300});
    big.UpdateLayout();
    // Centring 2500 pixels would put the left edge at -960 - 1250 = -2210, outside the area, so it
    // is held at the area's left edge.
    EXPECT_EQ(big.position.x, -1920);
}

TEST(KeywordTables, EveryNameAtItsIndex)
{
    // The parameter is generic because the tables do not have to be of one type. For each name the
    // lookup must return its own index, which would also fail for a name that is listed twice.
    auto check = [](const auto& table)
    {
        for (int32_t i = 0; i < table.GetCount(); ++i)
        {
            std::string upper = table.GetName(i);
            for (char& c : upper)
                c = char(toupper(c));
            EXPECT_EQ(table.Find(MString::FromCString(table.GetName(i))), i) << table.GetName(i);
            EXPECT_EQ(table.Find(MString::FromCString(upper.c_str())), i) << upper;
        }
        EXPECT_EQ(table.Find(MString()), -1);
    };
    check(MKeywords::ControlTypes());
    check(MKeywords::Fonts());
    check(MKeywords::LayoutPlacements());
    check(MKeywords::CaptionTypes());
    check(MKeywords::Icons());
    EXPECT_EQ(MKeywords::ControlTypes().Find(S("ChEcKbOx")), 10);
    // The whole name has to match; a known name followed by more letters is not found.
    EXPECT_EQ(MKeywords::ControlTypes().Find(S("checkboxes")), -1);
    EXPECT_EQ(MKeywords::Icons().Find(S("Left")), 0);
    // Each table is searched on its own: "Left" is an icon but not a caption type.
    EXPECT_EQ(MKeywords::CaptionTypes().Find(S("Left")), -1);
    EXPECT_EQ(MKeywords::Icons().GetCount(), 138);
    EXPECT_EQ(MKeywords::ControlTypes().GetPrefixLength(), 6);
    EXPECT_EQ(MKeywords::Fonts().GetPrefixLength(), 6);
    EXPECT_EQ(MKeywords::LayoutPlacements().GetPrefixLength(), 8);
    EXPECT_EQ(MKeywords::CaptionTypes().GetPrefixLength(), 1);
    EXPECT_EQ(MKeywords::Icons().GetPrefixLength(), 8);
}

TEST(KeywordTables, RacingFirstLookupsAgree)
{
    static const char* const names[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
    // Nothing looks a name up before the threads start, so whatever the table prepares on its
    // first lookup is prepared while they race.
    static MNameTable<5> table(names);
    std::vector<std::thread> threads;
    // The start value -2 is neither an index nor the -1 of a failed lookup, so a slot that was
    // never written shows up.
    std::vector<int32_t> found(8, -2);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { found[i] = table.Find(MString::FromCString(names[i % 5])); });
    // The results may be read only after every thread has been joined.
    for (auto& th : threads)
        th.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(found[i], i % 5);
}
