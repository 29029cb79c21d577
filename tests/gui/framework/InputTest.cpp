// Input dispatch and focus: routing, capture and clicks, transparent controls, the raw input
// event, the shortcut table, the help keys, the tab ring, drags between windows.

#include "GuiFixture.h"

#include "core/text/MStringArray.h"
#include "storage/settings/MGUIOptions.h"

#include <algorithm>

using namespace thrumwell::test;

namespace
{
// One logged event: the id of the control that saw it, the phase ("on" for its own handling,
// "preview:" plus the child's id for the look ahead) and the event type.
struct Seen
{
    std::string who;
    std::string what;
    int32_t type;
};
// Shared by all probes, so the order of the entries is the order in which the controls saw the
// events.
std::vector<Seen> g_seen;

// Records what reaches its preview and its own handling.
class Probe : public MControl
{
public:
    using MControl::MControl;
    int32_t PreviewEvent(MControl* child, MInputEvent& event) override
    {
        // Logs types up to Wheel, and key presses. Key releases are left out, so tests check those
        // by the return value of the dispatch. A preview without a child is logged as "preview:-".
        if (event.type <= MInputEvent::Wheel || event.type == MInputEvent::KeyDown)
            g_seen.push_back(
                {Str(GetId()), "preview:" + (child ? Str(child->GetId()) : std::string("-")), event.type});
        return MControl::PreviewEvent(child, event);
    }
    int32_t OnEvent(MInputEvent& event) override
    {
        if (event.type <= MInputEvent::Wheel || event.type == MInputEvent::KeyDown)
            g_seen.push_back({Str(GetId()), "on", event.type});
        return MControl::OnEvent(event);
    }
    bool DragOver(MControl* source, const MString& payload, MPoint point) override
    {
        if (acceptsDrops)
            return true;
        return MControl::DragOver(source, payload, point);
    }
    // Logs the drop before answering, so a probe that refuses still shows that it was asked.
    bool Drop(MControl* source, const MString& payload, MPoint point) override
    {
        drops.push_back(Str(payload));
        dropSource = source;
        dropPoint = point;
        return acceptsDrops;
    }
    void DragFinished(MControl* target, const MString& payload, MPoint, bool accepted) override
    {
        finished.push_back(Str(payload) + (accepted ? ":yes" : ":no"));
        finishedTarget = target;
    }
    bool AcceptFiles(const MStringArray& files) override
    {
        // Without the flag the base class answers and acceptedFiles stays 0, which tells a probe
        // that was passed over from one that took the files.
        if (!Is(AcceptsDroppedFiles))
            return MControl::AcceptFiles(files);
        acceptedFiles = files.GetCount();
        return true;
    }
    bool acceptsDrops = false;
    std::vector<std::string> drops, finished;
    MControl* dropSource = nullptr;
    MControl* finishedTarget = nullptr;
    MPoint dropPoint;
    int32_t acceptedFiles = 0;
};

// Unlike the fixture's MakeChild this does not invalidate the window's layout, so a test that adds
// probes to a window already shown calls UpdateLayout itself.
Probe* MakeProbe(MControl* parent, const char* id, MRect rect)
{
    auto* probe = new Probe(parent, MString::FromCString(id));
    probe->position = MPoint{rect.left, rect.top};
    probe->size = MSize{rect.right - rect.left + 1, rect.bottom - rect.top + 1};
    probe->SetFlag(MControl::TabStop, true);
    return probe;
}

// A raw input handler that notes each event type and, while swallow is set, overwrites it with -1,
// which stops the event from being handled further. The type is noted first, so the log keeps the
// real one.
struct Swallower : MEventTarget
{
    void OnRaw(MInputEventPayload* payload)
    {
        types.push_back(payload->event.type);
        if (swallow)
            payload->event.type = -1;
    }
    bool swallow = true;
    std::vector<int32_t> types;
};

// Looks at the handling phase alone; a preview by the same control does not count.
bool SawOn(const std::string& who, int32_t type)
{
    for (const Seen& seen : g_seen)
        if (seen.who == who && seen.what == "on" && seen.type == type)
            return true;
    return false;
}
} // namespace

// Gives each test a shown window W with Panel inside it and Button inside Panel. W is a plain
// control and logs nothing, so the log holds what the two probes and later ones see.
class InputTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_seen.clear();
        win = MakeWindow("W", MSize{300, 200});
        panel = MakeProbe(win, "Panel", MRect{10, 10, 209, 109});
        button = MakeProbe(panel, "Button", MRect{10, 10, 59, 39}); // (20, 20) to (69, 49) in the window
        win->Show();
        system->Pump();
        // Drops whatever showing the window logged, so that g_seen[0] is the first event of the
        // test itself.
        g_seen.clear();
    }
    MControl* win = nullptr;
    Probe* panel = nullptr;
    Probe* button = nullptr;
};

TEST_F(InputTest, PressCapturesAndOnlyAReleaseInsideClicks)
{
    PointerLog log;
    button->clickEvent.Connect(&log, &PointerLog::OnClick);
    Send(win, MInputEvent::LeftDown, 30, 30);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0].who, "Panel"); // the panel looks first, knowing where the press goes
    EXPECT_EQ(g_seen[0].what, "preview:Button");
    EXPECT_TRUE(button->HasFocus());
    EXPECT_TRUE(button->Is(MControl::LeftPressed));
    // The capture is a chain, each control naming the next one down: the window points to Panel
    // and Panel to Button. Later pointer events follow it wherever the pointer is.
    EXPECT_EQ(win->GetCapturePath(), panel);
    EXPECT_EQ(panel->GetCapturePath(), button);

    g_seen.clear();
    Send(win, MInputEvent::Move, 250, 150); // outside: the captured button still gets it
    EXPECT_TRUE(SawOn("Button", MInputEvent::Move));
    // The release ends the capture and the pressed state, but at (250, 150) it lies outside
    // Button, so no click is posted.
    Send(win, MInputEvent::LeftUp, 250, 150);
    Deliver();
    EXPECT_TRUE(log.clicks.empty());
    EXPECT_FALSE(button->Is(MControl::LeftPressed));
    EXPECT_EQ(win->GetCapturePath(), nullptr);

    Send(win, MInputEvent::LeftDown, 30, 30);
    Send(win, MInputEvent::LeftUp, 35, 36);
    // Clicks are posted, not sent, so the log stays empty until the queue runs.
    Deliver();
    ASSERT_EQ(log.clicks.size(), 1u);
    // The click reports where the button was released, in window coordinates: (35, 36), not the
    // press at (30, 30) and not Button's own (15, 16).
    EXPECT_EQ(log.clicks[0].x, 35);
    EXPECT_EQ(log.clicks[0].y, 36);

    // A release whose press happened elsewhere is nobody's click.
    g_seen.clear();
    EXPECT_EQ(Send(win, MInputEvent::LeftUp, 30, 30), 0);
    Deliver();
    EXPECT_EQ(log.clicks.size(), 1u);
    EXPECT_FALSE(SawOn("Button", MInputEvent::LeftUp));
}

TEST_F(InputTest, TransparentControlsPassPointerEventsThrough)
{
    Probe* glass = MakeProbe(panel, "Glass", MRect{0, 0, 199, 99});
    glass->SetFlag(MControl::InputTransparent, true);
    // Listed first, so a plain hit test would find the glass before the button.
    glass->sortIndex = -1;
    // Puts the new sort index into effect. The layout pass after it is needed because Glass was
    // added to a window already shown.
    panel->SortChildren();
    win->UpdateLayout();
    Send(win, MInputEvent::LeftDown, 30, 30);
    Send(win, MInputEvent::LeftUp, 30, 30);
    EXPECT_TRUE(SawOn("Button", MInputEvent::LeftDown));
    EXPECT_FALSE(SawOn("Glass", MInputEvent::LeftDown));
    g_seen.clear();
    Send(win, MInputEvent::LeftDown, 150, 80); // only glass above the panel here
    EXPECT_TRUE(SawOn("Panel", MInputEvent::LeftDown));
    EXPECT_FALSE(SawOn("Glass", MInputEvent::LeftDown));
    EXPECT_EQ(win->FindControlAt(MPoint{150, 80}, true), panel);
}

TEST_F(InputTest, RawInputHandlerSwallowsEvents)
{
    Swallower raw;
    panel->rawInputEvent.Connect(&raw, &Swallower::OnRaw);
    // The handler sits on Panel, yet it stops a press aimed at Button: a parent's raw handler runs
    // before the child sees the event or takes the focus. The dispatch still answers 1, handled.
    EXPECT_EQ(Send(win, MInputEvent::LeftDown, 30, 30), 1);
    EXPECT_FALSE(SawOn("Button", MInputEvent::LeftDown));
    EXPECT_FALSE(button->HasFocus());
    // A left release runs the raw handlers after the handling.
    raw.swallow = false;
    Send(win, MInputEvent::LeftUp, 30, 30);
    EXPECT_NE(std::find(raw.types.begin(), raw.types.end(), int32_t(MInputEvent::LeftUp)), raw.types.end());
}

TEST_F(InputTest, ShortcutTableMatchesModifiersExactlyOrAsSubset)
{
    PointerLog log;
    // After the key and its modifiers, the flag says whether further modifiers may be held: false
    // for S (exact match), true for T (Ctrl must be among them). The last argument is the phase,
    // where 1 on Panel means the preview.
    win->shortcutEvent.Connect(&log, &PointerLog::OnKey, 'S', MInputEvent::Ctrl, false, 0);
    win->shortcutEvent.Connect(&log, &PointerLog::OnKey, 'T', MInputEvent::Ctrl, true, 0);
    panel->shortcutEvent.Connect(&log, &PointerLog::OnKey, 'P', 0, false, 1);
    button->SetFocus();
    struct Case
    {
        int32_t key;
        uint8_t state;
        int32_t handled;
    } cases[] = {
        {'S', MInputEvent::Ctrl, 1},
        {'S', MInputEvent::Ctrl | MInputEvent::Shift, 0},
        {'S', MInputEvent::Ctrl | MInputEvent::LeftButton, 1}, // buttons never count on a press
        {'T', MInputEvent::Ctrl, 1},
        {'T', MInputEvent::Ctrl | MInputEvent::Shift, 1},
        {'T', MInputEvent::Shift, 0},
        {'P', 0, 1},
    };
    for (const Case& c : cases)
    {
        g_seen.clear();
        EXPECT_EQ(Key(win, c.key, true, c.state), c.handled) << char(c.key) << " state " << int(c.state);
        if (c.key == 'P') // the preview phase takes it before the focused button sees it
        {
            EXPECT_FALSE(SawOn("Button", MInputEvent::KeyDown));
        }
    }
    Deliver();
    // One entry for each case that was handled; Ctrl+Shift+S and Shift+T leave none.
    EXPECT_EQ(log.keys, (std::vector<int32_t>{'S', 'S', 'T', 'T', 'P'}));
    // Releases of shortcuts are swallowed; a release compares the buttons too.
    EXPECT_EQ(Key(win, 'S', false, MInputEvent::Ctrl), 1);
    // S needs an exact match and the held mouse button spoils it; T accepts extras, so the same
    // state matches below.
    EXPECT_EQ(Key(win, 'S', false, MInputEvent::Ctrl | MInputEvent::LeftButton), 0);
    EXPECT_EQ(Key(win, 'T', false, MInputEvent::Ctrl | MInputEvent::LeftButton), 1);
    Deliver();
    // Still five: a swallowed release posts no key event.
    EXPECT_EQ(log.keys.size(), 5u);
}

TEST_F(InputTest, HelpKeysOpenTheHelpOfTheControlUnderThePointer)
{
    button->Enable(false);
    struct Case
    {
        int32_t key;
        uint8_t state;
        bool opens;
    } cases[] = {{MVirtualKey::F1, 0, true}, {'H', MInputEvent::Ctrl, true}, {'H', 0, false}};
    for (const Case& c : cases)
    {
        module->helpFor.clear();
        // Sent with a position, since Key would send (0, 0), which is not over Button.
        Send(win, MInputEvent::KeyDown, 30, 30, c.state, c.key);
        ASSERT_EQ(module->helpFor.size(), c.opens ? 1u : 0u) << c.key;
        if (c.opens)
        {
            EXPECT_EQ(module->helpFor[0], button); // disabled, still the one asked about
        }
    }
    // With the flag cleared on the window, F1 over the same control opens nothing.
    win->SetFlag(MControl::HelpKeys, false);
    module->helpFor.clear();
    Send(win, MInputEvent::KeyDown, 30, 30, 0, MVirtualKey::F1);
    EXPECT_TRUE(module->helpFor.empty());
}

TEST_F(InputTest, TabRingSkipsWhatCannotTakeTheFocusAndWraps)
{
    Probe* second = MakeProbe(win, "Second", MRect{220, 10, 259, 29});
    Probe* disabled = MakeProbe(win, "Disabled", MRect{220, 40, 259, 59});
    Probe* hidden = MakeProbe(win, "Hidden", MRect{220, 70, 259, 89});
    // Inclusive edges again: 219 - 220 + 1 = 0, so this control has no area and is skipped
    // although it is a tab stop.
    Probe* empty = MakeProbe(win, "Empty", MRect{220, 100, 219, 99});
    Probe* plain = MakeProbe(win, "Plain", MRect{220, 120, 259, 139});
    disabled->Enable(false);
    hidden->SetFlag(MControl::Visible, false);
    plain->SetFlag(MControl::TabStop, false);
    (void)empty;
    // Leaves Button and Second as the two stops. Panel gives up its own place in the ring, but the
    // button inside it keeps its place.
    panel->SetFlag(MControl::TabStop, false);
    win->UpdateLayout();
    button->SetFocus();
    Key(win, MVirtualKey::Tab, true);
    EXPECT_TRUE(second->HasFocus());
    Key(win, MVirtualKey::Tab, true);
    EXPECT_TRUE(button->HasFocus()); // wrapped past the rest
    // Goes backwards: from Button, the first stop, to Second, the last.
    Key(win, MVirtualKey::Tab, true, MInputEvent::Shift);
    EXPECT_TRUE(second->HasFocus());
    // The release of Tab counts as handled too, though it moves nothing.
    EXPECT_EQ(Key(win, MVirtualKey::Tab, false), 1);

    // Children switched off: neither focus nor pointer input for the enabled button inside.
    panel->SetFlag(MControl::ChildrenEnabled, false);
    EXPECT_FALSE(button->SetFocus());
    g_seen.clear();
    Send(win, MInputEvent::LeftDown, 30, 30);
    // The press falls to Panel itself, which is still enabled; only what lies inside it is cut
    // off.
    EXPECT_FALSE(SawOn("Button", MInputEvent::LeftDown));
    EXPECT_TRUE(SawOn("Panel", MInputEvent::LeftDown));
}

// A press shows the user what was clicked, so the window stops marking its focused control
// until the keyboard moves the focus (Tab or an arrow); other keys and the focus itself leave
// the mark as it is. Hiding the mark repaints the focused control, also when it keeps the focus.
TEST_F(InputTest, APressHidesTheFocusMarkUntilTheKeyboardMovesTheFocus)
{
    Probe* second = MakeProbe(win, "Second", MRect{220, 10, 259, 29});
    panel->SetFlag(MControl::TabStop, false);
    win->UpdateLayout();
    EXPECT_TRUE(win->FocusCuesShown()) << "a new window marks the focus it is given";
    // The steps build on each other, so their order matters. Each press at (30, 30) focuses Button
    // and hides the mark, and the next Tab or arrow moves to Second and shows it. Space comes
    // while the mark is hidden and has to leave both the focus and the mark alone.
    const struct
    {
        const char* step;
        int32_t type, key, x, y;
        Probe* focus;
        bool shown;
    } steps[] = {
        {"left press", MInputEvent::LeftDown, 0, 30, 30, button, false},
        {"left release", MInputEvent::LeftUp, 0, 30, 30, button, false},
        {"Tab", MInputEvent::KeyDown, MVirtualKey::Tab, 0, 0, second, true},
        {"right press", MInputEvent::RightDown, 0, 30, 30, button, false},
        {"right release", MInputEvent::RightUp, 0, 30, 30, button, false},
        {"Right arrow", MInputEvent::KeyDown, MVirtualKey::Right, 0, 0, second, true},
        {"middle press", MInputEvent::MiddleDown, 0, 30, 30, button, false},
        {"middle release", MInputEvent::MiddleUp, 0, 30, 30, button, false},
        {"Space", MInputEvent::KeyDown, MVirtualKey::Space, 0, 0, button, false},
        {"Left arrow", MInputEvent::KeyDown, MVirtualKey::Left, 0, 0, second, true},
    };
    for (const auto& s : steps)
    {
        Send(win, s.type, s.x, s.y, 0, s.key);
        EXPECT_TRUE(s.focus->HasFocus()) << s.step;
        EXPECT_EQ(win->FocusCuesShown(), s.shown) << s.step;
        EXPECT_EQ(button->FocusCuesShown(), s.shown) << s.step << ": the window's, asked of any control";
    }
    // A press where nothing takes the focus (the panel's own area) leaves it on Second and
    // takes the mark off there.
    win->PerformPaintDispatch();
    ASSERT_FALSE(second->dirtyFlag);
    // (15, 15) is inside Panel, which starts at (10, 10), but before Button, which starts at (20,
    // 20).
    Send(win, MInputEvent::LeftDown, 15, 15);
    EXPECT_TRUE(second->HasFocus());
    EXPECT_FALSE(win->FocusCuesShown());
    EXPECT_TRUE(second->dirtyFlag) << "Second is repainted without its mark";
    EXPECT_FALSE(button->dirtyFlag);
}

TEST_F(InputTest, PointerHelpersWithoutNativeWindowOrInTabletMode)
{
    // This control never gets a native window, so the key state and the pointer position read as
    // 0, and a request to move the pointer answers with the fallback point (7, 9).
    MControl* loose = new MControl(root.get(), MString("Loose"));
    windows.emplace_back(loose);
    EXPECT_EQ(loose->GetKeyState(), 0);
    EXPECT_EQ(loose->GetMousePosition().x, 0);
    const MPoint fallback{7, 9};
    EXPECT_EQ(loose->SetMousePosition(MPoint{1, 1}, fallback, false).x, 7);

    system->PointerTo(MPoint{5, 5});
    // The option is global, so it is switched back below before the normal case runs.
    MGUIOptions::tabletMode.store(true);
    EXPECT_EQ(button->SetMousePosition(MPoint{3, 4}, fallback, false).y, 9);
    EXPECT_EQ(system->GetPointerPos().x, 5); // did not move
    MGUIOptions::tabletMode.store(false);
    // The point is relative to Button and comes back as given. On the screen it is the window's
    // 100, plus Button's 20 in the window, plus 3.
    const MPoint moved = button->SetMousePosition(MPoint{3, 4}, fallback, false);
    EXPECT_EQ(moved.x, 3);
    EXPECT_EQ(system->GetPointerPos().x, 100 + 20 + 3);
}

TEST_F(InputTest, DragBetweenWindowsEndsInDropOrCancel)
{
    // Placed at x = 600, clear of the first window, which covers 100 to 399.
    MControl* other = MakeWindow("Other", MSize{200, 100}, MPoint{600, 100});
    Probe* target = MakeProbe(other, "Target", MRect{10, 10, 99, 59});
    Probe* refusing = MakeProbe(other, "Refusing", MRect{110, 10, 189, 59});
    target->acceptsDrops = true;
    other->Show();
    system->Pump();

    // Cursor over each control follows its answer; the refusing one inherits its window's no.
    button->StartDragDrop(MString("preset:Warm"));
    // Moves go to the other window while the source sits in the first, so the drag has to be kept
    // outside either window.
    Send(other, MInputEvent::Move, 20, 20);
    EXPECT_EQ(Native(other).cursorKind, MControl::CursorDropAccepted);
    Send(other, MInputEvent::Move, 120, 20);
    EXPECT_EQ(Native(other).cursorKind, MControl::CursorDropRefused);
    Send(other, MInputEvent::LeftUp, 25, 30);
    ASSERT_EQ(target->drops.size(), 1u);
    EXPECT_EQ(target->drops[0], "preset:Warm");
    EXPECT_EQ(target->dropSource, button);
    // The drop point is relative to the target: 25 in the window less the target's 10.
    EXPECT_EQ(target->dropPoint.x, 15);
    EXPECT_EQ(button->finished, (std::vector<std::string>{"preset:Warm:yes"}));
    EXPECT_EQ(button->finishedTarget, target);
    EXPECT_EQ(MControl::GetDragSource(), nullptr);

    // A drop nobody accepts tells the source so.
    button->StartDragDrop(MString("a"));
    Send(other, MInputEvent::LeftUp, 120, 20);
    EXPECT_EQ(button->finished.back(), "a:no");
    // Refusing was asked once and answered no, and that answer is what reached the source as
    // "a:no".
    EXPECT_EQ(refusing->drops.size(), 1u);

    // Any press ends a drag silently; Escape ends it and tells the control that took the key.
    button->StartDragDrop(MString("b"));
    button->StartDragDrop(MString("c")); // a second start replaces the first
    EXPECT_EQ(Str(MWindows::Instance.load()->dragText), "c");
    Send(other, MInputEvent::RightDown, 20, 20);
    EXPECT_EQ(MControl::GetDragSource(), nullptr);
    // After the right press there is no drag left, so this release is an ordinary one: Target gets
    // no second drop and the source hears of no third ending.
    Send(other, MInputEvent::LeftUp, 20, 20);
    EXPECT_EQ(target->drops.size(), 1u);
    EXPECT_EQ(button->finished.size(), 2u);

    button->SetFocus();
    button->StartDragDrop(MString("d"));
    EXPECT_EQ(Key(win, MVirtualKey::Escape, true), 1);
    EXPECT_EQ(MControl::GetDragSource(), nullptr);
    EXPECT_EQ(button->finished.back(), "d:no");
    // Button had the focus and took the Escape key, so it is both the source and the control
    // reported as the target.
    EXPECT_EQ(button->finishedTarget, button);
}

TEST_F(InputTest, DroppedFilesGoToTheNearestControlThatTakesThem)
{
    Probe* label = MakeProbe(panel, "Label", MRect{100, 50, 149, 69}); // (110, 60) in the window
    // Panel alone carries the flag. Label lies under the pointer but does not take files, so the
    // offer moves up to its parent.
    panel->SetFlag(MControl::AcceptsDroppedFiles, true);
    win->PropagateAcceptFiles();
    win->UpdateLayout();
    // DropFiles takes no position and goes by the pointer, which is set in screen coordinates: the
    // window's corner at (100, 100) plus (120, 65), a point inside Label.
    system->PointerTo(MPoint{100 + 120, 100 + 65});
    MStringArray files;
    files.Add(MString("/tmp/a.wav"));
    EXPECT_TRUE(win->DropFiles(files));
    EXPECT_EQ(label->acceptedFiles, 0);
    EXPECT_EQ(panel->acceptedFiles, 1);
}
